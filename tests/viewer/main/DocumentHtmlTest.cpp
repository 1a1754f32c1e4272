// The document rewrite and the catalogue home page, over Windows-1252 text.
#include "Sandbox.h"

#include "common/KVIniFiles.h"
#include "platform/DateTime.h"
#include "viewer/main/DocumentHtml.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

// Each row runs one input through rewriteDocumentHtml with one option set and compares the whole
// output byte for byte. Header and footer tags are on by default, so every set except hf turns
// them off so that only the rule under test shows.
TEST(DocumentHtml, RewriteTable) {
    DocumentRewriteOptions plain;
    plain.headerFooter = false;
    DocumentRewriteOptions hf;
    hf.headerFooterDir = "/hf/";
    DocumentRewriteOptions larger = plain;
    larger.largerFonts = true;
    DocumentRewriteOptions arial = plain;
    arial.forceArial = true;
    struct Case {
        const char* name;
        DocumentRewriteOptions options;
        QByteArray in;
        // Rows go through the loop in order, and a failing row is named by its name in the
        // message.
        QByteArray out;
    } cases[] = {
        {"three blocks", plain,
         "<body><TSNav Heading=\"One\">x</TSNav>a<tsnav heading=\"Two\"></tsnav>b<TSNAV Heading=\"Three\">"
         "</TSNAV>c</body>",
         "<body><kvSection name=\"One\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">One</p>a"
         "<page>\r<kvSection name=\"Two\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">Two</p>b"
         "<page>\r<kvSection name=\"Three\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">Three</p>c</body>"},
        {"a stray closing tag ends it", plain, "<body>a</TSNav><TSNav Heading=\"H\">x",
         "<body>a</TSNav><TSNav Heading=\"H\">x"},
        {"an opening tag without its end stays", plain, "<TSNav Heading=\"A\"></TSNav><TSNav Heading=\"B\">rest",
         "<kvSection name=\"A\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">A</p><TSNav Heading=\"B\">rest"},
        {"body without bgcolor", plain, "<BODY class=x>t", "<BODY class=x bgcolor=\"#FFFFFF\" text=\"#000000\">t"},
        {"body with bgcolor", plain, "<body BGCOLOR=\"#EEEEEE\">t", "<body BGCOLOR=\"#EEEEEE\">t"},
        {"header and footer", hf, "<html><body>t",
         "<html><kvheader src=\"/hf/Header.html\"/>\r<kvfooter src=\"/hf/Footer.html\"/>\r<body bgcolor=\"#FFFFFF\" "
         "text=\"#000000\">t"},
        {"no body: tags at the start", hf, "t",
         "<kvheader src=\"/hf/Header.html\"/>\r<kvfooter src=\"/hf/Footer.html\"/>\rt"},
        {"an existing kvheader", hf, "<KVHeader src=\"a\"/>t", "<KVHeader src=\"a\"/>t"},
        {"force arial", arial, "font-family: futura lt bt, Futura Lt, Arial; Futura Md BT, Futura Md, Arial",
         "font-family: Arial; Arial"},
        {"larger fonts", larger, "font-size: 12px;font-size: 13px;font-size: 16px;FONT-SIZE: 18px;font-size: 36px;",
         "font-size: 14px;font-size: 16px;font-size: 16px;font-size: 20px;font-size: 38px;"},
        {"width 720", plain, "<table width=\"720\"><td WIDTH=\"720\">", "<table width=\"100%\"><td width=\"100%\">"},
        {"(http: links", plain, "<A HREF=\"(http://x\">(http://x)</a>", "(<a href=\"http://x\">http://x)</a>"},
        {"windows-1252 bytes keep their place", plain, "<TSNav Heading=\"Caf\xe9 \x96 1\"></TSNav>",
         "<kvSection name=\"Caf\xe9 \x96 1\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">Caf\xe9 \x96 1</p>"},
    };
    // Each row gets a fresh rewrite, so the rows share no state and their order doesn't matter.
    for (const Case& c : cases)
        EXPECT_EQ(rewriteDocumentHtml(c.in, c.options), c.out) << c.name;
}

// With no quoted Heading attribute the section name and the headline come out empty, but the block
// is still replaced.
TEST(DocumentHtml, HeadingWithoutQuotesTakesWhatTheSearchFinds) {
    DocumentRewriteOptions o;
    o.headerFooter = false;
    const QByteArray out = rewriteDocumentHtml("<TSNav x></TSNav>", o);
    EXPECT_EQ(out, "<kvSection name=\"\"></kvSection>\r<p ID=NotInPDF class=\"headlines\"></p>");
}

namespace {

// A small home page: one rule in a comment-wrapped style block, a paragraph of class style1, the
// catalogue-name placeholder, and the last-update cell after its caption. The two rewrite tests
// below look for these pieces.
const QByteArray kHome = "<style><!--\n.style1 {color: #333333;}\n--></style>\n"
                         "<p CLASS=\"style1\">x</p><BR><!KVCatalogName!>\n"
                         "<td colspan=\"2\">Files were last updated on</td><td colspan=\"1\"><!KVLastUpdate!></td>";

} // namespace

TEST(DocumentHtml, HomePageWithInternetUpdates) {
    HomePageOptions o;
    o.productVersion = "7.40";
    o.fileVersion = "7.40.2.5";
    o.lastUpdate = fromQDateTime(QDateTime(QDate(2012, 1, 2), QTime(15, 7)));
    o.sourceName = "U.S. Tessels";
    const QByteArray out = rewriteHomePage(kHome, o);
    EXPECT_TRUE(out.contains(".style3 {font-family: MS Sans Serif, Arial, Helvetica; font-weight: normal; font-size: "
                             "10px; color: #333333;}\r\n-->"));
    EXPECT_TRUE(out.contains("<span class=\"style3\">Version 7.40 release 2 build 5</span><BR><BR>U.S. Tessels"));
    EXPECT_TRUE(out.contains("Monday - January 2<sup>nd</sup >, 2012<br>at 3:07 pm"));
    EXPECT_FALSE(out.contains("<!KV"));
    EXPECT_EQ(homePageDate(fromQDateTime(QDateTime(QDate(2012, 6, 21), QTime(0, 5)))),
              "Thursday - June 21<sup>st</sup >, 2012<br>at 12:05 am");
}

// A gateway problem changes the page in several ways. Newlines are taken out, every #333333
// becomes #990000 apart from the new bold style0 rule, and the paragraph takes class style0. The
// last-update cell now says Gateway Configuration Issue, and an instruction goes in the caption
// cell.
TEST(DocumentHtml, HomePageWithAGatewayProblem) {
    HomePageOptions o;
    o.productVersion = "7.40";
    o.fileVersion = "7.40.2.5";
    o.gatewayProblem = true;
    o.sourceName = "Worldwide Tessels";
    const QByteArray out = rewriteHomePage(kHome, o);
    // A single newline anywhere, even one inside the style block, fails this check.
    EXPECT_FALSE(out.contains('\n'));
    // Every grey turned red before the new bold rule came in; the old rule no longer names "style1".
    EXPECT_TRUE(out.contains(".style0 {font-family: MS Sans Serif, Arial, Helvetica; font-weight: bold; font-size: "
                             "12px; color: #333333;}.styel1 {color: #990000;}"));
    EXPECT_TRUE(out.contains("font-size: 10px; color: #990000;}"));
    EXPECT_TRUE(out.contains("CLASS=\"style0\""));
    EXPECT_TRUE(out.contains("colspan=\"1\">Gateway Configuration Issue"));
    EXPECT_TRUE(out.contains("colspan=\"2\"><span class=\"style2\">Ask your Gateway administrator to update the "
                             "Gateway configuration.</span>"));
    EXPECT_TRUE(out.contains("Worldwide Tessels"));
}

// The flag comes from the "Configuration Problem" key under "Application 7.0" in Info.Tavro in the
// given share folder. If the file is missing, the answer is false.
TEST(DocumentHtml, GatewayConfigurationProblem) {
    const QString share = vxtest::Sandbox::current()->path("share/");
    EXPECT_FALSE(IsGatewayConfigurationProblem(false, share)); // no file
    {
        // The inner block ends the ini object before the check, so the value written by UpdateFile
        // is on disk when it is read back.
        TKVIniFile ini(share + "Info.Tavro");
        ini.WriteString("Application 7.0", "Configuration Problem", "1");
        ini.UpdateFile();
    }
    EXPECT_TRUE(IsGatewayConfigurationProblem(false, share));
    EXPECT_FALSE(IsGatewayConfigurationProblem(true, share)); // Internet updates: always the date
}
