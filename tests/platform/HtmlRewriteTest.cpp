#include "platform/HtmlRewrite.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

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

namespace {
// n blocks, each with an ID of its own that nothing names.
QString blocksWithIds(int n, const QString& prefix = QStringLiteral("X")) {
    QString html;
    for (int i = 0; i < n; ++i)
        html += QStringLiteral("<div id=%1%2>x</div>").arg(prefix).arg(i);
    return html;
}
} // namespace

// Past a couple of hundred, IDs that nothing names go; named ones and links' stay, and so does
// everything else of the tags.
TEST(HtmlRewrite, DropUnusedIds) {
    const QString few = blocksWithIds(200);
    EXPECT_EQ(dropUnusedIds(few), few); // an ordinary document is left as it is

    const QString many = blocksWithIds(300);
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"<div id=X1>a</div>", "<div>a</div>"},
        {"<p class=c id=\"X1\" align=right>a", "<p class=c align=right>a"},
        {"<td ID = 'X1'>a", "<td>a"},
        {"<div data-id=X1 title=\"id=X1\">a", "<div data-id=X1 title=\"id=X1\">a"},
        {"<div id=NotInPDF7>a</div>", "<div>a</div>"}, // print rules read the text before this
        {"<a id=X1 name=X1>a</a>", "<a id=X1 name=X1>a</a>"},
        {"<div id=Target>a</div><a href=\"#target\">to</a>", "<div id=Target>a</div><a href=\"#target\">to</a>"},
        {"<style>#Styled {color: red}</style><p id=Styled>a", "<style>#Styled {color: red}</style><p id=Styled>a"},
        {"<!-- <div id=X1> --><script>'<div id=X1>'</script>", "<!-- <div id=X1> --><script>'<div id=X1>'</script>"},
        {"<div id=X1 <p>a", "<div id=X1 <p>a"}, // no tag: left as QTextDocument leaves it
    };
    for (const auto& c : cases) {
        const QString out = dropUnusedIds(many + c.in);
        EXPECT_EQ(out.mid(out.size() - c.out.size()), c.out) << c.in.toStdString();
        EXPECT_FALSE(out.contains(u"id=X299>")) << c.in.toStdString();
    }

    // The page is the same: the same text, and the anchors links need.
    const QString doc = many + "<p id=Kept>k</p><a href=#Kept>link</a><p><a name=\"KVBookmark_1\"></a>end";
    QTextDocument before, after;
    before.setHtml(doc);
    after.setHtml(dropUnusedIds(doc));
    EXPECT_EQ(after.toPlainText(), before.toPlainText());
    EXPECT_EQ(after.blockCount(), before.blockCount());
    EXPECT_EQ(keptAnchors(dropUnusedIds(doc)), QStringList({"Kept", "KVBookmark_1"}));
}

// Containers beyond a depth no page shows go beside the innermost one instead of inside it; what
// follows the end of one goes on in a new block. A document nested less deeply is left as it is.
TEST(HtmlRewrite, FlattenDeepNesting) {
    const QString shallow = QString("<div>x").repeated(256) + QString("</div>").repeated(300);
    EXPECT_EQ(flattenDeepNesting(shallow), shallow);

    const QString open = QString("<div id=NotInPDF>x").repeated(1000) + "<p>end";
    EXPECT_EQ(flattenDeepNesting(open), QString("<div id=NotInPDF>x").repeated(256) +
                                            QString("</div><div id=NotInPDF>x").repeated(744) + "<p>end");
    const QString closed = QString("<blockquote>a").repeated(300) + QString("</blockquote>b").repeated(300);
    EXPECT_EQ(flattenDeepNesting(closed),
              QString("<blockquote>a").repeated(256) + QString("</blockquote><blockquote>a").repeated(44) +
                  QString("</blockquote><blockquote>b").repeated(44) + QString("</blockquote>b").repeated(256));
    // Kinds count together; empty elements and other tags do not count.
    const QString mixed = QString("<ul><div/><OL><p>").repeated(200) + "<div>in";
    EXPECT_EQ(flattenDeepNesting(mixed), QString("<ul><div/><OL><p>").repeated(128) +
                                             QString("</ul><ul><div/></OL><OL><p>").repeated(72) + "</div><div>in");

    // The page is the same: the same blocks with the same text.
    for (const QString& html : {open, closed}) {
        QTextDocument before, after;
        before.setHtml(html);
        after.setHtml(flattenDeepNesting(html));
        EXPECT_EQ(after.toPlainText(), before.toPlainText());
        EXPECT_EQ(after.blockCount(), before.blockCount());
    }
}

