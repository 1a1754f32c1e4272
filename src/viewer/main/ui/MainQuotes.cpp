/*
 * Connects the main window to the price and quote windows. A MainPricingHost forwards the price
 * window's requests to lambdas that call back into MainQuotes, and the session's price-list loads
 * drive a notice panel over the tree and the pricesAvailable signal. The price window and the
 * sales quote window are made only when first needed and are held by QPointer, so a deleted window
 * reads as null. The quote window is always made unseen through ensureSalesQuote, whether the user
 * or the price window asks first. Flags record which floating window is active and which ones a
 * minimise hid, and the destructor deletes both windows before the main window's widgets go.
 */
#include "viewer/main/ui/MainQuotes.h"
#include "common/scUtils.h"
#include "platform/Result.h"
#include "viewer/main/Log.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/main/ui/MainPageHost.h"
#include "viewer/main/ui/Pages.h"
#include "viewer/main/ui/WindowDialogs.h"

#include "common/RegUtils.h"
#include "platform/ui/HtmlView.h"
#include "viewer/pages/ui/ViewerForm.h"
#include "viewer/quotes/PriceListLoads.h"
#include "viewer/quotes/PricingHost.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/TAdditionalPricingForm.h"
#include "viewer/quotes/ui/TPricingForm.h"
#include "viewer/quotes/ui/TQuoteViewerForm.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"
#include "viewer/search/SearchIndex.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace vx::viewer {

using quotes::PriceLoadResult;
using quotes::TPricingForm;
using quotes::TSalesQuoteFrm;

// What the price window asks of the main window.
class MainPricingHost : public quotes::PricingHost {
public:
    // What the price window asks of the main window beyond the session.
    struct Calls {
        // ensureQuote gives the existing quote window or makes one; it gives null when making it
        // threw, and addToQuote turns that into 0.
        std::function<TSalesQuoteFrm*()> ensureQuote; // made unseen when missing
        std::function<void()> viewQuote, showAdditionalPricing, reloadPriceLists, closed;
        std::function<void(bool active)> active;
        std::function<QRect()> priceButtonRect; // global; empty when the button does not show
        std::function<void(const QString& topic)> showHelp;
    };
    // The session is held by reference; the host lives in MainQuotes's m_pricingHost, so it never
    // outlives the object that handed the session in.
    MainPricingHost(const ViewerSession& session, Calls calls) : m_session(session), m_calls(std::move(calls)) {}

    quotes::PriceTablePtr priceTable() override { return m_session.priceTable(); }
    // Always true, because addToQuote makes a missing quote window on demand instead of refusing.
    bool quoteAvailable() override { return true; }
    int addToQuote(const QString& part, const QString& description, const QString& price,
                   const QString& discount) override {
        // The quote window comes into being unseen; the quote counts as changed.
        TSalesQuoteFrm* quote = m_calls.ensureQuote();
        if (!quote)
            return 0;
        // The editor's own result is passed straight back to the price window.
        return quote->editor().addFromPriceWindow(part, description, price, discount);
    }
    void viewQuote() override { m_calls.viewQuote(); }
    void showAdditionalPricing() override { m_calls.showAdditionalPricing(); }
    void reloadPriceLists() override { m_calls.reloadPriceLists(); }
    QString appDataDir() override { return m_session.folders().FAppDataDir; }
    QString documentsDir() override { return m_session.folders().FDocumentsDir; }
    QRect priceButtonRect() override { return m_calls.priceButtonRect(); }
    void pricingActive(bool active) override { m_calls.active(active); }
    void pricingClosed() override { m_calls.closed(); }
    bool largerFonts() override { return m_session.display().FLargerFonts; }
    void showHelp(const QString& topic) override { m_calls.showHelp(topic); }

private:
    const ViewerSession& m_session;
    Calls m_calls;
};

MainQuotes::MainQuotes(ViewerSession& session, QWidget* window, const ShownPages& pages, Services services)
    : m_session(session), m_window(window), m_pages(pages), m_services(std::move(services)),
      m_dialogs(&WindowDialogs::real()) {
    // The host comes first because the price window is built with its pointer. The notice panel
    // must exist before buildQuoteCommands connects the load signals, because their handlers use
    // the panel without a null check.
    buildPricingHost();
    buildNoticePanel();
    buildQuoteCommands();
}

