#include "viewer/pages/MarkupRewrite.h"

#include <algorithm>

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

namespace {

// The text that the navigation rewrite works on: the part before its first block is done with and
// leaves, and what the rewrite wrote last is held apart in front of the rest of the document, so
// that no step copies or lowers the whole remaining document again.
class NavigationText {
public:
    explicit NavigationText(const QByteArray& doc) : m_doc(doc), m_lowDoc(lowered(doc)) {}

    qsizetype size() const { return m_front.size() + m_doc.size() - m_rest; }

    // As QByteArray::mid on the whole text (at >= 0).
    QByteArray mid(qsizetype at, qsizetype length) const {
        length = std::min(length, size() - at);
        if (length <= 0)
            return QByteArray();
        QByteArray out;
        if (at < m_front.size()) {
            out = m_front.mid(at, length);
            length -= out.size();
            at = m_front.size();
        }
        out += m_doc.mid(m_rest + at - m_front.size(), length);
        return out;
    }

    // The first place from from on where the lower-case needle stands, without regard to case.
    qsizetype indexOf(const QByteArray& needle, qsizetype from) const {
        if (from < m_front.size()) {
            // The part in front and the start of the rest, for a match that begins in front.
            const qsizetype found = lowered(m_front + m_doc.mid(m_rest, needle.size() - 1)).indexOf(needle, from);
            if (found >= 0)
                return found;
        }
        const qsizetype found = m_lowDoc.indexOf(needle, m_rest + std::max<qsizetype>(0, from - m_front.size()));
        return found < 0 ? -1 : found - m_rest + m_front.size();
    }

    // The text from at on becomes front followed by what stood from end on.
    void replaceUpTo(qsizetype end, QByteArray front) {
        if (end < m_front.size()) {
            front += QByteArrayView(m_front).sliced(end);
        } else {
            m_rest += end - m_front.size();
        }
        m_front = std::move(front);
    }

private:
    const QByteArray& m_doc;
    const QByteArray m_lowDoc;
    QByteArray m_front;
    qsizetype m_rest = 0; // where the rest begins in the document
};

} // namespace

// One navigation block after another, always the first one left.
QByteArray replaceNavigationBlocks(QByteArray text) {
    NavigationText t(text);
    QByteArray out;
    bool first = true;
    for (;;) {
        const qsizetype open = t.indexOf("<tsnav", 0);
        if (open < 0)
            break;
        const qsizetype close = t.indexOf("</tsnav", open);
        if (close < 0)
            break; // an opening tag without its end stays as it is
        const qsizetype end = std::min<qsizetype>(close + 8, t.size());
        const QByteArray block = t.mid(open, end - open);
        QByteArray heading;
        const qsizetype h = lowered(block).indexOf("heading");
        const QByteArray window = h >= 0 ? t.mid(open + h, 100) : QByteArray();
        const qsizetype quote = window.indexOf('"');
        if (quote >= 0) {
            const QByteArray after = t.mid(open + h + quote + 1, 100);
            const qsizetype q2 = after.indexOf('"');
            heading = q2 >= 0 ? after.left(q2) : after;
        }
        QByteArray replacement;
        if (!first)
            replacement += "<page>\r";
        replacement +=
            "<kvSection name=\"" + heading + "\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">" + heading + "</p>";
        // Nothing before the block can take part in a later block: it goes out as it is.
        out += t.mid(0, open);
        t.replaceUpTo(end, std::move(replacement));
        first = false;
    }
    if (first)
        return text;
    out += t.mid(0, t.size());
    return out;
}

} // namespace vx::viewer
