// The price window in both layouts and the alternate-list dialog, driven offscreen.
#include "Sandbox.h"
#include "Screenshot.h"
#include "common/RegUtils.h"
#include "viewer/quotes/PriceListLoader.h"
#include "viewer/quotes/QuoteEditor.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/MatchListDelegate.h"
#include "viewer/quotes/ui/TAdditionalPricingForm.h"
#include "viewer/quotes/ui/TPricingForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

using namespace vx;
using namespace vx::viewer::quotes;
using vxtest::shoot;

namespace {

// A pricing host: it serves a fixed table, sends each addition to a real QuoteEditor, and counts
// reloads, closes and help topics so tests can check them.
struct Host : PricingHost {
    PriceTablePtr table;
    QuoteEditor quote{nullptr, ""};
    int reloads = 0, closed = 0;
    QString app;
    PriceTablePtr priceTable() override { return table; }
    bool quoteAvailable() override { return true; }
    int addToQuote(const QString& part, const QString& d, const QString& price, const QString& discount) override {
        return quote.addFromPriceWindow(part, d, price, discount);
    }
    void reloadPriceLists() override { ++reloads; }
    QString appDataDir() override { return app; }
    void pricingClosed() override { ++closed; }
    bool larger = false;
    QStringList helpTopics;
    bool largerFonts() override { return larger; }
    void showHelp(const QString& topic) override { helpTopics << topic; }
};

// Sends only the key press, never the release. processEvents lets whatever the key queued run
// before the caller checks.
void sendKey(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::processEvents();
}

// Three parts share the VT4410 prefix, which the match counts below rely on. The fourth field is
// the alternate list a part came from: 0 for the base table, 3 for VT4410-B1.
PriceTablePtr sample() {
    auto t = std::make_shared<PriceTable>();
    t->append({"VT4410-A2", "Varnex Tower 4410 workstation", "$100.00", "0"});
    t->append({"VT4410-A2#ABA", "Varnex Tower 4410, US keyboard", "$110.00", "0"});
    t->append({"VT4410-B1", "Varnex Tower 4410 server", "$1,299.00", "3"});
    t->append({"KS200", "Keyboard", "$25.50", "0"});
    return t;
}

} // namespace

