#include "platform/HtmlRewrite.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace vx {

namespace {

// Matches from an offset in a text checked once: a match checks the whole text for sound UTF-16
// otherwise, which made every loop of matches read the rest of the document once per match. Each
// rewrite leaves a text that is no sound UTF-16 as it is, as its first match would fail on it.
constexpr auto kChecked = QRegularExpression::DontCheckSubjectStringMatchOption;
constexpr auto kCheckedAnchored = kChecked | QRegularExpression::AnchorAtOffsetMatchOption;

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
    if (last == 0)
        return html; // shared, not copied
    out += QStringView(html).mid(last);
    return out;
}

} // namespace

QString moveEmptyAnchorsIntoBlocks(const QString& html) {
    // A run of empty named anchors, then the opening tags of blocks and inline wrappers. The run is
    // taken whole: a tag can follow only its last anchor (each anchor begins "<a"), so a run that no
    // tag follows is passed over once rather than tried again from each of its anchors.
    static const QRegularExpression anchors(QStringLiteral(R"((?:<a\s+name\s*=\s*"[^"<>]*"\s*>\s*</a>\s*)++)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tags(
        QStringLiteral(R"((?:\s*<(?:p|div|h[1-6]|table|tbody|thead|tr|td|th|ul|ol|li|dl|dt|dd|blockquote|pre|)"
                       R"(center|form|font|b|i|u|span|strong|em)\b[^<>]*>)+)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression blanks(QStringLiteral(R"(>\s+<)"));
    if (!html.isValidUtf16())
        return html;
    QString out;
    qsizetype copied = 0;
    qsizetype pos = 0;
    for (;;) {
        const auto run = anchors.match(html, pos, QRegularExpression::NormalMatch, kChecked);
        if (!run.hasMatch())
            break;
        pos = run.capturedEnd();
        const auto opening = tags.match(html, pos, QRegularExpression::NormalMatch, kCheckedAnchored);
        if (!opening.hasMatch())
            continue;
        QString moved = run.captured(0).trimmed();
        moved.replace(blanks, QStringLiteral("><"));
        out += QStringView(html).mid(copied, run.capturedStart() - copied);
        out += opening.capturedView(0);
        out += moved;
        copied = pos = opening.capturedEnd();
    }
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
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
    // Each tag is read once up to its ">" and then looked into: a pattern that looked for the
    // name inside the tag would try every place of it again and again in a tag without an end.
    static const QRegularExpression re(QStringLiteral(R"(<(?:font|span)\b([^<>]*+)>([^<]*+))"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression wingdings(QStringLiteral("Wingdings"), QRegularExpression::CaseInsensitiveOption);
    return replaceMatches(html, re, [](const QRegularExpressionMatch& m) {
        if (!wingdings.match(m.capturedView(1)).hasMatch())
            return m.captured(0);
        QString text = m.captured(2);
        text.replace(QChar(0xFC), QChar(0x2714));
        return QStringView(m.capturedView(0)).first(m.capturedStart(2) - m.capturedStart(0)).toString() + text;
    });
}

QString styleSheetsOutOfComments(const QString& html) {
    static const QRegularExpression open(QStringLiteral(R"(<style\b[^<>]*+>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral(R"(</style\s*>)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression marks(QStringLiteral(R"(<!--|-->)"));
    if (!html.isValidUtf16())
        return html;
    QString out;
    qsizetype copied = 0;
    for (;;) {
        const auto start = open.match(html, copied, QRegularExpression::NormalMatch, kChecked);
        if (!start.hasMatch())
            break;
        // The sheet ends at the first end tag; with none, no later sheet has one either.
        const auto end = close.match(html, start.capturedEnd(), QRegularExpression::NormalMatch, kChecked);
        if (!end.hasMatch())
            break;
        out += QStringView(html).mid(copied, start.capturedEnd() - copied);
        out += QStringView(html)
                   .mid(start.capturedEnd(), end.capturedStart() - start.capturedEnd())
                   .toString()
                   .remove(marks);
        out += end.capturedView(0);
        copied = end.capturedEnd();
    }
    if (copied == 0)
        return html;
    out += QStringView(html).mid(copied);
    return out;
}

namespace {

// Distinct unused IDs a document keeps as they are; beyond this they are dropped.
constexpr qsizetype kKeptIds = 200;
// Nesting of open block containers kept; deeper opening tags are dropped.
constexpr int kMaxNesting = 256;
// Nesting of tables kept: the text layout lays each cell out again for every table around it, so
// that the time doubles with each level.
constexpr qsizetype kMaxTableNesting = 6;
// Distinct classes of simple class rules a document keeps in its style sheets; beyond this their
// declarations go into the elements' style attributes.
constexpr qsizetype kKeptClassRules = 200;
// Items of a list the text layout gets in one list.
constexpr qsizetype kLongestList = 500;
// Characters of a word without a break that the text layout gets in one piece, and the inline tags
// it may hold (each a run of its own format that the layout goes through again for every line).
constexpr qsizetype kLongestWord = 4000;
constexpr qsizetype kLongestWordPieces = 200;
// Images of one block the HTML reader gets in one piece.
constexpr qsizetype kLongestImageRun = 200;
// Distinct font faces a document keeps as written; beyond this each becomes the family shown.
constexpr qsizetype kKeptFontFaces = 200;
// Open inline formatting kept as it is; deeper, an element written again inside itself goes.
constexpr qsizetype kKeptInlineNesting = 16;

bool isSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}

bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

struct Tag {
    qsizetype start = 0; // the "<"
    qsizetype end = 0;   // past the ">"
    qsizetype nameEnd = 0;
    bool closing = false;
    QStringView name;
};

// Calls onTag for each tag that ends before the next "<", outside comments, scripts and style
// sheets, in one pass over the text.
template <class F> void forEachTag(QStringView s, F&& onTag) {
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        i = s.indexOf(u'<', i);
        if (i < 0)
            return;
        if (s.mid(i).startsWith(u"<!--")) {
            const qsizetype close = s.indexOf(u"-->", i + 4);
            if (close < 0)
                return;
            i = close + 3;
            continue;
        }
        Tag t;
        t.start = i;
        qsizetype j = i + 1;
        if (j < n && s[j] == u'/') {
            t.closing = true;
            ++j;
        }
        if (j >= n || !isAsciiLetter(s[j])) {
            i = j;
            continue;
        }
        const qsizetype nameStart = j;
        while (j < n && (s[j].isLetterOrNumber() || s[j] == u'-' || s[j] == u'_' || s[j] == u':'))
            ++j;
        t.name = s.mid(nameStart, j - nameStart);
        t.nameEnd = j;
        while (j < n && s[j] != u'>' && s[j] != u'<')
            ++j;
        if (j >= n || s[j] == u'<') {
            i = j;
            continue;
        }
        t.end = j + 1;
        onTag(t);
        i = t.end;
        if (!t.closing && (t.name.compare(u"script", Qt::CaseInsensitive) == 0 ||
                           t.name.compare(u"style", Qt::CaseInsensitive) == 0)) {
            const QString endTag = QStringLiteral("</") + t.name.toString();
            const qsizetype close = s.indexOf(endTag, i, Qt::CaseInsensitive);
            if (close < 0)
                return;
            i = close;
        }
    }
}

struct Attribute {
    qsizetype start = 0; // the blank before its name
    qsizetype end = 0;
    QStringView name;
    QStringView value; // unquoted
};

// The attributes of a tag, read as QTextDocument reads them.
template <class F> void forEachAttribute(QStringView s, const Tag& t, F&& onAttribute) {
    qsizetype j = t.nameEnd;
    const qsizetype stop = t.end - 1; // the ">"
    while (j < stop) {
        const qsizetype blank = j;
        while (j < stop && (isSpace(s[j]) || s[j] == u'/'))
            ++j;
        if (j >= stop)
            return;
        Attribute a;
        a.start = blank;
        const qsizetype nameStart = j;
        while (j < stop && !isSpace(s[j]) && s[j] != u'=' && s[j] != u'/')
            ++j;
        a.name = s.mid(nameStart, j - nameStart);
        qsizetype k = j;
        while (k < stop && isSpace(s[k]))
            ++k;
        if (k < stop && s[k] == u'=') {
            ++k;
            while (k < stop && isSpace(s[k]))
                ++k;
            if (k < stop && (s[k] == u'"' || s[k] == u'\'')) {
                const QChar quote = s[k];
                const qsizetype valueStart = k + 1;
                qsizetype q = valueStart;
                while (q < stop && s[q] != quote)
                    ++q;
                a.value = s.mid(valueStart, q - valueStart);
                j = q < stop ? q + 1 : stop;
            } else {
                const qsizetype valueStart = k;
                while (k < stop && !isSpace(s[k]))
                    ++k;
                a.value = s.mid(valueStart, k - valueStart);
                j = k;
            }
        } else if (j == nameStart) {
            ++j; // a stray "=" or "/"
            continue;
        }
        a.end = j;
        onAttribute(a);
    }
}

// A piece of the text replaced: [from, to) becomes text.
struct Edit {
    qsizetype from = 0;
    qsizetype to = 0;
    QString text;
};

// The text with the edits made, given in order and apart.
QString withEdits(const QString& html, const std::vector<Edit>& edits) {
    if (edits.empty())
        return html;
    QString out;
    out.reserve(html.size());
    qsizetype copied = 0;
    for (const Edit& e : edits) {
        out += QStringView(html).mid(copied, e.from - copied);
        out += e.text;
        copied = e.to;
    }
    out += QStringView(html).mid(copied);
    return out;
}

} // namespace

QString dropUnusedIds(const QString& html) {
    const QStringView s(html);
    // Every name written after a "#": link targets, style rules, colours (kept for nothing).
    QSet<QString> named;
    for (qsizetype i = s.indexOf(u'#'); i >= 0; i = s.indexOf(u'#', i)) {
        qsizetype j = ++i;
        while (j < s.size() && !isSpace(s[j]) && !QStringView(u"\"'<>#?&;,{}()[]").contains(s[j]))
            ++j;
        if (j > i)
            named.insert(s.mid(i, j - i).toString().toCaseFolded());
        i = j;
    }
    std::vector<Edit> unused;
    QSet<QString> distinct;
    forEachTag(s, [&](const Tag& t) {
        if (t.closing || t.name.compare(u"a", Qt::CaseInsensitive) == 0)
            return;
        forEachAttribute(s, t, [&](const Attribute& a) {
            if (a.name.compare(u"id", Qt::CaseInsensitive) != 0)
                return;
            const QStringView id = a.value.trimmed();
            if (id.isEmpty())
                return;
            const QString key = id.toString().toCaseFolded();
            if (named.contains(key))
                return;
            distinct.insert(key);
            unused.push_back({a.start, a.end, {}});
        });
    });
    if (distinct.size() <= kKeptIds)
        return html;
    return withEdits(html, unused);
}

QString flattenDeepNesting(const QString& html) {
    static const QStringList containers = {
        QStringLiteral("div"), QStringLiteral("blockquote"), QStringLiteral("center"), QStringLiteral("form"),
        QStringLiteral("ul"),  QStringLiteral("ol"),         QStringLiteral("dl")};
    const QStringView s(html);
    std::vector<Edit> edits;
    std::vector<int> open(size_t(containers.size()), 0);
    std::vector<int> over(size_t(containers.size()), 0); // opened beyond the depth, not yet closed
    int depth = 0;
    forEachTag(s, [&](const Tag& t) {
        qsizetype k = 0;
        while (k < containers.size() && t.name.compare(containers[k], Qt::CaseInsensitive) != 0)
            ++k;
        if (k == containers.size())
            return;
        const size_t c = size_t(k);
        const QString name = t.name.toString();
        if (!t.closing) {
            if (s[t.end - 2] == u'/')
                return; // an empty element opens nothing
            if (depth >= kMaxNesting) {
                // Beside the innermost one instead of inside it: still a block of its own, with
                // its attributes.
                ++over[c];
                edits.push_back({t.start, t.start, QStringLiteral("</") + name + u'>'});
            } else {
                ++open[c];
                ++depth;
            }
        } else if (over[c] > 0) {
            // What follows went on in the enclosing block: a new block beside it.
            --over[c];
            edits.push_back({t.end, t.end, u'<' + name + u'>'});
        } else if (open[c] > 0) {
            --open[c];
            --depth;
        }
    });
    return withEdits(html, edits);
}

QString boundTableNesting(const QString& html) {
    const QStringView s(html);
    std::vector<Edit> edits;
    // Per open table, innermost last: whether it became a block.
    std::vector<bool> tables;
    int flattened = 0;
    forEachTag(s, [&](const Tag& t) {
        const bool table = t.name.compare(u"table", Qt::CaseInsensitive) == 0;
        if (table) {
            if (!t.closing) {
                if (s[t.end - 2] == u'/')
                    return;
                const bool deep = qsizetype(tables.size()) >= kMaxTableNesting;
                tables.push_back(deep);
                flattened += deep ? 1 : 0;
                if (!deep)
                    return;
            } else {
                if (tables.empty())
                    return;
                const bool deep = tables.back();
                tables.pop_back();
                flattened -= deep ? 1 : 0;
                if (!deep)
                    return;
            }
        } else if (flattened == 0 || tables.empty() || !tables.back()) {
            return;
        } else {
            static const QStringList parts = {
                QStringLiteral("tr"),    QStringLiteral("td"),    QStringLiteral("th"),     QStringLiteral("tbody"),
                QStringLiteral("thead"), QStringLiteral("tfoot"), QStringLiteral("caption")};
            if (std::none_of(parts.begin(), parts.end(),
                             [&](const QString& p) { return t.name.compare(p, Qt::CaseInsensitive) == 0; }))
                return;
        }
        // The element's name becomes "div"; its attributes stay.
        edits.push_back({t.start + (t.closing ? 2 : 1), t.nameEnd, QStringLiteral("div")});
    });
    return withEdits(html, edits);
}

namespace {

// Inline formatting that looks the same when written again inside itself.
bool isInlineFormatting(QStringView name) {
    static const QStringList names = {
        QStringLiteral("b"),    QStringLiteral("i"),      QStringLiteral("u"),    QStringLiteral("s"),
        QStringLiteral("em"),   QStringLiteral("strong"), QStringLiteral("font"), QStringLiteral("span"),
        QStringLiteral("big"),  QStringLiteral("small"),  QStringLiteral("tt"),   QStringLiteral("code"),
        QStringLiteral("sub"),  QStringLiteral("sup"),    QStringLiteral("cite"), QStringLiteral("strike"),
        QStringLiteral("nobr"), QStringLiteral("kbd"),    QStringLiteral("samp"), QStringLiteral("var")};
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return name.compare(n, Qt::CaseInsensitive) == 0; });
}

// Elements that open nothing.
bool isEmptyElement(QStringView name) {
    static const QStringList names = {QStringLiteral("br"), QStringLiteral("img"), QStringLiteral("hr"),
                                      QStringLiteral("wbr")};
    return std::any_of(names.begin(), names.end(),
                       [&](const QString& n) { return name.compare(n, Qt::CaseInsensitive) == 0; });
}

} // namespace

QString dropRepeatedInlineFormatting(const QString& html) {
    const QStringView s(html);
    struct Open {
        QStringView name;
        QStringView attributes;
        bool dropped = false;
    };
    // The inline elements open since the last other tag: any other tag may close them (a block,
    // a cell, the end tag of an element around them), and then they are forgotten.
    std::vector<Open> open;
    qsizetype kept = 0;
    std::vector<Edit> edits;
    forEachTag(s, [&](const Tag& t) {
        if (isEmptyElement(t.name))
            return;
        if (!isInlineFormatting(t.name)) {
            open.clear();
            kept = 0;
            return;
        }
        if (!t.closing) {
            if (s[t.end - 2] == u'/')
                return;
            const QStringView attributes = s.mid(t.nameEnd, t.end - 1 - t.nameEnd).trimmed();
            // Written again inside itself, with the same attributes, deep in a run of them: it
            // changes nothing on the page and only makes the nesting deeper.
            const bool repeated =
                kept >= kKeptInlineNesting && std::any_of(open.begin(), open.end(), [&](const Open& o) {
                    return !o.dropped && o.name.compare(t.name, Qt::CaseInsensitive) == 0 &&
                           o.attributes.compare(attributes, Qt::CaseInsensitive) == 0;
                });
            open.push_back({t.name, attributes, repeated});
            if (repeated)
                edits.push_back({t.start, t.end, {}});
            else
                ++kept;
            return;
        }
        auto it = std::find_if(open.rbegin(), open.rend(),
                               [&](const Open& o) { return o.name.compare(t.name, Qt::CaseInsensitive) == 0; });
        if (it == open.rend()) {
            open.clear();
            kept = 0;
            return;
        }
        const auto closed = it.base() - 1;
        if (closed->dropped) {
            // Its end tag would close what was opened inside it: those are closed instead.
            QString ends;
            for (auto k = open.end(); k != closed + 1;) {
                --k;
                if (!k->dropped)
                    ends += QStringLiteral("</") + k->name.toString() + u'>';
            }
            edits.push_back({t.start, t.end, ends});
        }
        for (auto k = closed; k != open.end(); ++k)
            kept -= k->dropped ? 0 : 1;
        open.erase(closed, open.end());
    });
    return withEdits(html, edits);
}

QString boundLinkNesting(const QString& html) {
    const QStringView s(html);
    std::vector<bool> open; // per open link, innermost last: whether it was ended early
    qsizetype live = 0;
    std::vector<Edit> edits;
    forEachTag(s, [&](const Tag& t) {
        if (t.name.compare(u"a", Qt::CaseInsensitive) != 0)
            return;
        if (!t.closing) {
            if (s[t.end - 2] == u'/')
                return;
            if (live >= kKeptInlineNesting) {
                edits.push_back({t.start, t.start, QStringLiteral("</a>")});
                *std::find(open.rbegin(), open.rend(), false) = true;
                --live;
            }
            open.push_back(false);
            ++live;
            return;
        }
        if (open.empty())
            return;
        if (open.back())
            edits.push_back({t.start, t.end, {}});
        else
            --live;
        open.pop_back();
    });
    return withEdits(html, edits);
}

namespace {

// One rule of a style sheet whose selectors each name one class, alone or after an element name.
struct ClassRule {
    qsizetype start = 0; // in the document
    qsizetype end = 0;
    std::vector<std::pair<QString, QString>> selectors; // element name (may be empty), class
    QString declarations;                               // each ending with ";"
};

// The class rules of a style sheet's text at offset in the document; false when the sheet holds a
// rule that names an ID (inline, a class's declarations would win over it).
bool readClassRules(QStringView sheet, qsizetype offset, std::vector<ClassRule>& rules) {
    static const QRegularExpression simple(QStringLiteral(R"(^\s*([A-Za-z][A-Za-z0-9]*)?\.([A-Za-z_][\w-]*)\s*$)"));
    const qsizetype n = sheet.size();
    qsizetype i = 0;
    while (i < n) {
        if (sheet[i].isSpace()) {
            ++i;
            continue;
        }
        if (sheet.mid(i).startsWith(u"/*")) {
            const qsizetype close = sheet.indexOf(u"*/", i + 2);
            i = close < 0 ? n : close + 2;
            continue;
        }
        const qsizetype brace = sheet.indexOf(u'{', i);
        if (brace < 0)
            break;
        if (sheet[i] == u'@') {
            // An at-rule: to its ";" or through its block, whose rules stay as they are.
            const qsizetype semicolon = sheet.indexOf(u';', i);
            if (semicolon >= 0 && semicolon < brace) {
                i = semicolon + 1;
                continue;
            }
            int depth = 0;
            qsizetype k = brace;
            for (; k < n; ++k) {
                if (sheet[k] == u'{')
                    ++depth;
                else if (sheet[k] == u'}' && --depth == 0)
                    break;
            }
            i = k + 1;
            continue;
        }
        const qsizetype close = sheet.indexOf(u'}', brace);
        if (close < 0)
            break;
        const QStringView selectorText = sheet.mid(i, brace - i);
        if (selectorText.contains(u'#'))
            return false;
        ClassRule rule;
        bool allSimple = true;
        for (const QStringView selector : selectorText.split(u',')) {
            const auto m = simple.match(selector.toString());
            if (!m.hasMatch()) {
                allSimple = false;
                break;
            }
            rule.selectors.push_back({m.captured(1), m.captured(2)});
        }
        if (allSimple) {
            rule.start = offset + i;
            rule.end = offset + close + 1;
            for (const QStringView d : sheet.mid(brace + 1, close - brace - 1).split(u';')) {
                QString declaration = d.trimmed().toString();
                // Comments go; quotes become single ones, as the declarations go into a double-quoted
                // attribute.
                static const QRegularExpression comment(QStringLiteral(R"(/\*.*?\*/)"),
                                                        QRegularExpression::DotMatchesEverythingOption);
                declaration.remove(comment).replace(u'"', u'\'');
                declaration = declaration.simplified();
                if (!declaration.isEmpty())
                    rule.declarations += declaration + u';';
            }
            rules.push_back(std::move(rule));
        }
        i = close + 1;
    }
    return true;
}

} // namespace

QString inlineClassRules(const QString& html) {
    static const QRegularExpression open(QStringLiteral(R"(<style\b[^<>]*+>)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral(R"(</style\s*>)"), QRegularExpression::CaseInsensitiveOption);
    if (!html.isValidUtf16())
        return html;
    const QStringView s(html);
    std::vector<ClassRule> rules;
    for (qsizetype pos = 0;;) {
        const auto start = open.match(html, pos, QRegularExpression::NormalMatch, kChecked);
        if (!start.hasMatch())
            break;
        const auto end = close.match(html, start.capturedEnd(), QRegularExpression::NormalMatch, kChecked);
        if (!end.hasMatch())
            break;
        if (!readClassRules(s.mid(start.capturedEnd(), end.capturedStart() - start.capturedEnd()), start.capturedEnd(),
                            rules))
            return html;
        pos = end.capturedEnd();
    }
    // Per class, the rules that name it, in sheet order.
    std::map<QString, std::vector<size_t>> byClass;
    for (size_t r = 0; r < rules.size(); ++r)
        for (const auto& selector : rules[r].selectors) {
            auto& list = byClass[selector.second];
            if (list.empty() || list.back() != r)
                list.push_back(r);
        }
    if (qsizetype(byClass.size()) <= kKeptClassRules)
        return html;

    std::vector<Edit> edits;
    for (const ClassRule& rule : rules)
        edits.push_back({rule.start, rule.end, {}});
    forEachTag(s, [&](const Tag& t) {
        if (t.closing)
            return;
        std::vector<size_t> matched;
        std::optional<Attribute> style;
        forEachAttribute(s, t, [&](const Attribute& a) {
            if (a.name.compare(u"style", Qt::CaseInsensitive) == 0) {
                if (!style)
                    style = a;
                return;
            }
            if (a.name.compare(u"class", Qt::CaseInsensitive) != 0)
                return;
            for (const QStringView name : a.value.split(u' ', Qt::SkipEmptyParts)) {
                const auto it = byClass.find(name.toString());
                if (it == byClass.end())
                    continue;
                for (const size_t r : it->second)
                    for (const auto& selector : rules[r].selectors)
                        if (selector.second == name &&
                            (selector.first.isEmpty() || t.name.compare(selector.first, Qt::CaseInsensitive) == 0)) {
                            matched.push_back(r);
                            break;
                        }
            }
        });
        if (matched.empty())
            return;
        std::sort(matched.begin(), matched.end());
        matched.erase(std::unique(matched.begin(), matched.end()), matched.end());
        QString declarations;
        for (const size_t r : matched)
            declarations += rules[r].declarations;
        // The element's own style comes after the rules' declarations, and wins as before.
        if (style) {
            QString own = style->value.toString();
            own.replace(u'"', u'\'');
            edits.push_back({style->start, style->end, QStringLiteral(" style=\"") + declarations + own + u'"'});
        } else {
            edits.push_back({t.nameEnd, t.nameEnd, QStringLiteral(" style=\"") + declarations + u'"'});
        }
    });
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    return withEdits(html, edits);
}

QString splitLongLists(const QString& html) {
    const QStringView s(html);
    std::vector<Edit> edits;
    struct List {
        QStringView name;
        qsizetype openEnd = 0; // past the ">" of its opening tag
        QString attributes;    // as written, with a blank before each
        qsizetype items = 0;   // items in the current part
        qsizetype before = 0;  // items in the parts before
        bool splittable = false;
    };
    std::vector<List> lists;
    forEachTag(s, [&](const Tag& t) {
        const bool list =
            t.name.compare(u"ul", Qt::CaseInsensitive) == 0 || t.name.compare(u"ol", Qt::CaseInsensitive) == 0;
        if (list) {
            if (t.closing) {
                if (!lists.empty())
                    lists.pop_back();
                return;
            }
            List l;
            l.name = t.name;
            l.openEnd = t.end;
            // A numbered list is kept whole: the text layout does not number a list on from a start.
            l.splittable = t.name.compare(u"ul", Qt::CaseInsensitive) == 0;
            forEachAttribute(s, t, [&](const Attribute& a) {
                if (a.name.compare(u"style", Qt::CaseInsensitive) == 0)
                    l.splittable = false; // its own margins: not taken apart
                else
                    l.attributes += s.mid(a.start, a.end - a.start);
            });
            lists.push_back(std::move(l));
            return;
        }
        if (t.closing || lists.empty() || t.name.compare(u"li", Qt::CaseInsensitive) != 0)
            return;
        List& l = lists.back();
        if (l.splittable && l.items == kLongestList) {
            // The part so far ends without its bottom margin; the next goes on without its top
            // margin.
            if (l.before == 0) {
                const qsizetype at = l.openEnd - (s[l.openEnd - 2] == u'/' ? 2 : 1);
                edits.push_back({at, at, QStringLiteral(" style=\"margin-bottom:0px\"")});
            }
            l.before += l.items;
            l.items = 0;
            const QString name = l.name.toString();
            edits.push_back({t.start, t.start,
                             QStringLiteral("</") + name + QStringLiteral("><") + name + l.attributes +
                                 QStringLiteral(" style=\"margin-top:0px;margin-bottom:0px\">")});
        }
        ++l.items;
    });
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.from < b.from; });
    return withEdits(html, edits);
}

QString breakLongImageRuns(const QString& html) {
    // Tags that begin or end a block: the images after them are in another one.
    static const QStringList blocks = {
        QStringLiteral("p"),      QStringLiteral("div"), QStringLiteral("h1"),         QStringLiteral("h2"),
        QStringLiteral("h3"),     QStringLiteral("h4"),  QStringLiteral("h5"),         QStringLiteral("h6"),
        QStringLiteral("li"),     QStringLiteral("dt"),  QStringLiteral("dd"),         QStringLiteral("td"),
        QStringLiteral("th"),     QStringLiteral("tr"),  QStringLiteral("table"),      QStringLiteral("ul"),
        QStringLiteral("ol"),     QStringLiteral("dl"),  QStringLiteral("blockquote"), QStringLiteral("center"),
        QStringLiteral("pre"),    QStringLiteral("hr"),  QStringLiteral("form"),       QStringLiteral("body"),
        QStringLiteral("caption")};
    const QStringView s(html);
    std::vector<Edit> edits;
    qsizetype images = 0; // in the current block
    forEachTag(s, [&](const Tag& t) {
        if (std::any_of(blocks.begin(), blocks.end(),
                        [&](const QString& b) { return t.name.compare(b, Qt::CaseInsensitive) == 0; })) {
            images = 0;
            return;
        }
        if (t.closing || t.name.compare(u"img", Qt::CaseInsensitive) != 0)
            return;
        if (images == kLongestImageRun) {
            edits.push_back({t.start, t.start, QStringLiteral("<div></div>")});
            images = 0;
        }
        ++images;
    });
    return withEdits(html, edits);
}

QString breakLongWords(const QString& html) {
    const QStringView s(html);
    std::vector<Edit> edits;
    qsizetype run = 0;    // characters of the word so far
    qsizetype pieces = 0; // inline tags inside the word so far
    qsizetype from = 0;   // text not yet read
    bool rawText = false;
    const auto readText = [&](qsizetype end) {
        for (qsizetype i = from; i < end; ++i) {
            if (s.mid(i).startsWith(u"<!--")) {
                const qsizetype close = s.indexOf(u"-->", i + 4);
                i = close < 0 || close >= end ? end : close + 2;
                continue;
            }
            const QChar c = s[i];
            if (isSpace(c)) {
                run = pieces = 0;
                continue;
            }
            qsizetype last = i; // the character's last place
            bool zeroWidthSpace = c == QChar(0x200B);
            if (c == u'&') {
                // An entity is one character and is not cut.
                qsizetype k = i + 1;
                while (k < end && k - i < 12 && (s[k].isLetterOrNumber() || s[k] == u'#'))
                    ++k;
                if (k < end && s[k] == u';') {
                    zeroWidthSpace = s.mid(i, k + 1 - i).compare(u"&#8203;") == 0;
                    last = k;
                }
            }
            if (zeroWidthSpace) {
                run = pieces = 0;
            } else {
                // The word goes on past its longest piece: a break before this character, also
                // when it stands behind a tag.
                if (run >= kLongestWord || pieces >= kLongestWordPieces) {
                    edits.push_back({i, i, QStringLiteral("&#8203;")});
                    run = pieces = 0;
                }
                ++run;
            }
            i = last;
        }
    };
    forEachTag(s, [&](const Tag& t) {
        if (!rawText)
            readText(t.start);
        from = t.end;
        rawText = !t.closing && (t.name.compare(u"script", Qt::CaseInsensitive) == 0 ||
                                 t.name.compare(u"style", Qt::CaseInsensitive) == 0);
        // A word goes on through inline formatting and links; any other tag ends it.
        if (!isInlineFormatting(t.name) && t.name.compare(u"a", Qt::CaseInsensitive) != 0)
            run = pieces = 0;
        else if (run > 0)
            ++pieces;
    });
    if (!rawText)
        readText(s.size());
    return withEdits(html, edits);
}

namespace {

// Distinct anchor names (named anchors and IDs) a document keeps as they are.
constexpr qsizetype kKeptAnchors = 200;

// The names QTextDocument takes from an opening tag for an anchor, and whether it has a title.
struct AnchorTag {
    Tag tag;
    QStringView name; // of an "a"
    QStringView id;
    bool titled = false;
};

AnchorTag readAnchorTag(QStringView s, const Tag& t) {
    AnchorTag a{t, {}, {}, false};
    const bool link = t.name.compare(u"a", Qt::CaseInsensitive) == 0;
    forEachAttribute(s, t, [&](const Attribute& at) {
        if (at.name.compare(u"title", Qt::CaseInsensitive) == 0)
            a.titled = true;
        else if (at.name.compare(u"id", Qt::CaseInsensitive) == 0)
            a.id = at.value.trimmed();
        else if (link && at.name.compare(u"name", Qt::CaseInsensitive) == 0)
            a.name = at.value.trimmed();
    });
    return a;
}

// Past the character (or entity) at i.
qsizetype pastCharacter(QStringView s, qsizetype i) {
    if (s[i] == u'&') {
        qsizetype k = i + 1;
        while (k < s.size() && k - i < 12 && (s[k].isLetterOrNumber() || s[k] == u'#'))
            ++k;
        if (k < s.size() && s[k] == u';')
            return k + 1;
    }
    if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
        return i + 2;
    return i + 1;
}

bool onlyBlanks(QStringView s) {
    return std::all_of(s.begin(), s.end(), isSpace);
}

} // namespace

QString markManyAnchors(const QString& html) {
    const QStringView s(html);
    QSet<QStringView> names;
    forEachTag(s, [&](const Tag& t) {
        if (t.closing)
            return;
        const AnchorTag a = readAnchorTag(s, t);
        for (const QStringView n : {a.name, a.id})
            if (!n.isEmpty())
                names.insert(n);
    });
    if (names.size() <= kKeptAnchors)
        return html;

    const auto isA = [](const Tag& t) { return t.name.compare(u"a", Qt::CaseInsensitive) == 0; };
    std::vector<Edit> edits;
    qsizetype number = 0;
    const auto title = [&](const Tag& t) {
        edits.push_back({t.nameEnd, t.nameEnd,
                         QStringLiteral(" title=\"") + QChar(kAnchorMark) + QString::number(++number) + u'"'});
    };
    // A named anchor waiting for the next tag: its end tag with nothing but blanks before it makes
    // it an empty anchor, whose names QTextDocument gives to the next character of text.
    std::optional<Tag> waiting;
    qsizetype lastEmptyEnd = -1; // past the end tag of the last empty anchor
    forEachTag(s, [&](const Tag& t) {
        if (waiting) {
            const Tag open = *waiting;
            waiting.reset();
            if (t.closing && isA(t) && onlyBlanks(s.mid(open.end, t.start - open.end))) {
                // It takes the character of text after it, when text follows and no other empty
                // anchor stands just before it (their names go to one character together).
                const bool alone = lastEmptyEnd < 0 || !onlyBlanks(s.mid(lastEmptyEnd, open.start - lastEmptyEnd));
                lastEmptyEnd = t.end;
                qsizetype text = t.end;
                while (text < s.size() && isSpace(s[text]))
                    ++text;
                if (alone && text < s.size() && s[text] != u'<') {
                    title(open);
                    edits.push_back({t.start, t.end, {}});
                    const qsizetype after = pastCharacter(s, text);
                    edits.push_back({after, after, QStringLiteral("</a>")});
                }
                return;
            }
            title(open);
        }
        if (t.closing || s[t.end - 2] == u'/')
            return;
        const AnchorTag a = readAnchorTag(s, t);
        if ((a.name.isEmpty() && a.id.isEmpty()) || a.titled)
            return;
        if (isA(t) && !a.name.isEmpty())
            waiting = t;
        else
            title(t);
    });
    if (waiting)
        title(*waiting);
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.from < y.from; });
    return withEdits(html, edits);
}

namespace {

// A declaration of an inline style: [start, end) of the style's text from its name up to its ";",
// its property name and value (both trimmed).
struct StyleDeclaration {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringView name;
    QStringView value;
};

// The declarations of a style attribute's value, split at each ";" outside quotes.
std::vector<StyleDeclaration> styleDeclarations(QStringView style) {
    std::vector<StyleDeclaration> out;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i <= style.size(); ++i) {
        if (i < style.size()) {
            const QChar c = style[i];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                continue;
            }
            if (c == u'"' || c == u'\'') {
                quote = c;
                continue;
            }
            if (c != u';')
                continue;
        }
        qsizetype from = start;
        while (from < i && isSpace(style[from]))
            ++from;
        const QStringView d = style.mid(from, i - from);
        const qsizetype colon = d.indexOf(u':');
        if (colon > 0)
            out.push_back({from, i, d.left(colon).trimmed(), d.mid(colon + 1).trimmed()});
        start = i + 1;
    }
    return out;
}

