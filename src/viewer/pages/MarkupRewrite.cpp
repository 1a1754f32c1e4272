#include "viewer/pages/MarkupRewrite.h"

namespace vx::viewer {

namespace {

QByteArray lowered(const QByteArray& text) {
    QByteArray out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return out;
}

} // namespace

qsizetype indexOfNoCase(const QByteArray& text, const QByteArray& what, qsizetype from) {
    if (what.isEmpty())
        return -1;
    return lowered(text).indexOf(lowered(what), from);
}

QByteArray replaceAllNoCase(const QByteArray& text, const QByteArray& what, const QByteArray& with) {
    if (what.isEmpty())
        return text;
    const QByteArray low = lowered(text), needle = lowered(what);
    QByteArray out;
    qsizetype from = 0;
    for (qsizetype at = low.indexOf(needle); at >= 0; at = low.indexOf(needle, from)) {
        out += text.mid(from, at - from);
        out += with;
        from = at + what.size();
    }
    if (from == 0)
        return text;
    out += text.mid(from);
    return out;
}

QByteArray replaceFirstNoCase(const QByteArray& text, const QByteArray& what, const QByteArray& with) {
    const qsizetype at = indexOfNoCase(text, what);
    if (at < 0)
        return text;
    QByteArray out = text;
    out.replace(at, what.size(), with);
    return out;
}

QByteArray removeFuturaFonts(QByteArray text) {
    text = replaceAllNoCase(text, "Futura Lt BT, Futura Lt, ", QByteArray());
    return replaceAllNoCase(text, "Futura Md BT, Futura Md, ", QByteArray());
}

// One navigation block after another, always the first one left.
QByteArray replaceNavigationBlocks(QByteArray text) {
    bool first = true;
    for (;;) {
        const QByteArray low = lowered(text);
        const qsizetype open = low.indexOf("<tsnav");
        if (open < 0)
            break;
        const qsizetype close = low.indexOf("</tsnav", open);
        if (close < 0)
            break; // an opening tag without its end stays as it is
        const qsizetype end = std::min<qsizetype>(close + 8, text.size());
        const QByteArray block = text.mid(open, end - open);
        QByteArray heading;
        const qsizetype h = lowered(block).indexOf("heading");
        const QByteArray window = h >= 0 ? text.mid(open + h, 100) : QByteArray();
        const qsizetype quote = window.indexOf('"');
        if (quote >= 0) {
            const QByteArray after = text.mid(open + h + quote + 1, 100);
            const qsizetype q2 = after.indexOf('"');
            heading = q2 >= 0 ? after.left(q2) : after;
        }
        QByteArray replacement;
        if (!first)
            replacement += "<page>\r";
        replacement +=
            "<kvSection name=\"" + heading + "\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">" + heading + "</p>";
        text.replace(open, end - open, replacement);
        first = false;
    }
    return text;
}

} // namespace vx::viewer
