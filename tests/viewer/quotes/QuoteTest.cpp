// The quote: money and totals, cells and rows, the editor's commands and the ".QTE" file.
#include "QuoteTestSupport.h"
#include "Sandbox.h"
#include "common/RegUtils.h"
#include "viewer/quotes/AlternatePriceListWriter.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/PricingModel.h"
#include "viewer/quotes/QuoteEditor.h"
#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteRepricer.h"
#include "viewer/quotes/QuoteSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <limits>

#include <unistd.h>

using namespace vx;
using namespace vx::viewer::quotes;
using vxtest::makeUnwritable;
using vxtest::ScriptedQuoteHost;

namespace {

QByteArray fixture(const QString& name) {
    return vxtest::readFile(QStringLiteral(VX_QUOTES_DATA "/") + name);
}

// Parses quote bytes under a fixed path, with "Default Author" as the author to use when the file
// names none. A parse error adds a non-fatal failure and returns an empty quote, so the test goes
// on and fails at its later checks instead of stopping here.
SalesQuote readOk(const QByteArray& bytes, const LocaleValues& locale = LocaleValues::english()) {
    auto r = QuoteFile::read(bytes, "/q/x.QTE", locale, "Default Author");
    if (auto* e = std::get_if<QString>(&r)) {
        ADD_FAILURE() << qPrintable(*e);
        return SalesQuote();
    }
    return std::get<SalesQuote>(r);
}

} // namespace

// Each locale prices the same quote. Three at 100 less 10% gives a subtotal of 270. Tax of 8% on
// that is 21.60, and adding freight of 10 gives 301.60. The yen locale has no decimals, so its tax
// rounds from 21.6 to 22 and its total becomes 302.
TEST(QuoteMoney, TotalsInEachLocale) {
    struct Case {
        LocaleValues locale;
        const char *price, *discount, *sub, *tax, *total;
    };
    const Case cases[] = {
        {LocaleValues::english(), "$100.00", "10.0 %", "$270.00", "21.60", "$301.60"},
        {LocaleValues::german(), "100,00 \u20ac", "10,0 %", "270,00 \u20ac", "21,60", "301,60 \u20ac"},
        {LocaleValues::japanese(), "\u00a5100", "10.0 %", "\u00a5270", "22", "\u00a5302"},
    };
    for (const Case& c : cases) {
        const QuoteMoney money(c.locale);
        ScriptedQuoteHost host;
        QuoteEditor e(&host, "", money);
        SalesQuote q = e.quote();
        // The "Call" price is not a number, so its row totals zero. The header row between the
        // items must come through the recalculation unchanged.
        q.rows = {QuoteRow::item("3", "A", "Item", QString::fromUtf8(c.price), QString::fromUtf8(c.discount)),
                  QuoteRow::headerRow("Between"), QuoteRow::item("1", "CALL", "Call us", "Call", "")};
        q.salesTaxPercentage = "8";
        q.freight = "10";
        // setQuote recalculates the totals and writes each item's ColTotal cell. The checks below
        // read both results back.
        e.setQuote(q);
        EXPECT_EQ(money.format(e.totals().subTotal), QString::fromUtf8(c.sub));
        EXPECT_EQ(money.formatNumber(e.totals().salesTax), QString::fromUtf8(c.tax));
        EXPECT_EQ(money.format(e.totals().total), QString::fromUtf8(c.total));
        EXPECT_EQ(e.quote().rows[0].cell(ColTotal), QString::fromUtf8(c.sub));
        EXPECT_EQ(e.quote().rows[1], QuoteRow::headerRow("Between"));
        EXPECT_EQ(e.quote().rows[2].cell(ColTotal), money.format(0));
        EXPECT_FALSE(e.modified()); // a recalculation alone never marks the quote modified
    }
    const QuoteMoney us;
    // Amounts are whole hundredths in this locale: 3 × $0.10 gives 30 units.
    EXPECT_EQ(us.lineTotal("3", "$0.10", ""), 30);
    EXPECT_EQ(us.lineTotal("1", "$0.125", ""), 13); // half away from zero
    // A quantity that does not parse makes the line total zero; the row is not refused.
    EXPECT_EQ(us.lineTotal("x", "$5", ""), 0);
}

