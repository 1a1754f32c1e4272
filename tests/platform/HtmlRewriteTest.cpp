#include "platform/HtmlRewrite.h"

#include <gtest/gtest.h>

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