// A font-family value rewritten as written: not escaped, not commented, not marked important.
bool plainFamilyValue(QStringView value) {
    return !value.isEmpty() && !value.contains(u'\\') && !value.contains(u'!') && !value.contains(u"/*") &&
           !value.contains(u'&');
}

bool isFontFamily(const StyleDeclaration& d) {
    return d.name.compare(u"font-family", Qt::CaseInsensitive) == 0 && plainFamilyValue(d.value);
}

// A face or family naming Wingdings stays as written: the view turns that font's check marks into a
// character of its own (wingdingsCheckMarks), which it finds by the name.
bool namesWingdings(QStringView family) {
    return family.contains(u"wingdings", Qt::CaseInsensitive);
}

} // namespace

QString resolveFontFaces(const QString& html, const std::function<QString(const QString& face)>& shown,
                         const std::function<QString(const QString& fontFamily)>& shownStyle) {
    const QStringView s(html);
    // Font faces and inline styles naming a family, in document order.
    struct Named {
        Attribute a;
        bool style = false;
    };
    std::vector<Named> named;
    QSet<QString> distinct;
    forEachTag(s, [&](const Tag& t) {
        if (t.closing)
            return;
        const bool font = t.name.compare(u"font", Qt::CaseInsensitive) == 0;
        forEachAttribute(s, t, [&](const Attribute& a) {
            if (font && a.name.compare(u"face", Qt::CaseInsensitive) == 0) {
                named.push_back({a, false});
                distinct.insert(a.value.toString().toCaseFolded());
            } else if (shownStyle && a.name.compare(u"style", Qt::CaseInsensitive) == 0 &&
                       a.value.contains(u"font-family", Qt::CaseInsensitive)) {
                bool any = false;
                for (const StyleDeclaration& d : styleDeclarations(a.value)) {
                    if (isFontFamily(d)) {
                        distinct.insert(d.value.toString().toCaseFolded());
                        any = true;
                    }
                }
                if (any)
                    named.push_back({a, true});
            }
        });
    });
    if (distinct.size() <= kKeptFontFaces)
        return html;
    QHash<QString, QString> families;      // per face as written
    QHash<QString, QString> styleFamilies; // per font-family value as written
    std::vector<Edit> edits;
    for (const auto& [a, style] : named) {
        if (style) {
            // The style again with each family in the one it is shown in, quoted for the style's
            // own double quotes; a style holding those is left as written.
            if (a.value.contains(u'"'))
                continue;
            QString rewritten;
            qsizetype copied = 0;
            for (const StyleDeclaration& d : styleDeclarations(a.value)) {
                if (!isFontFamily(d) || namesWingdings(d.value))
                    continue;
                const QString value = d.value.toString();
                auto it = styleFamilies.find(value);
                if (it == styleFamilies.end())
                    it = styleFamilies.insert(value, shownStyle(value));
                if (it->isEmpty() || it->contains(u'"') || it->contains(u'\'') || it->contains(u'\\'))
                    continue;
                rewritten += a.value.mid(copied, d.start - copied);
                rewritten += QStringLiteral("font-family: '") + *it + u'\'';
                copied = d.end;
            }
            if (copied == 0)
                continue;
            rewritten += a.value.mid(copied);
            edits.push_back({a.start, a.end, QStringLiteral(" style=\"") + rewritten + u'"'});
            continue;
        }
        const QString face = a.value.toString();
        // Entities and quotes are left for the HTML reader.
        if (face.contains(u'&') || face.contains(u'"') || face.trimmed().isEmpty() || namesWingdings(face))
            continue;
        auto it = families.find(face);
        if (it == families.end())
            it = families.insert(face, shown(face));
        if (it->isEmpty() || it->contains(u'"'))
            continue;
        edits.push_back({a.start, a.end, QStringLiteral(" face=\"") + *it + u'"'});
    }
    return withEdits(html, edits);
}

