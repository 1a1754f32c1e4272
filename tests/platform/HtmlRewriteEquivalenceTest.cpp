// The rewrites against their first, plainly quadratic forms (kept here as the reference): the same
// output for documents of every kind, ordinary and odd, made from the pieces the patterns look at.
#include "platform/HtmlRewrite.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <random>

using namespace vx;

namespace {

namespace reference {

// Builds the result from left to right: the text between matches is copied as it stands and each
// match is replaced by what `replace` returns for it. With no match the input comes back whole;
// for example, with the pattern "A" and a replacement of "B", "xAyAz" gives "xByBz".
QString replaceMatches(const QString& html, const QRegularExpression& re,
                       const std::function<QString(const QRegularExpressionMatch&)>& replace) {
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        // The gap runs from the end of the previous match (0 for the first) to the start of this
        // one.
        out += QStringView(html).mid(last, m.capturedStart() - last);
        out += replace(m);
        last = m.capturedEnd();
    }
    // The text after the last match.
    out += QStringView(html).mid(last);
    return out;
}

// Group 1 is a run of empty named anchors, each with the blanks after it. Group 2 is a run of
// opening tags of the listed kinds, with blanks allowed before each. The tags are written first so
// the anchors end up inside the innermost one. For example, `<a name="K1"></a>\r\n<a
// name="K2"></a> <h2 class=x><b>t` gives `<h2 class=x><b><a name="K1"></a><a name="K2"></a>t`.
// `<img>`, `<pr>` and `<h7>` are not in the list, so anchors before them stay where they are.
QString moveEmptyAnchorsIntoBlocks(const QString& html) {
    static const QRegularExpression re(
        QStringLiteral(R"(((?:<a\s+name\s*=\s*"[^"<>]*"\s*>\s*</a>\s*)+))"
                       R"(((?:\s*<(?:p|div|h[1-6]|table|tbody|thead|tr|td|th|ul|ol|li|dl|dt|dd|blockquote|pre|)"
                       R"(center|form|font|b|i|u|span|strong|em)\b[^<>]*>)+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral(R"(>\s+<)"));
    return replaceMatches(html, re, [](const QRegularExpressionMatch& m) {
        // `trimmed` drops the blanks after the last anchor. The `>\s+<` replacement removes those
        // between anchors and inside an anchor, so `<A NAME = "q" >\t</A>` becomes `<A NAME = "q"
        // ></A>`.
        QString anchors = m.captured(1).trimmed();
        anchors.replace(blanks, QStringLiteral("><"));
        return m.captured(2) + anchors;
    });
}

// Matches a `font` or `span` opening tag with "Wingdings" anywhere inside it, in any case,
// together with the text up to the next `<`. Only that text has U+00FC turned into U+2714. An ü
// after a nested tag, or outside such a tag, is kept. The `\b` keeps `<fonts` and
// `<fontWingdings>` from matching.
QString wingdingsCheckMarks(const QString& html) {
    static const QRegularExpression re(QStringLiteral(R"((<(?:font|span)\b[^<>]*Wingdings[^<>]*>)([^<]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return replaceMatches(html, re, [](const QRegularExpressionMatch& m) {
        QString text = m.captured(2);
        text.replace(QChar(0xFC), QChar(0x2714));
        return m.captured(1) + text;
    });
}

// The lazy `.*?`, with the dot matching line breaks, takes each style element up to its nearest
// `</style>` (blanks allowed before `>`). Every `<!--` and `-->` inside it is removed, and the
// rest of the sheet is kept. A `<style>` that is never closed is left as written.
QString styleSheetsOutOfComments(const QString& html) {
    static const QRegularExpression re(QStringLiteral(R"((<style\b[^<>]*>)(.*?)(</style\s*>))"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression marks(QStringLiteral(R"(<!--|-->)"));
    return replaceMatches(html, re, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2).remove(marks) + m.captured(3);
    });
}

// Returns the offset just past the element whose opening tag ends at `openEnd`, or -1 if no end is
// found.
qsizetype elementEnd(const QString& html, const QString& tag, qsizetype openEnd) {
    const QRegularExpression any(QStringLiteral("<(/?)%1\\b[^<>]*>").arg(tag),
                                 QRegularExpression::CaseInsensitiveOption);
    // A paragraph may end without `</p>`. It ends at the first `</p>` or at the first tag that
    // starts a new block.
    if (tag.compare(u"p", Qt::CaseInsensitive) == 0) {
        static const QRegularExpression pEnd(
            QStringLiteral(R"(</p\s*>|<p\b|</?(?:div|td|th|tr|table|body|form|ul|ol|li|h[1-6])\b)"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = pEnd.match(html, openEnd);
        if (!m.hasMatch())
            return -1;
        // An explicit `</p>` goes with the paragraph. A block tag ends it without being part of
        // it, so its start is returned and the tag survives the removal.
        return m.captured(0).startsWith(u"</p", Qt::CaseInsensitive) ? m.capturedEnd() : m.capturedStart();
    }
    // For other kinds, nested elements of the same name are counted. For
    // `<div>x<div>y</div>z</div>b` the depth goes 1, 2, 1, 0, so the returned offset is just
    // before "b".
    int depth = 1;
    auto it = any.globalMatch(html, openEnd);
    while (it.hasNext()) {
        const auto m = it.next();
        depth += m.captured(1).isEmpty() ? 1 : -1;
        if (depth == 0)
            return m.capturedEnd();
    }
    return -1;
}

// Drops each p, div, table, form, ul or ol whose id is in `ids`, together with its content. The
// pattern takes the first id in the tag with a non-empty value, quoted either way or unquoted;
// `xid=` does not count because of the `\b`.
QString removeBlocksById(const QString& html, const QStringList& ids) {
    if (ids.isEmpty())
        return html;
    static const QRegularExpression open(
        QStringLiteral(R"(<(p|div|table|form|ul|ol)\b[^<>]*?\bid\s*=\s*["']?([^"'\s<>]+)["']?[^<>]*>)"),
        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const auto m = open.match(html, pos);
        if (!m.hasMatch())
            break;
        // IDs are compared without case, so `notinpdf0` removes a block listed as `NotInPDF0`. An
        // unlisted tag is copied and the scan goes on inside it, so listed blocks nested in it are
        // still found.
        if (!ids.contains(m.captured(2), Qt::CaseInsensitive)) {
            out += QStringView(html).mid(pos, m.capturedEnd() - pos);
            pos = m.capturedEnd();
            continue;
        }
        const qsizetype end = elementEnd(html, m.captured(1), m.capturedEnd());
        // With no end found, the opening tag is kept and the scan resumes after it. For `<div
        // id=NotInPDF0><div id=NotInPDF0>x</div>` the outer div never reaches depth 0, so only the
        // inner one goes.
        if (end < 0) {
            out += QStringView(html).mid(pos, m.capturedEnd() - pos);
            pos = m.capturedEnd();
            continue;
        }
        // Everything before the opening tag is kept. The scan then resumes after the element's
        // end, so a listed block that follows it is also found.
        out += QStringView(html).mid(pos, m.capturedStart() - pos);
        pos = end;
    }
    out += QStringView(html).mid(pos);
    return out;
}

} // namespace reference

// Documents of up to `pieces` pieces drawn from the list, the same ones on every run.
QStringList soup(const QStringList& pieces, int count, int maxPieces, unsigned seed) {
    // A fixed seed gives the same documents on every run, because the output of `mt19937` is set
    // by the standard. Each document has 0 to `maxPieces` pieces (15 lengths when `maxPieces` is
    // 14), so empty documents occur. `pieces` must not be empty.
    std::mt19937 random(seed);
    QStringList out;
    for (int i = 0; i < count; ++i) {
        QString doc;
        const int n = int(random() % unsigned(maxPieces + 1));
        for (int k = 0; k < n; ++k)
            doc += pieces[int(random() % unsigned(pieces.size()))];
        out << doc;
    }
    return out;
}

// Odd letters that a pattern's letters match without regard to case: Kelvin sign, long s,
// dotted and dotless i.
const QString kOddLetters = QString(QChar(0x212A)) + QChar(0x17F) + QChar(0x130) + QChar(0x131);
// No sound UTF-16: a match fails on it.
const QString kLoneSurrogate = QString(QChar(0xD800));

} // namespace

