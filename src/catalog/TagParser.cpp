/*
 * Expands registered tags in byte text. SplitTag turns a tag's text into a name and name=value
 * attribute lines. Parse replaces each registered empty tag with its handler's output, and each
 * container tag, its content and its closing tag with its handler's output; other bytes are
 * copied. Parse first indexes every tag and pairs each container with its closing tag. A handler
 * that passes its exact content view back to Parse reuses that index through the parser's current
 * frame. Helpers split links and lists and rebuild tags from attribute lines.
 */
#include "catalog/TagParser.h"

#include <QHash>

#include <type_traits>

namespace vx {

namespace {

bool isBlankOrControl(char c) {
    // The compare is unsigned, so space and every control byte count, but bytes of 0x80 and above
    // do not.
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
        // The last index is checked before the separator, so a final separator stays in the last
        // item: "a,b," gives "a" and "b,", and "a,,b" gives "a", "" and "b".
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
    // Everything before the first "::" anywhere in the link is the prefix.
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
    // Without a params list the "?" is not looked for and the whole rest is the path. Parameters
    // are appended to the list, not replacing its items.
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
    // Linear scan; names compare ignoring case and the first match wins.
    for (int i = 0; i < Lines.size(); ++i) {
        const qsizetype eq = Lines[i].indexOf('=');
        if (eq >= 0 && sameText(Lines[i].left(eq), name))
            return i;
    }
    return -1;
}

QByteArray TNameValueList::Value(const QByteArray& name) const {
    const int i = IndexOfName(name);
    // Everything after the first "=" is the value: "a=b=c" gives "b=c".
    return i < 0 ? QByteArray() : Lines[i].mid(Lines[i].indexOf('=') + 1);
}

void TNameValueList::SetValue(const QByteArray& name, const QByteArray& value) {
    const int i = IndexOfName(name);
    // The line is rewritten with name as passed here, so its spelling replaces the stored one;
    // later lines with the same name are left untouched.
    if (i >= 0)
        Lines[i] = name + '=' + value;
    else
        Lines.append(name + '=' + value);
}

// --- TTagParser ---

void TTagParser::RegisterTags() {
    // The base version only empties the table.
    m_tags.clear();
}

int TTagParser::AddTag(const QByteArray& name, TTagEvent handler) {
    // Returns the new entry's index. FindTag returns the first match ignoring case, so a later tag
    // with the same name is never found.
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
    // An unknown name keeps its spelling but has kind tkUnregistered and no handler.
    return {name, TTagKind::tkUnregistered, {}};
}

namespace {

// The tokens of a tag's text: cut at separators outside quotes, trimmed, empty ones dropped.
class TagTokens {
public:
    TagTokens(const char* data, qsizetype size) : m_data(data), m_size(size) {}