// Absurd amounts from a file or a cell stop at the ends of the range instead of wrapping.
TEST(QuoteMoney, HugeAmountsDoNotWrap) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    const QuoteMoney us;
    // A parsed amount past the qint64 range is clamped to kMax rather than wrapping to a negative
    // number.
    EXPECT_EQ(us.amountUnits("999999999999999999"), kMax);
    // 999999999 × 999999999999 is about 1e21, far past the range, so the line total saturates at
    // kMax.
    EXPECT_EQ(us.lineTotal("999999999", "999999999999", ""), kMax);
    // A huge discount pushes the line below the range, so it clamps at -kMax.
    EXPECT_EQ(us.lineTotal("999999999", "999999999999", "999999999999999999 %"), -kMax);
    // Amounts far smaller than one unit must not round down to a negative unit. lineTotal returns
    // a value that is dereferenced here.
    EXPECT_GT(*us.lineTotal("0.000000000000000001", "0.000000000000000001", "0.000000000000000001"), -1);
    // The clamped discount prints as kMax divided by 10^4: 922337203685477.5807.
    EXPECT_EQ(us.validateDiscount("99999999999999999"), QStringLiteral("922337203685477.5807 %"));

    SalesQuote q;
    q.rows = {QuoteRow::item("999999999", "A", "", "999999999999", ""),
              QuoteRow::item("999999999", "B", "", "999999999999", "")};
    q.freight = "999999999999999999";
    // Each row saturates on its own. Adding them and the huge freight must then stay at kMax for
    // both the subtotal and the total.
    const QuoteTotals t = us.recalculate(q);
    EXPECT_EQ(t.subTotal, kMax);
    EXPECT_EQ(t.total, kMax);
}

TEST(QuoteEditor, CellValidationAndRows) {
    ScriptedQuoteHost host;
    QuoteEditor e(&host, "");
    // setCell returns false when it refuses a value. The refused cases below must leave the row as
    // it was.
    ASSERT_TRUE(e.setCell(0, ColQuantity, "2"));
    ASSERT_TRUE(e.setCell(0, ColPrice, "1234.5"));
    // A typed price is stored in the locale's currency form: 1234.5 becomes $1,234.50.
    EXPECT_EQ(e.quote().rows[0].cell(ColPrice), "$1,234.50");
    ASSERT_TRUE(e.setCell(0, ColDiscount, "15"));
    // A whole discount gets one decimal and a " %" suffix. 12.5 keeps its own single decimal.
    EXPECT_EQ(e.quote().rows[0].cell(ColDiscount), "15.0 %");
    ASSERT_TRUE(e.setCell(0, ColDiscount, "12.5"));
    EXPECT_EQ(e.quote().rows[0].cell(ColDiscount), "12.5 %");
    EXPECT_FALSE(e.setCell(0, ColDiscount, "lots"));
    // The Total column is computed from the other cells, so typing into it is refused.
    EXPECT_FALSE(e.setCell(0, ColTotal, "$1"));
    // Free text is accepted as a price but counts as zero, which brings the subtotal to 0 and
    // marks the quote modified.
    ASSERT_TRUE(e.setCell(0, ColPrice, "on request"));
    EXPECT_EQ(e.quote().rows[0].cell(ColPrice), "on request");
    EXPECT_EQ(e.totals().subTotal, 0);
    EXPECT_TRUE(e.modified());

    QuoteEditor euro(&host, "", QuoteMoney(LocaleValues::german()));
    // In the German locale a comma is the decimal separator, so 12,5 becomes 12,50 €.
    ASSERT_TRUE(euro.setCell(0, ColPrice, "12,5"));
    EXPECT_EQ(euro.quote().rows[0].cell(ColPrice), QString::fromUtf8("12,50 \u20ac"));

    // Copy an item and a header row, paste them back below.
    SalesQuote q = e.quote();
    q.rows = {QuoteRow::item("3", "A", "Item", "$1.00", "0.0 %"), QuoteRow::headerRow("Section")};
    e.setQuote(q);
    // Copies the first two rows, the item and the header, to the host's clipboard.
    e.copyRows(0, 2);
    EXPECT_EQ(e.pasteRowsCaption(), "Paste Rows");
    // Pasting at index 2 puts the copies below the originals in the same order.
    ASSERT_TRUE(e.pasteRows(2));
    ASSERT_EQ(e.quote().rows.size(), 4);
    EXPECT_EQ(e.quote().rows[2], e.quote().rows[0]);
    EXPECT_EQ(e.quote().rows[3], QuoteRow::headerRow("Section"));
    // Clipboard text that is not in the copied-rows form is refused with kBadClipboard, and no row
    // is added.
    host.clipboard = "abc\tdef";
    EXPECT_FALSE(e.pasteRows(0));
    EXPECT_EQ(host.errors.last(), QuoteEditor::kBadClipboard);
    EXPECT_EQ(e.quote().rows.size(), 4);
    EXPECT_TRUE(e.moveRowDown(0));
    EXPECT_EQ(e.quote().rows[1].cell(ColSku), "A");
    // Row 0 is already at the top, so moving it up fails.
    EXPECT_FALSE(e.moveRowUp(0));
    // Deleting one row at a time from the front empties the quote.
    for (int i = 0; i < 4; ++i)
        e.deleteRow(0);
    EXPECT_EQ(e.quote().rows, QList<QuoteRow>({QuoteRow()})); // the only row is emptied, not removed
}