// The fixtures cover blank runs, tag case, odd letters and a lone surrogate. Then 4000 random
// documents are checked, where loose `<`, `>`, quotes and half tags form and break tags at random.
TEST(HtmlRewriteEquivalence, AnchorsMoveAsBefore) {
    const QStringList fixtures = {
        "<a name=\"KVBookmark_1\"></a><p>t</p>",
        "<a name=\"KVBookmark_1\"></a>\r\n<a name=\"KVBookmark_2\"></a> <h2 class=x><b>t</b></h2>",
        "<a name=\"KVBookmark_1\"></a><table><tr><td>c",
        "<p><a name=\"KVBookmark_1\"></a>t</p>",
        "<a name=\"x\"></a><img src=a.png>",
        "<a name=\"x\">text</a><p>",
        "<p>one</p><a name=\"KVBookmark_1\"></a><p>two</p><a name=\"KVBookmark_2\"></a>"
        "<a name=\"KVBookmark_3\"></a><h1>three</h1>",
        "<A NAME = \"q\" >\t</A>\n\n <P>x",
        "<a name=\"q\"></a>   ",
        "<a name=\"q\"></a>  <a name=\"r\"></a>  <img><a name=\"s\"></a><pre>",
        "<a name=\"q\"></a><blocKquote>" + kOddLetters,
        "<a name=\"q\"></a><p>" + kLoneSurrogate,
    };
    // `EXPECT` reports every failing fixture. The random loop uses `ASSERT` and stops at the first
    // one, so a single fault prints one document instead of thousands.
    for (const QString& html : fixtures)
        EXPECT_EQ(moveEmptyAnchorsIntoBlocks(html), reference::moveEmptyAnchorsIntoBlocks(html)) << html.toStdString();
    // Near misses sit beside real tags: `<pr>`, `<h7>` and `<ſpan>` must not count as block tags,
    // and `<a name="a>b"></a>` holds a name the pattern refuses.
    const QStringList pieces = {"<a name=\"k\"></a>",
                                "<a  name = \"\" > </a>",
                                "<A NAME=\"x\">",
                                "</a>",
                                " ",
                                "\r\n",
                                "\t",
                                "<p>",
                                "<P class=x>",
                                "<pre>",
                                "<pr>",
                                "<b>",
                                "<br>",
                                "<td>",
                                "<img>",
                                "<h1>",
                                "<h7>",
                                "<span>",
                                "<ſpan>",
                                "<blocKquote>",
                                "text",
                                "<",
                                ">",
                                "\"",
                                "<a",
                                "name=\"",
                                "<a name=\"a>b\"></a>",
                                "<center ",
                                "<li/>"};
    for (const QString& html : soup(pieces, 4000, 14, 1))
        ASSERT_EQ(moveEmptyAnchorsIntoBlocks(html), reference::moveEmptyAnchorsIntoBlocks(html)) << html.toStdString();
}

