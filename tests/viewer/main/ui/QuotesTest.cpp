// Prices and quotes through the real main window offscreen, over a generated catalogue with its
// Internet price list: the load and its messages, the price window from the button and menu, the
// alternate-list dialog, adding to the quote, the quote window and the question at close.
#include "MainFormWaits.h"
#include "Sandbox.h"

#include "CatalogGenerator.h"

#include "common/RegUtils.h"
#include "platform/Paths.h"
#include "viewer/main/ui/MainForm.h"
#include "viewer/main/ui/MainQuotes.h"
#include "viewer/main/ui/MainSide.h"
#include "viewer/main/ui/WindowDialogs.h"
#include "viewer/pages/ui/TFavorites.h"
#include "viewer/quotes/PriceListLoads.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/TPricingForm.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"
#include "viewer/update/ui/PreferencesForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QToolButton>

#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;
using namespace vx::viewer::quotes;
using vxtest::roadIdle;
using vxtest::settle;

namespace {

// Recorded answers; failNext makes the next question throw, as a broken dialog would.
struct TestBoxes : RecordingMessageBoxes {
    bool failNext = false;
    int Show(const QString& caption, const QString& text, MsgType type, int buttons, int defaultButton) override {
        if (std::exchange(failNext, false))
            throw std::runtime_error("the dialog failed");
        return RecordingMessageBoxes::Show(caption, text, type, buttons, defaultButton);
    }
};

// The quote files' dialogs answer with the test's file (saving) or nothing (opening); a test that
// watches the help window sees it asked for, and its topics, instead of opening it.
struct QuotesDialogs : WindowDialogs {
    const QString* saveAs = nullptr;
    bool watchHelp = false;
    std::function<void()> helpAsked;
    QStringList topics;
    QString quoteFileDialog(QWidget*, bool save, const QString&) override { return save ? *saveAs : QString(); }
    void showHelpWindow(MainSide& side) override {
        if (!watchHelp)
            return WindowDialogs::showHelpWindow(side);
        helpAsked();
    }
    void selectHelpTopic(MainSide& side, const QString& topic) override {
        if (!watchHelp)
            return WindowDialogs::selectHelpTopic(side, topic);
        topics << topic;
    }
};

class QuotesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(vxtest::prepareCatalogue(12, 1, appData, data));
        WriteRegBool("App Settings", "Form Transitions", false);
        WriteRegBool(kAppSettingsSection, kShowPricingNotice, true); // no notice box
    }

    std::unique_ptr<TMainForm> make() {
        ViewerEnvironment env;
        env.messages = &boxes;
        env.programFile = QStringLiteral(VARNEX_PROGRAM);
        env.waiter = [](int, const std::function<bool()>&) {};
        auto form = std::make_unique<TMainForm>(env);
        form->session().env().keyboardModifiers = [this] { return held; };
        form->session().env().runDialog = [this](QDialog& d) {
            return dialogAnswer ? dialogAnswer(d) : int(QDialog::Rejected);
        };
        dialogs.saveAs = &saveAs;
        form->setDialogs(dialogs);
        form->resize(1100, 760);
        form->show();
        roadIdle(*form);
        return form;
    }

    static void load(TMainForm& form) {
        form.parts().quotes->LoadPriceLists();
        form.session().priceLoads().waitForIdle();
    }

    // The main window with its floating windows painted where they stand.
    static void picture(TMainForm& form, const QList<QWidget*>& windows, const QString& name) {
        QRect all = form.geometry();
        for (QWidget* w : windows)
            if (w && w->isVisible())
                all |= w->geometry();
        QPixmap pm(all.size());
        pm.fill(Qt::darkGray);
        QPainter p(&pm);
        p.drawPixmap(form.geometry().topLeft() - all.topLeft(), form.grab());
        for (QWidget* w : windows)
            if (w && w->isVisible()) {
                const QRect r = w->geometry().translated(-all.topLeft());
                p.drawPixmap(r.topLeft(), w->grab());
                p.setPen(Qt::black);
                p.drawRect(r.adjusted(-1, -1, 0, 0));
            }
        p.end();
        QDir().mkpath(VX_SCREENSHOT_DIR);
        EXPECT_TRUE(pm.save(QStringLiteral(VX_SCREENSHOT_DIR "/") + name));
    }

    QString appData, data, saveAs;
    QuotesDialogs dialogs;
    TestBoxes boxes;
    Qt::KeyboardModifiers held = Qt::NoModifier;
    std::function<int(QDialog&)> dialogAnswer;
};