TEST(QuoteEditor, NewClearCloseAndAddToQuote) {
    auto* box = vxtest::Sandbox::current();
    ScriptedQuoteHost host;
    QuoteEditor e(&host, box->root());
    // A fresh editor shows "For 14 Days", while New below gives "14 Days". Both values are
    // asserted.
    EXPECT_EQ(e.quote().validFor, "For 14 Days");
    e.setCell(0, ColSku, "X");

    host.answer = QuoteHost::Answer::Cancel; // Cancel: nothing changes
    EXPECT_FALSE(e.New());
    EXPECT_EQ(e.quote().rows[0].cell(ColSku), "X");

    host.answer = QuoteHost::Answer::Yes; // Yes without a file name: Save As, no new quote
    // The scripted Save As dialog answers with this path.
    host.saveName = box->path("q/first.QTE");
    EXPECT_FALSE(e.New());
    EXPECT_EQ(host.saveDialogs, 1);
    EXPECT_TRUE(QFile::exists(host.saveName));
    EXPECT_EQ(e.quote().rows[0].cell(ColSku), "X");
    // After a save the caption carries the saved file's name.
    EXPECT_EQ(e.caption(), "Quick Quote - first.QTE");

    e.setCell(0, ColSku, "Y");
    host.answer = QuoteHost::Answer::No; // No: a new quote
    EXPECT_TRUE(e.New());
    EXPECT_EQ(e.quote().rows, QList<QuoteRow>({QuoteRow()}));
    EXPECT_EQ(e.caption(), QuoteEditor::kUnsavedCaption);
    EXPECT_EQ(e.quote().validFor, "14 Days");
    EXPECT_FALSE(e.modified());

    // A modified quote of header rows only is still asked about at close.
    e.insertHeaderRow(0, "Only a header");
    // Clears earlier questions so that only the close question is counted.
    host.asked.clear();
    host.answer = QuoteHost::Answer::Cancel;
    EXPECT_FALSE(e.AskSaveUnsavedQuote());
    EXPECT_EQ(host.asked, QStringList({QuoteEditor::kUnsavedAtCloseQuestion}));

    // Confirms the Clear prompt so the quote is reset to one empty row.
    host.confirmAnswer = true;
    EXPECT_TRUE(e.Clear());
    EXPECT_EQ(e.quote().rows, QList<QuoteRow>({QuoteRow()}));

    // "Add to Quote": the empty only row is used; a second add increments; Ctrl adds a row.
    ScriptedQuoteHost h2;
    QuoteEditor q(&h2, "");
    // The return value is the quantity now in the affected row. The CRLF in the description
    // becomes one blank.
    EXPECT_EQ(q.addFromPriceWindow("KS200", "Key\r\nboard", "$25.50", "0 %"), 1);
    EXPECT_EQ(q.quote().rows.size(), 1);
    EXPECT_EQ(q.quote().rows[0].cell(ColDescription), "Key board");
    // The same SKU added again raises that row's quantity to 2 instead of adding a row.
    EXPECT_EQ(q.addFromPriceWindow("KS200", "Keyboard", "$25.50", "0 %"), 2);
    EXPECT_EQ(QuoteEditor::addedHint(2), "Added to the Sales Quote (2 Total)");
    h2.ctrl = true;
    // With Ctrl held, the add makes a new row with quantity 1.
    EXPECT_EQ(q.addFromPriceWindow("KS200", "Keyboard", "$25.50", "0 %"), 1);
    EXPECT_EQ(q.quote().rows.size(), 2);
    // The first row holds quantity 2 and the new row 1: 3 × $25.50 = $76.50.
    EXPECT_EQ(q.money().format(q.totals().subTotal), "$76.50");
    // With automatic incrementing turned off in the settings, a repeated SKU gets its own row even
    // without Ctrl.
    WriteRegBool(kAppSettingsSection, kAutoIncQuoteItems, false);
    h2.ctrl = false;
    EXPECT_EQ(q.addFromPriceWindow("KS200", "Keyboard", "$25.50", "0 %"), 1);
    EXPECT_EQ(q.quote().rows.size(), 3);
}

