/*
 * Runs the floating Internet Pricing tool window: the user types a part number, picks a match from
 * a list floating under the field, and sees its price, optionally converted by an exchange rate
 * and reduced by a discount. Matching, price lookups and the recent part numbers live in m_model;
 * the form fills its widgets from the model's results and reaches the rest of the application only
 * through PricingHost. An application-wide event filter steers the keys, wheel and focus of the
 * part field and the list, and hides the list on clicks elsewhere. m_filling marks text changes
 * made by the code so they do not rerun the match search. Settings are read on construction and
 * written back on close.
 */
#include "viewer/quotes/ui/TPricingForm.h"

#include "common/RegUtils.h"
#include "common/ui/MessageDialog.h"
#include "platform/Result.h"
#include "viewer/quotes/AlternatePriceListWriter.h"
#include "viewer/quotes/Log.h"
#include "viewer/quotes/QuoteEditor.h"
#include "viewer/quotes/QuoteMoney.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/MatchListDelegate.h"
#include "viewer/quotes/ui/WindowHelp.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace vx::viewer::quotes {

namespace {

const QString kNoticeText = QStringLiteral(
    "The Internet Price quoted is US List Price (LP).\r\n\r\nThis provides an indication of the typical buying price "
    "that you will pay for Quelt products. Please be aware that these prices do not represent suggested retail "
    "prices. The prices quoted do not include current rate of VAT or any other localized tax that may be applicable. "
    "It is not intended to replace any formal channel pricing communications, and is not a guarantee of pricing, "
    "services or availability.\r\n\r\nPlease contact your Quelt sales or partner representative for the actual "
    "price.");

// Reads a setting with the given reader; value starts as fallback and stays so unless the read
// inside bestEffort completes.
template <typename T>
T reg(T (*read)(const QString&, const QString&, T), const QString& section, const QString& name, T fallback) {
    T value = fallback;
    bestEffort(lcQuotes(), "reading a pricing setting", [&] { value = read(section, name, fallback); });
    return value;
}

// Same as reg for text settings, with an empty string when the read does not complete.
QString regText(const QString& section, const QString& name) {
    QString value;
    bestEffort(lcQuotes(), "reading a pricing setting", [&] { value = ReadRegString(section, name, QString()); });
    return value;
}

// A money field: no step arrows, right-aligned, and a range wide enough for negative and very
// large amounts.
QDoubleSpinBox* moneyEdit(QWidget* parent, int decimals, bool readOnly) {
    auto* e = new QDoubleSpinBox(parent);
    e->setDecimals(decimals);
    e->setRange(-1e12, 1e12);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    e->setAlignment(Qt::AlignRight);
    e->setReadOnly(readOnly);
    e->setMinimumWidth(96);
    return e;
}

// The notice box's switch is the opposite of "Show Pricing Notice" (on: the notice is not shown).
MessageDialogSetting pricingNoticeSetting() {
    return {[]() { return !reg(&ReadRegBool, kAppSettingsSection, kShowPricingNotice, false); },
            [](bool show) { WriteRegBool(kAppSettingsSection, kShowPricingNotice, !show); }};
}

// The notice runs a loop of its own, and the window may go while it shows (a close, a SIGTERM),
// taking its children along: so the notice lives on the heap and goes here only if still there.
void showPricingNotice(QWidget* window) {
    QPointer<TMessageDialog> d = new TMessageDialog(window);
    d->setWindowTitle(QStringLiteral("Internet Pricing"));
    d->MessageLabel->setText(kNoticeText);
    d->SetDoNotShowSetting(pricingNoticeSetting());
    d->Execute();
    delete d.data();
}

} // namespace

