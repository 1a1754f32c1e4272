// The quote window and its two dialogs, driven offscreen, with screenshots under build/.
#include "Sandbox.h"
#include "Screenshot.h"
#include "UserInput.h"
#include "common/RegUtils.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/ui/TCompanyInfoFrm.h"
#include "viewer/quotes/ui/TCurrencySettingsFrm.h"
#include "viewer/quotes/ui/TSalesQuoteFrm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QValidator>

using namespace vx;
using namespace vx::viewer::quotes;
using vxtest::shoot;

TEST(TSalesQuoteFrm, ShowsASampleQuoteAndEditsThroughTheGrid) {
    auto* box = vxtest::Sandbox::current();
    // The window gets its price table through the prices hook, which returns this shared table.
    auto table = std::make_shared<PriceTable>();
    table->append({"VT4410-A2", "Varnex Tower 4410 workstation", "$1,299.00", "0"});
    TSalesQuoteFrm::Setup setup;
    setup.appDataDir = box->path("app");
    setup.quotesFolder = box->path("docs/Quotes");
    setup.prices = [table]() { return table; };
    TSalesQuoteFrm w(setup);
    w.resize(900, 620);
    SalesQuote q = w.editor().quote();
    q.preparedBy = "Pat Seller";
    q.description = "Workstations for the design office\r\nDelivery in two batches";
    q.salesTaxPercentage = "8.000";
    q.freight = "10.00";
    q.rows = {QuoteRow::headerRow("Workstations"),
              QuoteRow::item("3", "VT4410-A2", "Varnex Tower 4410 workstation", "$100.00", "10.0 %"),
              QuoteRow::item("2", "KS200", "Keyboard", "$25.50", "0.0 %"), QuoteRow::headerRow("Services"),
              QuoteRow::item("1", "SVC-INSTALL", "On-site installation", "Call", "")};
    w.editor().setQuote(q);
    // Header rows span the six columns from the quantity column on; item rows do not.
    EXPECT_EQ(w.grid()->columnSpan(0, ColQuantity), 6);
    EXPECT_EQ(w.grid()->columnSpan(1, ColQuantity), 1);
    // Worked row total: 3 × $100.00 less 10 % gives $270.00.
    EXPECT_EQ(w.grid()->model()->index(1, ColTotal).data().toString(), "$270.00");
    // A quote never saved is titled "Unsaved".
    EXPECT_EQ(w.windowTitle(), "Quick Quote - Unsaved");
    shoot(&w, "sales-quote");

    // An edit through the grid validates and recalculates.
    ASSERT_TRUE(w.grid()->model()->setData(w.grid()->model()->index(2, ColPrice), "30", Qt::EditRole));
    EXPECT_EQ(w.grid()->model()->index(2, ColPrice).data().toString(), "$30.00");
    // Subtotal: $270.00 + 2 × $30.00 = $330.00. The "Call" price adds nothing.
    EXPECT_EQ(w.editor().money().format(w.editor().totals().subTotal), "$330.00");
    // The total column is calculated and cannot be edited.
    EXPECT_FALSE(w.grid()->model()->flags(w.grid()->model()->index(2, ColTotal)) & Qt::ItemIsEditable);
    EXPECT_TRUE(w.editor().modified());
    const auto edits = w.findChildren<QLineEdit*>();
    // $330.00 plus 8 % tax is $356.40, and with $10.00 freight a field shows $366.40.
    EXPECT_TRUE(std::any_of(edits.begin(), edits.end(), [](QLineEdit* e) { return e->text() == "$366.40"; }));
}