TEST(QuoteFile, HandMadeFixturesRead) {
    const SalesQuote n = readOk(fixture("new-layout.QTE"));
    EXPECT_EQ(n.pdfTitle, "Quote for Acme");
    EXPECT_EQ(n.pdfAuthor, "Pat Seller");
    EXPECT_EQ(n.description, "First paragraph\r\nSecond paragraph");
    EXPECT_EQ(n.salesTaxPercentage, "8.000");
    EXPECT_EQ(n.freight, "10.00");
    ASSERT_EQ(n.rows.size(), 5);
    EXPECT_EQ(n.rows[0],
              QuoteRow::item("3", "VT4410-A2", QString::fromUtf8("Tower 4410, with \"quotes\" and caf\u00e9"),
                             "$100.00", "10.0 %", "$270.00"));
    EXPECT_EQ(n.rows[1], QuoteRow::headerRow("Monitors"));
    EXPECT_EQ(n.rows[2], QuoteRow::headerRow("")); // "<Empty Cell>"
    EXPECT_EQ(n.rows[3], QuoteRow::item("1", "CALL-1", "Ask us", "Call", "", "$0.00"));

    const SalesQuote o = readOk(fixture("old-layout.QTE"));
    EXPECT_EQ(o.pdfTitle, "");
    // The old layout has no author field, so the fallback author passed by readOk is used.
    EXPECT_EQ(o.pdfAuthor, "Default Author");
    EXPECT_EQ(o.templateName, "Old Template.HTML");
    EXPECT_EQ(o.preparedBy, "Old Seller");
    EXPECT_EQ(o.validFor, "30 Days");
    EXPECT_EQ(o.description, "Old description\r\nline 2");
    EXPECT_EQ(o.salesTaxPercentage, "5.000");
    EXPECT_EQ(o.freight, "7.50");
    EXPECT_EQ(o.miscLabel, "Handling");
    EXPECT_EQ(o.misc, "2.50");
    EXPECT_EQ(o.rows, QList<QuoteRow>({QuoteRow::item("2", "OLD-1", "Old part", "$10.00", "0.0 %", "$20.00"),
                                       QuoteRow::headerRow("Old header")}));

    const SalesQuote x = readOk(fixture("escapes.QTE"));
    ASSERT_EQ(x.rows.size(), 4);
    EXPECT_EQ(x.rows[0].cell(ColDescription), "Line one"); // a line break keeps the first line
    EXPECT_EQ(x.rows[1].cell(ColDescription), "Tab\there");
    EXPECT_EQ(x.rows[2].cell(ColDescription), QString("A") + QChar(0) + "B");
    EXPECT_FALSE(x.rows[3].header); // other text without quantity and SKU stays an item
    EXPECT_EQ(x.rows[3].cell(ColDescription), "Note without quantity or SKU");

    // A file written with comma decimals is shown here in the English locale's format.
    const SalesQuote c = readOk(fixture("comma-decimal.QTE"));
    EXPECT_EQ(c.salesTaxPercentage, "8.000");
    EXPECT_EQ(c.freight, "1,010.00");
    EXPECT_EQ(c.misc, "0.50");
    EXPECT_EQ(c.rows[0].cell(ColPrice), QString::fromUtf8("1,234.56 \u20ac"));
    EXPECT_EQ(c.rows[0].cell(ColDiscount), "12.5 %");
    // A null host is enough when only the totals are wanted.
    QuoteEditor e(nullptr, "");
    e.setQuote(c);
    // 123456 hundredths less 12.5% is 108024, and the subtotal is three times that: 324072. The
    // total adds 8% tax, 25925.76 rounded to 25926, then freight of 101000 and misc of 50.
    EXPECT_EQ(e.totals().subTotal, 324072);
    EXPECT_EQ(e.totals().total, 324072 + 25926 + 101000 + 50);

    // Without currency decimals, "1.234" is a whole number.
    SalesQuote y =
        readOk("7,13\r\n1,0,Quick Quote Version 6 Format\r\n1,9,1.234\r\n4,12,1.234\r\n", LocaleValues::japanese());
    EXPECT_EQ(y.freight, "1,234");
    EXPECT_EQ(y.rows[0].cell(ColPrice), "1,234");
}