// A tool window kept above others and destroyed when closed; the locale values are read once and
// used for all later formatting.
TPricingForm::TPricingForm(PricingHost* host, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), m_host(host), m_locale(localeValues()) {
    setObjectName(QStringLiteral("TPricingForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(kCaption);
    m_model.setTable(m_host->priceTable());
    m_dollarBased = PricingModel::isDollarBased(m_locale);
    const int decimals = m_locale.currencyDecimals;

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Part Number"), this));
    m_partNumber = new QLineEdit(this);
    m_partNumber->setObjectName(QStringLiteral("PartNumber"));
    m_partNumber->setMinimumWidth(200);
    m_dropDown = new QToolButton(this);
    m_dropDown->setArrowType(Qt::DownArrow);
    m_dropDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    top->addWidget(m_partNumber);
    top->addWidget(m_dropDown);
    top->addStretch();
    m_version = new QLabel(this);
    m_version->setObjectName(QStringLiteral("VersionLabel"));
    m_version->setToolTip(QStringLiteral("Price List version 496 - Downloaded on August 24th"));
    top->addWidget(m_version);
    auto* info = new QToolButton(this);
    info->setIcon(style()->standardIcon(QStyle::SP_MessageBoxInformation));
    info->setAutoRaise(true);
    top->addWidget(info);
    layout->addLayout(top);

    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("PartDescription"));
    m_description->setFixedHeight(54);
    layout->addWidget(m_description);

    auto* prices = new QGridLayout;
    m_pricing = moneyEdit(this, decimals, false);
    m_pricing->setPrefix(QStringLiteral("$"));
    // The rate gets 12 decimals, independent of the currency's decimals, so small rates keep their
    // precision.
    m_rate = moneyEdit(this, 12, false);
    m_exchangePrice = moneyEdit(this, decimals, true);
    m_discount = moneyEdit(this, decimals, false);
    m_discount->setSuffix(QStringLiteral(" %"));
    m_discounted = moneyEdit(this, decimals, true);
    m_times = new QLabel(QStringLiteral("x"), this);
    m_equals1 = new QLabel(QStringLiteral("="), this);
    m_rateLabel = new QLabel(QStringLiteral("Exchange Rate"), this);
    m_exchangeLabel = new QLabel(QStringLiteral("Exchange Price"), this);
    prices->addWidget(new QLabel(QStringLiteral("Internet Price"), this), 0, 0);
    prices->addWidget(m_pricing, 1, 0);
    prices->addWidget(m_times, 1, 1);
    prices->addWidget(m_rateLabel, 0, 2);
    prices->addWidget(m_rate, 1, 2);
    prices->addWidget(m_equals1, 1, 3);
    prices->addWidget(m_exchangeLabel, 0, 4);
    prices->addWidget(m_exchangePrice, 1, 4);
    prices->addWidget(new QLabel(QString(QChar(0x2013)), this), 1, 5);
    prices->addWidget(new QLabel(QStringLiteral("Discount"), this), 0, 6);
    prices->addWidget(m_discount, 1, 6);
    prices->addWidget(new QLabel(QStringLiteral("="), this), 1, 7);
    prices->addWidget(new QLabel(QStringLiteral("Discounted Price"), this), 0, 8);
    prices->addWidget(m_discounted, 1, 8);
    prices->setColumnStretch(9, 1);
    layout->addLayout(prices);

    auto* buttons = new QHBoxLayout;
    m_expand = new QToolButton(this);
    m_expand->setText(QStringLiteral("C&urrency Exchange"));
    m_expand->setCheckable(true);
    m_addToQuote = new QPushButton(QStringLiteral("&Add to Quote"), this);
    m_viewQuote = new QPushButton(QStringLiteral("&View Quote..."), this);
    m_addTo = new QToolButton(this);
    m_addTo->setText(QStringLiteral("Add to..."));
    m_addTo->setPopupMode(QToolButton::InstantPopup);
    auto* addToMenu = new QMenu(m_addTo);
    m_addTo->setMenu(addToMenu);
    auto* additional = new QPushButton(QStringLiteral("Additional Price &List..."), this);
    buttons->addWidget(m_expand);
    buttons->addStretch();
    buttons->addWidget(m_addToQuote);
    buttons->addWidget(m_viewQuote);
    buttons->addWidget(m_addTo);
    buttons->addWidget(additional);
    layout->addLayout(buttons);
    m_addToQuote->setEnabled(m_host->quoteAvailable());
    m_viewQuote->setEnabled(m_host->quoteAvailable());

    // The match list floats over the window under the part field.
    m_listPanel = new QFrame(this);
    static_cast<QFrame*>(m_listPanel)->setFrameShape(QFrame::Box);
    auto* panelLayout = new QVBoxLayout(m_listPanel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    m_list = new QListWidget(m_listPanel);
    m_list->setObjectName(QStringLiteral("LL"));
    panelLayout->addWidget(m_list);
    m_listPanel->hide();
    // The filter is installed on the whole application, so eventFilter sees events of every
    // object; the destructor removes it.
    qApp->installEventFilter(this);
    // Single-shot for 2000 ms, the same time the added-to-quote hint tooltip is shown.
    m_hintTimer = new QTimer(this);
    m_hintTimer->setSingleShot(true);
    m_hintTimer->setInterval(2000);
    connect(m_hintTimer, &QTimer::timeout, this, &TPricingForm::hideHint);
    // Polls the pointer every 50 ms while it is hidden during typing.
    m_pointerTimer = new QTimer(this);
    m_pointerTimer->setInterval(50);
    connect(m_pointerTimer, &QTimer::timeout, this, &TPricingForm::pointerTick);
    m_list->setMouseTracking(true);
    // The delegate reads the part field's current text through this callback whenever it paints an
    // entry.
    m_list->setItemDelegate(new MatchListDelegate([this]() { return m_partNumber->text(); }, m_list));
    m_partNumber->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_partNumber, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { partNumberMenu()->popup(m_partNumber->mapToGlobal(at)); });
    installHelpKey(
        this, [this](const QString& topic) { m_host->showHelp(topic); }, kHelpInternetPricing);

    // Settings.
    m_model.setRecent(regText(kPricingSection, kRecent).split(QLatin1Char('\n')));
    // The version label is built from the stored download date and file version, each 0 when
    // unset; its hint replaces the tooltip set above only when it is not empty.
    const auto label = PricingModel::versionLabel(reg(&ReadRegInteger, kPricingSection, kDownloadedOn, 0),
                                                  reg(&ReadRegInteger, kPricingSection, kFileVersion, 0));
    m_version->setText(label.caption);
    if (!label.hint.isEmpty())
        m_version->setToolTip(label.hint);
    m_rate->setValue(reg(&ReadRegFloat, kPricingSection, kExchangeRate, 0.0));
    m_discount->setValue(reg(&ReadRegFloat, kPricingSection, kDealerPercentage, 0.0));
    m_expand->setEnabled(m_dollarBased);
    // Without a dollar-based locale the exchange fields are always shown and the toggle is
    // disabled; otherwise the stored choice decides.
    m_expand->setChecked(!m_dollarBased || reg(&ReadRegBool, kPricingSection, kCurrencyExchange, false));
    applyLayout();

    connect(m_partNumber, &QLineEdit::textChanged, this, &TPricingForm::partTextChanged);
    connect(m_partNumber, &QLineEdit::editingFinished, this, &TPricingForm::PartNumberExit);
    // The drop-down button toggles the list, but showList never opens an empty one.
    connect(m_dropDown, &QToolButton::clicked, this, [this]() { showList(!m_listPanel->isVisible()); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { chooseEntry(m_list->row(item), true); });
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { chooseEntry(m_list->row(item), true); });
    // A change to the price, the rate or the discount recomputes both derived fields.
    for (QDoubleSpinBox* e : {m_pricing, m_rate, m_discount})
        connect(e, &QDoubleSpinBox::valueChanged, this, &TPricingForm::RecalculatePrices);
    connect(m_expand, &QToolButton::toggled, this, &TPricingForm::ExpandContractBtnClick);
    connect(m_addToQuote, &QPushButton::clicked, this, &TPricingForm::AddToSalesQuoteClick);
    connect(m_viewQuote, &QPushButton::clicked, this, [this]() { m_host->viewQuote(); });
    connect(additional, &QPushButton::clicked, this, [this]() { m_host->showAdditionalPricing(); });
    connect(info, &QToolButton::clicked, this, [this]() { showPricingNotice(this); });
    // The menu is rebuilt from the stored slot descriptions each time it opens, so descriptions
    // changed in the Additional Pricing dialog show at once.
    connect(addToMenu, &QMenu::aboutToShow, this, [this, addToMenu]() {
        addToMenu->clear();
        QStringList descriptions;
        for (int n = 1; n <= kAlternateSlots; ++n)
            descriptions << regText(kPricingSection, kAlternateDescriptionValue + QString::number(n));
        for (const auto& item : PricingModel::addToMenu(descriptions))
            addToMenu->addAction(item.caption, this, [this, slot = item.slot]() {
                // An entry with a slot number adds to that stored list; the entry without one asks
                // for a new file with a save dialog and adds to it as a new list.
                if (slot > 0) {
                    addToAlternateList(slot);
                    return;
                }
                QFileDialog d(this, QStringLiteral("Alternate Price List File"),
                              QDir(m_host->documentsDir()).filePath(QStringLiteral("My Alterenate Price List.csv")),
                              QStringLiteral("Price List Files (*.CSV *.csv);;All Files (*)"));
                d.setAcceptMode(QFileDialog::AcceptSave);
                d.setDefaultSuffix(QStringLiteral("csv"));
                if (d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty())
                    addToAlternateList(0, d.selectedFiles().first());
            });
    });

    // Under the main window's price button when no position is stored.
    const int left = reg(&ReadRegInteger, kPricingSection, kPricingLeft, 0);
    // A stored position is used only when both coordinates are positive and inside the available
    // desktop; left 1200 on a 1024-wide desktop falls back to the button placement below.
    const int top_ = reg(&ReadRegInteger, kPricingSection, kPricingTop, 0);
    const QRect desktop = screen() ? screen()->availableVirtualGeometry() : QRect();
    const QRect button = m_host->priceButtonRect();
    m_largerFonts = m_host->largerFonts();
    if (m_largerFonts)
        applyLargerFonts(this);
    // The size is settled before positioning because the fallback placement uses width() to align
    // the window's right edge with the price button's.
    adjustSize();
    if (left > 0 && top_ > 0 && left < desktop.width() && top_ < desktop.height())
        move(left, top_);
    else if (button.isValid())
        move(button.x() + button.width() - width(), button.y() + button.height());

    // The notice is deferred through the event loop so the constructor finishes before the
    // notice's own loop runs.
    if (TMessageDialog::ShouldShow(pricingNoticeSetting()))
        QTimer::singleShot(100, this, [this]() { showPricingNotice(this); });
}

// Restores a pointer hidden while typing and stops watching application events before the widgets
// go.
TPricingForm::~TPricingForm() {
    showPointer();
    qApp->removeEventFilter(this);
    // QWidget's destructor closes the window, and the focused edit then finishes its editing: that
    // must not reach this form, gone by then.
    m_partNumber->disconnect(this);
}

// Nothing happens when the setting is unchanged; otherwise the form is rescaled and the layout
// reapplied.
void TPricingForm::setLargerFonts(bool on) {
    if (on == m_largerFonts)
        return;
    m_largerFonts = on;
    scaleForLargerFonts(this, on);
    applyLayout();
}

// Shows the exchange fields only when expanded and sets the currency decoration of the two derived
// fields: collapsed they carry a $ prefix; expanded they carry the locale symbol before or after
// the number, with a blank between for the WithBlank positions, so AfterWithBlank with symbol €
// gives the suffix " €". Tooltips use a "title| text" form.
void TPricingForm::applyLayout() {
    const bool down = m_expand->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_times, m_rateLabel, m_rate, m_equals1, m_exchangeLabel, m_exchangePrice})
        w->setVisible(down);
    QString prefix = QStringLiteral("$"), suffix;
    if (down) {
        const bool after = m_locale.currencyPosition == CurrencyPosition::After ||
                           m_locale.currencyPosition == CurrencyPosition::AfterWithBlank;
        const QString blank = m_locale.currencyPosition == CurrencyPosition::BeforeWithBlank ||
                                      m_locale.currencyPosition == CurrencyPosition::AfterWithBlank
                                  ? QStringLiteral(" ")
                                  : QString();
        prefix = after ? QString() : m_locale.currencySymbol + blank;
        suffix = after ? blank + m_locale.currencySymbol : QString();
        m_rate->setToolTip(QStringLiteral(
            "Exchange Rate| Exchange Rate for converting Price form U.S. Dollars into another currency"));
        m_exchangePrice->setToolTip(
            QStringLiteral("Exchange Price| Exchange Price Currency Value ( Price * Exchanges Rate )"));
        m_discount->setToolTip(QStringLiteral("Discount Percentage| Precentage Off of Exchange Price"));
        m_discounted->setToolTip(
            QStringLiteral("Discounted Exchange Price| Dicounted Exchange Price ( Exchange Price - Discount )"));
        m_expand->setToolTip(QStringLiteral("Hide| Hide Currency Exchange Information Fields"));
    } else {
        m_pricing->setToolTip(QStringLiteral("U.S. Dollars| Current Internet Price in U.S. Dollars"));
        m_discount->setToolTip(QStringLiteral("Discount Percentage| Precentage Off of Internet Price"));
        m_discounted->setToolTip(
            QStringLiteral("U.S. Dollars| Discounted Price in U.S. Dollars ( Internet Price - Discount )"));
        m_expand->setToolTip(QStringLiteral("Show| Show Currency Exchange Information Fields"));
    }
    for (QDoubleSpinBox* e : {m_exchangePrice, m_discounted}) {
        e->setPrefix(prefix);
        e->setSuffix(suffix);
    }
}