// A part of the list without an option suffix.
PriceRow plainPart(const PriceTable& table, int skip = 0) {
    for (const PriceRow& row : table.rows())
        if (!row.part.contains('#') && skip-- == 0)
            return row;
    return {};
}

// Esc in the match list records its entry and closes the list.
void chooseFirst(TPricingForm& w) {
    w.matchList()->setCurrentRow(0);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(w.matchList(), &enter);
    QApplication::processEvents();
    // Focus came back to the part field, which shows the list again: Esc there hides it.
    QApplication::sendEvent(w.partNumber(), &enter);
    QApplication::processEvents();
}

QStringList texts(const RecordingMessageBoxes& boxes) {
    QStringList out;
    for (const auto& s : boxes.shown)
        out << s.text;
    return out;
}

} // namespace

TEST_F(QuotesTest, PriceListsLoadAndThePriceWindowOpensAndCloses) {
    auto form = make();
    QToolButton* button = vxtest::button(*form, "Internet Price");
    QAction* item = vxtest::menuItem(*form, "Internet Price");
    ASSERT_TRUE(button && item);
    // No load yet: no prices, and a click opens nothing.
    EXPECT_FALSE(button->isEnabled());
    form->parts().quotes->btnInternetPriceClick(true);
    EXPECT_FALSE(form->parts().quotes->pricingForm());
    EXPECT_FALSE(button->isChecked());

    // The splash path's hook loads the lists; while they are rebuilt the notice panel shows the
    // progress and the commands wait; the cache is written and the commands come on.
    QStringList progress;
    bool commandsWaited = true;
    QObject::connect(&form->session().priceLoads(), &PriceListLoads::progressText, form.get(), [&](const QString& t) {
        if (progress.isEmpty())
            picture(*form, {}, "main-price-lists-loading.png");
        progress << t;
        commandsWaited = commandsWaited && form->parts().quotes->noticePanel()->isVisible() && !item->isEnabled() &&
                         form->parts().quotes->noticeText()->text() == t;
    });
    form->parts().quotes->LoadPriceLists();
    form->session().priceLoads().waitForIdle();
    EXPECT_EQ(progress.value(0), "Loading Alternate Price List...");
    EXPECT_TRUE(commandsWaited);
    const PriceTablePtr table = form->session().priceTable();
    ASSERT_TRUE(table->hasPrices());
    EXPECT_TRUE(QFile::exists(appData + "IPL.PLF"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->shortcut(), QKeySequence("Ctrl+I"));
    EXPECT_FALSE(form->parts().quotes->noticePanel()->isVisible());
    EXPECT_EQ(form->parts().quotes->noticeText()->text(), "Closing Indexing Service, Please Wait...");
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts(boxes).join('\n'));
    // The document page's menu asks for the first cells.
    EXPECT_EQ(form->parts().quotes->priceGridFirstCells().size(), table->rowCount());

    // Ctrl on the button: back under the button, the stored place deleted.
    WriteRegInteger(kPricingSection, kPricingLeft, 30);
    WriteRegInteger(kPricingSection, kPricingTop, 40);
    held = Qt::ControlModifier;
    button->click();
    held = Qt::NoModifier;
    TPricingForm* w = form->parts().quotes->pricingForm();
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(ReadRegInteger(kPricingSection, kPricingLeft, -1), -1);
    const QPoint under = button->mapToGlobal(QPoint(button->width(), button->height()));
    // (The frame comes with showing: the client's right edge lies within its margins.)
    EXPECT_LE(std::abs(w->geometry().right() + 1 - under.x()), w->frameGeometry().width() - w->width());
    EXPECT_EQ(w->frameGeometry().top(), under.y());

    // A part of the catalogue's list by the first letters in lower case.
    const PriceRow first = plainPart(*table);
    w->partNumber()->setText(first.part.left(4).toLower());
    ASSERT_GT(w->matchList()->count(), 0);
    w->partNumber()->setText(first.part);
    w->PartNumberExit();
    EXPECT_EQ(w->partDescription()->toPlainText(), first.description.trimmed());
    EXPECT_GT(w->pricing()->value(), 0);
    chooseFirst(*w);
    settle(20);
    picture(*form, {w}, "main-price-window.png");

    // The menu item closes it again; the button follows.
    item->trigger();
    settle(20);
    EXPECT_FALSE(form->parts().quotes->pricingForm());
    EXPECT_FALSE(button->isChecked());
    EXPECT_FALSE(form->parts().quotes->FPricingActive);
    // The document page's command opens it on a selection cut to the part.
    form->parts().quotes->openInternetPrice(first.part + " #ABA");
    ASSERT_TRUE(form->parts().quotes->pricingForm());
    EXPECT_EQ(form->parts().quotes->pricingForm()->partNumber()->text(), first.part.left(first.part.size() - 1));
    EXPECT_TRUE(button->isChecked());
}