TEST(QuoteFile, WritesTheLayoutAndRoundTrips) {
    const QByteArray bytes = fixture("new-layout.QTE");
    const SalesQuote q = readOk(bytes);
    // Reading the fixture and writing it back in Save mode must reproduce it byte for byte.
    EXPECT_EQ(QuoteFile::write(q, QuoteFile::Mode::Save), bytes);
    // Save As writes nothing for an empty header row.
    const QByteArray as = QuoteFile::write(q, QuoteFile::Mode::SaveAs);
    EXPECT_FALSE(as.contains("<Empty Cell>"));
    EXPECT_EQ(readOk(as).rows, q.rows);
    // Line breaks of either kind are escaped, so no cell splits its line.
    SalesQuote lf = q;
    // These breaks and the NUL have to be written as single escape characters so that each cell
    // keeps its own line in the file.
    lf.rows[0].setCell(ColDescription, "one\ntwo");
    lf.rows[3].setCell(ColDescription, QString("cr\rnul") + QChar(0));
    const QByteArray w = QuoteFile::write(lf, QuoteFile::Mode::Save);
    EXPECT_TRUE(w.contains("3,12,one\x08two\r\n"));
    EXPECT_TRUE(w.contains(QByteArray("3,15,cr\tnul\x01\r\n")));
    // On reading, the escaped break counts as a line break again, so only the first line is kept.
    EXPECT_EQ(readOk(w).rows[0].cell(ColDescription), "one");
}

TEST(QuoteFile, DamagedFilesAreRefusedWhole) {
    auto* box = vxtest::Sandbox::current();
    const QByteArray good = fixture("new-layout.QTE");
    // Each case damages the file in a different way: no bytes, odd header numbers, a malformed
    // line, a last line cut short, or bytes from another format.
    const QByteArray cases[] = {
        "",
        "7,0\r\n",
        "7,2000000000\r\n",
        "300,20\r\n",
        "7,20\r\nx,y,z\r\n",
        "7,20\r\ncw x,5\r\n",
        "7,20\r\n1,12",
        good.left(good.size() - 1),
        QByteArrayLiteral("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\r\n"),
    };
    ScriptedQuoteHost host;
    QuoteEditor e(&host, "");
    const QString goodPath = box->writeFile("good.QTE", good);
    // A good file is loaded first, so the loop can check that each refused open leaves the current
    // quote in place.
    ASSERT_TRUE(e.openFile(goodPath));
    const SalesQuote before = e.quote();
    int i = 0;
    for (const QByteArray& bad : cases) {
        const QString path = box->writeFile(QString("bad%1.QTE").arg(i++), bad);
        EXPECT_FALSE(e.openFile(path)) << bad.toStdString();
        EXPECT_EQ(host.errors.last(), "File contains no data or corrupt file " + path);
        // A refusal is all or nothing: the quote and its caption stay exactly as they were before
        // the open.
        EXPECT_EQ(e.quote(), before);
        EXPECT_EQ(e.caption(), "Quick Quote - good.QTE");
    }
    // The largest counts still read.
    EXPECT_TRUE(std::holds_alternative<SalesQuote>(QuoteFile::read("255,10012\r\n", "p", LocaleValues(), "")));
    // Cell lines past the counts are skipped however long their numbers are.
    const auto skipped = QuoteFile::parse(
        "7,13\r\ncw 99999999999,5\r\n1,0,Quick Quote Version 6 Format\r\n1,99999999999,x\r\n99999999999,12,x\r\n"
        "1,4294967296,x\r\n1,12,kept\r\n2,12,kept\r\n",
        "p");
    ASSERT_TRUE(std::holds_alternative<QuoteFile::Content>(skipped));
    // Of the lines here, only the "kept" lines land in the quote, and the first row's label comes
    // from them.
    EXPECT_EQ(std::get<QuoteFile::Content>(skipped).quote.rows.value(0).label, "kept");
}