// A save that would turn characters into "?" names them first; Cancel writes nothing.
TEST(TSalesQuoteFrm, SaveNamesCharactersTheFileCannotKeep) {
    auto* box = vxtest::Sandbox::current();
    const QString path = box->path("docs/Quotes/lodz.QTE");
    TSalesQuoteFrm::Setup setup;
    setup.appDataDir = box->path("app");
    setup.quotesFolder = box->path("docs/Quotes");
    // The quote file dialog always answers with the same path.
    setup.quoteFileDialog = [&](bool, const QString&) { return path; };
    TSalesQuoteFrm w(setup);
    w.resize(900, 620);
    w.show();
    SalesQuote q = w.editor().quote();
    q.description = QString::fromUtf8("\xc5\x81\xc3\xb3"
                                      "d\xc5\xba \xe2\x82\xb9");
    q.freight = "10.00";
    w.editor().setQuote(q);
    const auto edits = w.findChildren<QLineEdit*>();
    // The freight field shows the value formatted as money.
    EXPECT_TRUE(std::any_of(edits.begin(), edits.end(), [](QLineEdit* e) { return e->text() == "$10.00"; }));
    // First Cancel, then Ok, on the same window and path.
    for (const bool saveAnyway : {false, true}) {
        QString asked;
        // The zero-delay timer fires inside the message box's modal loop. It records the text,
        // takes a screenshot and presses the button for this round.
        QTimer::singleShot(0, [&]() {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(top)) {
                    asked = b->text();
                    shoot(b, "quote-unstorable-characters");
                    b->button(saveAnyway ? QMessageBox::Ok : QMessageBox::Cancel)->click();
                }
        });
        // Save returns true only when the warning is accepted.
        EXPECT_EQ(w.editor().Save(), saveAnyway);
        // The message lists the characters the file cannot keep, separated by spaces.
        EXPECT_TRUE(asked.startsWith(QString::fromUtf8("This quote holds characters that a quote file cannot keep: "
                                                       "\xc5\x81 \xc5\xba \xe2\x82\xb9")))
            << qPrintable(asked);
        // Cancel leaves no file, and Ok writes one.
        EXPECT_EQ(QFile::exists(path), saveAnyway);
    }
}

TEST(TCurrencySettingsFrm, OptionsFollowTheCurrency) {
    // With the dollar flag set, the list-price option starts checked and the rate field stays
    // disabled until the rate option is chosen.
    TCurrencySettingsFrm dollar(true);
    EXPECT_TRUE(dollar.listPriceOption()->isChecked());
    EXPECT_FALSE(dollar.rateField()->isEnabled());
    dollar.rateOption()->setChecked(true);
    EXPECT_TRUE(dollar.rateField()->isEnabled());
    dollar.rateField()->setValue(1.5);
    shoot(&dollar, "currency-settings");
    // Accepting stores the 1.5 rate, which the next dialog reads back.
    dollar.accept();
    TCurrencySettingsFrm euro(false);
    EXPECT_TRUE(euro.rateOption()->isChecked());
    // Without the dollar flag, the list-price option is disabled and the rate option is chosen.
    EXPECT_FALSE(euro.listPriceOption()->isEnabled());
    EXPECT_DOUBLE_EQ(euro.rateField()->value(), 1.5);
}

TEST(TCompanyInfoFrm, DefaultBlockWideLogoAndCancel) {
    auto* box = vxtest::Sandbox::current();
    const QString quotes = box->path("app/Quotes");
    QDir().mkpath(quotes);
    {
        TCompanyInfoFrm cancelled(quotes);
        // Clearing the address brings back the default block, which starts with "[Company Name]".
        cancelled.addressText()->setPlainText("");
        EXPECT_TRUE(cancelled.addressText()->toPlainText().startsWith("[Company Name]"));
        cancelled.reject();
    }
    // A rejected dialog writes no logo.
    EXPECT_FALSE(QFile::exists(quotes + "/Quote Logo.JPG"));
    TCompanyInfoFrm w(quotes);
    w.useDefaultImage();
    w.addressText()->setPlainText("Acme Computers\nMain Street 1\nSpringfield");
    shoot(&w, "company-information");
    QImage wide(500, 80, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(box->path("wide.jpg")));
    // Loading a 500×80 picture gives two entries.
    EXPECT_EQ(w.loadImage(box->path("wide.jpg")).size(), 2);
    w.accept();
    // Accepting writes the logo at its full width of 500.
    EXPECT_EQ(QImage(quotes + "/Quote Logo.JPG").width(), 500);
}