// The toggle's argument is not needed because the button's checked state is read directly; the
// choice is stored at once, not on close.
void TPricingForm::ExpandContractBtnClick(bool down) {
    Q_UNUSED(down);
    applyLayout();
    bestEffort(lcQuotes(), "saving the pricing layout",
               [&] { WriteRegBool(kPricingSection, kCurrencyExchange, m_expand->isChecked()); });
    RecalculatePrices();
}

// The model computes both derived prices; the expanded flag tells it whether the exchange rate
// applies.
void TPricingForm::RecalculatePrices() {
    const auto r = PricingModel::RecalculatePrices(m_pricing->value(), m_rate->value(), m_discount->value(),
                                                   m_expand->isChecked());
    m_exchangePrice->setValue(r.exchangePrice);
    m_discounted->setValue(r.discountedPrice);
}

// Text set by the code under m_filling returns here at once. Surrounding blanks are trimmed back
// into the field under the same guard, so " AB12 " becomes "AB12" and the search below reads the
// trimmed text. Clearing the style sheet drops the alternate-list background of the previous part.
void TPricingForm::partTextChanged(const QString& text) {
    if (m_filling)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed != text) {
        m_filling = true;
        m_partNumber->setText(trimmed);
        m_filling = false;
    }
    m_partNumber->setStyleSheet(QString());
    hidePointerWhileTyping();
    FillPartNumberMatches();
}