TEST(QuoteEditor, NoCharacterBecomesAQuestionMarkUnasked) {
    auto* box = vxtest::Sandbox::current();
    ScriptedQuoteHost host;
    QuoteEditor e(&host, box->root());
    SalesQuote q = e.quote();
    q.description = QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"
                                      "5 \xe2\x80\x93 \xc5\x81\xc3\xb3"
                                      "d\xc5\xba \xe2\x82\xb9");
    q.rows = {QuoteRow::item("1", "A", QString::fromUtf8("\xe4\xb8\xad \xf0\x9f\x98\x80 \xc5\x81"), "$5.00", "")};
    e.setQuote(q);
    // These are the characters Windows-1252 cannot hold. Each appears once, in the order of first
    // use.
    const QString lost = QString::fromUtf8("\xc5\x81\xc5\xba\xe2\x82\xb9\xe4\xb8\xad\xf0\x9f\x98\x80");
    EXPECT_EQ(QuoteFile::unstorableCharacters(e.quote()), lost); // each once, in order
    const QString question = QuoteFile::unstorableQuestion(lost);
    EXPECT_TRUE(
        question.startsWith(QString::fromUtf8("This quote holds characters that a quote file cannot keep: "
                                              "\xc5\x81 \xc5\xba \xe2\x82\xb9 \xe4\xb8\xad \xf0\x9f\x98\x80\r\n")))
        << qPrintable(question);

    // Cancel: nothing written, the quote stays modified and unnamed.
    host.saveName = box->path("quotes/lodz.QTE");
    // Marks the quote modified so that Save goes on to write.
    e.setModified(true);
    // With no file name, Save needs a file name. The loss question comes first, and declining it
    // stops before anything is written.
    EXPECT_FALSE(e.Save());
    EXPECT_EQ(host.asked, QStringList{question});
    EXPECT_FALSE(QFile::exists(host.saveName));
    EXPECT_TRUE(e.modified());
    EXPECT_TRUE(e.quote().fileName.isEmpty());
    // Save As asks the same question, so nothing is written this time either.
    EXPECT_FALSE(e.SaveAs());
    EXPECT_FALSE(QFile::exists(host.saveName));

    // Save anyway: the file is Windows-1252 with "?" for each.
    host.saveDespiteLossAnswer = true;
    // Agreeing to the loss lets the save write each unstorable character as "?" and clear the
    // modified flag.
    ASSERT_TRUE(e.Save());
    EXPECT_TRUE(vxtest::readFile(host.saveName)
                    .contains("1,7,Caf\xe9 \x80"
                              "5 \x96 ?\xf3"
                              "d? ?\r\n"));
    EXPECT_FALSE(e.modified());

    // A quote Windows-1252 holds whole saves without the question.
    host.asked.clear();
    q.description = QString::fromUtf8("Caf\xc3\xa9 \xe2\x82\xac"
                                      "5");
    q.rows = {QuoteRow::item("1", "A", "Item", "$5.00", "")};
    q.fileName = host.saveName;
    // The file name is set, so Save writes directly. Every character fits Windows-1252, so no
    // question is asked.
    e.setQuote(q);
    EXPECT_TRUE(e.Save());
    EXPECT_TRUE(host.asked.isEmpty());
}

