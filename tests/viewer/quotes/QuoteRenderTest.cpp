// A quote filled into its HTML template: placeholders, rows, escaping, the rendered discount,
// collapsed blanks and where the template comes from.
#include "Sandbox.h"
#include "platform/HtmlDocument.h"
#include "viewer/quotes/QuoteFile.h"
#include "viewer/quotes/QuoteFolders.h"
#include "viewer/quotes/QuoteRenderer.h"
#include "viewer/quotes/QuoteSettings.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

SalesQuote fixtureQuote(const QString& name, const QuoteMoney& money) {
    const QString path = QStringLiteral(VX_QUOTES_DATA "/") + name;
    auto r = QuoteFile::read(vxtest::readFile(path), path, money.locale(), QString());
    if (auto* e = std::get_if<QString>(&r)) {
        ADD_FAILURE() << qPrintable(*e);
        return SalesQuote();
    }
    return std::get<SalesQuote>(r);
}

QuoteRenderer::Input input(const SalesQuote& quote, const QString& templateText = QuoteFolders::builtInTemplate(),
                           const QuoteMoney& money = QuoteMoney(LocaleValues::english())) {
    QuoteRenderer::Input in;
    in.templateText = templateText;
    in.quote = quote;
    in.money = money;
    in.totals = money.recalculate(in.quote);
    in.companyInfo = QStringLiteral("Acme Systems\r\n1 Main Street\nSpringfield");
    in.logoPath = QStringLiteral("/app data/Quotes/Quote Logo.JPG");
    in.now = EncodeDate(2012, 6, 29);
    return in;
}

// The rows between the two rules around the items, as "first cell text" each.
QStringList itemRows(const QString& html) {
    const QString rule = QStringLiteral("<tr><td colspan=\"6\"><hr></td></tr>");
    const qsizetype from = html.indexOf(rule);
    const qsizetype to = html.indexOf(rule, from + 1);
    QStringList rows;
    if (from < 0 || to < 0)
        return rows;
    static const QRegularExpression row(QStringLiteral(R"(<tr valign="top">.*?size="2">(?:<b>)?([^<]*))"),
                                        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = row.globalMatch(html.mid(from, to - from)); it.hasNext();)
        rows << it.next().captured(1);
    return rows;
}

} // namespace

TEST(QuoteRenderer, FillsTheBuiltInTemplateFromAQuoteFile) {
    const QuoteMoney money(LocaleValues::english());
    SalesQuote q = fixtureQuote("render.QTE", money);
    // A quote file keeps a cell's first line; the window's grid holds both.
    ASSERT_EQ(q.rows.value(2).cell(ColDescription), "A & B <x>");
    q.rows[2].setCell(ColDescription, "A & B <x>\r\nsecond line");
    const QuoteRenderer::Input in = input(q);
    const QString html = QuoteRenderer::render(in);

    // Two header rows and three items: five rows between the rules, in grid order.
    EXPECT_EQ(itemRows(html), QStringList({"Workstations", "3", "2", "Services", "1"}));
    EXPECT_TRUE(html.contains("<b>Workstations</b>"));
    EXPECT_TRUE(html.contains(">$270.00&nbsp;<"));
    EXPECT_TRUE(html.contains(">10.0%<"));
    EXPECT_TRUE(html.contains(">12.5%<"));
    EXPECT_TRUE(html.contains(">0%<"));
    // The description of an item on two lines, escaped first.
    EXPECT_TRUE(html.contains(">A &amp; B &lt;x&gt;<br>second line<"));

    EXPECT_TRUE(html.contains("Workstations for the design office<br>Delivery in two batches<br><br>"));
    EXPECT_TRUE(html.contains("Prepared By: Pat Seller<"));
    EXPECT_TRUE(html.contains("On: June 29, 2012<"));
    EXPECT_TRUE(html.contains("Valid For 14 Days<"));
    EXPECT_TRUE(html.contains("<b>Acme Systems<br>1 Main Street<br>Springfield</b>"));
    EXPECT_TRUE(html.contains(">$394.63<"));
    EXPECT_TRUE(html.contains("<b>8.000% Sales Tax</b>"));
    EXPECT_TRUE(html.contains(">$31.57<"));
    EXPECT_TRUE(html.contains(">$10.00<"));
    EXPECT_TRUE(html.contains("<b>$436.20</b>"));
    // A misc amount of zero shown with decimals still gives the misc row.
    EXPECT_TRUE(html.contains("<b>Misc.</b>"));
    EXPECT_TRUE(html.contains(">$0.00<"));
    EXPECT_FALSE(html.contains("<!-", Qt::CaseInsensitive));
    EXPECT_TRUE(html.contains("<img src=\"/app data/Quotes/Quote Logo.JPG\">"));
    EXPECT_TRUE(html.contains(QuoteRenderer::kLegalText));
    EXPECT_FALSE(QString(html).remove(QuoteRenderer::kLegalText).contains("  "));

    // For the HTML export the logo stays a bare name; a misc of "0" leaves its placeholder.
    QuoteRenderer::Input bare = in;
    bare.logoPath.clear();
    bare.quote.misc = "0";
    const QString exported = QuoteRenderer::render(bare);
    EXPECT_TRUE(exported.contains("<img src=\"Quote Logo.JPG\">"));
    EXPECT_TRUE(exported.contains("<!-Misc Items-!></tr>"));
    // ... which the page does not show.
    HtmlDocument shown;
    shown.loadHtml(exported);
    EXPECT_FALSE(shown.toPlainText().contains("Misc")) << qPrintable(shown.toPlainText());
}