// Hides the pointer only when the window is visible and the pointer is over it, moves it beside
// the field's right end where the platform allows, and starts polling from that position.
void TPricingForm::hidePointerWhileTyping() {
    if (m_pointerHidden || !isVisible() || !rect().contains(mapFromGlobal(QCursor::pos())))
        return;
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    m_pointerHidden = true;
    // Out of the way beside the field's right end; Wayland refuses pointer moves.
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        QCursor::setPos(m_partNumber->mapToGlobal(QPoint(m_partNumber->width() - 10, m_partNumber->height() / 2)));
    m_pointerAt = QCursor::pos();
    m_pointerTimer->start();
}

// A move of more than 5 pixels on either axis brings the pointer back; smaller drifts become the
// new reference, so going from (100,100) to (104,103) keeps it hidden while (107,100) shows it.
void TPricingForm::pointerTick() {
    const QPoint now = QCursor::pos();
    if (std::abs(now.x() - m_pointerAt.x()) > 5 || std::abs(now.y() - m_pointerAt.y()) > 5)
        showPointer();
    else
        m_pointerAt = now;
}

// The timer always stops, but the override cursor is restored only when this form set it, keeping
// the override cursor's push and pop balanced.
void TPricingForm::showPointer() {
    m_pointerTimer->stop();
    if (!m_pointerHidden)
        return;
    m_pointerHidden = false;
    QGuiApplication::restoreOverrideCursor();
}

