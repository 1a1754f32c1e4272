#pragma once
// What the price window asks of the main window: the merged table, the quote seam, the alternate-
// list dialog, reloading the lists, its folders and the floating-window bookkeeping. The defaults
// leave the quote commands off.
#include "viewer/quotes/PriceTable.h"

#include <QRect>
#include <QString>

namespace vx::viewer::quotes {

class PricingHost {
public:
    virtual ~PricingHost() = default;
    virtual PriceTablePtr priceTable() { return nullptr; }
    // The quote seam: false while no quote editor is wired in (the buttons stay disabled).
    virtual bool quoteAvailable() { return false; }
    // Adds the part to the quote; the row's quantity.
    virtual int addToQuote(const QString& part, const QString& description, const QString& price,
                           const QString& discount) {
        return 0;
    }
    virtual void viewQuote() {}
    virtual void showAdditionalPricing() {}
    // "IPL.PLF" was deleted: load the lists again.
    virtual void reloadPriceLists() {}
    virtual QString appDataDir() { return QString(); }
    virtual QString documentsDir() { return QString(); }
    // The main window's price button in screen coordinates (the window opens under it).
    virtual QRect priceButtonRect() { return QRect(); }
    virtual void pricingActive(bool active) {}
    virtual void pricingClosed() {}
    // The main window's larger-fonts setting (the window at 125 percent).
    virtual bool largerFonts() { return false; }
    // F1: opens a topic of the help archive.
    virtual void showHelp(const QString& topic) {}
};

} // namespace vx::viewer::quotes