namespace {
// The deepest nesting of tables in a document as QTextDocument reads it.
int tableDepth(QTextFrame* frame) {
    int deepest = 0;
    for (QTextFrame* child : frame->childFrames())
        deepest = std::max(deepest, tableDepth(child) + (qobject_cast<QTextTable*>(child) ? 1 : 0));
    return deepest;
}
} // namespace

// Tables deeper than a few levels become blocks with the same content: the text layout lays a
// nested table's cells out again for every table around them. Real documents (a few levels) are
// left as they are.
TEST(HtmlRewrite, BoundTableNesting) {
    const QString cell = "<table border=1 width=\"100%\"><tr bgcolor=#EFEFEF><TD>x";
    const QString shallow = cell.repeated(6) + QString("</TD></tr></table>").repeated(6);
    EXPECT_EQ(boundTableNesting(shallow), shallow);
    const QString open = cell.repeated(48);
    const QString deepCell = "<div border=1 width=\"100%\"><div bgcolor=#EFEFEF><div>x";
    EXPECT_EQ(boundTableNesting(open), cell.repeated(6) + deepCell.repeated(42));
    const QString closed = cell.repeated(8) + QString("</TD></tr></table>y").repeated(8);
    EXPECT_EQ(boundTableNesting(closed), cell.repeated(6) + deepCell.repeated(2) +
                                             QString("</div></div></div>y").repeated(2) +
                                             QString("</TD></tr></table>y").repeated(6));
    // Rows and cells of an outer table after a deep one closed stay cells; so do stray ones.
    const QString after = cell.repeated(7) + "</td></tr></table><td>z</td></tr></table>" + "<tr><td>w";
    EXPECT_EQ(boundTableNesting(after),
              cell.repeated(6) + deepCell + "</div></div></div><td>z</td></tr></table>" + "<tr><td>w");
    // Tables in comments and scripts are not counted.
    const QString hidden = "<!--" + cell.repeated(10) + "-->" + "<script>" + cell.repeated(10) + "</script>";
    EXPECT_EQ(boundTableNesting(hidden), hidden);

    // The page keeps its text; the view gets no more than the kept depth.
    for (const QString& html : {open, closed}) {
        QTextDocument before, after;
        before.setHtml(html);
        after.setHtml(prepareHtmlForView(html));
        EXPECT_EQ(after.toPlainText().simplified(), before.toPlainText().simplified());
        EXPECT_EQ(tableDepth(after.rootFrame()), 6);
    }
}

namespace {
// The text of a document with the look of each character: bold, italic, underline, colour, font.
QStringList looks(const QString& html) {
    QTextDocument d;
    d.setHtml(html);
    QStringList out;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            QString look;
            look += f.font().bold() ? u'b' : u'-';
            look += f.font().italic() ? u'i' : u'-';
            look += f.font().underline() ? u'u' : u'-';
            look += u' ' + f.foreground().color().name() + u' ' + f.font().families().join(u',');
            for (QChar c : it.fragment().text())
                out += QString(c) + u' ' + look;
        }
    return out;
}
} // namespace

// Inline formatting left open again and again inside itself: deep in such a run, an element of the
// same name and attributes as one already open goes with its end tag; the page looks the same.
TEST(HtmlRewrite, DropRepeatedInlineFormatting) {
    const QString shallow = QString("<b><i>x").repeated(8);
    EXPECT_EQ(dropRepeatedInlineFormatting(shallow), shallow);
    const QString open = QString("<b><i>x").repeated(100);
    EXPECT_EQ(dropRepeatedInlineFormatting(open), QString("<b><i>x").repeated(8) + QString("x").repeated(92));

    QString fonts;
    for (int i = 0; i < 15; ++i)
        fonts += QString("<font color=#%1>f").arg(i * 10 + 1, 6, 10, QChar(u'0'));
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        // The end tag of a dropped element closes what was opened inside it.
        {"<b>" + fonts + "<B>a<u>y</b>z", "<b>" + fonts + "a<u>y</u>z"},
        // The end tag of a kept one closes the dropped ones inside it too.
        {"<b>" + fonts + "<b>a</b>b</font>c", "<b>" + fonts + "ab</font>c"},
        // Other attributes: kept.
        {"<b>" + fonts + "<font color=#ABCDEF>c", "<b>" + fonts + "<font color=#ABCDEF>c"},
        // Any other tag may close them: what follows it starts again.
        {"<b>" + fonts + "<p><b>a", "<b>" + fonts + "<p><b>a"},
        {"<b>" + fonts + "</td><b>a", "<b>" + fonts + "</td><b>a"},
        // Empty elements close nothing.
        {"<b>" + fonts + "<br><img src=a.png><b>a", "<b>" + fonts + "<br><img src=a.png>a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dropRepeatedInlineFormatting(c.in).toStdString(), c.out.toStdString());
        EXPECT_EQ(looks(c.out), looks(c.in)) << c.in.toStdString();
    }
    EXPECT_EQ(looks(dropRepeatedInlineFormatting(open)), looks(open));
}