// m_keyUpOn is off while the list refills so an Esc release in between records nothing. The
// description and prices are cleared before the search, so a stale price never shows next to new
// text.
void TPricingForm::FillPartNumberMatches() {
    m_keyUpOn = false;
    m_description->clear();
    m_pricing->setValue(0);
    m_exchangePrice->setValue(0);
    const QStringList& entries = m_model.FillPartNumberMatches(m_partNumber->text());
    m_list->clear();
    m_list->addItems(entries);
    // Width: the widest entry with room, the scroll bar's extent beyond four entries, at most 375.
    const QFontMetrics fm(m_list->font());
    int widest = 0;
    for (const QString& e : entries.mid(0, 500))
        widest = std::max(widest, fm.horizontalAdvance(e));
    // Room of three W widths plus 10 pixels beyond the widest entry, with the scroll bar's extent
    // added past four entries: widest 200, WWW 30 and a 16-pixel bar give 256; the result never
    // exceeds 375.
    int w = widest + fm.horizontalAdvance(QStringLiteral("WWW")) + 10;
    if (entries.size() > 4)
        w += style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    w = std::min(w, 375);
    const QPoint fieldRight = m_partNumber->mapTo(this, QPoint(m_partNumber->width(), m_partNumber->height()));
    // The panel sits just below the field, its right edge 5 pixels past the field's right end, its
    // left edge clamped at 0, and 90 pixels high.
    m_listPanel->setGeometry(std::max(0, fieldRight.x() + 5 - w), fieldRight.y(), w, 90);
    showList(!entries.isEmpty());
    m_keyUpOn = true;
}

void TPricingForm::showList(bool show) {
    show = show && m_list->count() > 0;
    m_listPanel->setVisible(show);
    if (show)
        m_listPanel->raise();
}