TEST(TPricingForm, LooksUpConvertsAndAddsToTheQuote) {
    WriteRegBool(kAppSettingsSection, kShowPricingNotice, true); // no notice box in the test
    // The description of list 3, which the tooltip later shows as "From Dealer Prices".
    WriteRegString(kPricingSection, kAlternateDescriptionValue + "3", "Dealer Prices");
    // The stored file version is what the window shows as "Version 496".
    WriteRegInteger(kPricingSection, kFileVersion, 496);
    Host host;
    host.table = sample();
    host.app = vxtest::Sandbox::current()->path("app");
    auto* w = new TPricingForm(&host);
    EXPECT_EQ(w->windowTitle(), "Internet Price (US List Price in US Dollars)");
    EXPECT_EQ(w->versionLabel()->text(), "Version 496");
    // The field trims the spaces, and "vt44" matches all three VT4410 parts regardless of case.
    w->partNumber()->setText("  vt44 ");
    EXPECT_EQ(w->partNumber()->text(), "vt44");
    EXPECT_EQ(w->matchList()->count(), 3);
    w->exchangeRate()->setValue(1.5);
    w->discount()->setValue(10);
    // The selection is cut to "VT4410-A", which matches the two A2 parts but not B1.
    w->openFromSelection("VT4410-A2 #ABA");
    EXPECT_EQ(w->partNumber()->text(), "VT4410-A");
    EXPECT_EQ(w->matchList()->count(), 2);
    w->matchList()->setCurrentRow(0);
    // Emitting itemClicked by hand does what a mouse click would: it takes row 0 into the part
    // field and shows its price.
    emit w->matchList()->itemClicked(w->matchList()->item(0));
    EXPECT_EQ(w->partNumber()->text(), "VT4410-A2");
    EXPECT_EQ(w->partDescription()->toPlainText(), "Varnex Tower 4410 workstation");
    EXPECT_DOUBLE_EQ(w->pricing()->value(), 100);

    // Expanded: the exchange price is 100 × 1.5 = 150 and the discounted price 150 × 0.9 = 135.
    // Collapsed, the discount applies to the list price: 100 × 0.9 = 90. The collapsed state is
    // saved as kCurrencyExchange false.
    w->expandContractBtn()->setChecked(true);
    EXPECT_DOUBLE_EQ(w->exchangePrice()->value(), 150);
    EXPECT_DOUBLE_EQ(w->discountedPrice()->value(), 135);
    shoot(w, "price-window-exchange");
    w->expandContractBtn()->setChecked(false);
    EXPECT_DOUBLE_EQ(w->discountedPrice()->value(), 90);
    EXPECT_FALSE(w->exchangePrice()->isVisible());
    EXPECT_FALSE(ReadRegBool(kPricingSection, kCurrencyExchange, true));
    shoot(w, "price-window");

    // The quote seam: added once, then incremented; no new hint while one shows.
    w->AddToSalesQuoteClick();
    // The first add shows the hint. A second add while it still shows keeps the same text; after
    // hideHint, the third add names the running total, 3.
    EXPECT_EQ(w->lastHint(), "Added to the Sales Quote");
    w->AddToSalesQuoteClick();
    EXPECT_EQ(w->lastHint(), "Added to the Sales Quote");
    w->hideHint();
    w->AddToSalesQuoteClick();
    EXPECT_EQ(w->lastHint(), "Added to the Sales Quote (3 Total)");
    EXPECT_TRUE(w->hintShowing());
    // The three adds increment one row: quantity 3 of $100.00 at 10% gives 3 × 100 × 0.9 =
    // $270.00.
    EXPECT_EQ(host.quote.quote().rows[0],
              QuoteRow::item("3", "VT4410-A2", "Varnex Tower 4410 workstation", "$100.00", "10 %", "$270.00"));

    // A part of alternate list 3: its hints and the light-green field.
    w->partNumber()->setText("VT4410-B");
    // A part from list 3 gets a tooltip naming that list and a light-green field background.
    w->ShowPartPrice("VT4410-B1");
    EXPECT_EQ(w->partNumber()->toolTip(), "From Dealer Prices");
    EXPECT_TRUE(w->partNumber()->styleSheet().contains("208, 255, 208"));

    // "Add to..." a list that cannot be written: the error, the table and cache untouched.
    WriteRegString(kPricingSection, kAlternateFileValue + "1",
                   vxtest::Sandbox::current()->writeFile("blocked", "x") + "/list.csv");
    // The path for slot 1 lies under a plain file ("blocked"), so it cannot be created. The timer
    // fires inside the message box's own loop, checks its text and rejects it so
    // addToAlternateList can return false.
    QTimer::singleShot(0, []() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(top)) {
                EXPECT_EQ(box->text(), "Unabled to add part number to price list!");
                box->reject();
            }
    });
    EXPECT_FALSE(w->addToAlternateList(1));
    EXPECT_EQ(host.reloads, 0);
    const QString list = vxtest::Sandbox::current()->path("lists/dealer.csv");
    WriteRegString(kPricingSection, kAlternateFileValue + "2", list);
    // Slot 2 can be written: one reload follows, and the list starts with the text in the part
    // field, "VT4410-B", not the part shown.
    EXPECT_TRUE(w->addToAlternateList(2));
    EXPECT_EQ(host.reloads, 1);
    EXPECT_TRUE(vxtest::readFile(list).startsWith("\"VT4410-B\""));

    // Closing reports to the host once and saves the exchange rate and the most recent part.
    w->close();
    QApplication::processEvents();
    EXPECT_EQ(host.closed, 1);
    EXPECT_DOUBLE_EQ(ReadRegFloat(kPricingSection, kExchangeRate, 0), 1.5);
    EXPECT_TRUE(ReadRegString(kPricingSection, kRecent, "").startsWith("VT4410-A2 = "));
}

// A list LibreOffice wrote with a German locale (semicolons, decimal commas, quoted texts) prices
// its parts as written, in the window and in the quote.
TEST(TPricingForm, GermanListPricesItsPartsAsWritten) {
    WriteRegBool(kAppSettingsSection, kShowPricingNotice, true);
    WriteRegString(kPricingSection, kAlternateDescriptionValue + "1", "Schrauben");
    auto table = std::make_shared<PriceTable>(*sample());
    bool currencyError = false;
    // The list is merged as slot 1 into a copy of the sample table, using English locale values,
    // and the loader still reads the decimal comma and the quoted text. For example, 0,12 becomes
    // 0.12 and the quoted "Schraube" joins the rest of its description.
    ASSERT_TRUE(PriceListLoader::mergeAlternateList(
        vxtest::readFile(VX_QUOTES_DATA "/lists/de-decimal-comma-semicolon-quoted.csv"), 1, LocaleValues::english(),
        *table, currencyError));
    EXPECT_FALSE(currencyError);
    Host host;
    host.table = table;
    host.app = vxtest::Sandbox::current()->path("app");
    auto* w = new TPricingForm(&host);
    w->show();
    // "K-" matches the three parts of that list.
    w->partNumber()->setText("K-");
    EXPECT_EQ(w->matchList()->count(), 3);
    w->partNumber()->setText("K-1");
    w->ShowPartPrice("K-1");
    EXPECT_EQ(w->partDescription()->toPlainText(), "Schraube M4x0,7");
    EXPECT_DOUBLE_EQ(w->pricing()->value(), 0.12);
    EXPECT_EQ(w->partNumber()->toolTip(), "From Schrauben");
    shoot(w, "price-window-german-list");
    w->AddToSalesQuoteClick();
    // In the quote, the price is written in dollars as "$0.12".
    EXPECT_EQ(host.quote.quote().rows[0].cell(ColPrice), "$0.12");
    w->close();
    QApplication::processEvents();
}