// A sheet of hundreds of class rules (a spreadsheet's "save as HTML"): their declarations go into
// the elements' style attributes, before the elements' own, and the rules go; the page looks the
// same. A sheet with a rule naming an ID, and one of a couple of hundred classes, stay as they are.
TEST(HtmlRewrite, InlineClassRules) {
    QString rules;
    QString body;
    for (int i = 0; i < 250; ++i) {
        rules += QString(".c%1 {color: #%2;}\n").arg(i).arg(i * 997 % 0xFFFFFF, 6, 16, QChar(u'0'));
        body += QString("<span class=c%1>item %1</span><br>\n").arg(i);
    }
    const QString extra = "td.cell, .other { font-weight: bold; font-family: \"Courier New\" /* fixed */ }\n"
                          "b i { text-decoration: underline }\n@media print { .c1 { color: red } }\n";
    const QString cells = "<table><tr><td class=cell>cell</td><td class=\"c1  other\" style=\"color: #00FF00\">own</td>"
                          "<th class=cell>not a td</th></tr></table><b><i class=c2>under</i></b>";
    const QString doc = "<html><head><style type=\"text/css\">\n" + rules + extra + "</style></head><body>" + body +
                        cells + "</body></html>";
    const QString out = inlineClassRules(doc);
    EXPECT_FALSE(out.contains(".c1 {color"));
    EXPECT_TRUE(out.contains("<span style=\"color: #0003e5;\" class=c1>item 1</span>")) << out.toStdString();
    EXPECT_TRUE(out.contains("<td style=\"font-weight: bold;font-family: 'Courier New';\" class=cell>"));
    EXPECT_TRUE(out.contains("style=\"color: #0003e5;font-weight: bold;font-family: 'Courier New';color: #00FF00\""));
    EXPECT_TRUE(out.contains("<th class=cell>"));
    EXPECT_TRUE(out.contains("b i { text-decoration: underline }\n@media print { .c1 { color: red } }"));
    EXPECT_EQ(looks(out), looks(doc));

    QString few = doc;
    few.remove(QRegularExpression("\\.c(1\\d\\d|2\\d\\d) \\{[^}]*\\}\n"));
    EXPECT_EQ(inlineClassRules(few), few);
    QString ids = doc;
    ids.replace("b i {", "#x {");
    EXPECT_EQ(inlineClassRules(ids), ids);
}