TEST(QuoteRenderer, PlaceholdersCompanyBlockAndEscaping) {
    SalesQuote q;
    q.preparedBy = "Lee & <Sons>";
    q.description = "Line one\nLine \"two\"";
    q.validFor = "30 Days";
    q.salesTaxPercentage = "0.000";
    q.misc = "0";
    q.rows = {QuoteRow::headerRow("<script>alert(1)</script>"), QuoteRow::item("1", "A&B", "x", "$1.00", "", "$1.00")};
    QuoteRenderer::Input in = input(q, "<p><!-company info-!>|<!-QUOTE DESCRIPTION-!>|<!-prepared by name-!>|"
                                       "<!-Prepared date-!>|<!-days VALID-!>|<!-legal-!>|<!-Legal-!></p>"
                                       "<table><!- quote items -!></table><img src=\"quote logo.jpg\">");
    in.companyInfo.clear();
    in.legalText = "Legal & fine print";
    const QString html = QuoteRenderer::render(in);
    EXPECT_EQ(html.left(html.indexOf("<table>")),
              "<p>[Company Name]<br>[Company Address]<br>[City State Zip]<br><br>[Phone]<br>[FAX]<br><br>"
              "[Website]|Line one<br>Line &quot;two&quot;|Lee &amp; &lt;Sons&gt;|June 29, 2012|30 Days|"
              "Legal &amp; fine print|<!-Legal-!></p>");
    EXPECT_TRUE(html.contains("<b>&lt;script&gt;alert(1)&lt;/script&gt;</b>"));
    EXPECT_TRUE(html.contains(">A&amp;B<"));
    EXPECT_FALSE(html.contains("<script"));
    EXPECT_TRUE(html.contains("<img src=\"/app data/Quotes/Quote Logo.JPG\">"));
}