MainQuotes::~MainQuotes() {
    // The price and quote windows call back into the window: they go while it is whole.
    destroyQuoteWindows();
}

// The price window's calls into the main window.
void MainQuotes::buildPricingHost() {
    MainPricingHost::Calls calls;
    // Each lambda captures this. The destructor deletes the price and quote windows before the
    // host member goes, so none of these calls can outlive MainQuotes.
    calls.ensureQuote = [this] { return ensureSalesQuote(); };
    // Passing false means the quote window keeps its place: only a Ctrl+click on the toolbar
    // button resets it.
    calls.viewQuote = [this] { btnQuickQuoteClick(false); };
    calls.showAdditionalPricing = [this] { ShowAdditionalPricing(); };
    calls.reloadPriceLists = [this] { LoadPriceLists(); };
    // The rect is in global coordinates. For example, a visible 32×32 button whose top-left maps
    // to (400, 60) gives QRect(400, 60, 32, 32). A missing or hidden button gives an empty QRect.
    calls.priceButtonRect = [this] {
        const QToolButton* b = m_services.priceButton;
        return b && b->isVisible() ? QRect(b->mapToGlobal(QPoint(0, 0)), b->size()) : QRect();
    };
    // mayTakeHoverFocus reads this flag to keep pages from taking the focus while the price window
    // is active.
    calls.active = [this](bool active) { FPricingActive = active; };
    calls.closed = [this] { pricingClosed(); };
    calls.showHelp = [this](const QString& topic) { emit helpTopicRequested(topic); };
    m_pricingHost = std::make_unique<MainPricingHost>(m_session, std::move(calls));
}

// Clearing m_pricingHidden stops a later restore from minimise from showing a window that was
// closed. Clearing the pointer makes the next openPriceWindow build a new window. The button is
// then told the window is shut, and a visible quote window is raised.
void MainQuotes::pricingClosed() {
    FPricingActive = false;
    m_pricingHidden = false;
    m_pricing.clear();
    emit priceWindowOpenChanged(false);
    if (m_quote && m_quote->isVisible())
        m_quote->raise();
}

