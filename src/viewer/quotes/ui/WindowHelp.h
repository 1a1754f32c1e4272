#pragma once
// What the quote and price windows share: F1 opens their help topic through the main window's help
// hook, and the larger-fonts setting scales them.
#include <QString>

#include <functional>

class QWidget;

namespace vx::viewer::quotes {

// Opens a topic of the help archive; empty while no help window is wired in.
using HelpHook = std::function<void(const QString& topic)>;

inline const QString kHelpQuickQuote = QStringLiteral("Quick Quote");
inline const QString kHelpInternetPricing = QStringLiteral("Internet Pricing");
inline const QString kHelpCompanyInformation = QStringLiteral("Company Information");
inline const QString kHelpCurrencySettings = QStringLiteral("Currency Settings");

// F1 anywhere in the window opens the topic.
void installHelpKey(QWidget* window, const HelpHook& help, const QString& topic);
// The window and its fonts at 125 percent.
void applyLargerFonts(QWidget* window);
// The larger fonts switched on (125 percent) or off again (80 percent) while the window is open.
void scaleForLargerFonts(QWidget* window, bool on);

} // namespace vx::viewer::quotes
