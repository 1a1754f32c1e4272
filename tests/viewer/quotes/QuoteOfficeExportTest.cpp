// The Word and Excel exports without a window: templates filled from quote files, the workbook
// read back with our reader (and Debian's own spreadsheet and compound-file readers when present),
// templates that cannot be used, and where the files go.
#include "viewer/quotes/QuoteOfficeExport.h"
#include "QuoteTestSupport.h"
#include "Sandbox.h"
#include "platform/CompoundFile.h"
#include "platform/Paths.h"
#include "platform/RtfDocument.h"
#include "platform/XlsWorkbook.h"
#include "viewer/quotes/QuoteExcelExport.h"
#include "viewer/quotes/QuoteExportData.h"
#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteOfficeTemplates.h"
#include "viewer/quotes/QuoteSettings.h"
#include "viewer/quotes/QuoteWordExport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtEndian>

using namespace vx;
using namespace vx::viewer::quotes;
using vxtest::pythonHas;
using vxtest::runPython;

namespace {

// One English money formatter and a fixed day keep amounts and the "On:" text the same on every
// run.
const QuoteMoney kMoney(LocaleValues::english());
TDateTime day() {
    return EncodeDate(2012, 6, 29);
}

// A fixture that fails to parse records a test failure and yields an empty quote, so the test goes
// on.
SalesQuote fixtureQuote(const QString& name) {
    const QString path = QStringLiteral(VX_QUOTES_DATA "/") + name;
    auto r = QuoteFile::read(vxtest::readFile(path), path, kMoney.locale(), QString());
    if (auto* e = std::get_if<QString>(&r)) {
        ADD_FAILURE() << qPrintable(*e);
        return SalesQuote();
    }
    return std::get<SalesQuote>(r);
}

// n rows: items "SKU-i" with price i, a header row every fifth row.
SalesQuote quoteOf(int n) {
    // Fixed preparer, tax and freight values keep totals and output file names predictable.
    SalesQuote q;
    q.preparedBy = QStringLiteral("Pat Seller");
    q.validFor = QStringLiteral("For 14 Days");
    q.salesTaxPercentage = QStringLiteral("8.000");
    q.freight = QStringLiteral("10.00");
    q.miscLabel = QStringLiteral("Misc.");
    q.misc = QStringLiteral("0.00");
    q.rows.clear();
    for (int i = 1; i <= n; ++i) {
        if (i % 5 == 0)
            q.rows << QuoteRow::headerRow(QStringLiteral("Group %1").arg(i));
        else
            q.rows << QuoteRow::item(QStringLiteral("2"), QStringLiteral("SKU-%1").arg(i),
                                     QStringLiteral("Item %1").arg(i), kMoney.format(i * 100), QStringLiteral("10 %"));
    }
    // Fills in the computed amounts so the export sees a priced quote.
    kMoney.recalculate(q);
    return q;
}

// The filled workbook is written and read back, so every check sees the file as saved, not the
// object in memory.
XlsWorkbook exportWorkbook(const SalesQuote& q) {
    const auto data = QuoteExportData::from(q, kMoney, QString(), day());
    auto book = QuoteExcelExport::fill(QuoteOfficeTemplates::defaultWorkbook(kMoney), data);
    EXPECT_TRUE(std::holds_alternative<XlsWorkbook>(book));
    // Read back what was written.
    auto read = XlsWorkbook::read(std::get<XlsWorkbook>(book).write());
    EXPECT_TRUE(read);
    return *read;
}

// Rounds to cents so a total that spreadsheet formulas sum in doubles compares equal to the
// quote's total.
double cents(double v) {
    return std::round(v * 100) / 100;
}

} // namespace