// The price and quote windows' help opens the main window's help at their topics, with the
// toolbar off while the help opens.
TEST_F(QuotesTest, TheFloatingWindowsOpenTheHelpAtTheirTopics) {
    auto form = make();
    if (QDir(data).entryList({"*help*"}, QDir::Files).isEmpty()) {
        QFile archive(data + "TAVRO_HELP.kv");
        ASSERT_TRUE(archive.open(QIODevice::WriteOnly));
    }
    const QStringList& topics = dialogs.topics;
    QList<bool> toolbarWhileOpening;
    dialogs.watchHelp = true;
    dialogs.helpAsked = [&] { toolbarWhileOpening << form->parts().mainLayout->toolbarEnabled(); };
    load(*form);
    form->parts().quotes->openInternetPrice(QString());
    TPricingForm* price = form->parts().quotes->pricingForm();
    ASSERT_TRUE(price);
    QAction* priceHelp = price->findChild<QAction*>("HelpKey");
    ASSERT_TRUE(priceHelp);
    priceHelp->trigger();
    form->parts().quotes->btnQuickQuoteClick(false);
    TSalesQuoteFrm* quote = form->parts().quotes->salesQuoteForm();
    ASSERT_TRUE(quote);
    quote->command("Contents")->trigger();
    EXPECT_EQ(topics, (QStringList{"Internet Pricing", "Quick Quote"}));
    EXPECT_EQ(toolbarWhileOpening, (QList<bool>{false, false}));
    EXPECT_TRUE(form->parts().mainLayout->toolbarEnabled());
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts(boxes).join('\n'));
}

