#pragma once
// Prices and quotes in the main window: the price lists the session loads, the price window, the
// sales quote window, the alternate price-list dialog and their floating-window bookkeeping.
#include "common/MessageBoxes.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QFrame;
class QLabel;
class QProgressBar;
class QToolButton;
class QWidget;

namespace vx {
class HtmlView;
}

namespace vx::viewer::quotes {
class PricingHost;
class TPricingForm;
class TSalesQuoteFrm;
struct PriceLoadResult;
} // namespace vx::viewer::quotes

namespace vx::viewer {

class ShownPages;
class ViewerSession;
class WindowDialogs;

// A QObject so that the connections to its handlers end with it, before the window's widgets go.
class MainQuotes : public QObject {
    Q_OBJECT
public:
    // What the part takes from the main window.
    struct Services {
        QWidget* treePanel = nullptr;       // the notice panel goes at the foot of its layout
        QToolButton* priceButton = nullptr; // the price window opens beside it
        // The buttons' commands (a Ctrl+click resets the window's place) and the menu items'.
        QAction *priceCommand = nullptr, *quoteCommand = nullptr;
        QAction *priceItem = nullptr, *quoteItem = nullptr;
        // The help window, when it exists (it comes to the front with the quote windows).
        std::function<QWidget*()> helpWindow;
        // The favourites or the help window is the active one.
        std::function<bool()> sideWindowActive;
        // The widget is the lookup's edit or list.
        std::function<bool(const QWidget* widget)> isLookupWidget;
    };

    // Builds the notice panel over the tree, the price window's host and the price and quote
    // commands; the floating windows and dialogs open over window; pages: what the page container
    // shows (the price window starts from the document's selection).
    MainQuotes(ViewerSession& session, QWidget* window, const ShownPages& pages, Services services);
    ~MainQuotes() override;

    // `IndexNoticePanel`: the status panel over the tree that a price-list rebuild (and the
    // search index) shows its progress in, with its text and bar.
    QFrame* noticePanel() const { return m_noticePanel; }
    QLabel* noticeText() const { return m_noticeText; }
    QProgressBar* noticeProgress() const { return m_noticeProgress; }

    // The price window for a part number, as the dialogs' default opens it.
    void openPriceWindow(const QString& partNumber);
    // The dialogs and windows the part opens (the real ones until others are installed).
    void setDialogs(WindowDialogs& dialogs) { m_dialogs = &dialogs; }

    // Set while the quote, price or quote image window is the active one.
    bool FQuoteActive = false, FPricingActive = false, FQuoteViewerActive = false;

    // Loads the price lists (start-up, after an update run, after the alternate lists changed).
    void LoadPriceLists();
    // A load ended: its messages, the price button and menu item, open windows on the new table.
    void PriceListsLoaded(const quotes::PriceLoadResult& result);
    QStringList priceGridFirstCells() const;
    // The price window opens from the shown document's selection, or closes (fromButton: the
    // toolbar button, where Ctrl puts the window back under it).
    void btnInternetPriceClick(bool fromButton = false);
    void openInternetPrice(const QString& partNumber);
    // fromButton: the toolbar button, where Ctrl puts the window back to its default place.
    void btnQuickQuoteClick(bool fromButton = false);
    void ShowAdditionalPricing();
    // The question about a modified quote at close; false: the close is refused.
    bool AskSaveUnsavedQuote();
    quotes::TPricingForm* pricingForm() const;
    quotes::TSalesQuoteFrm* salesQuoteForm() const;
    // Minimising hides the visible quote, price and quote image windows; restoring shows them.
    void floatingWindowsMinimized(bool minimized);
    // No page takes the focus on hover while a floating window or the lookup is in use.
    bool mayTakeHoverFocus() const;

    // FormClose: the price window closes, the quote window goes.
    void closeQuoteWindows();
    // The window goes: the price and quote windows call back into it, so they go first.
    void destroyQuoteWindows();
    // AppActivate: the visible quote, quote image and help windows come to the front.
    void raiseQuoteWindows();

signals:
    // Whether the price commands have prices to show.
    void pricesAvailable(bool available);
    void priceWindowOpenChanged(bool open);
    void helpTopicRequested(const QString& topic);

private:
    void buildPricingHost();
    void buildNoticePanel();
    void buildQuoteCommands();
    void pricingClosed();
    quotes::TSalesQuoteFrm* ensureSalesQuote();

    ViewerSession& m_session;
    QWidget* m_window;
    const ShownPages& m_pages;
    Services m_services;
    WindowDialogs* m_dialogs;
    QFrame* m_noticePanel = nullptr;
    QLabel* m_noticeText = nullptr;
    QProgressBar* m_noticeProgress = nullptr;
    std::unique_ptr<quotes::PricingHost> m_pricingHost;
    QPointer<quotes::TPricingForm> m_pricing;
    QPointer<quotes::TSalesQuoteFrm> m_quote;
    bool m_quoteHidden = false, m_pricingHidden = false, m_quoteViewerHidden = false, m_quoteViewerShown = false;
    bool m_floatingHidden = false; // hidden by a minimise, until the restore
};

} // namespace vx::viewer