// Rows out of range, such as -1 when the list has no current row, are ignored. The part is set
// under m_filling so the match list is not rebuilt; record also adds it to the recent part
// numbers.
void TPricingForm::chooseEntry(int row, bool record) {
    if (row < 0 || row >= m_list->count())
        return;
    m_list->setCurrentRow(row);
    const QString part = PricingModel::entryPart(m_list->item(row)->text());
    m_filling = true;
    m_partNumber->setText(part);
    m_filling = false;
    ShowPartPrice(part);
    if (record)
        AddToRecentPartNumbers();
}

// No result leaves the fields as they are; a description without a price fills only the
// description. Parts from an alternate list get a light green part field.
void TPricingForm::ShowPartPrice(const QString& part) {
    const auto v = m_model.ShowPartPrice(part, m_locale);
    if (!v)
        return;
    m_description->setPlainText(v->description);
    if (!v->pricing)
        return;
    m_pricing->setValue(*v->pricing);
    m_partNumber->setToolTip(v->partHint);
    m_description->setToolTip(v->descriptionHint);
    m_pricing->setToolTip(v->pricingHint);
    m_partNumber->setStyleSheet(v->alternate ? QStringLiteral("background: rgb(208, 255, 208)") : QString());
    RecalculatePrices();
}

// Runs when editing finishes: the lookup is skipped only when the part is a listed one and its
// description already shows.
void TPricingForm::PartNumberExit() {
    const QString part = m_partNumber->text();
    if (!(m_model.IsListedPartNumber(part) && !m_description->toPlainText().isEmpty()))
        ShowPartPrice(part);
}

// Records the typed text together with the chosen list entry, then hides the list and returns the
// focus to the part field.
void TPricingForm::AddToRecentPartNumbers() {
    const QListWidgetItem* current = m_list->currentItem();
    m_model.AddToRecentPartNumbers(m_partNumber->text(), current ? current->text() : QString());
    showList(false);
    m_partNumber->setFocus();
}

// The selection is cut down to a part number; when exactly one match remains it is chosen and
// recorded.
void TPricingForm::openFromSelection(const QString& selection) {
    m_partNumber->setText(PricingModel::cutSelection(selection));
    PartNumberExit();
    if (m_list->count() == 1) {
        chooseEntry(0, true);
    }
    m_partNumber->setFocus();
}

// Keeps the list's visibility and the typed part across a table swap: the refill may open the
// list, so it is hidden again if it was closed, and the refill's cleared price is looked up again.
void TPricingForm::setPriceTable(PriceTablePtr table) {
    const bool listShown = m_listPanel->isVisible();
    const QString part = m_partNumber->text();
    m_model.setTable(std::move(table));
    FillPartNumberMatches();
    if (!listShown)
        showList(false);
    ShowPartPrice(part);
}

QString TPricingForm::addedPriceText() const {
    const QuoteMoney money(m_locale);
    // The shown price is rounded to the currency's decimals: 12.346 with 2 decimals gives
    // llround(1234.6) = 1235. Expanded, the exchange price is formatted with the locale's money
    // format; otherwise the internet price gets a $ prefix.
    const Decimal amount{qint64(std::llround((m_expand->isChecked() ? m_exchangePrice->value() : m_pricing->value()) *
                                             std::pow(10.0, money.decimals()))),
                         money.decimals()};
    if (m_expand->isChecked())
        return money.format(amount.mantissa);
    return QStringLiteral("$") + formatUnits(amount.mantissa, money.decimals(), m_locale);
}

// Line breaks become \r\n for the quote. The quantity the host returns feeds the hint, and no new
// hint is shown while the previous one is still within its 2 seconds.
void TPricingForm::AddToSalesQuoteClick() {
    if (!m_host->quoteAvailable())
        return;
    QString description = m_description->toPlainText();
    description.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const int quantity = m_host->addToQuote(m_partNumber->text(), description, addedPriceText(),
                                            QuoteMoney(m_locale).discountText(m_discount->value()));
    if (hintShowing())
        return;
    m_lastHint = QuoteEditor::addedHint(quantity);
    QToolTip::showText(m_partNumber->mapToGlobal(QPoint(0, m_partNumber->height())), m_lastHint, m_partNumber, QRect(),
                       2000);
    m_hintTimer->start();
}

bool TPricingForm::hintShowing() const {
    return m_hintTimer->isActive();
}

void TPricingForm::hideHint() {
    m_hintTimer->stop();
    QToolTip::hideText();
}