TEST(QuoteExportData, RecordsAndTagValues) {
    SalesQuote q = fixtureQuote(QStringLiteral("render.QTE"));
    // Row 1 is the first item, under the "Workstations" header at row 0.
    q.rows[1].setCell(ColDiscount, QStringLiteral("10 %"));
    q.rows[1].setCell(ColSku, QStringLiteral("VT4410-A2-0123456789-ABCDEFGHIJ"));
    const auto d = QuoteExportData::from(q, kMoney, QStringLiteral("Acme\r\n1 Main St"), day());
    ASSERT_EQ(d.table1.size(), q.rows.size());
    // A header row is marked with heading 1 in the numeric table.
    EXPECT_EQ(d.table1[0].heading, 1);
    EXPECT_EQ(d.table2[0].skuDescription, QStringLiteral("Workstations"));
    // "10 %" is ten percent, not one; the SKU stays whole.
    EXPECT_DOUBLE_EQ(d.table1[1].discount, 0.1);
    EXPECT_EQ(d.table2[1].discount, QStringLiteral("10%"));
    // 31 characters long, so a cut to any shorter width would fail this check.
    EXPECT_EQ(d.table2[1].sku.size(), 31);
    EXPECT_DOUBLE_EQ(*d.table1[1].ilp, 100.0);
    EXPECT_EQ(*d.table1[1].qty, 3);
    // CRLF in the company text becomes a single LF.
    EXPECT_EQ(d.wordTag(QStringLiteral("CompanyInfo")), QStringLiteral("Acme\n1 Main St"));
    EXPECT_EQ(d.wordTag(QStringLiteral("preparedon")), QStringLiteral("On: June 29, 2012"));
    EXPECT_EQ(d.wordTag(QStringLiteral("PreparedBy")), QStringLiteral("By: Pat Seller"));
    // A tag with no value comes back as its own name in capitals.
    EXPECT_EQ(d.wordTag(QStringLiteral("Unknown")), QStringLiteral("UNKNOWN"));
    // With no company text a default block of eight lines is used.
    EXPECT_EQ(QuoteExportData::from(q, kMoney, QString(), day()).companyInfo.count(QLatin1Char('\n')), 7);

    // The cases expect trailing zeros removed only past the second decimal, keeping the original
    // decimal mark, and no decimals added to whole numbers or to "7.5".
    const std::pair<const char*, const char*> taxes[] = {{"8.250", "8.25%"}, {"8.125", "8.125%"}, {"8.000", "8.00%"},
                                                         {"8,250", "8,25%"}, {"0", "0%"},         {"7.5", "7.5%"}};
    for (const auto& [shown, text] : taxes)
        EXPECT_EQ(QuoteExportData::salesTaxText(QLatin1String(shown)), QLatin1String(text)) << shown;

    // The legal text is broken at spaces into four lines of at most 142 characters each.
    const QStringList legal = QuoteExportData::legalLines(QuoteRenderer::kLegalText);
    ASSERT_EQ(legal.size(), 4);
    EXPECT_LE(legal[0].size(), 142);
    EXPECT_TRUE(QuoteRenderer::kLegalText.startsWith(legal[0] + QLatin1Char(' ')));
    EXPECT_EQ(legal.join(QLatin1Char(' ')).simplified(), QuoteRenderer::kLegalText.simplified());
    for (const QString& line : legal.mid(0, 3))
        EXPECT_FALSE(line.endsWith(QLatin1Char(' '))) << qPrintable(line);
}