// Both rewrites run on the same documents, since a `<font>` or `<style>` tag may be half written
// in either.
TEST(HtmlRewriteEquivalence, CheckMarksAndStyleSheetsAsBefore) {
    const QStringList fixtures = {
        QString::fromUtf8("<font face=\"Wingdings\" size=2>ü</font> ü"),
        QString::fromUtf8("<span style=\"font-family: wingdings\">üü</span>"),
        QString::fromUtf8("<font face=Arial>ü</font>"),
        QString::fromUtf8("<font face=WingdingS>ü<font face=Wingdings>ü</font>"),
        QString::fromUtf8("<font Wingdings ü<span Wingdings>ü"),
        QString::fromUtf8("<fontWingdings>ü<FONT face=WINGDINGſ>ü"),
        "<style>\r\n<!--\r\np {}\r\n-->\r\n</style><style type=x><!--a--></style  ><style>",
        "<styles><!--x--></style><style <!-- --> </style>",
        QString::fromUtf8("<style><!--x--></style><font Wingdings>ü") + kLoneSurrogate,
    };
    for (const QString& html : fixtures) {
        EXPECT_EQ(wingdingsCheckMarks(html), reference::wingdingsCheckMarks(html)) << html.toStdString();
        EXPECT_EQ(styleSheetsOutOfComments(html), reference::styleSheetsOutOfComments(html)) << html.toStdString();
    }
    // Tag starts, attributes and `>` are separate pieces, so a Wingdings tag may be closed, left
    // open, or broken by a `<`.
    const QStringList pieces = {"<font",
                                "<span",
                                "<fonts",
                                " face=",
                                "Wingdings",
                                "wingdings",
                                "WINGDINGſ",
                                "Wing",
                                ">",
                                "<",
                                QString(QChar(0xFC)),
                                "text",
                                " ",
                                "</font>",
                                "<style",
                                "</style",
                                "<!--",
                                "-->",
                                "<b>",
                                "\r\n",
                                "</style >"};
    for (const QString& html : soup(pieces, 4000, 14, 2)) {
        ASSERT_EQ(wingdingsCheckMarks(html), reference::wingdingsCheckMarks(html)) << html.toStdString();
        ASSERT_EQ(styleSheetsOutOfComments(html), reference::styleSheetsOutOfComments(html)) << html.toStdString();
    }
}