// For a stored slot the path comes from the settings; slot 0 uses the given path and registers it
// as a new list first. An empty path, a refused part or any exception counts as failure and shows
// the same message. The price is written with at least 2 decimals even for a currency with none.
// On success the price cache file is removed and the host reloads the lists.
bool TPricingForm::addToAlternateList(int slot, const QString& newListPath) {
    QString path = newListPath;
    if (slot > 0)
        path = regText(kPricingSection, kAlternateFileValue + QString::number(slot));
    const Decimal price{qint64(std::llround(m_pricing->value() * std::pow(10.0, m_locale.currencyDecimals))),
                        m_locale.currencyDecimals};
    bool ok = !path.isEmpty();
    try {
        if (ok && slot == 0)
            AlternatePriceListWriter::registerNewList(path);
        ok = ok && AlternatePriceListWriter::addPart(path, m_partNumber->text(), m_description->toPlainText(), price,
                                                     std::max(2, m_locale.currencyDecimals));
    } catch (const std::exception& e) {
        // The message below tells the user; the reason goes to the log.
        logThrown(lcQuotes(), "adding to an alternate price list", QString::fromLocal8Bit(e.what()));
        ok = false;
    }
    if (!ok) {
        QMessageBox::critical(this, windowTitle(), AlternatePriceListWriter::kErrorText, QMessageBox::Cancel);
        return false;
    }
    QFile::remove(QDir(m_host->appDataDir()).filePath(kPriceCacheName));
    m_host->reloadPriceLists();
    return true;
}

// Returns true when the key is consumed. F9 is swallowed. Up and Down move into the list at its
// first row, except with Alt, so the drop-down's Alt+Down shortcut still works. Enter chooses only
// when exactly one match exists, and Esc only hides a visible list.
bool TPricingForm::partNumberKey(QKeyEvent* k) {
    switch (k->key()) {
    case Qt::Key_F9:
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_list->count() == 0 || k->modifiers().testFlag(Qt::AltModifier))
            return false;
        showList(true);
        m_list->setFocus();
        m_list->setCurrentRow(0);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_list->count() != 1)
            return false;
        chooseEntry(0, true);
        return true;
    case Qt::Key_Escape:
        if (!m_listPanel->isVisible())
            return false;
        showList(false);
        m_partNumber->setFocus();
        return true;
    default:
        return false;
    }
}

// In the list, Enter and Esc both choose the current entry, Esc also hiding the list; navigation
// keys stay with the list. Other keys that produce text, with no modifier besides Shift, go on in
// the part field.
bool TPricingForm::listKey(QKeyEvent* k) {
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        chooseEntry(m_list->currentRow(), true);
        return true;
    case Qt::Key_Escape:
        chooseEntry(m_list->currentRow(), true);
        showList(false);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return false;
    default: {
        // Typing goes on in the part field, caret at the end.
        if (k->modifiers() & ~Qt::ShiftModifier || k->text().isEmpty())
            return false;
        m_partNumber->setFocus();
        m_partNumber->end(false);
        // A fresh copy of the event is sent to the field, and the original is consumed so the list
        // does not also handle it.
        QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text());
        QApplication::sendEvent(m_partNumber, &copy);
        return true;
    }
    }
}

// Wheel up moves one entry up and wheel down one entry down, clamped to the list: at row 0 wheel
// up stays at 0. The choice is not recorded as recent.
void TPricingForm::wheelStep(int delta) {
    chooseEntry(std::clamp(m_list->currentRow() + (delta > 0 ? -1 : 1), 0, m_list->count() - 1), false);
}

// The menu is created once and refilled on each opening, so the recent entries and the enabled
// edit actions reflect the current selection, clipboard and undo state.
QMenu* TPricingForm::partNumberMenu() {
    if (!m_partMenu) {
        m_partMenu = new QMenu(this);
        m_partMenu->setObjectName(QStringLiteral("PartNumberMenu"));
    }
    m_partMenu->clear();
    QMenu* recent = m_partMenu->addMenu(QStringLiteral("Recent Part Numbers"));
    const QStringList entries = m_model.recent();
    for (int i = 0; i < entries.size(); ++i)
        recent->addAction(entries[i], this, [this, i]() { chooseRecent(i); });
    recent->setEnabled(!entries.isEmpty());
    m_partMenu->addSeparator();
    QLineEdit* e = m_partNumber;
    const bool selected = e->hasSelectedText();
    const bool pasteable = !QApplication::clipboard()->text().isEmpty();
    m_partMenu->addAction(QStringLiteral("Undo"), e, &QLineEdit::undo)->setEnabled(e->isUndoAvailable());
    m_partMenu->addSeparator();
    m_partMenu->addAction(QStringLiteral("Cut"), e, &QLineEdit::cut)->setEnabled(selected);
    m_partMenu->addAction(QStringLiteral("Copy"), e, &QLineEdit::copy)->setEnabled(selected);
    m_partMenu->addAction(QStringLiteral("Paste"), e, &QLineEdit::paste)->setEnabled(pasteable);
    m_partMenu->addAction(QStringLiteral("Delete"), e, &QLineEdit::del)->setEnabled(selected);
    m_partMenu->addSeparator();
    m_partMenu->addAction(QStringLiteral("Select All"), e, &QLineEdit::selectAll)->setEnabled(!e->text().isEmpty());
    return m_partMenu;
}