TEST_F(QuotesTest, AlternateListsMergeReportAndRefreshTheOpenWindow) {
    auto form = make();
    load(*form);
    const PriceTablePtr before = form->session().priceTable();
    const PriceRow known = plainPart(*before);
    form->parts().quotes->openInternetPrice(known.part);
    TPricingForm* w = form->parts().quotes->pricingForm();
    ASSERT_TRUE(w);
    w->PartNumberExit();
    EXPECT_EQ(w->partDescription()->toPlainText(), known.description.trimmed());

    // Slot 1: the known part in lower case at a new price and a new part; slot 3: a missing file.
    const QString list = appData + "dealer.csv";
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write((known.part.toLower() + ",Dealer description,12.5\r\n\r\nNEW-PART-1,\"Cable, 2 m\",$3.00\r\n").toUtf8());
    f.close();
    WriteRegString(kPricingSection, kAlternateFileValue + "1", list);
    WriteRegString(kPricingSection, kAlternateDescriptionValue + "1", "Dealer");
    WriteRegString(kPricingSection, kAlternateFileValue + "3", appData + "gone.csv");
    WriteRegString(kPricingSection, kAlternateDescriptionValue + "3", "Gone");

    // The dialog's OK from the price window: caches deleted, one reload, the price and quote
    // windows hidden meanwhile and back after it.
    form->parts().quotes->btnQuickQuoteClick(false);
    ASSERT_TRUE(form->parts().quotes->salesQuoteForm() && form->parts().quotes->salesQuoteForm()->isVisible());
    int shownDialogs = 0;
    dialogAnswer = [&](QDialog& d) {
        ++shownDialogs;
        EXPECT_EQ(d.windowTitle(), "Additional Pricing Data");
        EXPECT_FALSE(form->parts().quotes->pricingForm());
        EXPECT_FALSE(form->parts().quotes->salesQuoteForm()->isVisible());
        d.accept();
        return int(QDialog::Accepted);
    };
    form->parts().quotes->ShowAdditionalPricing();
    EXPECT_EQ(shownDialogs, 1);
    ASSERT_TRUE(form->parts().quotes->pricingForm());
    EXPECT_TRUE(form->parts().quotes->salesQuoteForm()->isVisible());
    form->session().priceLoads().waitForIdle();

    const PriceTablePtr after = form->session().priceTable();
    ASSERT_NE(after, before);
    EXPECT_EQ(after->rowCount(), before->rowCount() + 1);
    const PriceRow& updated = after->row(after->find(known.part));
    EXPECT_EQ(updated.description, "Dealer description");
    EXPECT_EQ(updated.price, "$12.5");
    EXPECT_EQ(updated.source, "1");
    EXPECT_EQ(after->row(after->find("NEW-PART-1")).description, "Cable, 2 m");
    EXPECT_EQ(texts(boxes),
              QStringList{"The following file was not available and was not loaded.\r\n\r\n" + appData + "gone.csv"});
    EXPECT_EQ(boxes.shown.value(0).type, MsgType::Error);

    // The reopened window works on the new table.
    w = form->parts().quotes->pricingForm();
    w->partNumber()->setText(known.part);
    w->PartNumberExit();
    EXPECT_EQ(w->partDescription()->toPlainText(), "Dealer description");
    EXPECT_DOUBLE_EQ(w->pricing()->value(), 12.5);

    // A load while the window stays open: it follows the swapped-in table.
    WriteRegString(kPricingSection, kAlternateFileValue + "3", QString());
    QFile::remove(appData + "IPL.PLF");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write((known.part + ",Dealer description,14\r\n").toUtf8());
    f.close();
    boxes.shown.clear();
    load(*form);
    EXPECT_DOUBLE_EQ(form->parts().quotes->pricingForm()->pricing()->value(), 14);
    EXPECT_TRUE(boxes.shown.isEmpty()) << qPrintable(texts(boxes).join('\n'));
}

