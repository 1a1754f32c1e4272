#include "catalog/TagParser.h"

#include <QHash>
#include <QSet>

#include <type_traits>

namespace vx {

namespace {

bool isBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

QByteArray trimmed(const QByteArray& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && isBlankOrControl(s[b]))
        ++b;
    while (e > b && isBlankOrControl(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool sameText(const QByteArray& a, const QByteArray& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Blanks, tabs and line breaks all separate tokens: documents saved with bare LF line ends
// otherwise run a tag name into its first attribute.
bool isSeparator(char c) {
    return c == ' ' || c == '\r' || c == '\n' || c == '\t';
}

template <typename S, typename C> void splitAtCharT(const S& text, C separator, QList<S>& list) {
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (i == n - 1) {
            list.append(text.mid(start));
        } else if (text[i] == separator) {
            list.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
}

template <typename S, typename L> TLinkKind splitLinkT(const S& href, S& prefix, S& path, L* params) {
    S rest = href;
    prefix = S();
    const qsizetype colons = rest.indexOf("::");
    if (colons >= 0) {
        prefix = rest.left(colons);
        rest = rest.mid(colons + 2);
    }
    TLinkKind kind = TLinkKind::lkNone;
    const qsizetype scheme = rest.indexOf("://");
    if (scheme >= 0) {
        const S name = rest.left(scheme);
        struct Known {
            const char* name;
            TLinkKind kind;
        } known[] = {{"kvp", TLinkKind::lkKvp},
                     {"http", TLinkKind::lkHttp},
                     {"FTP", TLinkKind::lkFtp},
                     {"system", TLinkKind::lkSystem}};
        for (const auto& k : known) {
            S knownName;
            if constexpr (std::is_same_v<S, QString>)
                knownName = QString::fromLatin1(k.name);
            else
                knownName = S(k.name);
            if (name.compare(knownName, Qt::CaseInsensitive) == 0) {
                kind = k.kind;
                rest = rest.mid(scheme + 3);
                break;
            }
        }
    }
    const qsizetype q = params ? rest.indexOf('?') : -1;
    if (q >= 0) {
        path = rest.left(q);
        splitAtCharT(rest.mid(q + 1), typename S::value_type('&'), *params);
    } else {
        path = rest;
    }
    return kind;
}

} // namespace

// --- TNameValueList ---

QByteArray TNameValueList::NameOf(const QByteArray& line) {
    const qsizetype eq = line.indexOf('=');
    return eq < 0 ? QByteArray() : line.left(eq);
}

int TNameValueList::IndexOfName(const QByteArray& name) const {
    for (int i = 0; i < Lines.size(); ++i) {
        const qsizetype eq = Lines[i].indexOf('=');
        if (eq >= 0 && sameText(Lines[i].left(eq), name))
            return i;
    }
    return -1;
}

QByteArray TNameValueList::Value(const QByteArray& name) const {
    const int i = IndexOfName(name);
    return i < 0 ? QByteArray() : Lines[i].mid(Lines[i].indexOf('=') + 1);
}

void TNameValueList::SetValue(const QByteArray& name, const QByteArray& value) {
    const int i = IndexOfName(name);
    if (i >= 0)
        Lines[i] = name + '=' + value;
    else
        Lines.append(name + '=' + value);
}

// --- TTagParser ---

void TTagParser::RegisterTags() {
    m_tags.clear();
}

int TTagParser::AddTag(const QByteArray& name, TTagEvent handler) {
    m_tags.push_back({name, TTagKind::tkEmpty, std::move(handler)});
    return int(m_tags.size()) - 1;
}

int TTagParser::AddContainerTag(const QByteArray& name, TTagEvent handler) {
    m_tags.push_back({name, TTagKind::tkContainer, std::move(handler)});
    return int(m_tags.size()) - 1;
}

TTagDef TTagParser::FindTag(const QByteArray& name) const {
    for (const auto& t : m_tags)
        if (sameText(t.Name, name))
            return t;
    return {name, TTagKind::tkUnregistered, {}};
}

TTagInfo SplitTag(const TTagParser& parser, const QByteArray& tagText) {
    QList<QByteArray> tokens;
    QByteArray cur;
    char quote = 0; // the quote character of an open quoted value
    for (char c : tagText) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || (c == '\'' && (cur.isEmpty() || cur.endsWith('=')))) {
            // A single quote opens a value only where one starts: "O'Brien" is a plain word.
            quote = c;
        } else if (isSeparator(c)) {
            const QByteArray t = trimmed(cur);
            if (!t.isEmpty())
                tokens.append(t);
            cur.clear();
            continue;
        }
        cur.append(c);
    }
    const QByteArray last = trimmed(cur);
    if (!last.isEmpty())
        tokens.append(last);

    TTagInfo info;
    if (!tokens.isEmpty())
        info.Name = tokens.takeFirst();
    const TTagDef def = parser.FindTag(info.Name);
    info.Kind = def.Kind;
    info.Handler = def.Handler;
    if (def.Kind == TTagKind::tkUnregistered)
        return info;

    QList<QByteArray>& lines = info.Attributes.Lines;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QByteArray& t = tokens[i];
        const bool hasNext = i + 1 < tokens.size();
        if (t == "=" && !lines.isEmpty() && hasNext) {
            lines.last() += '=' + tokens[i + 1];
            ++i;
        } else if (t.startsWith('=') && !lines.isEmpty()) {
            lines.last() += t;
        } else if (t.endsWith('=') && hasNext) {
            lines.append(t + tokens[i + 1]);
            ++i;
        } else {
            lines.append(t);
        }
    }
    return info;
}

namespace {

// The "<" positions of the container tags that find their closing tag, by the same tag boundaries
// and the same counting of nested same-name tags as the scan below. Knowing this up front, the scan
// writes a container that never closes straight out instead of reading the rest of the document
// once for each of them.
QSet<qsizetype> closedContainers(const TTagParser& parser, const QByteArray& text) {
    QSet<qsizetype> closed;
    QHash<QByteArray, QList<qsizetype>> open; // lower-case name -> "<" positions still open
    const qsizetype n = text.size();
    qsizetype pending = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == '<') {
            pending = i;
            continue;
        }
        if (pending < 0 || !(c == '>' || (c == '/' && i + 1 < n && text[i + 1] == '>')))
            continue;
        const TTagInfo tag = SplitTag(parser, text.mid(pending + 1, i - pending - 1));
        if (tag.Name.startsWith('/')) {
            auto it = open.find(tag.Name.mid(1).toLower());
            if (it != open.end() && !it->isEmpty())
                closed.insert(it->takeLast());
        } else if (tag.Kind == TTagKind::tkContainer || open.contains(tag.Name.toLower())) {
            open[tag.Name.toLower()].append(pending);
        }
        pending = -1;
        if (c == '/')
            ++i; // the ">" of "/>"
    }
    return closed;
}

} // namespace