TEST(TPricingForm, EuroLocaleKeepsTheExchangeFieldsShown) {
    // EXPECT failures do not return early, so the locale restore at the end still runs and later
    // tests see the usual locale.
    const LocaleValues saved = localeValues();
    setLocaleValues(LocaleValues::german());
    WriteRegBool(kAppSettingsSection, kShowPricingNotice, true);
    Host host;
    host.table = sample();
    auto* w = new TPricingForm(&host);
    // In the euro locale, the exchange fields stay expanded and the button that collapses them is
    // disabled.
    EXPECT_FALSE(w->expandContractBtn()->isEnabled());
    EXPECT_TRUE(w->expandContractBtn()->isChecked());
    EXPECT_EQ(w->discountedPrice()->suffix(), QString::fromUtf8(" \u20ac"));
    w->close();
    setLocaleValues(saved);
}

TEST(TAdditionalPricingForm, SlotsButtonsAndOk) {
    auto* box = vxtest::Sandbox::current();
    QStringList files;
    for (int i = 1; i <= 5; ++i)
        files << box->writeFile(QString("lists/l%1.csv").arg(i), QString("P%1,D,$1\r\n").arg(i).toUtf8());
    const QString empty = box->writeFile("lists/empty.csv", "");
    int reloads = 0;
    QStringList answers = files;
    TAdditionalPricingForm::Setup setup;
    setup.appDataDir = box->path("app");
    setup.dataSourcesDir = box->path("data");
    setup.reload = [&]() { ++reloads; };
    // Each add takes the next queued path; an empty answer is returned once the queue runs out.
    setup.chooseFile = [&](const QString&) { return answers.isEmpty() ? QString() : answers.takeFirst(); };
    TAdditionalPricingForm d(setup);
    EXPECT_FALSE(d.button("Delete")->isEnabled());
    // Five adds fill slots 1 to 5. Column 1 holds the path and column 0 the file name as
    // description, e.g. "l3.csv" for slot 3.
    for (int i = 0; i < 5; ++i)
        d.addClick();
    EXPECT_EQ(d.PricingGrid()->item(4, 1)->text(), files[4]);
    EXPECT_EQ(d.PricingGrid()->item(2, 0)->text(), "l3.csv");
    // An empty file is refused with the box.
    answers = {empty};
    // The box is accepted from a timer inside its loop. The empty file is refused, so row 5 (slot
    // 6) stays empty.
    QTimer::singleShot(0, []() {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* b = qobject_cast<QMessageBox*>(top)) {
                EXPECT_TRUE(b->text().startsWith("The file selected is not a valid comma seperated text file."));
                EXPECT_TRUE(b->text().contains("\r\n\r\nThe file is empty.\r\n\r\nSee the help file"))
                    << qPrintable(b->text());
                b->accept();
            }
    });
    d.addClick();
    EXPECT_EQ(d.PricingGrid()->item(5, 1)->text(), "");
    // Clearing a description with a path keeps the old one.
    d.PricingGrid()->item(1, 0)->setText("");
    EXPECT_EQ(d.PricingGrid()->item(1, 0)->text(), "l2.csv");
    d.selectSlot(3);
    EXPECT_TRUE(d.button("Up")->isEnabled());
    // Deleting slot 3 moves later rows up: row 2 now holds l4 and row 4 becomes empty.
    d.deleteClick();
    EXPECT_EQ(d.PricingGrid()->item(2, 1)->text(), files[3]);
    EXPECT_EQ(d.PricingGrid()->item(4, 1)->text(), "");
    // In slot 1, Up is disabled and Down enabled.
    d.selectSlot(1);
    EXPECT_FALSE(d.button("Up")->isEnabled());
    EXPECT_TRUE(d.button("Down")->isEnabled());
    shoot(&d, "alternate-price-lists");
    // accept deletes the cached IPL.PLF in both folders, reloads once, and stores the slots. After
    // the shift, slot 4 holds files[4] (l5) and slot 5 is empty.
    box->writeFile("app/IPL.PLF", "x");
    box->writeFile("data/IPL.PLF", "x");
    d.accept();
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(QFile::exists(box->path("app/IPL.PLF")));
    EXPECT_FALSE(QFile::exists(box->path("data/IPL.PLF")));
    EXPECT_EQ(ReadRegString(kPricingSection, kAlternateFileValue + "4", "?"), files[4]);
    EXPECT_EQ(ReadRegString(kPricingSection, kAlternateFileValue + "5", "?"), "");
}

