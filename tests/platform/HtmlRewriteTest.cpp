#include "platform/HtmlRewrite.h"
#include "platform/HtmlView.h"

#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QTextBrowser>
#include <QTextFrame>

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
        const auto got = d.fetchResource(c.name);
        EXPECT_EQ(got.has_value(), c.data != nullptr) << c.name;
        if (got && c.data) {
            EXPECT_EQ(*got, QByteArray(c.data)) << c.name;
        }
    }
}

TEST(HtmlView, ImagesLinksLookAndSource) {
    QImage img(40, 40, QImage::Format_RGB32);
    img.fill(Qt::green);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");

    HtmlView v;
    v.resize(400, 300);
    v.setMargins(30, 40);
    v.setDefaultFont(QFont("Arial", 14));
    v.setBackground(Qt::yellow);
    v.setResourceRequest([&](const QString& name) -> std::optional<QByteArray> {
        if (name == "a.png")
            return png;
        return std::nullopt;
    });
    std::vector<int> progress;
    QObject::connect(&v, &HtmlView::loadProgress, [&](int p) { progress.push_back(p); });
    v.loadFromBytes("<p>Caf\xe9 <img src=\"a.png\"> <a href=\"#end\">go</a></p>", "/some/where/Doc.htm");
    v.show();
    QApplication::processEvents();

    EXPECT_EQ(progress, (std::vector<int>{0, 100}));
    EXPECT_EQ(v.documentSource(), QString::fromUtf8("<p>Café <img src=\"a.png\"> <a href=\"#end\">go</a></p>"));
    EXPECT_EQ(v.baseFolder(), "/some/where");
    EXPECT_EQ(v.document()->rootFrame()->frameFormat().leftMargin(), 30);
    EXPECT_EQ(v.document()->rootFrame()->frameFormat().topMargin(), 40);
    EXPECT_EQ(v.document()->defaultFont().family(), "Arial");
    EXPECT_EQ(v.browser()->palette().color(QPalette::Base), QColor(Qt::yellow));

    // The image under a point: find where the layout put it.
    QTextCursor c(v.document());
    ASSERT_FALSE(v.document()->find(QString(QChar::ObjectReplacementCharacter)).isNull());
    c = v.document()->find(QString(QChar::ObjectReplacementCharacter));
    const QRect r = v.browser()->cursorRect(c); // right edge of the image
    EXPECT_EQ(v.imageAt(QPoint(r.left() - 20, r.top() + r.height() / 2)), "a.png");
    EXPECT_EQ(v.imageAt(QPoint(380, 280)), "");

    v.selectAll();
    EXPECT_TRUE(v.selectedText().startsWith(QString::fromUtf8("Café")));
    v.clearSelection();
    EXPECT_EQ(v.selectedText(), "");
}