QByteArray TTagParser::Parse(const QByteArray& text) {
    const QSet<qsizetype> closed = closedContainers(*this, text);
    QByteArray out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    qsizetype pending = -1; // index of the "<" of a tag not yet ended
    bool inContainer = false;
    int depth = 0;
    TTagInfo open;          // the open container
    qsizetype runStart = 0; // start of literal text not yet copied (outside tags and containers)

    auto flushRun = [&](qsizetype upTo) {
        if (upTo > runStart)
            out.append(text.constData() + runStart, upTo - runStart);
    };

    for (;;) {
        while (i < n) {
            const char c = text[i];
            if (c == '<') {
                if (pending < 0 && !inContainer)
                    flushRun(i);
                else if (pending >= 0 && !inContainer)
                    out.append(text.constData() + pending, i - pending);
                pending = i++;
                continue;
            }
            if (pending >= 0 && (c == '>' || (c == '/' && i + 1 < n && text[i + 1] == '>'))) {
                const qsizetype end = c == '>' ? i : i + 1; // index of the closing ">"
                TTagInfo tag = SplitTag(*this, text.mid(pending + 1, i - pending - 1));
                if (!inContainer) {
                    switch (tag.Kind) {
                    case TTagKind::tkEmpty:
                        if (tag.Handler) {
                            QByteArray replacement;
                            tag.Handler(*this, tag.Name, tag.Attributes, QByteArray(), pending + 1, replacement);
                            out += replacement;
                        }
                        break;
                    case TTagKind::tkContainer:
                        if (!closed.contains(pending)) {
                            // Never closed: the opening tag goes out as written, the scan goes on.
                            out.append(text.constData() + pending, end - pending + 1);
                            break;
                        }
                        inContainer = true;
                        depth = 1;
                        open = tag;
                        open.StartPos = pending + 1;
                        open.EndPos = end + 1;
                        break;
                    case TTagKind::tkUnregistered:
                        out.append(text.constData() + pending, end - pending + 1);
                        break;
                    }
                } else if (sameText(tag.Name, open.Name)) {
                    ++depth;
                } else if (tag.Name.startsWith('/') && sameText(tag.Name.mid(1), open.Name)) {
                    if (--depth == 0) {
                        inContainer = false;
                        const QByteArray content = text.mid(open.EndPos, pending - open.EndPos);
                        if (open.Handler) {
                            QByteArray replacement;
                            open.Handler(*this, open.Name, open.Attributes, content, pending + 1, replacement);
                            out += replacement;
                        }
                    }
                }
                pending = -1;
                i = end + 1;
                runStart = i;
                continue;
            }
            ++i;
        }
        if (!inContainer) {
            if (pending >= 0)
                out.append(text.constData() + pending, n - pending);
            else
                flushRun(n);
            break;
        }
        // A container that never closes: its opening tag goes out as written and the scan goes
        // on behind it, so the rest of the document is not lost.
        out.append(text.constData() + open.StartPos - 1, open.EndPos - open.StartPos + 1);
        inContainer = false;
        pending = -1;
        i = open.EndPos;
        runStart = i;
    }
    return out;
}

// --- free routines ---

QByteArray Unquote(const QByteArray& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

QString Unquote(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

TLinkKind SplitLink(const QByteArray& href, QByteArray& prefix, QByteArray& path, QList<QByteArray>* params) {
    return splitLinkT(href, prefix, path, params);
}

TLinkKind SplitLink(const QString& href, QString& prefix, QString& path, QStringList* params) {
    return splitLinkT(href, prefix, path, params);
}

void SplitAtChar(const QByteArray& text, char separator, QList<QByteArray>& list) {
    splitAtCharT(text, separator, list);
}

void SplitAtChar(const QString& text, QChar separator, QStringList& list) {
    splitAtCharT(text, separator, list);
}

QByteArray BuildOpenTag(const QByteArray& name, const TNameValueList& attributes) {
    QByteArray s = "<" + name;
    for (const QByteArray& line : attributes.Lines) {
        s += ' ';
        if (!TNameValueList::HasValue(line)) {
            s += line; // valueless attribute (nowrap, border) keeps its name
            continue;
        }
        const QByteArray attrName = TNameValueList::NameOf(line);
        s += attrName + '=' + attributes.Value(attrName);
    }
    return s + '>';
}

QByteArray BuildElement(const QByteArray& name, const QByteArray& innerText, const TNameValueList& attributes) {
    return BuildOpenTag(name, attributes) + innerText + BuildOpenTag("/" + name, TNameValueList());
}

} // namespace vx
