/*
 * Builds the named document generators that the growth test and the benchmark run. htmlShapes
 * returns a list of HtmlShape entries, each pairing a label with a function of n. Every function
 * hands a unit maker to htmlShapeDocument, which repeats the unit n times inside a fixed html
 * skeleton. A unit maker either returns one constant string (fixed) or builds its text from the
 * unit's index, which keeps ids, colours, font names and anchors distinct. A few shapes add text
 * around the skeleton, or into its head or body, after it is built.
 */
#pragma once
// Generated documents of every element and attribute kind the HTML reader and the view's rewrites
// know, each repeated and each nested n times: a document whose time grows faster than its size
// shows as a growth above 4 between n and 4n. Used by the growth test (small n) and by
// bench/crafted (full n). Windows-1252 bytes, as documents come.
#include <QByteArray>

#include <functional>
#include <vector>

namespace vxtest {

// name labels a case in test output. Each call of document builds fresh bytes for the n it is
// given, so one entry serves both small and full sizes.
struct HtmlShape {
    const char* name;
    std::function<QByteArray(qsizetype n)> document;
};

// Decimal text of an index, so that names and ids stay distinct: 12 gives "12".
inline QByteArray htmlShapeNumber(qsizetype i) {
    return QByteArray::number(qlonglong(i));
}

// n units, each made from its number, between a head and a tail; closing, when given, is written n
// times after the units (closed nesting).
inline QByteArray htmlShapeDocument(qsizetype n, const std::function<QByteArray(qsizetype)>& unit,
                                    const QByteArray& closing = {}, const QByteArray& head = {}) {
    // Trace for n=2 with fixed("<p>item</p>\r\n") and no closing: the body opens, two paragraphs
    // follow, then "x", then "</body></html>\r\n". In nested shapes the x lands inside the
    // innermost unit.
    QByteArray h = "<html><head>" + head + "</head><body>\r\n";
    for (qsizetype i = 0; i < n; ++i)
        h += unit(i);
    h += "x";
    // An empty closing ends this loop at once, so open nestings leave every unit unclosed. With
    // closing "</div>" and n=3 the tail is "x</div></div></div>".
    for (qsizetype i = 0; i < n && !closing.isEmpty(); ++i)
        h += closing;
    return h + "</body></html>\r\n";
}

inline std::vector<HtmlShape> htmlShapes() {
    using vxtest::htmlShapeDocument;
    using vxtest::htmlShapeNumber;
    // Turns one constant unit into a unit maker that ignores its index. The text is copied into a
    // QByteArray captured by value, so the returned lambda does not depend on the caller's
    // pointer.
    const auto fixed = [](const char* unit) {
        const QByteArray u(unit);
        return [u](qsizetype) { return u; };
    };
    // Six hex digits from an index. For i=1: 7919 is hex 1eef, padded to 001eef. The modulus keeps
    // the value below 0xFFFFFF, so it never needs more than six digits.
    const auto colour = [](qsizetype i) {
        return QByteArray::number(qlonglong(i * 7919 % 0xFFFFFF), 16).rightJustified(6, '0');
    };
    // The entries capture fixed and colour by copy, so the returned functions stay callable after
    // htmlShapes returns.
    std::vector<HtmlShape> shapes = {
        // Containers and blocks, repeated.
        {"div blocks", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<div>item</div>\r\n")); }},
        {"paragraphs", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<p>item</p>\r\n")); }},
        {"paragraphs without an end", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<p>item\r\n")); }},
        {"blockquote, center and form",
         [=](qsizetype n) {
             return htmlShapeDocument(n, fixed("<blockquote>q</blockquote><center>c</center><form>f</form>\r\n"));
         }},
        {"line breaks and rules", [=](qsizetype n) { return htmlShapeDocument(n, fixed("item<br>\r\n<hr>\r\n")); }},
        {"headings", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<h2>heading</h2>\r\n")); }},
        // Tables.
        {"table rows",
         [=](qsizetype n) {
             // The table tags wrap the whole generated document, so all n rows sit inside one
             // table opened before the html element.
             return "<table border=1>" + htmlShapeDocument(n, fixed("<tr><td>a</td><td>b</td></tr>\r\n")) + "</table>";
         }},
        {"tables",
         [=](qsizetype n) {
             return htmlShapeDocument(n, fixed("<table border=1><tr><td>a</td><td>b</td></tr></table>\r\n"));
         }},
        {"table cells without an end", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<tr><td>cell\r\n")); }},
        // Lists.
        {"list items", [=](qsizetype n) { return "<ul>" + htmlShapeDocument(n, fixed("<li>item</li>\r\n")); }},
        {"lists", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<ol><li>item</li></ol>\r\n")); }},
        // Inline formatting.
        {"bold and italic", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<b><i>item</i></b>\r\n")); }},
        {"font colours",
         [=](qsizetype n) {
             // The colour comes from the unit's index, so each font tag carries its own value
             // rather than one repeated value.
             return htmlShapeDocument(n, [=](qsizetype i) { return "<font color=#" + colour(i) + ">item</font>\r\n"; });
         }},
        {"span styles",
         [=](qsizetype n) {
             return htmlShapeDocument(
                 n, [=](qsizetype i) { return "<span style=\"color: #" + colour(i) + "\">item</span>\r\n"; });
         }},
        // Classes and style rules.
        {"class rules",
         [=](qsizetype n) {
             // The style sheet grows with n as well: n class rules go into the head, and the n
             // spans in the body each use one of them.
             QByteArray sheet = "<style type=\"text/css\">\r\n";
             for (qsizetype i = 0; i < n; ++i)
                 sheet += ".c" + htmlShapeNumber(i) + " { color: #" + colour(i) + " }\r\n";
             return htmlShapeDocument(
                 n, [](qsizetype i) { return "<span class=c" + htmlShapeNumber(i) + ">item</span><br>\r\n"; }, {},
                 sheet + "</style>");
         }},
        // IDs and links.
        {"distinct ids",
         [=](qsizetype n) {
             return htmlShapeDocument(n, [](qsizetype i) { return "<div id=X" + htmlShapeNumber(i) + ">x</div>\r\n"; });
         }},
        {"table of contents",
         [=](qsizetype n) {
             // The replace below puts n links right after the opening body line. Each points at
             // one of the n div ids that follow, so every link has a target.
             QByteArray links;
             for (qsizetype i = 0; i < n; ++i)
                 links += "<a href=\"#X" + htmlShapeNumber(i) + "\">to " + htmlShapeNumber(i) + "</a><br>\r\n";
             return htmlShapeDocument(n, [](qsizetype i) { return "<div id=X" + htmlShapeNumber(i) + ">x</div>\r\n"; },
                                      {}, {})
                 .replace("<body>\r\n", "<body>\r\n" + links);
         }},
        {"web links",
         [=](qsizetype n) {
             return htmlShapeDocument(
                 n, [](qsizetype i) { return "<a href=\"http://h/" + htmlShapeNumber(i) + ".html\">link</a>\r\n"; });
         }},
        {"NotInPDF blocks", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<div id=NotInPDF>x</div>\r\n")); }},
        {"sections",
         [=](qsizetype n) {
             return htmlShapeDocument(n, [](qsizetype i) {
                 return "<kvSection name=\"Section " + htmlShapeNumber(i) + "\"><p>text</p></kvSection>\r\n";
             });
         }},
        // Images, fonts, anchors.
        {"missing images",
         [=](qsizetype n) {
             return htmlShapeDocument(
                 n, [](qsizetype i) { return "<img src=missing" + htmlShapeNumber(i) + ".png>\r\n"; });
         }},
        {"font faces",
         [=](qsizetype n) {
             return htmlShapeDocument(
                 n, [](qsizetype i) { return "<font face=\"Fam" + htmlShapeNumber(i) + "\">x</font>\r\n"; });
         }},
        {"style font families",
         [=](qsizetype n) {
             return htmlShapeDocument(n, [](qsizetype i) {
                 return "<span style=\"font-family: Fam" + htmlShapeNumber(i) + "\">x</span>\r\n";
             });
         }},
        {"named anchors",
         [=](qsizetype n) {
             return htmlShapeDocument(n, [](qsizetype i) { return "<a name=A" + htmlShapeNumber(i) + ">x</a>\r\n"; });
         }},
        // Long words and entities.
        {"one long word", [=](qsizetype n) { return htmlShapeDocument(n, fixed("abcdefghijklmnopqrstuvwxy")); }},
        {"entities", [=](qsizetype n) { return htmlShapeDocument(n, fixed("&amp;&#169;&nbsp;&lt;x&gt; ")); }},
        {"bare ampersands", [=](qsizetype n) { return htmlShapeDocument(n, fixed("R&D ")); }},

        // Nested.
        {"div nested, closed", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<div>a"), "</div>"); }},
        {"div nested, open", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<div>a\r\n")); }},
        {"blockquote nested",
         [=](qsizetype n) { return htmlShapeDocument(n, fixed("<blockquote>a"), "</blockquote>"); }},
        {"tables nested, closed",
         [=](qsizetype n) { return htmlShapeDocument(n, fixed("<table><tr><td>"), "</td></tr></table>"); }},
        {"tables nested, open", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<table><tr><td>")); }},
        {"lists nested", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<ul><li>a"), "</li></ul>"); }},
        {"bold and italic nested, open", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<b><i>x\r\n")); }},
        {"spans nested, closed", [=](qsizetype n) { return htmlShapeDocument(n, fixed("<span>a"), "</span>"); }},
        {"links nested, open",
         [=](qsizetype n) {
             // Each anchor opens and never closes, so n links nest with no end tags, each naming a
             // different fragment.
             return htmlShapeDocument(n, [](qsizetype i) { return "<a href=\"#A" + htmlShapeNumber(i) + "\">x"; });
         }},
    };
    return shapes;
}

} // namespace vxtest