QString prepareHtmlForView(const QString& html) {
    const QString prepared = wingdingsCheckMarks(
        moveEmptyAnchorsIntoBlocks(pageTagsToBreaks(inlineClassRules(styleSheetsOutOfComments(html)))));
    return markManyAnchors(breakLongImageRuns(breakLongWords(splitLongLists(flattenDeepNesting(
        boundTableNesting(boundLinkNesting(dropRepeatedInlineFormatting(dropUnusedIds(prepared)))))))));
}

namespace {

// The opening and closing tags of one element name throughout a document, to find where an element
// ends without reading the rest of the document once per element.
class ElementTags {
public:
    ElementTags(const QString& html, const QString& tag) {
        const QRegularExpression any(QStringLiteral("<(/?)%1\\b[^<>]*>").arg(tag),
                                     QRegularExpression::CaseInsensitiveOption);
        // depth[k]: the depth before tag k counted from the document's start; one more at the end.
        std::vector<int> depth{0};
        for (auto it = any.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            m_starts.push_back(m.capturedStart());
            m_ends.push_back(m.capturedEnd());
            depth.push_back(depth.back() + (m.capturedLength(1) == 0 ? 1 : -1));
        }
        // An element opened just before tag k ends with the first tag after which the depth is
        // lower than depth[k]: the one before the next lower depth.
        m_lower.assign(depth.size(), -1);
        std::vector<qsizetype> lower; // later places, the depths strictly rising towards the back
        for (qsizetype k = qsizetype(depth.size()) - 1; k >= 0; --k) {
            while (!lower.empty() && depth[size_t(lower.back())] >= depth[size_t(k)])
                lower.pop_back();
            m_lower[size_t(k)] = lower.empty() ? -1 : lower.back();
            lower.push_back(k);
        }
    }