// The panel over the tree a price-list rebuild (and the search index) reports its progress in.
void MainQuotes::buildNoticePanel() {
    // A reference to the member, so that the assignment below sets m_noticePanel itself.
    QFrame*& panel = m_noticePanel;
    // The panel is parented to the tree panel, so Qt deletes it with that panel; treePanel must be
    // non-null.
    panel = new QFrame(m_services.treePanel);
    panel->setObjectName(QStringLiteral("IndexNoticePanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* noticeLayout = new QVBoxLayout(panel);
    noticeLayout->setContentsMargins(4, 2, 4, 2);
    // The panel starts with the closing notice, and PriceListsLoaded puts that text back after
    // every load.
    m_noticeText = new QLabel(IndexTexts::ClosingNotice, panel);
    m_noticeText->setObjectName(QStringLiteral("Label1"));
    m_noticeProgress = new QProgressBar(panel);
    m_noticeProgress->setObjectName(QStringLiteral("QProgressBar"));
    m_noticeProgress->setTextVisible(false);
    m_noticeProgress->setMaximumHeight(12);
    noticeLayout->addWidget(m_noticeText);
    noticeLayout->addWidget(m_noticeProgress);
    // The panel joins the tree panel's layout only when that layout is a QVBoxLayout; otherwise it
    // stays an unmanaged child at its default position.
    if (auto* treeLayout = qobject_cast<QVBoxLayout*>(m_services.treePanel->layout()))
        treeLayout->addWidget(panel);
    // The panel stays hidden until a running rebuild sends its first progress text.
    panel->hide();
}

void MainQuotes::buildQuoteCommands() {
    quotes::PriceListLoads& loads = m_session.priceLoads();
    connect(&loads, &quotes::PriceListLoads::progressText, this, [this](const QString& text) {
        // Only a rebuild reports progress: the price commands wait for its end.
        if (!m_session.priceLoads().running())
            return;
        // Only the first text of a run disables the price commands and shows the panel; later
        // texts just replace the label.
        if (!m_noticePanel->isVisible()) {
            emit pricesAvailable(false);
            m_noticePanel->show();
        }
        m_noticeText->setText(text);
    });
    connect(&loads, &quotes::PriceListLoads::progressTotal, this,
            [this](qint64 total) { m_noticeProgress->setMaximum(int(std::clamp<qint64>(total, 0, INT_MAX))); });
    connect(&loads, &quotes::PriceListLoads::progressPosition, this,
            [this](qint64 position) { m_noticeProgress->setValue(int(std::clamp<qint64>(position, 0, INT_MAX))); });
    connect(&loads, &quotes::PriceListLoads::loaded, this, &MainQuotes::PriceListsLoaded);

    // No prices before the first load (the state starts without them).
    connect(m_services.priceCommand, &QAction::triggered, this, [this] { btnInternetPriceClick(true); });
    connect(m_services.priceItem, &QAction::triggered, this, [this] { btnInternetPriceClick(false); });
    // Toolbar commands pass true and menu items pass false, so only a button click checks for
    // Ctrl.
    connect(m_services.quoteCommand, &QAction::triggered, this, [this] { btnQuickQuoteClick(true); });
    connect(m_services.quoteItem, &QAction::triggered, this, [this] { btnQuickQuoteClick(false); });
}

// Without prices nothing opens and no signal is sent. An existing window is reused rather than
// duplicated, and it is told the selection after it is shown and raised.
void MainQuotes::openPriceWindow(const QString& selection) {
    if (!m_session.priceTable()->hasPrices())
        return;
    // The window is parented to the main window, so Qt also deletes it when that window goes.
    if (!m_pricing)
        m_pricing = new TPricingForm(m_pricingHost.get(), m_window);
    emit priceWindowOpenChanged(true);
    m_pricing->show();
    m_pricing->raise();
    m_pricing->activateWindow();
    m_pricing->openFromSelection(selection);
}

void MainQuotes::LoadPriceLists() {
    // This only asks the session. The panel, the commands and any open window are updated in
    // PriceListsLoaded when PriceListLoads reports loaded.
    m_session.requestPriceLists();
}

void MainQuotes::PriceListsLoaded(const PriceLoadResult& result) {
    // The panel is reset so that the next run starts from an empty bar and the default text.
    m_noticePanel->hide();
    m_noticeProgress->setValue(0);
    m_noticeText->setText(IndexTexts::ClosingNotice);
    // Each load message is shown as an error, one message box each.
    for (const QString& text : result.messages())
        m_session.showMessage(text, MsgType::Error);
    emit pricesAvailable(result.hasPrices());
    // An open price window switches to the session's new table at once.
    if (m_pricing)
        m_pricing->setPriceTable(m_session.priceTable());
}

QStringList MainQuotes::priceGridFirstCells() const {
    return m_session.priceTable()->partNumbers();
}

// The click toggles the window: it closes an open one, or opens a new one from the active
// document's selection.
void MainQuotes::btnInternetPriceClick(bool fromButton) {
    ViewerSession::ToolbarClosed closed(m_session);
    vx::bestEffort(lcViewer(), "opening the price window", [&] {
        // A Ctrl+click on the toolbar button deletes the saved position, so the window opens in
        // its default place.
        if (fromButton && modifierHeld(m_session, Qt::ControlModifier)) {
            DeleteRegValue(quotes::kPricingSection, quotes::kPricingLeft);
            DeleteRegValue(quotes::kPricingSection, quotes::kPricingTop);
        }
        if (!m_session.priceTable()->hasPrices())
            return; // nothing to show
        if (m_pricing) {
            m_pricing->close();
        } else {
            const HtmlView* view = m_pages.activeDocumentView();
            // With no active document view, the price window opens with an empty selection.
            openInternetPrice(view ? view->selectedText() : QString());
        }
    });
    // The button shows whether the window is open, whatever the click did to it.
    emit priceWindowOpenChanged(m_pricing != nullptr);
}

void MainQuotes::openInternetPrice(const QString& partNumber) {
    // The request goes through m_dialogs, so installed dialogs can replace the real price window.
    m_dialogs->showPriceWindow(*this, partNumber);
}

TPricingForm* MainQuotes::pricingForm() const {
    return m_pricing;
}

TSalesQuoteFrm* MainQuotes::salesQuoteForm() const {
    return m_quote;
}

TSalesQuoteFrm* MainQuotes::ensureSalesQuote() {
    if (m_quote)
        return m_quote;
    ViewerSession& s = m_session;
    TSalesQuoteFrm::Setup setup;
    setup.appDataDir = s.folders().FAppDataDir;
    setup.documentsDir = s.folders().FDocumentsDir;
    // The table is read at each call rather than copied here, so the quote sees prices reloaded
    // after it was made.
    setup.prices = [this] { return m_session.priceTable(); };
    setup.priceWindow = [this] { btnInternetPriceClick(false); };
    setup.activeChanged = [this](bool active) { FQuoteActive = active; };
    setup.help = [this](const QString& topic) { emit helpTopicRequested(topic); };
    setup.largerFonts = s.display().FLargerFonts;
    setup.messages = s.env().messages;
    // The file dialog is parented to the quote window current at the time of the call.
    setup.quoteFileDialog = [this](bool save, const QString& folder) {
        return m_dialogs->quoteFileDialog(m_quote, save, folder);
    };
    setup.quoteViewerActive = [this](bool active) { FQuoteViewerActive = active; };
    setup.quoteViewerVisible = [this](bool visible) { m_quoteViewerShown = visible; };
    // A throwing constructor is logged and gives null. Callers treat null as no quote window:
    // addToQuote returns 0 and btnQuickQuoteClick does nothing.
    try {
        m_quote = new TSalesQuoteFrm(std::move(setup), m_window);
    } catch (const std::exception& e) {
        logThrown(lcViewer(), "making the quote window", QString::fromLocal8Bit(e.what()));
        return nullptr;
    }
    // Placement uses the available virtual desktop, or a fixed default rectangle when the window
    // has no screen.
    QRect desktop = m_window->screen() ? m_window->screen()->availableVirtualGeometry() : QRect(0, 0, 1920, 1080);
    // Passing false asks for the place from settings without a reset.
    m_quote->placeFromSettings(desktop, m_window, false);
    return m_quote;
}

void MainQuotes::btnQuickQuoteClick(bool fromButton) {
    ViewerSession::ToolbarClosed closed(m_session);
    try {
        // This is recorded before ensureSalesQuote, because a freshly made window has just been
        // placed and must not be placed again.
        const bool existed = m_quote != nullptr;
        if (TSalesQuoteFrm* quote = ensureSalesQuote()) {
            const QRect desktop =
                m_window->screen() ? m_window->screen()->availableVirtualGeometry() : QRect(0, 0, 1920, 1080);
            const bool reset = fromButton && modifierHeld(m_session, Qt::ControlModifier);
            // The window counts as off screen when its top-left lies beyond the desktop's height
            // or width. For example, on a 1920×1080 desktop, y = 1200 counts.
            const bool outside = quote->y() > desktop.height() || quote->x() > desktop.width();
            if (reset || (existed && outside))
                quote->placeFromSettings(desktop, m_window, true);
            // A visible window is raised and activated; a hidden one is shown and raised.
            if (quote->isVisible()) {
                quote->raise();
                quote->activateWindow();
            } else {
                quote->show();
                quote->raise();
            }
        }
    } catch (...) {
        logCaught("opening the quote window");
    }
}

void MainQuotes::ShowAdditionalPricing() {
    ViewerSession& s = m_session;
    // Both windows are put away while the modal dialog runs, and their state is remembered so they
    // come back afterwards.
    const bool pricingOpen = m_pricing != nullptr;
    if (pricingOpen)
        m_pricing->close();
    const bool quoteShown = m_quote && m_quote->isVisible();
    if (quoteShown)
        m_quote->hide(); // gone from the screen while the dialog's own loop runs
    quotes::TAdditionalPricingForm::Setup setup;
    setup.appDataDir = s.folders().FAppDataDir;
    setup.dataSourcesDir = s.folders().FDataSourcesDir;
    // The dialog can start a price-list reload after the alternate lists change.
    setup.reload = [this] { LoadPriceLists(); };
    {
        // The inner scope destroys the dialog before the floating windows come back.
        quotes::TAdditionalPricingForm dialog(std::move(setup), m_window);
        runModal(m_session, dialog);
    }
    if (quoteShown)
        btnQuickQuoteClick(false);
    // The price window is reopened by the menu item's path, from the current selection.
    if (pricingOpen)
        btnInternetPriceClick(false);
}

bool MainQuotes::AskSaveUnsavedQuote() {
    // Any change counts, also a quote of header rows, notes or zero prices.
    try {
        // There is nothing to ask when no quote window exists or its editor is unmodified, so the
        // close may go on.
        if (!m_quote || !m_quote->editor().modified())
            return true;
        // The question's own loop paints the quote under it.
        m_quote->show();
        m_quote->raise();
        // The editor's answer decides: false refuses the close.
        return m_quote->editor().AskSaveUnsavedQuote();
    } catch (...) {
        // Without the user's answer the quote is kept: nothing closes.
        logCaught("asking to save the quote");
        return false;
    }
}

void MainQuotes::closeQuoteWindows() {
    // The price window is only closed, while the quote window is deleted. The QPointer then reads
    // null, so the next request makes a fresh one.
    if (m_pricing)
        m_pricing->close();
    if (m_quote) {
        m_quote->hide();
        delete m_quote;
    }
}

void MainQuotes::destroyQuoteWindows() {
    // Deleting a null QPointer does nothing, so the method also works when either window never
    // existed.
    delete m_pricing;
    delete m_quote;
}

// The windows are raised in order, so the help window ends on top, then the quote image window,
// then the quote window.
void MainQuotes::raiseQuoteWindows() {
    if (m_quote && m_quote->isVisible())
        m_quote->raise();
    if (quotes::TQuoteViewerForm* viewer = m_quote ? m_quote->quoteViewer() : nullptr; viewer && viewer->isVisible())
        viewer->raise();
    if (QWidget* help = m_services.helpWindow(); help && help->isVisible())
        help->raise();
}

void MainQuotes::floatingWindowsMinimized(bool minimized) {
    // A second state change of the same kind must not forget what the first one hid.
    if (minimized == m_floatingHidden)
        return;
    m_floatingHidden = minimized;
    quotes::TQuoteViewerForm* viewer = m_quote ? m_quote->quoteViewer() : nullptr;
    if (minimized) {
        // The windows that are visible now are recorded before any is hidden, so a restore shows
        // exactly these.
        m_quoteHidden = m_quote && m_quote->isVisible();
        m_pricingHidden = m_pricing && m_pricing->isVisible();
        m_quoteViewerHidden = viewer && viewer->isVisible();
        if (m_quoteHidden)
            m_quote->hide();
        if (m_pricingHidden)
            m_pricing->hide();
        if (m_quoteViewerHidden)
            viewer->hide();
        return;
    }
    // Only what was shown before comes back.
    if (m_quoteHidden && m_quote)
        m_quote->show();
    if (m_pricingHidden && m_pricing)
        m_pricing->show();
    if (m_quoteViewerHidden && viewer)
        viewer->show();
    // The flags are cleared so the next minimise records afresh.
    m_quoteHidden = m_pricingHidden = m_quoteViewerHidden = false;
}

bool MainQuotes::mayTakeHoverFocus() const {
    // Pages take hover focus only while the application is active.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        return false;
    // qobject_cast gives null when the active window is not a viewer form, so only popout viewers
    // block hover focus here.
    const auto* popout = qobject_cast<TViewerForm*>(QApplication::activeWindow());
    if (FQuoteActive || FPricingActive || FQuoteViewerActive || m_services.sideWindowActive() ||
        (popout && popout->IsPopout()))
        return false;
    const QWidget* focus = QApplication::focusWidget();
    // Focus in the lookup's edit or list also blocks hover focus.
    return !(focus && m_services.isLookupWidget(focus));
}

// --- the part's real windows ---

void WindowDialogs::showPriceWindow(MainQuotes& quotes, const QString& partNumber) {
    // The real dialogs open the price window directly in MainQuotes.
    quotes.openPriceWindow(partNumber);
}

QString WindowDialogs::quoteFileDialog(QWidget* parent, bool save, const QString& folder) {
    // The real quote file dialog comes from quotes::quoteDialog.
    return quotes::quoteDialog(parent, save, folder);
}

} // namespace vx::viewer
