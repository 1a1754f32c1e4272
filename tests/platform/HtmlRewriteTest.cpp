#include "platform/HtmlRewrite.h"
#include "platform/HtmlDocument.h"

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

using namespace vx;

namespace {
// The anchors QTextDocument keeps, in document order.
QStringList keptAnchors(const QString& html) {
    QTextDocument d;
    d.setHtml(html);
    QStringList out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            out += it.fragment().charFormat().anchorNames();
    return out;
}
} // namespace

TEST(HtmlRewrite, EmptyAnchorsMoveIntoTheNextBlock) {
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"<a name=\"KVBookmark_1\"></a><p>t</p>", "<p><a name=\"KVBookmark_1\"></a>t</p>"},
        {"<a name=\"KVBookmark_1\"></a>\r\n<a name=\"KVBookmark_2\"></a> <h2 class=x><b>t</b></h2>",
         "<h2 class=x><b><a name=\"KVBookmark_1\"></a><a name=\"KVBookmark_2\"></a>t</b></h2>"},
        {"<a name=\"KVBookmark_1\"></a><table><tr><td>c", "<table><tr><td><a name=\"KVBookmark_1\"></a>c"},
        // Already inside text, or followed by an image: left alone.
        {"<p><a name=\"KVBookmark_1\"></a>t</p>", "<p><a name=\"KVBookmark_1\"></a>t</p>"},
        {"<a name=\"x\"></a><img src=a.png>", "<a name=\"x\"></a><img src=a.png>"},
        {"<a name=\"x\">text</a><p>", "<a name=\"x\">text</a><p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(moveEmptyAnchorsIntoBlocks(c.in), c.out) << c.in.toStdString();

    const QString doc = "<p>one</p><a name=\"KVBookmark_1\"></a><p>two</p><a name=\"KVBookmark_2\"></a>"
                        "<a name=\"KVBookmark_3\"></a><h1>three</h1>";
    EXPECT_TRUE(keptAnchors(doc).isEmpty()); // what the rewrite is for
    EXPECT_EQ(keptAnchors(moveEmptyAnchorsIntoBlocks(doc)),
              QStringList({"KVBookmark_1", "KVBookmark_2", "KVBookmark_3"}));
}

TEST(HtmlRewrite, PageTagsBecomeBreaks) {
    EXPECT_EQ(pageTagsToBreaks("a<page>b</PAGE><Page/>c"),
              "a<div style=\"page-break-before:always\"></div>b<div style=\"page-break-before:always\"></div>c");
    QTextDocument d;
    d.setHtml(pageTagsToBreaks("<p>one</p><page><p>two</p>"));
    d.setPageSize(QSizeF(400, 600));
    EXPECT_EQ(d.pageCount(), 2);
}

TEST(HtmlRewrite, WingdingsCheckMark) {
    EXPECT_EQ(wingdingsCheckMarks(QString::fromUtf8("<font face=\"Wingdings\" size=2>ü</font> ü")),
              QString::fromUtf8("<font face=\"Wingdings\" size=2>✔</font> ü"));
    EXPECT_EQ(wingdingsCheckMarks(QString::fromUtf8("<span style=\"font-family: wingdings\">üü</span>")),
              QString::fromUtf8("<span style=\"font-family: wingdings\">✔✔</span>"));
    EXPECT_EQ(wingdingsCheckMarks(QString::fromUtf8("<font face=Arial>ü</font>")),
              QString::fromUtf8("<font face=Arial>ü</font>"));
}

TEST(HtmlRewrite, RemoveBlocksById) {
    const QStringList ids{"NotInPDF0", "NotInPDF1"};
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"a<p ID=\"NotInPDF0\">hidden</p>b", "ab"},
        {"a<div ID=\"NotInPDF1\">x<div>y</div>z</div>b", "ab"},
        {"a<p ID=\"NotInPDF0\">hidden<p>shown", "a<p>shown"},
        {"<table ID=\"notinpdf0\"><tr><td><table><tr><td>x</td></tr></table></td></tr></table>tail", "tail"},
        {"<p ID=\"NotInPDF2\">other</p>", "<p ID=\"NotInPDF2\">other</p>"},
        {"<div ID=\"NotInPDF0\">never closed", "<div ID=\"NotInPDF0\">never closed"},
        {"<p class=x ID=NotInPDF1>h</p><ul ID=\"NotInPDF0\"><li>a</ul>!", "!"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeBlocksById(c.in, ids), c.out) << c.in.toStdString();
}