namespace {

// Fixture making an unshown 900×620 quote window that records each help topic asked for,
// optionally with larger fonts.
struct QuoteWindow {
    QStringList helpTopics;
    std::unique_ptr<TSalesQuoteFrm> w;
    explicit QuoteWindow(bool largerFonts = false) {
        auto* box = vxtest::Sandbox::current();
        TSalesQuoteFrm::Setup setup;
        setup.appDataDir = box->path("app");
        setup.quotesFolder = box->path("docs/Quotes");
        setup.help = [this](const QString& topic) { helpTopics << topic; };
        setup.largerFonts = largerFonts;
        w = std::make_unique<TSalesQuoteFrm>(setup);
        w->resize(900, 620);
    }
    // Shortcut for an index in the grid's model.
    QModelIndex cell(int row, int column) const { return w->grid()->model()->index(row, column); }
    // Sends a key press, then the matching release: through the user-input helper where it can,
    // otherwise as a plain release event. It then runs pending events.
    void key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(target, &press);
        // Let go, so that no modifier stays held for the windows after this one.
        if (!vxtest::userKeyRelease(target, key)) {
            QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
            QApplication::sendEvent(target, &release);
        }
        QApplication::processEvents();
    }
};

// Menu action texts with separators left out.
QStringList captions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

TEST(TSalesQuoteFrm, QuantitySpinEditorStepsTheCell) {
    QuoteWindow q;
    SalesQuote quote = q.w->editor().quote();
    quote.rows = {QuoteRow::item("2", "A", "Item", "$10.00", ""), QuoteRow::headerRow("Options")};
    q.w->editor().setQuote(quote);
    // Cleared so that the modified flag checked later comes from the spin step alone.
    q.w->editor().ClearModified();
    q.w->show();
    q.w->grid()->setCurrentIndex(q.cell(0, ColQuantity));
    q.w->grid()->edit(q.cell(0, ColQuantity));
    QApplication::processEvents();
    // The quantity editor is a spin box named "QuantitySpin", with a minimum of 1.
    auto* spin = q.w->grid()->findChild<QSpinBox*>("QuantitySpin");
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->minimum(), 1);
    EXPECT_EQ(spin->value(), 2);
    spin->stepUp();
    QApplication::processEvents();
    // The step is in the cell and the totals at once, and the editor stays open for the next one.
    EXPECT_EQ(q.cell(0, ColQuantity).data().toString(), "3");
    EXPECT_EQ(q.cell(0, ColTotal).data().toString(), "$30.00");
    EXPECT_TRUE(q.w->editor().modified());
    // The same spin box is still open after the step.
    EXPECT_EQ(q.w->grid()->findChild<QSpinBox*>("QuantitySpin"), spin);
    spin->setValue(1);
    // At 1 a step down leaves the value at 1.
    spin->stepDown(); // the minimum holds
    QApplication::processEvents();
    EXPECT_EQ(q.cell(0, ColQuantity).data().toString(), "1");
    shoot(q.w.get(), "sales-quote-spin");
    // Return closes the spin editor.
    q.key(spin, Qt::Key_Return);

    // A header row takes a text editor, not the spin editor.
    q.w->grid()->setCurrentIndex(q.cell(1, ColQuantity));
    q.w->grid()->edit(q.cell(1, ColQuantity));
    QApplication::processEvents();
    EXPECT_EQ(q.w->grid()->findChild<QSpinBox*>("QuantitySpin"), nullptr);
    EXPECT_NE(q.w->grid()->findChild<QLineEdit*>(), nullptr);
    // Escape closes the text editor without a change.
    q.key(q.w->grid()->findChild<QLineEdit*>(), Qt::Key_Escape);

    // Price and discount cells take float editors: numbers, signs and the cell's own currency
    // letters, no others.
    struct Case {
        int column;
        QString text;
        QValidator::State state;
    };
    // The price carries "kr", so those letters are the currency letters the float editor must
    // accept for this cell.
    quote.rows[0].setCell(ColPrice, "12,50 kr");
    q.w->editor().setQuote(quote);
    for (const Case& c :
         {Case{ColPrice, "13,75 kr", QValidator::Acceptable}, Case{ColPrice, "13x", QValidator::Invalid},
          Case{ColDiscount, "7.5 %", QValidator::Acceptable}, Case{ColDiscount, "ten", QValidator::Invalid}}) {
        q.w->grid()->setCurrentIndex(q.cell(0, c.column));
        q.w->grid()->edit(q.cell(0, c.column));
        QApplication::processEvents();
        // Float editors are line edits named "FloatEdit".
        auto* line = q.w->grid()->findChild<QLineEdit*>("FloatEdit");
        ASSERT_NE(line, nullptr) << c.column;
        QString text = c.text;
        // validate takes the text and the cursor position by reference.
        int at = 0;
        EXPECT_EQ(line->validator()->validate(text, at), c.state) << c.text.toStdString();
        q.key(line, Qt::Key_Escape);
    }
}