// An empty result is ignored. Setting the text here is not guarded, so it reruns the search, whose
// first match is then shown without being recorded again; the list is hidden and the caret put at
// the end.
void TPricingForm::chooseRecent(int index) {
    const QString part = m_model.chooseRecent(index);
    if (part.isEmpty())
        return;
    m_partNumber->setText(part);
    if (m_list->count() > 0)
        chooseEntry(0, false);
    showList(false);
    m_partNumber->setFocus();
    m_partNumber->end(false);
}

// Focus entering an empty part field hides the list and resets its panel to 375 by 90; with text
// it shows the list again. The wheel over the field steps through the list only when there are at
// least two entries.
bool TPricingForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_partNumber) {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (partNumberKey(static_cast<QKeyEvent*>(event)))
                return true;
            break;
        case QEvent::KeyRelease: {
            // Esc's key-up records the selection the key-down left in the list.
            const auto* k = static_cast<QKeyEvent*>(event);
            // Auto-repeated releases are ignored, and nothing is recorded while the list is being
            // refilled.
            if (m_keyUpOn && !k->isAutoRepeat() && k->key() == Qt::Key_Escape && m_list->currentItem())
                m_model.AddToRecentPartNumbers(m_partNumber->text(), m_list->currentItem()->text());
            break;
        }
        case QEvent::FocusIn:
            if (m_partNumber->text().isEmpty()) {
                showList(false);
                m_listPanel->resize(375, 90);
            } else {
                showList(true);
            }
            break;
        case QEvent::Wheel:
            if (m_list->count() >= 2) {
                wheelStep(static_cast<QWheelEvent*>(event)->angleDelta().y());
                return true;
            }
            break;
        default:
            break;
        }
    }
    if (watched == m_list) {
        if (event->type() == QEvent::KeyPress && listKey(static_cast<QKeyEvent*>(event)))
            return true;
        // Focus leaving the list records the current entry, except when a popup such as a menu
        // takes the focus.
        if (event->type() == QEvent::FocusOut && m_list->currentItem() &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            m_model.AddToRecentPartNumbers(m_partNumber->text(), m_list->currentItem()->text());
    }
    // Moving the mouse over the list gives it the focus, so the keys then go to the list.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseMove && !m_list->hasFocus())
        m_list->setFocus();
    // While the window is active, a click anywhere but the list, its panel or the part field hides
    // the list.
    if (event->type() == QEvent::MouseButtonPress && m_listPanel->isVisible() && isActiveWindow()) {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w != m_partNumber && !m_listPanel->isAncestorOf(w) && w != m_listPanel)
            showList(false);
    }
    return QWidget::eventFilter(watched, event);
}

// Escape that nothing else consumed closes the pricing window.
void TPricingForm::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Activation and deactivation are reported to the host; on deactivation the hint is hidden and a
// hidden pointer restored.
bool TPricingForm::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::WindowDeactivate) {
        m_host->pricingActive(e->type() == QEvent::WindowActivate);
        if (e->type() == QEvent::WindowDeactivate) {
            hideHint();
            showPointer();
        }
    }
    return QWidget::event(e);
}

void TPricingForm::closeEvent(QCloseEvent* e) {
    bestEffort(lcQuotes(), "saving the pricing window's settings", [&] {
        // The recent part numbers are stored as one newline-joined string, the form the
        // constructor splits back. The expanded state is not written here because it is saved when
        // toggled.
        WriteRegString(kPricingSection, kRecent, m_model.recent().join(QLatin1Char('\n')));
        WriteRegInteger(kPricingSection, kPricingLeft, x());
        WriteRegInteger(kPricingSection, kPricingTop, y());
        WriteRegFloat(kPricingSection, kExchangeRate, m_rate->value());
        WriteRegFloat(kPricingSection, kDealerPercentage, m_discount->value());
    });
    // The pointer is restored before the host learns the window closed.
    showPointer();
    m_host->pricingClosed();
    QWidget::closeEvent(e);
}

} // namespace vx::viewer::quotes