TEST(QuoteEditor, SaveSaveAsStatisticsCounterAndFailedSave) {
    auto* box = vxtest::Sandbox::current();
    ScriptedQuoteHost host;
    QuoteEditor e(&host, box->root());
    SalesQuote q = e.quote();
    q.rows = {QuoteRow::item("1", "A", "Item", "$5.00", ""), QuoteRow::headerRow("")};
    e.setQuote(q);
    host.saveName = box->path("quotes/one.QTE");
    // Save As leaves out the empty header row. It writes no statistics entry and leaves the
    // counter at zero.
    ASSERT_TRUE(e.SaveAs());
    EXPECT_FALSE(vxtest::readFile(host.saveName).contains("<Empty Cell>"));
    QStringList stats;
    ReadRegValueNames(kSalesQuoteStatsSection, stats);
    EXPECT_TRUE(stats.isEmpty());
    EXPECT_EQ(ReadRegInteger(kStatsUserDataSection, kSalesQuotesValue, 0), 0);

    ASSERT_TRUE(e.Save()); // has a name: no dialog, no counter, but statistics
    EXPECT_TRUE(vxtest::readFile(host.saveName).contains("1,13,<Empty Cell>\r\n"));
    ReadRegValueNames(kSalesQuoteStatsSection, stats);
    ASSERT_EQ(stats.size(), 1);
    // The statistics entry records the file name followed by the subtotal, here one $5.00 item.
    EXPECT_EQ(ReadRegString(kSalesQuoteStatsSection, stats[0], ""), "one.QTE [5.00]");
    EXPECT_EQ(ReadRegInteger(kStatsUserDataSection, kSalesQuotesValue, 0), 0);

    // Two new quotes saved: the counter counts 1, 2.
    for (int n = 1; n <= 2; ++n) {
        // Answering No discards the current quote, so New starts an unnamed one. Saving it then
        // raises the counter by one.
        host.answer = QuoteHost::Answer::No;
        ASSERT_TRUE(e.New());
        host.saveName = box->path(QString("quotes/new%1.QTE").arg(n));
        ASSERT_TRUE(e.Save());
        EXPECT_EQ(ReadRegInteger(kStatsUserDataSection, kSalesQuotesValue, 0), n);
    }

    // A save that cannot write: a message, the old file intact, still modified.
    const QByteArray old = vxtest::readFile(host.saveName);
    e.setCell(0, ColSku, "CHANGED");
    const QString folder = box->path("quotes");
    if (!makeUnwritable(folder, true))
        GTEST_SKIP() << "no way to make a folder unwritable here";
    host.errors.clear();
    const bool saved = e.Save();
    // Writability is restored before the checks, so a failing expectation does not leave the
    // folder locked for later tests.
    makeUnwritable(folder, false);
    EXPECT_FALSE(saved);
    EXPECT_EQ(host.errors.size(), 1);
    EXPECT_EQ(vxtest::readFile(host.saveName), old);
    EXPECT_TRUE(e.modified());
}

TEST(QuoteRepricer, RepricesFromTheFirstRowUpperCased) {
    PriceTable t;
    // Two rows share a SKU; the repricer uses the first one, at $100.00.
    t.append({"VT-1", "Tower", "$100.00", "0"});
    t.append({"VT-1", "Tower later", "$999.00", "2"});
    t.append({"ALT-12", "Alternate", "$12", "3"});
    t.append({"TEXT", "Text price", "EUR 7,5", "4"});
    SalesQuote q;
    q.rows = {QuoteRow::item("1", "vt-1", "old", "$1.00", ""), QuoteRow::item("1", "ALT-12", "old", "$1.00", ""),
              QuoteRow::item("1", "NOPE", "keep", "$3.00", ""), QuoteRow::item("1", "TEXT", "old", "$1.00", ""),
              QuoteRow::headerRow("VT-1")};
    const QuoteMoney us;
    SalesQuote list = q;
    // Three rows are repriced. "vt-1" matches once upper-cased, and ALT-12 and TEXT also match.
    // NOPE has no entry, and a header row is never repriced even when its text matches a SKU.
    EXPECT_EQ(QuoteRepricer::reprice(list, t, us, std::nullopt), 3);
    EXPECT_EQ(list.rows[0].cell(ColDescription), "Tower");
    EXPECT_EQ(list.rows[0].cell(ColPrice), "$100.00");
    // The bare "$12" from the table is stored in the quote's currency form.
    EXPECT_EQ(list.rows[1].cell(ColPrice), "$12.00");
    EXPECT_EQ(list.rows[2], q.rows[2]);
    EXPECT_EQ(list.rows[4], q.rows[4]);

    const QuoteMoney euro(LocaleValues::german());
    SalesQuote rated = q;
    // An exchange rate of 1.5 turns the $100.00 list price into 150,00 € in the German locale.
    QuoteRepricer::reprice(rated, t, euro, 1.5);
    EXPECT_EQ(rated.rows[0].cell(ColPrice), QString::fromUtf8("150,00 \u20ac"));
    EXPECT_FALSE(QuoteRepricer::listPriceAllowed(euro));
    EXPECT_TRUE(QuoteRepricer::listPriceAllowed(us));
    // The stored rate must read back unchanged.
    QuoteRepricer::storeExchangeRate(1.25);
    EXPECT_EQ(QuoteRepricer::storedExchangeRate(), 1.25);
}