    // Index just past the end tag that closes an element whose opening tag ends at openEnd, or -1.
    qsizetype elementEnd(qsizetype openEnd) const {
        const size_t first = size_t(std::lower_bound(m_starts.begin(), m_starts.end(), openEnd) - m_starts.begin());
        const qsizetype lower = m_lower[first];
        return lower < 0 ? -1 : m_ends[size_t(lower) - 1];
    }

private:
    std::vector<qsizetype> m_starts;
    std::vector<qsizetype> m_ends;
    std::vector<qsizetype> m_lower; // per place before a tag (and at the end): the next place of lower depth
};

} // namespace

QString removeBlocksById(const QString& html, const QStringList& ids) {
    if (ids.isEmpty() || !html.isValidUtf16())
        return html;
    // The tag must end before the next "<"; seen first, so that a tag without an end is not read
    // again for every "id" in it.
    static const QRegularExpression open(
        QStringLiteral(
            R"(<(p|div|table|form|ul|ol)\b(?=[^<>]*+>)[^<>]*?\bid\s*+=\s*+["']?+([^"'\s<>]++)["']?+[^<>]*+>)"),
        QRegularExpression::CaseInsensitiveOption);
    // A paragraph may be left open: it ends at its end tag or where the next block begins.
    static const QRegularExpression pEnd(
        QStringLiteral(R"(</p\s*>|<p\b|</?(?:div|td|th|tr|table|body|form|ul|ol|li|h[1-6])\b)"),
        QRegularExpression::CaseInsensitiveOption);
    // Looked up once per block tag, whatever the number of ids.
    QSet<QString> wanted;
    wanted.reserve(ids.size());
    for (const QString& id : ids)
        wanted.insert(id.toCaseFolded());
    std::map<QString, ElementTags> elements;
    bool removed = false;
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const auto m = open.match(html, pos, QRegularExpression::NormalMatch, kChecked);
        if (!m.hasMatch())
            break;
        qsizetype end = -1;
        if (wanted.contains(m.captured(2).toCaseFolded())) {
            const QString tag = m.captured(1).toLower();
            if (tag == u"p") {
                const auto p = pEnd.match(html, m.capturedEnd(), QRegularExpression::NormalMatch, kChecked);
                if (p.hasMatch())
                    end = p.captured(0).startsWith(u"</p", Qt::CaseInsensitive) ? p.capturedEnd() : p.capturedStart();
            } else {
                auto it = elements.find(tag);
                if (it == elements.end())
                    it = elements.try_emplace(tag, html, tag).first;
                end = it->second.elementEnd(m.capturedEnd());
            }
        }
        if (end < 0) {
            out += QStringView(html).mid(pos, m.capturedEnd() - pos);
            pos = m.capturedEnd();
            continue;
        }
        out += QStringView(html).mid(pos, m.capturedStart() - pos);
        pos = end;
        removed = true;
    }
    if (!removed)
        return html; // shared, not copied
    out += QStringView(html).mid(pos);
    return out;
}

} // namespace vx