TEST(TPricingForm, RecentSubmenuKeysHelpAndLargerFonts) {
    WriteRegBool(kAppSettingsSection, kShowPricingNotice, true);
    // Recent entries are stored as "part = description", separated by newlines, most recent first.
    WriteRegString(kPricingSection, kRecent, "KS200 = Keyboard\nVT4410-A2 = Varnex Tower 4410 workstation");
    Host host;
    host.table = sample();
    auto* w = new TPricingForm(&host);
    w->show();
    QApplication::setActiveWindow(w);

    // The part field's menu: the recent part numbers, then the edit commands.
    QMenu* menu = w->partNumberMenu();
    QStringList captions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions, QStringList({"Recent Part Numbers", "Undo", "Cut", "Copy", "Paste", "Delete", "Select All"}));
    QMenu* recent = menu->actions().first()->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_EQ(recent->actions().size(), 2);
    EXPECT_EQ(recent->actions().at(1)->text(), "VT4410-A2 = Varnex Tower 4410 workstation");
    // Choosing a recent entry fills in the part, puts the cursor at its end (9 for "VT4410-A2"),
    // shows its price and moves it to the front of the recent list.
    recent->actions().at(1)->trigger();
    EXPECT_EQ(w->partNumber()->text(), "VT4410-A2");
    EXPECT_EQ(w->partNumber()->cursorPosition(), 9);
    EXPECT_DOUBLE_EQ(w->pricing()->value(), 100);
    EXPECT_TRUE(w->model().recent().first().startsWith("VT4410-A2 = "));

    // Keys: the list opens with Down, Enter takes its entry; the wheel steps through the matches.
    w->partNumber()->setText("VT4410");
    // Down in the field enters the list at row 0, and Down again moves to row 1. Return takes that
    // entry, VT4410-A2#ABA at 110.
    ASSERT_EQ(w->matchList()->count(), 3);
    sendKey(w->partNumber(), Qt::Key_Down);
    EXPECT_EQ(w->matchList()->currentRow(), 0);
    sendKey(w->matchList(), Qt::Key_Down);
    sendKey(w->matchList(), Qt::Key_Return);
    EXPECT_EQ(w->partNumber()->text(), "VT4410-A2#ABA");
    EXPECT_DOUBLE_EQ(w->pricing()->value(), 110);
    w->partNumber()->setText("VT44");
    // One notch down (-120) over the field steps from the typed text "VT44" to the first match.
    QWheelEvent wheel(QPointF(5, 5), w->partNumber()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->partNumber(), &wheel);
    EXPECT_EQ(w->partNumber()->text(), "VT4410-A2");
    // Typing in the list goes on in the part field.
    w->partNumber()->setText("VT44");
    // A printable key typed in the list is passed on to the part field, and focus goes back there.
    sendKey(w->partNumber(), Qt::Key_Down);
    sendKey(w->matchList(), Qt::Key_1, "1");
    EXPECT_EQ(w->partNumber()->text(), "VT441");
    EXPECT_EQ(QApplication::focusWidget(), w->partNumber());
    // The typed text leads each entry (in blue), repeated as often as it repeats.
    EXPECT_EQ(MatchListDelegate::typedRun("VT441 = x", "vt441"), 5);
    EXPECT_EQ(MatchListDelegate::typedRun("ABAB-1 = x", "ab"), 4);
    EXPECT_EQ(MatchListDelegate::typedRun("KS200 = x", ""), 0);
    shoot(w, "price-window-matches");
    // F9 does nothing.
    sendKey(w->partNumber(), Qt::Key_F9);
    // F9 leaves the field unchanged.
    EXPECT_EQ(w->partNumber()->text(), "VT441");

    // Esc hides the list; its key-up records the entry selected there.
    w->partNumber()->setText("KS");
    w->matchList()->setCurrentRow(0);
    // Escape hides only the list, not the window. The key release then records the list's selected
    // entry, KS200, as most recent.
    sendKey(w->partNumber(), Qt::Key_Escape);
    EXPECT_FALSE(w->matchList()->isVisible());
    EXPECT_TRUE(w->isVisible());
    QKeyEvent escUp(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w->partNumber(), &escUp);
    EXPECT_TRUE(w->model().recent().first().startsWith("KS200 = "));

    // Typing with the pointer over the window hides the pointer beside the field's right end;
    // a move of more than 5 pixels brings it back.
    const auto waitWhileHidden = [w]() {
        // Polls up to 100 × 10 ms for the pointer to come back.
        for (int i = 0; i < 100 && w->pointerHidden(); ++i) {
            QThread::msleep(10);
            QApplication::processEvents();
        }
    };
    // Moves the pointer into the window, then waits until the hiding from earlier typing has
    // ended.
    QCursor::setPos(w->mapToGlobal(QPoint(10, 10)));
    waitWhileHidden(); // from the typing above, with the pointer where offscreen windows start
    ASSERT_FALSE(w->pointerHidden());
    // Typing hides the pointer behind a blank override cursor and parks it 10 px left of the
    // field's right edge at half its height.
    w->partNumber()->setText("KS2");
    EXPECT_TRUE(w->pointerHidden());
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    EXPECT_EQ(QCursor::pos(),
              w->partNumber()->mapToGlobal(QPoint(w->partNumber()->width() - 10, w->partNumber()->height() / 2)));
    // A 3-pixel move is within the 5-pixel limit, so the pointer stays hidden. The 20-pixel move
    // below brings it back and removes the override cursor.
    QCursor::setPos(QCursor::pos() + QPoint(3, 0));
    for (int i = 0; i < 10; ++i) {
        QThread::msleep(15);
        QApplication::processEvents();
    }
    EXPECT_TRUE(w->pointerHidden());
    QCursor::setPos(QCursor::pos() + QPoint(20, 0));
    waitWhileHidden();
    EXPECT_FALSE(w->pointerHidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // F1: the help topic.
    QAction* f1 = w->findChild<QAction*>("HelpKey");
    // F1 is an action named HelpKey, and it asks the host for the "Internet Pricing" topic.
    ASSERT_NE(f1, nullptr);
    EXPECT_EQ(f1->shortcut(), QKeySequence(Qt::Key_F1));
    f1->trigger();
    EXPECT_EQ(host.helpTopics, QStringList{"Internet Pricing"});
    // Keeps the normal font size so the window built for larger fonts can be compared against it
    // (more than 1.2 times as large).
    const qreal normalFont = w->font().pointSizeF();
    w->close();
    QApplication::processEvents();

    Host largerHost;
    largerHost.table = sample();
    largerHost.larger = true;
    auto* larger = new TPricingForm(&largerHost);
    EXPECT_GT(larger->font().pointSizeF(), normalFont * 1.2);
    shoot(larger, "price-window-larger-fonts");
    larger->close();
    QApplication::processEvents();
}