// The fixtures add cases the older tests lack: the same id nested twice, an `xid` before an `id`,
// an empty id, a tag broken by `<`, and a lone surrogate.
TEST(HtmlRewriteEquivalence, BlocksGoAsBefore) {
    const QStringList ids{"NotInPDF0", "NotInPDF1"};
    const QStringList fixtures = {
        "a<p ID=\"NotInPDF0\">hidden</p>b",
        "a<div ID=\"NotInPDF1\">x<div>y</div>z</div>b",
        "a<p ID=\"NotInPDF0\">hidden<p>shown",
        "<table ID=\"notinpdf0\"><tr><td><table><tr><td>x</td></tr></table></td></tr></table>tail",
        "<p ID=\"NotInPDF2\">other</p>",
        "<div ID=\"NotInPDF0\">never closed",
        "<p class=x ID=NotInPDF1>h</p><ul ID=\"NotInPDF0\"><li>a</ul>!",
        "<div id=NotInPDF0><div id=NotInPDF0>x</div>",
        "<div xid=NotInPDF0 id='NotInPDF1'>x</div><div id=\"\" id=NotInPDF0>y</div>",
        "<div id = \"NotInPDF0\"\tclass=x>a</DIV >b</div>",
        "<div id=NotInPDF0 <p>x</div>",
        "<p id=NotInPDF0>x</p>" + kLoneSurrogate,
    };
    for (const QString& html : fixtures)
        EXPECT_EQ(removeBlocksById(html, ids), reference::removeBlocksById(html, ids)) << html.toStdString();
    // An empty list returns the input unchanged.
    EXPECT_EQ(removeBlocksById("<p id=a>x</p>", {}), "<p id=a>x</p>");
    // Unfinished tags such as `</div ` and `<table id=NotInPDF0`, and `<divx`, test where an
    // element ends and which tags count.
    const QStringList pieces = {"<div id=NotInPDF0>",
                                "<div ID=\"notinpdf1\" x>",
                                "<div>",
                                "</div>",
                                "</div ",
                                "<p id=NotInPDF0>",
                                "<p>",
                                "</p>",
                                "</p >",
                                "<ul id='NotInPDF1'>",
                                "</ul>",
                                "<table id=NotInPDF0",
                                "</table>",
                                "<td>",
                                "<body>",
                                " id=NotInPDF0",
                                " id=",
                                "\"",
                                "'",
                                ">",
                                "<",
                                "text",
                                " ",
                                "<divx id=NotInPDF0>",
                                "<div id=other>",
                                "<ol>",
                                "</ol>",
                                "<form id=NotInPDF1>",
                                "</form>",
                                "<h3>"};
    for (const QString& html : soup(pieces, 4000, 14, 3))
        ASSERT_EQ(removeBlocksById(html, ids), reference::removeBlocksById(html, ids)) << html.toStdString();
}

// Hundreds of IDs, listed in either case, some listed twice, some not in the document.
TEST(HtmlRewriteEquivalence, RemoveBlocksByManyIds) {
    // IDs with `i` not a multiple of 3 are listed in a case chosen by parity. Multiples of 7 are
    // listed again in the original case, so 7 and 14 appear twice, 0 and 21 once, and 3 not at
    // all. NotInPDF999 is in no document.
    QStringList ids;
    QString html;
    for (int i = 0; i < 300; ++i) {
        if (i % 3 != 0)
            ids << (i % 2 ? QStringLiteral("NotInPDF%1") : QStringLiteral("notinpdf%1")).arg(i);
        if (i % 7 == 0)
            ids << QStringLiteral("NotInPDF%1").arg(i);
        // For a listed `i`, the div goes with the paragraph inside it. The paragraph after it then
        // ends where the next `<div` starts, so nothing of that `i` remains. For 299 the last
        // paragraph has no end, so its tag stays.
        html += QStringLiteral("<div id=NotInPDF%1>a<p id=NotInPDF%1>b</div><p ID=\"NotInPDF%1\">c").arg(i);
    }
    ids << QStringLiteral("NotInPDF999");
    EXPECT_EQ(removeBlocksById(html, ids), reference::removeBlocksById(html, ids));
}

// Fixes the order of the steps: sheets come out of comments first, and page tags become breaks
// before anchors move. An anchor before `<page>` therefore moves into the break's `<div>`.
TEST(HtmlRewriteEquivalence, WholePreparationAsBefore) {
    const QStringList pieces = {"<a name=\"k\"></a>",
                                "<style>",
                                "<!--",
                                "-->",
                                "</style>",
                                "<page>",
                                "</page>",
                                "<page/>",
                                "<font face=Wingdings>",
                                QString(QChar(0xFC)),
                                "<p>",
                                "<div>",
                                " ",
                                "text"};
    for (const QString& html : soup(pieces, 2000, 14, 4)) {
        const QString before = reference::wingdingsCheckMarks(
            reference::moveEmptyAnchorsIntoBlocks(pageTagsToBreaks(reference::styleSheetsOutOfComments(html))));
        ASSERT_EQ(prepareHtmlForView(html), before) << html.toStdString();
    }
}