    // Quote characters are kept in the token, and separators inside quotes are kept too. For
    // example, `a href="x y" b` gives "a", `href="x y"` and "b". An unclosed quote runs to the end
    // of the text.
    bool next(QByteArray& token) {
        while (m_pos < m_size) {
            const char c = m_data[m_pos++];
            if (m_quote) {
                if (c == m_quote)
                    m_quote = 0;
            } else if (c == '"' || (c == '\'' && (m_cur.isEmpty() || m_cur.endsWith('=')))) {
                // A single quote opens a value only where one starts: "O'Brien" is a plain word.
                m_quote = c;
            } else if (isSeparator(c)) {
                token = trimmed(m_cur);
                m_cur.clear();
                if (!token.isEmpty())
                    return true;
                continue;
            }
            m_cur.append(c);
        }
        // After the text is used up, the last pending token is returned once; every later call
        // returns false.
        if (m_done)
            return false;
        m_done = true;
        token = trimmed(m_cur);
        m_cur.clear();
        return !token.isEmpty();
    }

private:
    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    char m_quote = 0; // the quote character of an open quoted value
    bool m_done = false;
    QByteArray m_cur;
};

} // namespace

TTagInfo SplitTag(const TTagParser& parser, const QByteArray& tagText) {
    QList<QByteArray> tokens;
    TagTokens scanner(tagText.constData(), tagText.size());
    for (QByteArray t; scanner.next(t);)
        tokens.append(t);

    TTagInfo info;
    if (!tokens.isEmpty())
        info.Name = tokens.takeFirst();
    const TTagDef def = parser.FindTag(info.Name);
    info.Kind = def.Kind;
    info.Handler = def.Handler;
    // Unregistered tags get no attribute lines.
    if (def.Kind == TTagKind::tkUnregistered)
        return info;

    QList<QByteArray>& lines = info.Attributes.Lines;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QByteArray& t = tokens[i];
        const bool hasNext = i + 1 < tokens.size();
        // Spaced equals signs are rejoined. "a = b", "a =b" and "a= b" all give the line "a=b"; a
        // trailing "a=" with nothing after it stays "a=".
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

// Every tag of a text with its bounds, and for each container tag the closing tag that ends it,
// found once per document: nested parses of container contents reuse it instead of scanning their
// text again, so a document is scanned once however deep its containers nest.
struct TTagParser::TagIndex {
    struct Tag {
        qsizetype start;   // the "<"
        qsizetype textEnd; // the terminator (">" or the "/" of "/>")
        qsizetype end;     // the ">"
        qsizetype match;   // index of the closing tag of a container that closes, else -1
    };
    std::vector<Tag> tags;
};

struct TTagParser::Frame {
    const char* base = nullptr; // the indexed text
    const TagIndex* index = nullptr;
    // The container whose handler runs: its content and the tags inside it.
    qsizetype contentBegin = -1, contentEnd = -1, firstTag = 0, lastTag = 0;
};

void TTagParser::buildIndex(const QByteArray& text, TagIndex& index) const {
    // Each name keeps a stack of open containers, so a closing tag pairs with the innermost open
    // one of the same name, ignoring case. A closing tag with no open match stays unpaired.
    QHash<QByteArray, std::vector<qsizetype>> open; // lower-case name -> open container tags
    const char* data = text.constData();
    const qsizetype n = text.size();
    qsizetype pending = -1;
    for (qsizetype i = 0; i < n; ++i) {
        const char c = data[i];
        // A later "<" replaces an earlier one still pending: in "<<b>" the tag starts at the
        // second "<".
        if (c == '<') {
            pending = i;
            continue;
        }
        // Quotes are not tracked here: the first ">" or "/>" after a "<" ends the tag.
        if (pending < 0 || !(c == '>' || (c == '/' && i + 1 < n && data[i + 1] == '>')))
            continue;
        const qsizetype end = c == '>' ? i : i + 1;
        const qsizetype self = qsizetype(index.tags.size());
        index.tags.push_back({pending, i, end, -1});
        QByteArray name;
        TagTokens(data + pending + 1, i - pending - 1).next(name);
        if (name.startsWith('/')) {
            auto it = open.find(name.mid(1).toLower());
            if (it != open.end() && !it->empty()) {
                index.tags[it->back()].match = self;
                it->pop_back();
            }
        } else if (FindTag(name).Kind == TTagKind::tkContainer) {
            open[name.toLower()].push_back(self);
        }
        pending = -1;
        // Setting i to the last byte of the terminator makes the loop resume after it, also after
        // the two bytes of "/>".
        i = end;
    }
}

QByteArray TTagParser::Parse(const QByteArray& text) {
    // Deeper mark-up goes out as it stands: the nesting, and with it the recursion and the copies
    // of nested output, stays bounded whatever the document holds.
    if (m_level >= kMaxNesting)
        return text;

    // Nested parse of the content of the container being handled: take its tags from the index.
    TagIndex ownIndex;
    Frame frame;
    qsizetype offset = 0;
    const Frame* outer = m_frame;
    // The index is reused only for the very view given to the running container handler: same
    // address and size. A copy or any other text gets its own index. The offset turns indexed
    // positions into positions in this text.
    if (outer && outer->contentBegin >= 0 && text.constData() == outer->base + outer->contentBegin &&
        text.size() == outer->contentEnd - outer->contentBegin) {
        frame.base = outer->base;
        frame.index = outer->index;
        offset = outer->contentBegin;
        frame.firstTag = outer->firstTag;
        frame.lastTag = outer->lastTag;
    } else {
        buildIndex(text, ownIndex);
        frame.base = text.constData();
        frame.index = &ownIndex;
        frame.lastTag = qsizetype(ownIndex.tags.size());
    }
    const qsizetype firstTag = frame.firstTag, lastTag = frame.lastTag;
    // The frame's content is set only while a container handler runs, so parses started from other
    // handlers build their own index.
    frame.contentBegin = -1;

    // Raises the level and points the parser at this frame for the call, and restores both however
    // the call ends.
    struct Enter {
        TTagParser& p;
        const Frame* saved;
        Enter(TTagParser& parser, const Frame* f) : p(parser), saved(parser.m_frame) {
            ++p.m_level;
            p.m_frame = f;
        }
        ~Enter() {
            --p.m_level;
            p.m_frame = saved;
        }
    } enter(*this, &frame);

    const std::vector<TagIndex::Tag>& tags = frame.index->tags;
    const char* data = text.constData();
    QByteArray out;
    // Only the outermost level reserves output space, sized to the input.
    if (m_level == 1)
        out.reserve(text.size());
    qsizetype run = 0; // start of literal text not yet copied
    for (qsizetype k = firstTag; k < lastTag;) {
        const TagIndex::Tag& t = tags[k];
        const qsizetype start = t.start - offset, end = t.end - offset;
        out.append(data + run, start - run);
        // The tag's text lies between "<" and its terminator; the "/" of "/>" is left out.
        TTagInfo tag = SplitTag(*this, QByteArray(data + start + 1, t.textEnd - t.start - 1));
        if (tag.Kind == TTagKind::tkEmpty) {
            if (tag.Handler) {
                QByteArray replacement;
                // Position 1-based in this text: with "ab<x>" the tag starts at index 2, so pos is
                // 3. An empty tag without a handler produces no output.
                tag.Handler(*this, tag.Name, tag.Attributes, QByteArray(), start + 1, replacement);
                out += replacement;
            }
        } else if (tag.Kind == TTagKind::tkContainer && t.match >= 0 && t.match < lastTag) {
            const TagIndex::Tag& closing = tags[t.match];
            if (tag.Handler) {
                // For "<b>hi</b>" at offset 0, t.end is 2 and closing.start is 5, so the content
                // is "hi" (bytes 3 to 4) and pos is 6, the 1-based position of "</b>".
                frame.contentBegin = t.end + 1;
                frame.contentEnd = closing.start;
                frame.firstTag = k + 1;
                frame.lastTag = t.match;
                // A view of the text, not a copy: nested contents would otherwise be copied once
                // per level.
                const QByteArray content =
                    QByteArray::fromRawData(data + end + 1, frame.contentEnd - frame.contentBegin);
                QByteArray replacement;
                tag.Handler(*this, tag.Name, tag.Attributes, content, closing.start - offset + 1, replacement);
                frame.contentBegin = -1;
                out += replacement;
            }
            // Parsing resumes after the closing tag. A container without a handler produces no
            // output for itself, its content or its closing tag.
            run = closing.end - offset + 1;
            k = t.match + 1;
            continue;
        } else {
            // Unregistered, or a container that never closes: written as it stands.
            out.append(data + start, end - start + 1);
        }
        run = end + 1;
        ++k;
    }
    // The text after the last tag.
    out.append(data + run, text.size() - run);
    return out;
}

// --- free routines ---

QByteArray Unquote(const QByteArray& value) {
    // Both ends must hold the same quote: `'a"` and a lone `"` are returned unchanged.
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
        // A line without "=" is written as it stands.
        if (!TNameValueList::HasValue(line)) {
            s += line; // valueless attribute (nowrap, border) keeps its name
            continue;
        }
        const QByteArray attrName = TNameValueList::NameOf(line);
        // The value is looked up by name again. Two lines whose names match ignoring case both get
        // the first line's value. Values are written as stored, so quotes kept by SplitTag stay.
        s += attrName + '=' + attributes.Value(attrName);
    }
    return s + '>';
}

QByteArray BuildElement(const QByteArray& name, const QByteArray& innerText, const TNameValueList& attributes) {
    // The closing tag is an open tag named "/name" with no attributes: ("b", "hi", none) gives
    // "<b>hi</b>".
    return BuildOpenTag(name, attributes) + innerText + BuildOpenTag("/" + name, TNameValueList());
}

} // namespace vx