// The notice shows over the window in a loop of its own; the window going meanwhile (a close of the
// main window, a SIGTERM) takes the notice along and must leave nothing to free twice.
TEST(TPricingForm, WindowGoingWhileItsNoticeShowsTakesTheNoticeAlong) {
    WriteRegBool(kAppSettingsSection, kShowPricingNotice, false); // the notice shows
    Host host;
    host.table = sample();
    host.app = vxtest::Sandbox::current()->path("app");
    // QPointer lets the test see when the window has been deleted, and the notice with it.
    QPointer<TPricingForm> w = new TPricingForm(&host);
    w->show();
    QPointer<QWidget> notice;
    bool seen = false;
    QTimer watch; // fires inside the notice's loop once it shows
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Once a modal widget is active, this runs inside the notice's loop. The window is deleted
        // from there, while the notice is still showing.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            watch.stop();
            seen = true;
            notice = modal;
            delete w.data();
        }
    });
    watch.start(20);
    QElapsedTimer t;
    t.start();
    // Waits up to 10 s for the window to go, handling events in steps of at most 50 ms.
    while (w && t.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // One more pass so events posted while the window went are handled before the checks.
    QApplication::processEvents();
    EXPECT_TRUE(seen);
    EXPECT_FALSE(w);
    EXPECT_TRUE(notice.isNull()); // it went with its window
    // No modal widget may remain once the window and its notice are gone.
    EXPECT_FALSE(QApplication::activeModalWidget());
}