// A word of thousands of characters gets a zero-width space every 4000 of them, never inside an
// entity, a tag, a script or a comment; ordinary text is left as it is.
TEST(HtmlRewrite, BreakLongWords) {
    const QString z = "&#8203;";
    const QString a4000 = QString("a").repeated(4000);
    struct Case {
        QString in;
        QString out;
    } cases[] = {
        {"<p>" + QString("a").repeated(3999) + " " + QString("a").repeated(3999) + "</p>", ""},
        {"<p>" + a4000 + "</p>", ""},
        {"<p>" + a4000 + a4000 + "b</p>", "<p>" + a4000 + z + a4000 + z + "b</p>"},
        // Inline formatting does not end a word; a paragraph or a line break does.
        {"<p>" + a4000.left(2000) + "<b>" + a4000.left(2000) + "c</b>",
         "<p>" + a4000.left(2000) + "<b>" + a4000.left(2000) + z + "c</b>"},
        {"<p>" + a4000.left(2000) + "<br>" + a4000.left(2000) + "c</b>", ""},
        // The break goes before the next character also when a tag stands between.
        {"<p>" + a4000 + "<b>b</b>", "<p>" + a4000 + "<b>" + z + "b</b>"},
        {"<p>" + a4000 + "</b> b", ""},
        // An entity counts as one character and is not cut.
        {"<p>" + a4000.left(3999) + "&amp;b", "<p>" + a4000.left(3999) + "&amp;" + z + "b"},
        {"<p>" + a4000.left(3998) + "&amp;b", ""},
        // Scripts, style sheets, comments and tags are not text.
        {"<script>" + a4000 + "x</script>", ""},
        {"<p title=\"" + a4000 + "x\">y</p>", ""},
        {"<!--" + a4000 + "x-->", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(breakLongWords(c.in).toStdString(), (c.out.isEmpty() ? c.in : c.out).toStdString());
    QTextDocument d;
    d.setHtml(breakLongWords("<p>" + a4000 + a4000 + "b</p>"));
    EXPECT_EQ(d.toPlainText(), a4000 + QChar(0x200B) + a4000 + QChar(0x200B) + "b");

    // A word glued from hundreds of formatted pieces (a link or a colour per letter) is broken
    // every 200 tags; pieces with blanks between are words of their own.
    d.setHtml(breakLongWords("<p>" + QString("<b>x</b>").repeated(250)));
    const QString x100 = QString("x").repeated(100);
    EXPECT_EQ(d.toPlainText(), x100 + QChar(0x200B) + x100 + QChar(0x200B) + x100.left(50));
    const QString apart = "<p>" + QString("<b>x</b> ").repeated(250);
    EXPECT_EQ(breakLongWords(apart), apart);
}

// A bulleted list of thousands of items goes on as a new list every 500 items, without margins
// between the parts; the page keeps its blocks and text. Numbered lists and lists with a style of
// their own stay whole.
TEST(HtmlRewrite, SplitLongLists) {
    const QString items = QString("<li>item\r\n").repeated(500);
    EXPECT_EQ(splitLongLists("<ul type=disc>" + items + "</ul>"), "<ul type=disc>" + items + "</ul>");
    const QString twice = "<ul type=disc>" + items + "<li>more</ul><p>after";
    EXPECT_EQ(splitLongLists(twice).toStdString(),
              ("<ul type=disc style=\"margin-bottom:0px\">" + items +
               "</ul><ul type=disc style=\"margin-top:0px;margin-bottom:0px\"><li>more</ul><p>after")
                  .toStdString());
    // Items of a list inside an item count for that list only.
    const QString nested = "<ul><li>outer<ul>" + items + "</ul>" + QString("<li>item\r\n").repeated(499) + "</ul>";
    EXPECT_EQ(splitLongLists(nested), nested);
    for (const QString& whole :
         {"<ol>" + items + items + "</ol>", "<ul style=\"color:red\">" + items + items + "</ul>"})
        EXPECT_EQ(splitLongLists(whole), whole);

    QTextDocument before, after;
    before.setHtml(twice);
    after.setHtml(splitLongLists(twice));
    EXPECT_EQ(after.toPlainText(), before.toPlainText());
    EXPECT_EQ(after.blockCount(), before.blockCount());
    EXPECT_EQ(after.begin().blockFormat().topMargin(), before.begin().blockFormat().topMargin());
}

// Past a couple of hundred anchor names, each element with a name or an ID gets a marked title that
// sets its text format apart; an empty anchor before text takes the first character of the text.
// What QTextDocument makes of the page stays: the same text, the same names on the same characters.
TEST(HtmlRewrite, MarkManyAnchors) {
    const QString few = blocksWithIds(200);
    EXPECT_EQ(markManyAnchors(few), few);

    const QString many = blocksWithIds(300, "T");
    const QString m = QString(QChar(kAnchorMark));
    struct Case {
        QString in;
        QString out; // empty: left as it is
    } cases[] = {
        {"<a name=A>x</a>", "<a title=\"" + m + "301\" name=A>x</a>"},
        {"<p ID='B'>x", "<p title=\"" + m + "301\" ID='B'>x"},
        {"<p><a name=\"K\"></a>text", "<p><a title=\"" + m + "301\" name=\"K\">t</a>ext"},
        {"<a name=K> </a>\r\n&amp;b", "<a title=\"" + m + "301\" name=K> \r\n&amp;</a>b"},
        // Names that go to one character together, or to whatever the next tag opens, stay as
        // they are; so does an element with a title of its own, and a link without a name.
        {"<a name=K></a><a name=L></a>text", ""},
        {"<a name=K></a><b>text</b>", ""},
        {"<a name=K></a>", ""},
        {"<a name=K title=t>x</a>", ""},
        {"<a href=\"#K\">x</a><a name=K/>", ""},
    };
    for (const Case& c : cases) {
        const QString out = markManyAnchors(many + c.in);
        EXPECT_EQ(out.mid(out.lastIndexOf(u"</div>") + 6).toStdString(),
                  (c.out.isEmpty() ? c.in : c.out).toStdString());
    }

    const QString doc = many + "<p><a name=\"KVBookmark_1\"></a>Heading</p><p>a <a name=Inner>b</a> c";
    QTextDocument before, after;
    before.setHtml(doc);
    after.setHtml(markManyAnchors(doc));
    EXPECT_EQ(after.toPlainText(), before.toPlainText());
    EXPECT_EQ(keptAnchors(markManyAnchors(doc)), keptAnchors(doc));
}

// Past a couple of hundred faces, each face becomes the family it is shown in, asked once per face.
TEST(HtmlRewrite, ResolveFontFaces) {
    QStringList asked;
    const auto shown = [&](const QString& face) {
        asked << face;
        return face.startsWith(u"Known") ? face : QStringLiteral("Shown");
    };
    QString faces;
    for (int i = 0; i < 200; ++i)
        faces += QStringLiteral("<font face=\"Fam%1\">x</font>").arg(i);
    EXPECT_EQ(resolveFontFaces(faces, shown), faces);
    EXPECT_TRUE(asked.isEmpty());

    const QString more = faces + "<font face=Fam0 color=red>y</font><font size=2 FACE='Known, Fam1'>z</font>"
                                 "<font face=\"&quot;Fam2&quot;\">q</font><span face=Fam3>w</span>";
    EXPECT_EQ(resolveFontFaces(more, shown).toStdString(),
              (QString("<font face=\"Shown\">x</font>").repeated(200) +
               "<font face=\"Shown\" color=red>y</font><font size=2 face=\"Known, Fam1\">z</font>"
               "<font face=\"&quot;Fam2&quot;\">q</font><span face=Fam3>w</span>")
                  .toStdString());
    EXPECT_EQ(asked.size(), 201);
}

// Inline styles naming a family count with the faces; past a couple of hundred each font-family
// value becomes the family it is shown in, asked once per value. Styles the rewrite cannot write
// back plainly, and Wingdings (whose check marks the view finds by name), stay as written.
TEST(HtmlRewrite, ResolveStyleFontFamilies) {
    QStringList asked;
    const auto shownStyle = [&](const QString& family) {
        asked << family;
        return family.contains(u"Known") ? QStringLiteral("Known") : QStringLiteral("Shown");
    };
    const auto shown = [](const QString&) { return QStringLiteral("Face"); };
    QString styles;
    for (int i = 0; i < 200; ++i)
        styles += QStringLiteral("<span style=\"font-family: Fam%1\">x</span>").arg(i);
    EXPECT_EQ(resolveFontFaces(styles, shown, shownStyle), styles);
    EXPECT_TRUE(asked.isEmpty());
    // Without a way to ask, styles are neither counted nor rewritten.
    const QString past = styles + "<span style=\"font-family: Fam200\">x</span>";
    EXPECT_EQ(resolveFontFaces(past, shown), past);

    const struct {
        const char* written;
        const char* resolved;
    } cases[] = {
        {"<span style=\"font-family: Fam0\">x</span>", "<span style=\"font-family: 'Shown'\">x</span>"},
        {"<p STYLE='color: red; Font-Family:Fam1;font-size: 9pt'>",
         "<p style=\"color: red; font-family: 'Shown';font-size: 9pt\">"},
        {"<div style=font-family:Fam2>", "<div style=\"font-family: 'Shown'\">"},
        {"<span style=\"font-family: 'Known One', serif\">", "<span style=\"font-family: 'Known'\">"},
        {"<span style=\"font-family: Known\">", "<span style=\"font-family: 'Known'\">"},
        {"<font face=Fam3 style=\"font-family: Fam3\">", "<font face=\"Face\" style=\"font-family: 'Shown'\">"},
        // Left as written: quotes of the attribute's own kind, escapes, comments, entities,
        // "!important", Wingdings, end tags.
        {"<span style='font-family: \"Fam4\"'>", "<span style='font-family: \"Fam4\"'>"},
        {"<span style=\"font-family: F\\61m5\">", "<span style=\"font-family: F\\61m5\">"},
        {"<span style=\"font-family: /* c */ Fam6\">", "<span style=\"font-family: /* c */ Fam6\">"},
        {"<span style=\"font-family: &quot;Fam7&quot;\">", "<span style=\"font-family: &quot;Fam7&quot;\">"},
        {"<span style=\"font-family: Fam8 !important\">", "<span style=\"font-family: Fam8 !important\">"},
        {"<span style=\"font-family: Wingdings\">\u00fc</span><font face=wingdings>\u00fc</font>",
         "<span style=\"font-family: Wingdings\">\u00fc</span><font face=wingdings>\u00fc</font>"},
        {"</span style=\"font-family: Fam9\">", "</span style=\"font-family: Fam9\">"},
    };
    const QString resolvedPast = QString("<span style=\"font-family: 'Shown'\">x</span>").repeated(201);
    for (const auto& c : cases) {
        const QString out = resolveFontFaces(past + QString::fromUtf8(c.written), shown, shownStyle);
        EXPECT_TRUE(out.startsWith(resolvedPast)) << c.written;
        EXPECT_EQ(out.mid(resolvedPast.size()).toStdString(), c.resolved);
    }
    // Each value is asked once, however often it is written.
    asked.clear();
    EXPECT_EQ(resolveFontFaces(past + past, shown, shownStyle), resolvedPast + resolvedPast);
    EXPECT_EQ(asked.size(), 201);
}

// Links nested deeper than a page nests them: a link ends the innermost open one first, and the
// end tag that would have closed that one goes. Every character keeps the link it had.
TEST(HtmlRewrite, BoundLinkNesting) {
    const auto link = [](int i) { return QStringLiteral("<a href=\"#A%1\">x%1").arg(i); };
    QString shallow;
    for (int i = 0; i < 16; ++i)
        shallow += link(i);
    shallow += QString("</a>").repeated(16);
    EXPECT_EQ(boundLinkNesting(shallow), shallow);

    QString deep;
    QString bounded;
    for (int i = 0; i < 18; ++i) {
        deep += link(i);
        bounded += (i >= 16 ? QStringLiteral("</a>") : QString()) + link(i);
    }
    deep += "y</a>z</a>w</a>v" + QString("</a>").repeated(15);
    // The end tags of the two links ended early go: "z" and "w" now stand in the link around those.
    bounded += "y</a>zwv" + QString("</a>").repeated(15);
    EXPECT_EQ(boundLinkNesting(deep).toStdString(), bounded.toStdString());

    QString open;
    for (int i = 0; i < 100; ++i)
        open += link(i);
    QTextDocument before, after;
    before.setHtml(open);
    after.setHtml(boundLinkNesting(open));
    ASSERT_EQ(after.toPlainText(), before.toPlainText());
    for (int i = 0; i < 100; ++i) {
        const QString text = QStringLiteral("x%1").arg(i);
        EXPECT_EQ(after.find(text, 0, QTextDocument::FindWholeWords).charFormat().anchorHref(),
                  before.find(text, 0, QTextDocument::FindWholeWords).charFormat().anchorHref())
            << i;
    }
}

// Every 200 images of one block the paragraph goes on as a new block; every image stays, in its
// place and with its formatting.
TEST(HtmlRewrite, BreakLongImageRuns) {
    const auto images = [](int from, int count) {
        QString html;
        for (int i = from; i < from + count; ++i)
            html += QStringLiteral("<img src=missing%1.png>\r\n").arg(i);
        return html;
    };
    for (const QString& kept : {"<p>" + images(0, 200) + "</p>", "<p>" + images(0, 150) + "<p>" + images(150, 150),
                                "<table><tr><td>" + images(0, 150) + "<td>" + images(150, 150)})
        EXPECT_EQ(breakLongImageRuns(kept), kept);
    const QString run = "<p><b>" + images(0, 450) + "</b></p>";
    EXPECT_EQ(breakLongImageRuns(run).toStdString(), ("<p><b>" + images(0, 200) + "<div></div>" + images(200, 200) +
                                                      "<div></div>" + images(400, 50) + "</b></p>")
                                                         .toStdString());

    QTextDocument d;
    d.setHtml(breakLongImageRuns(run));
    EXPECT_EQ(d.blockCount(), 3);
    int i = 0;
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            for (int k = 0; k < it.fragment().length(); ++k, ++i)
                ASSERT_EQ(f.toImageFormat().name(), QStringLiteral("missing%1.png").arg(i));
            EXPECT_EQ(f.fontWeight(), QFont::Bold);
        }
    EXPECT_EQ(i, 450);
}