// A cell longer than any quote needs is cut when read, and the user is told; one at the bound stays.
TEST(QuoteEditor, CellsPastTheBoundAreCutAndTheUserToldOnce) {
    auto* box = vxtest::Sandbox::current();
    const qsizetype bound = QuoteFile::kMaxCellLength;
    auto file = [](qsizetype description, qsizetype label) {
        return QByteArray("7,13\r\n1,0,Quick Quote Version 6 Format\r\n1,7,") + QByteArray(description, 'd') +
               "\r\n1,12," + QByteArray(label, 'h') + "\r\n2,12," + QByteArray(label, 'h') + "\r\n";
    };
    ScriptedQuoteHost host;
    QuoteEditor e(&host, box->root());
    // A description of exactly the bound is kept whole, and no notice is shown.
    ASSERT_TRUE(e.openFile(box->writeFile("at.QTE", file(bound, 10))));
    EXPECT_EQ(e.quote().description.size(), bound);
    EXPECT_TRUE(host.notices.isEmpty());

    const QString path = box->writeFile("past.QTE", file(3 * bound, 10));
    // Three times the bound is cut to the bound, and exactly one notice is raised for the file.
    ASSERT_TRUE(e.openFile(path));
    EXPECT_EQ(e.quote().description, QString(bound, 'd'));
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0], QuoteFile::cutCellsMessage(path, 1));
    EXPECT_TRUE(host.notices[0].contains("1,048,576")) << qPrintable(host.notices[0]);

    int cut = 0;
    // The optional out-parameter counts the cells that were cut.
    auto read = QuoteFile::read(file(bound + 1, bound + 5), "p", LocaleValues(), "", &cut);
    ASSERT_TRUE(std::holds_alternative<SalesQuote>(read));
    EXPECT_EQ(cut, 3); // the description and both halves of the header row
    EXPECT_EQ(std::get<SalesQuote>(read).rows.value(0).label.size(), bound);
}

// A description's quote marks and line breaks follow one rule in the price window, on "Add to
// Quote", on re-pricing and in "Add to...": marks kept, each line break one blank.
TEST(QuoteEditor, OneRuleForADescriptionsQuoteMarksAndLineBreaks) {
    const QString listed = "Monitor 24\" wide\r\nmatte\nblack";
    // Each line break, CRLF or LF alike, becomes one blank, and the quote marks are kept.
    const QString oneLine = "Monitor 24\" wide matte black";
    auto table = std::make_shared<PriceTable>();
    table->append({"MON-24", listed, "$199.00", "1"});
    PricingModel model(table);
    // Finding the matches comes before ShowPartPrice asks for the part's price.
    model.FillPartNumberMatches("MON-24");
    const auto shown = model.ShowPartPrice("MON-24", LocaleValues::english());
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->description, oneLine);

    ScriptedQuoteHost host;
    QuoteEditor e(&host, "");
    e.addFromPriceWindow("MON-24", listed, "$199.00", "0 %");
    EXPECT_EQ(e.quote().rows[0].cell(ColDescription), oneLine);
    SalesQuote q = e.quote();
    q.rows[0].setCell(ColDescription, "typed over");
    // Repricing replaces the typed description with the table's description, normalised the same
    // way.
    QuoteRepricer::reprice(q, *table, QuoteMoney(), std::nullopt);
    EXPECT_EQ(q.rows[0].cell(ColDescription), oneLine);

    const QString path = vxtest::Sandbox::current()->path("lists/mine.csv");
    // Decimal{19900, 2} is 199.00.
    ASSERT_TRUE(AlternatePriceListWriter::addPart(path, "MON-24", listed, Decimal{19900, 2}, 2));
    const QStringList lines = CsvReader::lines(vxtest::readFile(path));
    ASSERT_EQ(lines.size(), 1);
    // The second CSV field holds the description, written on one line.
    EXPECT_EQ(CsvReader::splitLine(lines[0], QLatin1Char(',')).value(1), oneLine);
}