TEST(TSalesQuoteFrm, MenusDefaultsHelpAndRowCaptions) {
    QuoteWindow q;
    const auto menus = q.w->menuBar()->actions();
    QStringList titles;
    for (const QAction* a : menus)
        titles << a->text();
    // The menu bar holds exactly these four menus, in this order.
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&Defaults", "&Help"}));
    const QMenu* file = q.w->findChild<QMenu*>("FileMenu");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(captions(file), QStringList({"New Quote", "Open Quote...", "Save Quote", "Save Quote As...", "Clos&e"}));
    const QMenu* defaults = q.w->findChild<QMenu*>("DefaultsMenu");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(captions(defaults),
              QStringList({"Save All Editable Fields", "HTML Template", "Prepared By", "Valid", "Quote Description",
                           "Sales Tax Percentage", "Freight/Delivery", "Misc. Label", "Misc."}));
    // Shortcuts of the table of commands.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"New Quote", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Save Quote As...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Clear Quote Items", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {"Insert Header Row", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"Insert Row", QKeySequence(Qt::CTRL | Qt::Key_Insert)},
        {"Delete Row", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"Copy Row", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_C)},
        {"Paste Row", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V)},
        {"Update Pricing", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U)},
        {"Internet Price List...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {"Contents", QKeySequence(Qt::Key_F1)},
    };
    for (const auto& [caption, key] : keys) {
        // Commands are looked up by caption.
        QAction* a = q.w->command(QString::fromLatin1(caption));
        ASSERT_NE(a, nullptr) << caption;
        EXPECT_EQ(a->shortcut(), key) << caption;
    }
    // The toolbar keeps the buttons of the window's toolbar only.
    QStringList buttons;
    for (const QAction* a : q.w->findChild<QToolBar*>()->actions())
        if (!a->isSeparator())
            buttons << a->iconText();
    // Row commands that are in the menus must not be on the toolbar.
    for (const char* b : {"Save As", "Header", "Insert", "Delete", "Copy Row", "Paste Row"})
        EXPECT_FALSE(buttons.contains(QString::fromLatin1(b))) << b;
    for (const char* b : {"New", "Open", "Save", "UP", "Down", "Clear", "Update", "Price List", "Exit"})
        EXPECT_TRUE(buttons.contains(QString::fromLatin1(b))) << b;

    // F1: the help topic.
    q.w->command("Contents")->trigger();
    EXPECT_EQ(q.helpTopics, QStringList{"Quick Quote"});

    // The defaults: one field, then all eight.
    q.w->editor().setField(QuoteEditor::Field::PreparedBy, "Pat Seller");
    q.w->editor().setField(QuoteEditor::Field::ValidFor, "For 30 Days");
    // actions() counts separators, which captions() drops. Index 3 here is therefore "Prepared
    // By", although it is third in the captions list.
    q.w->findChild<QMenu*>("DefaultsMenu")->actions().at(3)->trigger(); // "Prepared By"
    EXPECT_EQ(ReadRegString(kQuoteSection, "Prepared By", ""), "Pat Seller");
    // The single-field command stores only its own field.
    EXPECT_EQ(ReadRegString(kQuoteSection, "Valid For", "unset"), "unset");
    q.w->command("Save All Editable Fields")->trigger();
    EXPECT_EQ(ReadRegString(kQuoteSection, "Valid For", "unset"), "For 30 Days");
    // Saving all fields also stores the misc label's default text, "Misc.".
    EXPECT_EQ(ReadRegString(kQuoteSection, "Misc Label", "unset"), "Misc.");

    // The row commands caption themselves.
    SalesQuote quote = q.w->editor().quote();
    quote.rows = {QuoteRow::item("1", "A", "", "", ""), QuoteRow::item("1", "B", "", "", "")};
    q.w->editor().setQuote(quote);
    // With two rows selected and two clipboard lines, the row commands take plural captions.
    q.w->grid()->selectAll();
    QApplication::clipboard()->setText("1\tA\n2\tB");
    QMenu* grid = q.w->gridMenu();
    EXPECT_TRUE(captions(grid).contains("Copy Rows"));
    EXPECT_TRUE(captions(grid).contains("Paste Rows"));
    // With one row and one clipboard line, they take singular captions.
    q.w->grid()->selectRow(0);
    QApplication::clipboard()->setText("1\tA");
    grid = q.w->gridMenu();
    EXPECT_TRUE(captions(grid).contains("Copy Row"));
    EXPECT_TRUE(captions(grid).contains("Paste Row"));
    // In the grid's menu the text commands need cell text and clipboard text.
    q.w->grid()->setCurrentIndex(q.cell(0, ColDescription));
    // Opening the grid menu updates the text commands. The description cell is empty, so Copy Text
    // is disabled, while the clipboard holds text, so Paste Text is enabled.
    q.w->gridMenu();
    EXPECT_FALSE(q.w->command("Copy Text")->isEnabled());
    EXPECT_TRUE(q.w->command("Paste Text")->isEnabled());
    q.w->command("Paste Text")->trigger();
    // The clipboard text goes into the cell as it is, tab included.
    EXPECT_EQ(q.cell(0, ColDescription).data().toString(), "1\tA");
}