TEST(QuoteExcelExport, FillsTheTemplateFromAQuoteFile) {
    const SalesQuote q = fixtureQuote(QStringLiteral("render.QTE"));
    SalesQuote priced = q;
    // A recalculated copy gives the reference totals, in cents.
    const QuoteTotals totals = kMoney.recalculate(priced);
    const XlsWorkbook b = exportWorkbook(q);
    // Rows 8 on: header, item, item, header, item.
    EXPECT_EQ(b.displayText(7, 0), QStringLiteral("Workstations"));
    EXPECT_EQ(b.numberValue(8, 0), 3.0);
    EXPECT_EQ(b.displayText(8, 1), QStringLiteral("VT4410-A2"));
    EXPECT_EQ(b.numberValue(8, 3), 100.0);
    EXPECT_EQ(b.numberValue(8, 4), 0.1);
    // The second item is 2 × 25.50 = 51.00 less 12.5 %, which is 44.625, rounded to 44.63.
    EXPECT_EQ(b.numberValue(9, 5), 44.63);
    EXPECT_EQ(b.displayText(10, 0), QStringLiteral("Services"));
    // Header rows are merged across columns 0 to 5, and the cell under the merge is left blank.
    EXPECT_TRUE(b.merges().contains(XlsRange{7, 7, 0, 5}));
    EXPECT_TRUE(b.merges().contains(XlsRange{10, 10, 0, 5}));
    EXPECT_EQ(b.cell(7, 5)->kind, XlsCell::Kind::Blank);
    EXPECT_EQ(b.alignmentOf(b.cellFormat(7, 0)), XlsWorkbook::AlignLeft);
    EXPECT_FALSE(b.wrapsText(b.cellFormat(7, 0)));
    EXPECT_FALSE(b.wrapsText(b.cellFormat(8, 1)));
    // Totals equal the quote's.
    EXPECT_DOUBLE_EQ(*b.numberValue(12, 5), totals.subTotal / 100.0);
    EXPECT_DOUBLE_EQ(*b.numberValue(13, 5), totals.salesTax / 100.0);
    EXPECT_DOUBLE_EQ(cents(*b.numberValue(16, 5)), totals.total / 100.0);
    // The tax rate is stored as a fraction, so 8 % is 0.08.
    EXPECT_EQ(b.numberValue(13, 3), 0.08);
    // The template's two-decimal formats stay on prices and amounts.
    for (const auto& [row, col] : {std::pair{8, 3}, {8, 5}, {12, 5}, {13, 5}, {16, 5}})
        EXPECT_TRUE(b.numberFormatCode(b.numberFormatOf(b.cellFormat(row, col))).contains(QStringLiteral("0.00")))
            << row << col;
    EXPECT_EQ(b.numberFormatCode(b.numberFormatOf(b.cellFormat(8, 4))), QStringLiteral("0.00%"));
    // No placeholder or band mark remains; the legal text from the second row after the total.
    for (int row = 0; row <= b.lastRow(); ++row)
        for (int col = 0; col < 8; ++col)
            EXPECT_FALSE(b.displayText(row, col).contains(QStringLiteral("<#"))) << row << col;
    EXPECT_TRUE(QuoteRenderer::kLegalText.startsWith(b.displayText(18, 0)));
    EXPECT_GT(b.columnWidth(1), 0);
    // Column B is sized to its content but never wider than the export's limit.
    EXPECT_LE(b.columnWidth(1), QuoteExcelExport::kMaxColumnWidth);
}

TEST(QuoteExcelExport, FormulasAndRowsFollowTheNumberOfRows) {
    // Three rows: items in rows 8 to 10, the totals below them.
    XlsWorkbook b = exportWorkbook(quoteOf(3));
    // With three items in A1 rows 8 to 10, the subtotal is row 11, the tax row 12 rounds rate
    // times subtotal, and the total sums the four charge rows 11 to 14.
    EXPECT_EQ(b.formulaText(10, 5), QStringLiteral("=SUM(F8:F10)"));
    EXPECT_EQ(b.formulaText(11, 5), QStringLiteral("=ROUND(SUM(D12*F11),2)"));
    EXPECT_EQ(b.formulaText(14, 5), QStringLiteral("=SUM(F11:F14)"));
    // Each item's amount is quantity times price less that times the discount fraction, rounded to
    // cents.
    EXPECT_EQ(b.formulaText(9, 5), QStringLiteral("=ROUND(SUM(A10*D10)-SUM(A10*D10)*E10,2)"));
    EXPECT_EQ(b.displayText(4, 0), QStringLiteral("Quantity"));
    // The row under the column headings holds no text once the template is filled.
    EXPECT_FALSE(b.cell(5, 0) && !b.displayText(5, 0).isEmpty());
    EXPECT_EQ(b.displayText(7, 1), QStringLiteral("SKU-1"));

    // Traced for n = 200: the subtotal sits at 0-based row 207 with =SUM(F8:F207), and the total
    // at row 211 with =SUM(F208:F211).
    for (const int n : {1, 200, QuoteFile::kMaxItemRows}) {
        const SalesQuote q = quoteOf(n);
        SalesQuote priced = q;
        const QuoteTotals totals = kMoney.recalculate(priced);
        b = exportWorkbook(q);
        const int sub = 7 + n; // 0-based row of the subtotal
        EXPECT_EQ(b.formulaText(sub, 5), QStringLiteral("=SUM(F8:F%1)").arg(n + 7)) << n;
        EXPECT_EQ(b.formulaText(sub + 4, 5), QStringLiteral("=SUM(F%1:F%2)").arg(n + 8).arg(n + 11)) << n;
        EXPECT_DOUBLE_EQ(*b.numberValue(sub, 5), totals.subTotal / 100.0) << n;
        EXPECT_DOUBLE_EQ(cents(*b.numberValue(sub + 4, 5)), totals.total / 100.0) << n;
        EXPECT_EQ(b.displayText(sub, 4), QStringLiteral("Sub Total"));
        // The legal text still follows the total, however many rows there are.
        EXPECT_EQ(b.displayText(sub + 6, 0).isEmpty(), false) << n;
        // When n is a multiple of five the last row is a header, so its SKU cell is empty.
        EXPECT_EQ(b.displayText(7 + n - 1, 1), n % 5 ? QStringLiteral("SKU-%1").arg(n) : QString()) << n;
    }
}

