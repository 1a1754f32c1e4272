// The help archive over hand-made archives: the test and version, the member rewrite, pictures,
// the table of contents and what links may do.
#include "viewer/pages/HelpArchive.h"
#include "viewer/pages/MarkupRewrite.h"

#include "catalog/KVSections.h"
#include "catalog/KVTagParser.h"

#include "Sandbox.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Builds a help page with navigation blocks, a link, a picture and a sub-heading led by the dash
// byte kDash, then checks its rewrite, the archive that stores it with a version, picture lookup,
// the contents tree parsed from the rewritten page, and how links are classified. writeArchive
// always writes to the sandbox's data/Tavro_Help.KV, so each call replaces the previous archive.
// The contents test parses the rewrite's output, so it depends on the kvSection tags that the
// rewrite emits.
const QByteArray kDash("\x97");

// A help document with "<TSNav" blocks, one em-dash sub-section, links and a picture.
QByteArray helpDocument() {
    return "<html><head><style>p{font-family: Futura Lt BT, Futura Lt, Arial}</style></head><body>\r\n"
           "<TSNav Heading=\"Getting Started\" x=1></TSNav>\r\n<p>Intro <a "
           "href=\"(http://example.com\">(http://example.com</a></p>\r\n"
           "<tsnav heading=\"Search\"></tsnav>\r\n<p>Searching.</p><img src=\"pics\\shot.jpg\">\r\n"
           "<TSNav Heading=\"" +
           kDash + "Search - Text\"></TSNav>\r\n<p>" + kDash +
           "Search - Text</p>\r\n"
           "<TSNav Heading=\"Favorites\"></TSNav><p>end</p></body></html>";
}

// A failed zip write is recorded as a test failure, but the path is still returned, so the
// following Open reports the problem instead of the test stopping here.
QString writeArchive(const QList<ZipMember>& members, const QString& comment) {
    const QString path = vxtest::Sandbox::current()->path("data/Tavro_Help.KV");
    EXPECT_TRUE(writeZipFile(path, members, comment));
    return path;
}

} // namespace

TEST(HelpArchiveTest, RewriteOfTheHelpMember) {
    // The later changes show the fields: this set writes the header and footer from the /hf/
    // folder and leaves the fonts alone; forceArial is off.
    HelpRewriteOptions o{true, "/hf/", false};
    const QByteArray out = RewriteHelpText(helpDocument(), o);
    // The '(' that sat inside both the href and the link text is moved in front of the anchor, so
    // the link points at the bare URL.
    EXPECT_TRUE(out.contains("(<a href=\"http://example.com\">http://example.com</a>"));
    EXPECT_TRUE(out.startsWith("<html><head>"));
    // Header and footer tags go before <body>, each ending in a bare \r, with the folder prefix
    // from the options.
    EXPECT_TRUE(
        out.contains("<kvheader src=\"/hf/Help Header.html\"/>\r<kvfooter src=\"/hf/Help Footer.html\"/>\r<body>"));
    // The first block becomes a section plus a visible headline with the same heading and no page
    // break; every later block is preceded by "<page>\r", as the next check shows.
    EXPECT_TRUE(out.contains("<body>\r\n<kvSection name=\"Getting Started\"></kvSection>\r<p ID=NotInPDF "
                             "class=\"headlines\">Getting Started</p>"));
    EXPECT_TRUE(out.contains("<page>\r<kvSection name=\"Search\"></kvSection>"));
    EXPECT_FALSE(out.toLower().contains("tsnav"));
    // The dash is dropped only where it directly follows a tag in the text; inside the attribute
    // it stays part of the section name.
    EXPECT_TRUE(out.contains("<p>Search - Text</p>")); // the dash after a tag is gone
    EXPECT_TRUE(out.contains("name=\"" + kDash + "Search - Text\""));
    EXPECT_TRUE(out.contains("Futura Lt BT"));

    o.forceArial = true;
    o.withHeaderFooter = false;
    const QByteArray arial = RewriteHelpText(helpDocument(), o);
    EXPECT_FALSE(arial.contains("Futura"));
    EXPECT_FALSE(arial.contains("kvheader"));
    // Every Futura entry goes whatever its letter case, and the rest of the font list stays.
    EXPECT_EQ(removeFuturaFonts("font: futura md bt, FUTURA MD, Futura Lt BT, Futura Lt, Arial"), "font: Arial");

    // Without blocks the body gets its colours unless it has some; an unclosed block stays.
    EXPECT_EQ(RewriteHelpText("<body class=x>t</body>", {false, {}, false}),
              "<body class=x bgcolor=\"#FFFFFF\" text=\"#000000\">t</body>");
    // Unlike the body above, a body that already names a bgcolor gets no colours added; a block
    // with no closing tag is not rewritten at all.
    EXPECT_EQ(RewriteHelpText("<body bgcolor=red>t", {false, {}, false}), "<body bgcolor=red>t");
    EXPECT_EQ(RewriteHelpText("<TSNav Heading=\"A\">open", {false, {}, false}), "<TSNav Heading=\"A\">open");
}