TEST(TSalesQuoteFrm, KeysLeaveTheGridAndAddRows) {
    QuoteWindow q;
    SalesQuote quote = q.w->editor().quote();
    quote.rows = {QuoteRow::item("1", "A", "Item", "$5.00", "")};
    q.w->editor().setQuote(quote);
    q.w->show();
    // The window is made active so that focus moves take effect.
    QApplication::setActiveWindow(q.w.get());
    q.w->grid()->setFocus();
    q.w->grid()->setCurrentIndex(q.cell(0, ColSku));
    // Ctrl+Tab leaves the grid forward to the sales tax field, and Ctrl+Shift+Backtab leaves it
    // backward to the description field.
    q.key(q.w->grid(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), q.w->salesTaxPercentageField());
    q.w->grid()->setFocus();
    q.key(q.w->grid(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), q.w->descriptionField());
    // Tab in the discount column of the last row.
    q.w->grid()->setFocus();
    q.w->grid()->setCurrentIndex(q.cell(0, ColDiscount));
    // Tab in the discount column of the last row leaves the grid instead of wrapping.
    q.key(q.w->grid(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), q.w->salesTaxPercentageField());
    // Ctrl+Tab from an open editor commits it first.
    q.w->grid()->setFocus();
    q.w->grid()->setCurrentIndex(q.cell(0, ColDescription));
    q.w->grid()->edit(q.cell(0, ColDescription));
    QApplication::processEvents();
    auto* editor = q.w->grid()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("Changed");
    // The open editor's text is committed to the cell before focus leaves.
    q.key(editor, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(q.cell(0, ColDescription).data().toString(), "Changed");
    EXPECT_EQ(QApplication::focusWidget(), q.w->salesTaxPercentageField());

    // Arrow down on the last row adds a row; a second time it goes back to the unfinished one.
    q.w->grid()->setFocus();
    q.w->grid()->setCurrentIndex(q.cell(0, ColSku));
    // Down on the last row appends a row and moves to it.
    q.key(q.w->grid(), Qt::Key_Down);
    ASSERT_EQ(q.w->editor().quote().rows.size(), 2);
    EXPECT_EQ(q.w->grid()->currentIndex().row(), 1);
    // Down on the new, unfinished row adds no third row and moves to its quantity cell.
    q.key(q.w->grid(), Qt::Key_Down);
    EXPECT_EQ(q.w->editor().quote().rows.size(), 2);
    EXPECT_EQ(q.w->grid()->currentIndex(), q.cell(1, ColQuantity));
}

TEST(TSalesQuoteFrm, LargerFontsScaleTheWindowAndWidenColumns) {
    QuoteWindow normal;
    QuoteWindow larger(true);
    // With larger fonts the window font is more than 1.2 times the normal size.
    EXPECT_GT(larger.w->font().pointSizeF(), normal.w->font().pointSizeF() * 1.2);
    // The larger-font widths of these three columns are fixed numbers.
    EXPECT_EQ(larger.w->grid()->columnWidth(ColSku), 128);
    EXPECT_EQ(larger.w->grid()->columnWidth(ColPrice), 94);
    EXPECT_EQ(larger.w->grid()->columnWidth(ColTotal), 102);
    // The quantity column grows only as far as its caption needs.
    const QHeaderView* header = larger.w->grid()->horizontalHeader();
    // The quantity column is at least as wide as its caption. At normal size it is at least 55.
    EXPECT_GE(larger.w->grid()->columnWidth(ColQuantity), header->fontMetrics().horizontalAdvance("Quantity"));
    EXPECT_GE(normal.w->grid()->columnWidth(ColQuantity), 55);
    shoot(larger.w.get(), "sales-quote-larger-fonts");
}

TEST(QuoteDialogs, F1OpensTheirHelpTopics) {
    QStringList topics;
    // One hook shared by both dialogs, recording topics in the order asked.
    const HelpHook help = [&topics](const QString& topic) { topics << topic; };
    const QString quotes = vxtest::Sandbox::current()->path("app/Quotes");
    QDir().mkpath(quotes);
    TCompanyInfoFrm company(quotes);
    company.setHelp(help);
    TCurrencySettingsFrm currency(true);
    currency.setHelp(help);
    for (QWidget* w : std::initializer_list<QWidget*>{&company, &currency}) {
        // Each dialog holds an action named "HelpKey" bound to F1.
        QAction* f1 = w->findChild<QAction*>("HelpKey");
        ASSERT_NE(f1, nullptr);
        EXPECT_EQ(f1->shortcut(), QKeySequence(Qt::Key_F1));
        f1->trigger();
    }
    EXPECT_EQ(topics, QStringList({"Company Information", "Currency Settings"}));
}

TEST(TSalesQuoteFrm, CreationPutsTheQuoteFoldersInPlace) {
    auto* box = vxtest::Sandbox::current();
    TSalesQuoteFrm::Setup setup;
    setup.appDataDir = box->path("app");
    setup.documentsDir = box->path("docs");
    TSalesQuoteFrm w(setup);
    // Creation writes the logo into app/Quotes and the HTML template into docs/Quotes.
    EXPECT_TRUE(QFile::exists(box->path("app/Quotes/Quote Logo.JPG")));
    EXPECT_TRUE(QFile::exists(box->path("docs/Quotes/Quote Template.HTML")));
    // The stored template version is 2. The default of 1 would come back if nothing had been
    // stored.
    EXPECT_EQ(ReadRegInteger(kQuoteSection, "Quote Template Version", 1), 2);
}

TEST(TSalesQuoteFrm, OpensAtItsStoredPlaceOrCentred) {
    QuoteWindow q;
    QWidget main;
    main.setGeometry(100, 100, 1000, 800);
    const QRect desktop(0, 0, 1920, 1080);
    WriteRegInteger(kQuoteSection, "Left", 40);
    WriteRegInteger(kQuoteSection, "Top", 30);
    WriteRegInteger(kQuoteSection, "Width", 900);
    WriteRegInteger(kQuoteSection, "Height", 640);
    // A stored place within the desktop is used as it is. The last argument is false.
    q.w->placeFromSettings(desktop, &main, false);
    EXPECT_EQ(q.w->pos(), QPoint(40, 30));
    EXPECT_EQ(q.w->size(), QSize(900, 640));
    // Below the desktop: the values go, the window is centred on the main window.
    WriteRegInteger(kQuoteSection, "Top", 2000);
    q.w->placeFromSettings(desktop, &main, false);
    // The stored values are removed, and the window takes 856×600, centred on the main window.
    EXPECT_EQ(q.w->size(), QSize(856, 600));
    EXPECT_EQ(q.w->frameGeometry().center(), main.frameGeometry().center());
    EXPECT_FALSE(RegValueExists(kQuoteSection, "Top"));
    EXPECT_FALSE(RegValueExists(kQuoteSection, "Width"));
    // Ctrl on the main window's button does the same with a sound place.
    WriteRegInteger(kQuoteSection, "Top", 30);
    // With the last argument true, even a stored place that fits is removed.
    q.w->placeFromSettings(desktop, &main, true);
    EXPECT_FALSE(RegValueExists(kQuoteSection, "Top"));
}