// The template's columns are wider than a portrait page; printed, the sheet shrinks to one page
// across, and the export keeps that.
TEST(QuoteExcelExport, PrintsOnePageWide) {
    const auto templ = XlsWorkbook::read(QuoteOfficeTemplates::defaultWorkbook(kMoney, QByteArray()));
    ASSERT_TRUE(templ);
    int width = 0;
    // Widths are in 1/256 of a character, hence the division below.
    for (int col = 0; col < 6; ++col)
        width += templ->columnWidth(col);
    EXPECT_GT(width / 256, 90); // characters: more than a portrait page holds at full size
    const auto exported = XlsWorkbook::read(exportWorkbook(quoteOf(3)).write());
    ASSERT_TRUE(exported);
    // Both the template and the export fit one page across with no height limit, in portrait.
    for (const XlsWorkbook& b : {*templ, *exported}) {
        const auto setup = b.pageSetup();
        ASSERT_TRUE(setup);
        EXPECT_TRUE(setup->fitToPages);
        EXPECT_EQ(setup->fitWidth, 1);
        EXPECT_EQ(setup->fitHeight, 0);
        EXPECT_FALSE(setup->landscape);
    }
    // A workbook built in memory has no page setup record.
    EXPECT_FALSE(XlsWorkbook().pageSetup());
}