TEST(HelpArchiveTest, ArchiveVersionMembersAndPictures) {
    // The true flag on the picture is what the damage step below relies on: it keeps the picture's
    // bytes findable in the file. The zip comment carries the version string.
    const QString path = writeArchive({{"Help.HTML", helpDocument()}, {"shot.jpg", "JPEGJPEGJPEG", true}}, "7.40.2.5");
    HelpArchive help;
    ASSERT_TRUE(help.Open(path));
    EXPECT_EQ(help.Version(), "7.40.2.5");
    // Member lookup ignores letter case and applies the rewrite with the given options.
    EXPECT_TRUE(help.Member("help.html", {false, {}, false}).contains("kvSection name=\"Favorites\""));
    EXPECT_TRUE(help.Member("Missing.HTML", {}).isEmpty());
    // Only the file name after the backslash is matched, ignoring case.
    EXPECT_EQ(help.Picture("pics\\SHOT.JPG").value_or(""), "JPEGJPEGJPEG");
    EXPECT_FALSE(help.Picture("other.jpg"));

    // A damaged archive fails the test.
    QByteArray bytes = vxtest::readFile(path);
    // "shot.jpg" is lower case, so the first "JPEG" found is in the picture data, which lies past
    // the start of the file.
    const qsizetype at = bytes.indexOf("JPEG");
    ASSERT_GT(at, 0);
    bytes[at] = 'X'; // stored member, so the CRC no longer fits
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();
    // Opening again fails because the member's checksum no longer matches its bytes.
    EXPECT_FALSE(help.Open(path));
    // Of the three cases, only true with false gives true.
    EXPECT_TRUE(ShouldDeleteDamagedHelp(true, false));
    EXPECT_FALSE(ShouldDeleteDamagedHelp(true, true));
    EXPECT_FALSE(ShouldDeleteDamagedHelp(false, false));
}

TEST(HelpArchiveTest, ContentsTreeFromTheLoadedSections) {
    // Resetting the counter makes the bookmark numbers the same on every run. The parsed sections
    // get numbers above 1000000, and "Odd", whose anchor has no number, gets exactly 1000000.
    ResetBookmarkCounter();
    TKVInfo info;
    TKVTagParser parser(&info);
    parser.Parse(RewriteHelpText(helpDocument(), {false, {}, false}));
    info.Root()->AddChild("Odd")->Anchor = "KVBookmark_x";
    const std::vector<HelpContentsNode> contents = BuildHelpContents(info);
    ASSERT_EQ(contents.size(), 4u);
    EXPECT_EQ(contents[0].caption, "Getting Started");
    EXPECT_GT(contents[0].bookmark, 1000000);
    ASSERT_EQ(contents[1].children.size(), 1u);
    // The dash-led heading is nested under Search and shown without its dash.
    EXPECT_EQ(contents[1].children[0].caption, "Search - Text");
    EXPECT_EQ(contents[3].bookmark, 1000000);
    // Indexes count nodes depth first, children included: Getting Started 0, Search 1, Search -
    // Text 2, Favorites 3. Letter case is ignored.
    EXPECT_EQ(FindHelpTopic(contents, "search - text"), 2);
    EXPECT_EQ(FindHelpTopic(contents, "Favorites"), 3);
    EXPECT_EQ(FindHelpTopic(contents, "Nothing"), -1);
}

TEST(HelpArchiveTest, LinksRunNothing) {
    const QString base = "/data/";
    struct Case {
        const char* link;
        HelpLinkAction::Kind kind;
        const char* target;
    } cases[] = {
        {"#KVBookmark_7", HelpLinkAction::ScrollToAnchor, "KVBookmark_7"},
        {"other.html#Setup", HelpLinkAction::ScrollToAnchor, "Setup"},
        {"https://example.com/x", HelpLinkAction::OpenUrl, "https://example.com/x"},
        {"mailto:help@example.com", HelpLinkAction::OpenUrl, "mailto:help@example.com"},
        {"javascript:alert(1)", HelpLinkAction::Nothing, ""},
        {"Setup.exe /silent", HelpLinkAction::Nothing, ""},
        {"C:\\Tools\\run.EXE", HelpLinkAction::Nothing, ""},
        {"tour.avi", HelpLinkAction::OpenFile, "/data/tour.avi"},
        {"guide.PDF?page=2", HelpLinkAction::OpenFile, "/data/guide.PDF"},
        {"..\\secret.pdf", HelpLinkAction::Nothing, ""},
        {"file:///usr/share/doc/x.pdf", HelpLinkAction::OpenFile, "/usr/share/doc/x.pdf"},
    };
    // Anchors scroll, and any path before '#' is ignored. Web and mail URLs open. Scripts and
    // executables, with arguments or a full path, do nothing. Documents open relative to the base
    // with the query cut off, a parent-folder path does nothing, and file: URLs open their local
    // path.
    for (const Case& c : cases) {
        const HelpLinkAction a = ClassifyHelpLink(QString::fromUtf8(c.link), base);
        EXPECT_EQ(a.kind, c.kind) << c.link;
        EXPECT_EQ(a.target, QString::fromUtf8(c.target)) << c.link;
    }
}