TEST(HtmlDocument, ResourcesComeFromTheCallbackThenFromFilesBelowTheFolder) {
    HtmlDocument d;
    d.setResourceRequest([](const QString& name) -> std::optional<QByteArray> {
        if (name == "img/a.png")
            return QByteArray("from-zip");
        return std::nullopt;
    });
    EXPECT_EQ(d.fetchResource("img/a.png"), QByteArray("from-zip"));
    EXPECT_FALSE(d.fetchResource("b.png")); // no folder set

    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("docs/Pics/B.PNG", "file");
    sb->writeFile("secret.png", "secret");
    d.setBaseFolder(sb->root() + "/docs");
    struct Case {
        const char* name;
        const char* data; // null: refused or missing
    } cases[] = {
        {"pics/b.png", "file"},     {"Pics\\B.PNG", "file"},
        {"../secret.png", nullptr}, {"Pics/../../secret.png", nullptr},
        {"/etc/passwd", nullptr},   {"missing.png", nullptr},
        {"Pics", nullptr},
    };
    for (const auto& c : cases) {
        const auto got = d.fetchResource(QString::fromUtf8(c.name));
        EXPECT_EQ(got.has_value(), c.data != nullptr) << c.name;
        if (got && c.data) {
            EXPECT_EQ(*got, QByteArray(c.data)) << c.name;
        }
    }
}

// Laid out, an image named by an absolute path or by a path relative to the working folder is
// never read from the disk: only the callback and the document's own folder give images.
TEST(HtmlDocument, ImagesOutsideTheDocumentFolderAreNotRead) {
    auto* sb = vxtest::Sandbox::current();
    QImage wide(300, 40, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QDir().mkpath(sb->root() + "/outside");
    QDir().mkpath(sb->root() + "/docs");
    ASSERT_TRUE(wide.save(sb->root() + "/outside/wide.png"));
    ASSERT_TRUE(wide.save(sb->root() + "/docs/mine.png"));
    const QString savedCwd = QDir::currentPath();
    QDir::setCurrent(sb->root() + "/outside");
    const struct {
        QString src;
        bool shown;
    } cases[] = {
        {sb->root() + "/outside/wide.png", false},
        {"file://" + sb->root() + "/outside/wide.png", false},
        {"wide.png", false},
        {"../outside/wide.png", false},
        {"mine.png", true},
    };
    for (const auto& c : cases) {
        HtmlDocument d;
        d.setBaseFolder(sb->root() + "/docs");
        d.setDocumentMargin(0);
        d.loadHtml("<html><body><img src=\"" + c.src + "\"></body></html>");
        EXPECT_EQ(d.idealWidth() >= 300, c.shown) << c.src.toStdString();
    }
    QDir::setCurrent(savedCwd);
}

// Style sheets are written inside a comment so that old browsers skip them; the view applies
// them all the same.
TEST(HtmlDocument, StyleSheetsInsideCommentsApply) {
    const char* sheets[] = {
        "<style type=\"text/css\">\r\n<!--\r\n.title {color: #003366; font-size: 22px;}\r\n-->\r\n</style>",
        "<STYLE><!-- .title {color: #003366; font-size: 22px} --></STYLE>",
        "<style>\n<!--\n.x {color: red}\n-->\n</style><style><!--\n.title {color: #003366; font-size: "
        "22px}\n--></style>",
        "<style>.title {color: #003366; font-size: 22px}</style>",
    };
    for (const char* sheet : sheets) {
        HtmlDocument d;
        d.loadHtml(QStringLiteral("<html><head>") + QString::fromLatin1(sheet) +
                   "</head><body><p class=\"title\">Title</p>"
                   "<p>&lt;!-- kept --&gt;</p></body></html>");
        const QTextCharFormat f = d.begin().begin().fragment().charFormat();
        EXPECT_EQ(f.foreground().color(), QColor("#003366")) << sheet;
        EXPECT_EQ(f.property(QTextFormat::FontPixelSize).toInt(), 22) << sheet;
        EXPECT_EQ(d.begin().next().text(), "<!-- kept -->") << sheet;
    }
}