TEST(QuoteRenderer, RenderedDiscount) {
    struct Case {
        const char* cell;
        char separator;
        const char* shown;
    };
    const Case cases[] = {
        {"10.0 %", '.', "10.0%"},
        {"12.50 %", '.', "12.5%"},
        {"10 %", '.', "10%"},
        {"0 %", '.', "0%"},
        {"100 %", '.', "100%"},
        {"12,50 %", ',', "12,5%"},
        {"10.000 %", '.', "10.0%"},
        {"0.0 %", '.', "0.0%"},
        {". %", '.', "0.0%"},
        {"5. %", '.', "5.0%"},
        {"", '.', ""},
        {"7.25", '.', "7.25"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteRenderer::renderedDiscount(QString::fromUtf8(c.cell), QLatin1Char(c.separator)),
                  QString::fromUtf8(c.shown))
            << c.cell;

    // The euro locale renders its own separator in the rows.
    SalesQuote q;
    q.rows = {QuoteRow::item("1", "A", "x", "100,00 \u20ac", "12,50 %")};
    const QuoteMoney euro(LocaleValues::german());
    EXPECT_TRUE(QuoteRenderer::render(input(q, "<!- Quote Items -!>", euro)).contains(">12,5%<"));
}

TEST(QuoteRenderer, CollapseBlanks) {
    struct Case {
        const char* text;
        const char* collapsed;
    };
    const Case cases[] = {
        {"a   b", "a b"},         // a blank run keeps its last character
        {"a \r\nb", "a\r\nb"},    // blank then CR: the CR stays, LF is ordinary
        {"a\r  b", "a\r b"},      // the run's first blank on, but its last character
        {"a \r \r\nb", "a\r\nb"}, // a mixed run
        {"a\r\r\nb", "a\r\r\nb"}, // a run without a blank stays whole
        {"a\n  \nb", "a\n \nb"},  // LF inside breaks runs
        {"end \r ", "end"},       // a run at the end goes from its first blank on
        {"end\r\r", "end\r\r"},   // ... unless it has none
        {"end\r ", "end\r"},      {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteRenderer::CollapseBlanks(QString::fromUtf8(c.text)), QString::fromUtf8(c.collapsed)) << c.text;
}

TEST(QuoteRenderer, FindsTheTemplateOnlyInsideTheQuotesFolder) {
    auto* box = vxtest::Sandbox::current();
    const QString docs = box->path("docs");
    box->writeFile("docs/Quotes/quote template.html", "<p>own template</p>");
    box->writeFile("docs/x.HTML", "<p>outside</p>");
    box->writeFile("docs/Quotes/Other.HTML", "<p>other \x80</p>");
    struct Case {
        const char* name;
        bool builtIn, pageFooter;
        const char* text;
    };
    const Case cases[] = {
        {"Quote Template.HTML", false, false, "<p>own template</p>"},
        {"other.html", false, true, "<p>other \u20ac</p>"},
        {"Missing.HTML", true, true, nullptr},
        {"..\\x.HTML", true, true, nullptr},
        {"../x.HTML", true, true, nullptr},
        {"", true, true, nullptr},
    };
    for (const Case& c : cases) {
        const auto t = QuoteRenderer::findTemplate(docs, QString::fromUtf8(c.name));
        EXPECT_EQ(t.builtIn(), c.builtIn) << c.name;
        EXPECT_EQ(t.pageFooter, c.pageFooter) << c.name;
        EXPECT_EQ(t.text, c.text ? QString::fromUtf8(c.text) : QuoteFolders::builtInTemplate()) << c.name;
    }
    // The built-in template itself carries the legal text: no page footer under its own name.
    EXPECT_FALSE(QuoteRenderer::findTemplate(box->path("none"), "QUOTE TEMPLATE.html").pageFooter);
}

TEST(QuoteRenderer, PdfTexts) {
    SalesQuote q;
    q.preparedBy = "Pat Seller";
    QuotePdfTexts t = QuoteRenderer::pdfTexts(q, "Acme Systems\r\n1 Main Street");
    EXPECT_EQ(t.title, "Quick Quote");
    EXPECT_EQ(t.author, "Acme Systems - Prepared By: Pat Seller");
    EXPECT_EQ(t.subject, "");
    EXPECT_EQ(QuoteRenderer::pdfTexts(q, "").author, "[Company Name] - Prepared By: Pat Seller");
    q.pdfTitle = "Offer 12";
    q.pdfAuthor = "Kim";
    q.pdfSubject = "Towers";
    t = QuoteRenderer::pdfTexts(q, "Acme");
    EXPECT_EQ(t.title, "Offer 12");
    EXPECT_EQ(t.author, "Kim");
    EXPECT_EQ(t.subject, "Towers");
    EXPECT_TRUE(QuoteRenderer::pdfKeywords(2012).contains("2012"));
    EXPECT_FALSE(QuoteRenderer::pdfKeywords(2012).contains("yyyy"));
}

// A value longer than the layout handles in one paragraph goes to print, PDF and image as
// paragraphs cut at line breaks or blanks, its text whole; the HTML file gets it as typed.
TEST(QuoteRenderer, LongValuesAreLaidOutInParagraphsKeepingTheirText) {
    QString value;
    for (int i = 0; value.size() < 3 * QuoteRenderer::kValueBlock; ++i) {
        value += QStringLiteral("word%1 ").arg(i);
        if (i % 500 == 499)
            value += QLatin1Char('\n');
    }
    value += QString(2000, 'x');
    const QString laidOut = QuoteRenderer::htmlValue(value, true);
    const QStringList pieces = laidOut.split("</div>", Qt::SkipEmptyParts);
    ASSERT_GE(pieces.size(), 3);
    QString joined;
    for (const QString& p : pieces) {
        ASSERT_TRUE(p.startsWith("<div>"));
        const QString text = p.mid(5);
        EXPECT_LE(text.size(), QuoteRenderer::kValueBlock + QuoteRenderer::kValueBlock / 8);
        joined += text;
    }
    EXPECT_EQ(QString(joined).remove("<br>").remove(QuoteRenderer::kBreakOpportunity).remove(' '),
              QString(value).remove('\n').remove(' '));
    EXPECT_FALSE(QuoteRenderer::htmlValue(value, false).contains("<div>"));
    EXPECT_FALSE(QuoteRenderer::htmlValue("short\nvalue", true).contains("<div>"));
}