TEST_F(QuotesTest, AddToQuoteOpensTheQuoteWindowAndClosingAsksAboutIt) {
    auto form = make();
    load(*form);
    const PriceRow part = plainPart(*form->session().priceTable(), 1);
    form->parts().quotes->openInternetPrice(part.part);
    TPricingForm* w = form->parts().quotes->pricingForm();
    ASSERT_TRUE(w);
    w->PartNumberExit();
    chooseFirst(*w);
    // Add to Quote makes the quote window unseen; twice increments the row.
    w->AddToSalesQuoteClick();
    TSalesQuoteFrm* quote = form->parts().quotes->salesQuoteForm();
    ASSERT_TRUE(quote);
    EXPECT_FALSE(quote->isVisible());
    w->hideHint();
    w->AddToSalesQuoteClick();
    EXPECT_EQ(w->lastHint(), "Added to the Sales Quote (2 Total)");
    ASSERT_EQ(quote->editor().quote().rows.size(), 1);
    EXPECT_EQ(quote->editor().quote().rows[0].cell(ColSku), part.part);
    EXPECT_EQ(quote->editor().quote().rows[0].cell(ColQuantity), "2");
    EXPECT_TRUE(quote->editor().modified());

    // Quick Quote shows it; the menu item carries Ctrl+Q.
    EXPECT_EQ(vxtest::menuItem(*form, "Quick Quote")->shortcut(), QKeySequence("Ctrl+Q"));
    vxtest::button(*form, "Quick Quote")->click();
    EXPECT_TRUE(quote->isVisible());
    // Ctrl on the button: the stored place goes, 856 x 600 centred on the main window.
    WriteRegInteger(kQuoteSection, kQuoteLeft, 40);
    WriteRegInteger(kQuoteSection, kQuoteWidth, 900);
    held = Qt::ControlModifier;
    vxtest::button(*form, "Quick Quote")->click();
    held = Qt::NoModifier;
    EXPECT_EQ(ReadRegInteger(kQuoteSection, kQuoteLeft, -1), -1);
    EXPECT_EQ(ReadRegInteger(kQuoteSection, kQuoteWidth, -1), -1);
    EXPECT_EQ(quote->size(), QSize(856, 600));
    EXPECT_LE((quote->frameGeometry().center() - form->frameGeometry().center()).manhattanLength(), 8);
    settle(50);
    picture(*form, {quote, w}, "main-quote-and-price-window.png");

    // Minimising hides both, restoring brings them back; a closed price window stays closed.
    form->parts().quotes->floatingWindowsMinimized(true);
    EXPECT_FALSE(quote->isVisible());
    EXPECT_FALSE(w->isVisible());
    form->parts().quotes->floatingWindowsMinimized(true); // a second report of the same state
    form->parts().quotes->floatingWindowsMinimized(false);
    EXPECT_TRUE(quote->isVisible());
    EXPECT_TRUE(w->isVisible());
    w->close();
    settle(20);
    form->parts().quotes->floatingWindowsMinimized(true);
    form->parts().quotes->floatingWindowsMinimized(false);
    EXPECT_FALSE(form->parts().quotes->pricingForm());

    // Cancel refuses the close and keeps the quote; Yes without a name and the dialog cancelled
    // refuses too; Yes with a name chosen saves and closes.
    boxes.answers = {mbCancel};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(boxes.shown.last().text, "You have an unsaved quote open.  Would you like to save it?");
    EXPECT_EQ(boxes.shown.last().buttons, mbYes | mbNo | mbCancel);
    boxes.answers = {mbYes};
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(quote->editor().modified());
    saveAs = vxtest::Sandbox::current()->path("saved.QTE");
    boxes.answers = {mbYes};
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(QFile::exists(saveAs));
    EXPECT_FALSE(form->parts().quotes->salesQuoteForm());
}

TEST_F(QuotesTest, AModifiedQuoteWithoutPricesIsAskedAboutAtClose) {
    struct Case {
        const char* name;
        bool headerOnly; // else untouched
        int answer;
        bool closes;
        int questions;
        bool questionFails = false;
    };
    const Case cases[] = {
        {"untouched quote: no question", false, mbNo, true, 0},
        {"header row only, No", true, mbNo, true, 1},
        {"header row only, Cancel", true, mbCancel, false, 1},
        // Without an answer the quote is kept: the window stays.
        {"header row only, the question fails", true, mbNo, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto form = make();
        boxes.shown.clear();
        form->parts().quotes->btnQuickQuoteClick(false);
        TSalesQuoteFrm* quote = form->parts().quotes->salesQuoteForm();
        ASSERT_TRUE(quote);
        if (c.headerOnly) {
            quote->editor().insertHeaderRow(0, "Options");
            EXPECT_EQ(quote->editor().totals().subTotal, 0);
        }
        boxes.answers = {c.answer};
        boxes.failNext = c.questionFails;
        EXPECT_EQ(form->close(), c.closes);
        EXPECT_EQ(boxes.shown.size(), c.questions);
        if (!c.closes) {
            quote->editor().ClearModified();
            EXPECT_TRUE(form->close());
        }
    }
}

// The real program on its splash path loads the price lists after the window shows: the cache
// appears in the application data folder and a SIGTERM still closes it cleanly.
TEST_F(QuotesTest, TheProgramLoadsThePriceListsAfterItsSplash) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("VARNEX_UNATTENDED", "1");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VARNEX_PROGRAM), QStringList());
    ASSERT_TRUE(p.waitForStarted(5000));
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(appData + "IPL.PLF") && p.state() == QProcess::Running && !deadline.hasExpired())
        p.waitForFinished(50);
    EXPECT_TRUE(QFile::exists(appData + "IPL.PLF")) << p.readAllStandardError().constData();
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(15000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
}