TEST(QuoteExcelExport, DebianReadersAcceptTheWorkbook) {
    if (!pythonHas("xlrd") || !pythonHas("olefile"))
        GTEST_SKIP() << "python3-xlrd and python3-olefile are not installed; scripts/install-deps.sh installs them";
    auto* sb = vxtest::Sandbox::current();
    const QString path =
        sb->writeFile(QStringLiteral("check.xls"), exportWorkbook(fixtureQuote(QStringLiteral("render.QTE"))).write());
    // The script prints one labelled line per check; xlrd gives merged ranges with exclusive ends,
    // so (7, 8, 0, 6) is the same range as XlsRange{7, 7, 0, 5}.
    const QString script = QStringLiteral(R"(
import sys, olefile, xlrd
ole = olefile.OleFileIO(sys.argv[1], raise_defects=olefile.DEFECT_INCORRECT)
print('streams', ole.listdir())
b = xlrd.open_workbook(sys.argv[1], formatting_info=True)
s = b.sheet_by_index(0)
print('row8', s.cell_value(7, 0), s.cell_type(7, 5) in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK))
print('merged', (7, 8, 0, 6) in s.merged_cells)
print('totals', '%.2f %.2f %.2f' % (s.cell_value(12, 5), s.cell_value(13, 5), s.cell_value(16, 5)))
print('fmt', b.format_map[b.xf_list[s.cell_xf_index(8, 3)].format_key].format_str)
print('marks', any('<#' in str(s.cell_value(r, c)) for r in range(s.nrows) for c in range(s.ncols)))
print('widthB', s.colinfo_map[1].width <= 10000)
)");
    const QString out = runPython(script, {path});
    EXPECT_TRUE(out.contains(QStringLiteral("streams [['Workbook']]"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("row8 Workstations True"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("merged True"))) << qPrintable(out);
    // Tax is 8 % of 394.63, that is 31.5704 shown as 31.57; the total is 10.00 more than subtotal
    // plus tax, and the rows between them carry that amount.
    EXPECT_TRUE(out.contains(QStringLiteral("totals 394.63 31.57 436.20"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("fmt \"$\"#,##0.00_);(\"$\"#,##0.00)"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("marks False"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("widthB True"))) << qPrintable(out);
}

TEST(QuoteWordExport, FillsTheDocumentFromAQuoteFile) {
    SalesQuote q = fixtureQuote(QStringLiteral("render.QTE"));
    // 30 characters, expected to appear whole in its cell.
    q.rows[2].setCell(ColSku, QStringLiteral("KS200-0123456789-ABCDEFGHIJ-XY")); // 30 characters
    const auto data = QuoteExportData::from(q, kMoney, QString(), day());
    auto filled = QuoteWordExport::fill(QuoteOfficeTemplates::defaultDocument(QByteArray()), data);
    ASSERT_TRUE(std::holds_alternative<QByteArray>(filled)) << qPrintable(std::get<QString>(filled));
    const auto doc = RtfDocument::parse(std::get<QByteArray>(filled));
    ASSERT_TRUE(doc);
    const QString text = doc->plainText();
    EXPECT_TRUE(doc->tags().isEmpty()) << qPrintable(doc->tags().join(QLatin1Char(',')));
    EXPECT_FALSE(text.contains(QStringLiteral("<#")));
    // One table row per grid row, in order, cells as shown.
    qsizetype at = 0;
    for (const char* piece :
         {"By: Pat Seller", "On: June 29, 2012", "Valid For: For 14 Days", "Workstations",
          "3\nVT4410-A2\nTower 4410 workstation\n$100.00\n10.0%\n$270.00",
          "2\nKS200-0123456789-ABCDEFGHIJ-XY\nA & B <x>\n$25.50\n12.5%\n$44.63", "\n\n\nServices\n", "SVC-INSTALL",
          "Sub Total\n$394.63", "8.00% Sales Tax\n$31.57", "Total\n$436.20", "Quelt shall not be liable"}) {
        const qsizetype next = text.indexOf(QString::fromUtf8(piece), at);
        EXPECT_GE(next, 0) << piece << "\n" << qPrintable(text);
        if (next >= 0)
            at = next;
    }
    EXPECT_EQ(text.count(QStringLiteral("Workstations")), 1 + 1); // the description mentions it too

    // Values are filled in once: tags written inside them print as written.
    q.rows[2].setCell(ColDescription, QStringLiteral("Costs <#Total> and <#_Qty>"));
    // In the description a U+2060 word joiner is expected after each '<', so the text cannot be
    // read as a tag.
    q.description = QStringLiteral("About <#table:D1> and <#SubTotal>");
    filled = QuoteWordExport::fill(QuoteOfficeTemplates::defaultDocument(QByteArray()),
                                   QuoteExportData::from(q, kMoney, QString(), day()));
    ASSERT_TRUE(std::holds_alternative<QByteArray>(filled)) << qPrintable(std::get<QString>(filled));
    const QString again = RtfDocument::parse(std::get<QByteArray>(filled))->plainText();
    EXPECT_TRUE(again.contains(QStringLiteral("Costs <#Total> and <#_Qty>"))) << qPrintable(again);
    EXPECT_TRUE(again.contains(QString::fromUtf8("About <\u2060#table:D1> and <\u2060#SubTotal>")))
        << qPrintable(again);
    EXPECT_TRUE(again.contains(QStringLiteral("Total\n$436.20")));
}

TEST(QuoteOfficeExport, BadTemplatesAreNamedAndLeaveNoFile) {
    auto* sb = vxtest::Sandbox::current();
    const QString app = sb->path(QStringLiteral("app")), docs = sb->path(QStringLiteral("docs"));
    const QByteArray good = QuoteOfficeTemplates::defaultWorkbook(kMoney);
    // The default template's Workbook stream is the base that each patched case edits.
    const QByteArray stream = *CompoundFile::read(good)->stream(QStringLiteral("Workbook"));
    // Walks the records (a 16-bit type, then a 16-bit length, then the body), overwrites one value
    // in the first record of the given type, and wraps the stream in a new compound file.
    auto patched = [&](quint16 type, int offset, quint32 value, int size) {
        QByteArray s = stream;
        for (qsizetype at = 0; at + 4 <= s.size();) {
            if (qFromLittleEndian<quint16>(s.constData() + at) == type) {
                if (size == 4)
                    qToLittleEndian<quint32>(value, s.data() + at + offset);
                else
                    qToLittleEndian<quint16>(quint16(value), s.data() + at + offset);
                break;
            }
            at += 4 + qFromLittleEndian<quint16>(s.constData() + at + 2);
        }
        return CompoundFile::write({{QStringLiteral("Workbook"), s}});
    };
    QByteArray loop = good;
    qToLittleEndian<quint32>(3, loop.data() + 512 + 4 * 3); // the stream's chain links to itself
    struct Case {
        const char* name;
        bool excel;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"truncated", true, good.left(1500)},
        {"FAT loop", true, loop},
        {"string index out of range", true, patched(0x00FD, 4 + 6, 5000, 4)},
        {"record past its stream", true, patched(0x0208, 2, 8000, 2)},
        {"not a compound file", true, QByteArray("PK\x03\x04 a newer workbook")},
        {"encrypted", true, patched(0x0042, 0, 0x002F, 2)},
        {"binary Word file", false, CompoundFile::write({{QStringLiteral("WordDocument"), QByteArray(600, 'x')}})},
        {"unbalanced RTF", false, QByteArray("{\\rtf1 {\\b <#Total>}")},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty template folder so no earlier case's file is left behind.
        const QString folder = QDir(app).filePath(kQuotesFolderName);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        const QString tpl = QDir(folder).filePath(c.excel ? kExcelTemplateName : kWordTemplateName);
        QFile f(tpl);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        QuoteOfficeExport::Request request{app, docs, quoteOf(3), kMoney, QString(), day()};
        QString written;
        const Result r = QuoteOfficeExport::run(
            c.excel ? QuoteOfficeExport::Kind::Excel : QuoteOfficeExport::Kind::Word, request, &written);
        EXPECT_FALSE(r.ok()) << c.name;
        // The error must quote the template's full path.
        EXPECT_TRUE(r.error.contains("\"" + tpl + "\"")) << c.name << " " << qPrintable(r.error);
        EXPECT_TRUE(written.isEmpty()) << c.name;
        // A failed export leaves no file in the documents' quotes folder.
        EXPECT_TRUE(QDir(QDir(docs).filePath(kQuotesFolderName)).entryList(QDir::Files).isEmpty()) << c.name;
    }
}

TEST(QuoteOfficeExport, MissingTemplatesAreWrittenAndFilesNumbered) {
    auto* sb = vxtest::Sandbox::current();
    const QString app = sb->path(QStringLiteral("app2")), docs = sb->path(QStringLiteral("docs2"));
    SalesQuote q = quoteOf(3);
    QuoteOfficeExport::Request request{app, docs, q, kMoney, QString(), day()};
    const QString folder = QDir(docs).filePath(kQuotesFolderName);
    QStringList written;
    // Exporting the same quote three times numbers the copies " (2)" and " (3)" instead of
    // overwriting.
    for (int i = 0; i < 3; ++i) {
        QString path;
        ASSERT_TRUE(QuoteOfficeExport::run(QuoteOfficeExport::Kind::Excel, request, &path).ok());
        written << QFileInfo(path).fileName();
    }
    EXPECT_EQ(written,
              QStringList({QStringLiteral("Quote From Pat Seller.xls"), QStringLiteral("Quote From Pat Seller (2).xls"),
                           QStringLiteral("Quote From Pat Seller (3).xls")}));
    EXPECT_EQ(QFileInfo(QDir(folder).filePath(written[0])).absolutePath(), QFileInfo(folder).absoluteFilePath());
    // With no template present, the default one is written into the app folder's Quotes folder.
    EXPECT_TRUE(QFile::exists(QDir(app).filePath(QStringLiteral("Quotes/") + kExcelTemplateName)));

    // A saved quote takes its own name; a preparer that names a path gives "Quote".
    request.quote.fileName = QStringLiteral("C:\\Quotes\\Acme order.QTE");
    QString path;
    ASSERT_TRUE(QuoteOfficeExport::run(QuoteOfficeExport::Kind::Word, request, &path).ok());
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("Acme order.rtf"));
    EXPECT_TRUE(RtfDocument::parse(vxtest::readFile(path)));
    EXPECT_TRUE(QFile::exists(QDir(app).filePath(QStringLiteral("Quotes/") + kWordTemplateName)));
    request.quote.fileName.clear();
    // A preparer name containing path parts is not used, so the file falls back to "Quote".
    request.quote.preparedBy = QStringLiteral("../../etc/x");
    EXPECT_EQ(QFileInfo(QuoteOfficeExport::outputPath(docs, request.quote, QStringLiteral(".xls"))).fileName(),
              QStringLiteral("Quote.xls"));
}
