#include "platform/HtmlRewrite.h"

#include <QRegularExpression>

#include <functional>

namespace vx {

namespace {

// The text with every match of re replaced by what replace makes of it.
QString replaceMatches(const QString& html, const QRegularExpression& re,
                       const std::function<QString(const QRegularExpressionMatch&)>& replace) {
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(html).mid(last, m.capturedStart() - last);
        out += replace(m);
        last = m.capturedEnd();
    }
    out += QStringView(html).mid(last);
    return out;
}

} // namespace

QString moveEmptyAnchorsIntoBlocks(const QString& html) {
    // A run of empty named anchors, then the opening tags of blocks and inline wrappers.
    static const QRegularExpression re(
        QStringLiteral(R"(((?:<a\s+name\s*=\s*"[^"<>]*"\s*>\s*</a>\s*)+))"
                       R"(((?:\s*<(?:p|div|h[1-6]|table|tbody|thead|tr|td|th|ul|ol|li|dl|dt|dd|blockquote|pre|)"
                       R"(center|form|font|b|i|u|span|strong|em)\b[^<>]*>)+))"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral(R"(>\s+<)"));
    return replaceMatches(html, re, [](const QRegularExpressionMatch& m) {
        QString anchors = m.captured(1).trimmed();
        anchors.replace(blanks, QStringLiteral("><"));
        return m.captured(2) + anchors;
    });
}

QString pageTagsToBreaks(const QString& html) {
    static const QRegularExpression open(QStringLiteral(R"(<page\s*/?>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral(R"(</page\s*>)"), QRegularExpression::CaseInsensitiveOption);
    QString s = html;
    s.replace(open, QStringLiteral("<div style=\"page-break-before:always\"></div>"));
    s.replace(close, QString());
    return s;
}

QString wingdingsCheckMarks(const QString& html) {
    static const QRegularExpression re(QStringLiteral(R"((<(?:font|span)\b[^<>]*Wingdings[^<>]*>)([^<]*))"),
                                       QRegularExpression::CaseInsensitiveOption);
    return replaceMatches(html, re, [](const QRegularExpressionMatch& m) {
        QString text = m.captured(2);
        text.replace(QChar(0xFC), QChar(0x2714));
        return m.captured(1) + text;
    });
}

QString styleSheetsOutOfComments(const QString& html) {
    static const QRegularExpression re(QStringLiteral(R"((<style\b[^<>]*>)(.*?)(</style\s*>))"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression marks(QStringLiteral(R"(<!--|-->)"));
    return replaceMatches(html, re, [](const QRegularExpressionMatch& m) {
        return m.captured(1) + m.captured(2).remove(marks) + m.captured(3);
    });
}

QString prepareHtmlForView(const QString& html) {
    return wingdingsCheckMarks(moveEmptyAnchorsIntoBlocks(pageTagsToBreaks(styleSheetsOutOfComments(html))));
}

namespace {

// Index just past the end of the element whose opening tag ends at openEnd, or -1.
qsizetype elementEnd(const QString& html, const QString& tag, qsizetype openEnd) {
    const QRegularExpression any(QStringLiteral("<(/?)%1\\b[^<>]*>").arg(tag),
                                 QRegularExpression::CaseInsensitiveOption);
    if (tag.compare(u"p", Qt::CaseInsensitive) == 0) {
        // A paragraph may be left open: it ends at its end tag or where the next block begins.
        static const QRegularExpression pEnd(
            QStringLiteral(R"(</p\s*>|<p\b|</?(?:div|td|th|tr|table|body|form|ul|ol|li|h[1-6])\b)"),
            QRegularExpression::CaseInsensitiveOption);
        const auto m = pEnd.match(html, openEnd);
        if (!m.hasMatch())
            return -1;
        return m.captured(0).startsWith(u"</p", Qt::CaseInsensitive) ? m.capturedEnd() : m.capturedStart();
    }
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

} // namespace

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
        if (!ids.contains(m.captured(2), Qt::CaseInsensitive)) {
            out += QStringView(html).mid(pos, m.capturedEnd() - pos);
            pos = m.capturedEnd();
            continue;
        }
        const qsizetype end = elementEnd(html, m.captured(1), m.capturedEnd());
        if (end < 0) {
            out += QStringView(html).mid(pos, m.capturedEnd() - pos);
            pos = m.capturedEnd();
            continue;
        }
        out += QStringView(html).mid(pos, m.capturedStart() - pos);
        pos = end;
    }
    out += QStringView(html).mid(pos);
    return out;
}

} // namespace vx