// "Use Large Screen Fonts" reaches the open price, quote and favourites windows and the catalogue
// tree as it is ticked, and takes them back as it is unticked.
TEST_F(QuotesTest, LargerFontsReachTheOpenWindowsAndTheTree) {
    auto form = make();
    load(*form);
    ViewerSession& s = form->session();
    form->parts().quotes->openInternetPrice(plainPart(*s.priceTable()).part);
    TPricingForm* price = form->parts().quotes->pricingForm();
    ASSERT_TRUE(price);
    vxtest::button(*form, "Quick Quote")->click();
    TSalesQuoteFrm* quote = form->parts().quotes->salesQuoteForm();
    ASSERT_TRUE(quote);
    vxtest::button(*form, "Favorites")->click();
    settle(50);
    QWidget* favorites = form->parts().side->favorites();
    ASSERT_TRUE(favorites);
    // A highlighted node has a font of its own.
    TDCTreeNode* marked = s.Tree.GetItem(1);
    ASSERT_TRUE(marked);
    marked->SetFontColor(s.display().FHighlightColor);
    const double priceSize = price->font().pointSizeF(), quoteSize = quote->font().pointSizeF();
    QHeaderView* header = quote->grid()->horizontalHeader();
    const int sku = header->sectionSize(ColSku), cost = header->sectionSize(ColPrice),
              total = header->sectionSize(ColTotal);

    const auto largeFonts = [&](bool on) {
        bool opened = false;
        QTimer::singleShot(0, form.get(), [&] {
            auto* dialog = qobject_cast<TPreferencesForm*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            opened = true;
            if (dialog->cbLargeFonts->isChecked() != on)
                dialog->cbLargeFonts->click();
            dialog->btnOK->click();
        });
        vxtest::menuItem(*form, "Preferences...")->trigger();
        settle();
        EXPECT_TRUE(opened) << "no preferences dialog";
    };

    largeFonts(true);
    EXPECT_TRUE(s.display().FLargerFonts);
    EXPECT_DOUBLE_EQ(price->font().pointSizeF(), priceSize * 1.25);
    EXPECT_DOUBLE_EQ(quote->font().pointSizeF(), quoteSize * 1.25);
    EXPECT_EQ(quote->grid()->font().pointSizeF(), quote->font().pointSizeF());
    EXPECT_EQ(header->sectionSize(ColSku), int(sku * 1.25));
    EXPECT_EQ(header->sectionSize(ColPrice), int(cost * 1.15));
    EXPECT_EQ(header->sectionSize(ColTotal), int(total * 1.1));
    EXPECT_EQ(favorites->font().pointSizeF(), form->font().pointSizeF());
    EXPECT_EQ(s.Tree.Font().Height, -13);
    EXPECT_EQ(marked->GetFont().Height, -13);
    EXPECT_EQ(marked->GetFont().Color, s.display().FHighlightColor);
    picture(*form, {price, quote}, "main-larger-fonts-open-windows.png");

    largeFonts(false);
    EXPECT_FALSE(s.display().FLargerFonts);
    EXPECT_NEAR(price->font().pointSizeF(), priceSize, 0.01);
    EXPECT_NEAR(quote->font().pointSizeF(), quoteSize, 0.01);
    EXPECT_EQ(header->sectionSize(ColSku), 90);
    EXPECT_EQ(header->sectionSize(ColPrice), 82);
    EXPECT_EQ(header->sectionSize(ColTotal), 95);
    EXPECT_EQ(favorites->font().pointSizeF(), form->font().pointSizeF());
    EXPECT_EQ(s.Tree.Font().Height, -11);
    EXPECT_EQ(marked->GetFont().Height, -11);
    form->close();
}
