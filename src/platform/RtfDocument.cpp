/*
 * Splits RTF bytes into a flat token list with a parallel list of depths. It then walks the tokens
 * with a per-group state stack to find the visible characters, each of which remembers the token
 * it came from. Tags are matched by a regular expression over that visible text and mapped back to
 * tokens. Replacing a tag rewrites only the tokens of its characters, and every other byte is
 * copied unchanged. Each edit rebuilds m_bytes and tokenizes again, so token indices from before
 * an edit no longer hold. Band filling finds table rows through the \row and \trowd words around a
 * tag and repeats one row's bytes.
 */
#include "platform/RtfDocument.h"

#include "platform/Cp1252.h"

#include <QRegularExpression>

#include <algorithm>

namespace vx {

namespace {

// Destinations whose text is not part of the page.
bool hiddenDestination(const QByteArray& word) {
    // Checked only on the first control word of a group. Everything inside such a group is hidden,
    // nested groups included, because each new group copies its parent's state.
    static const QList<QByteArray> hidden = {"fonttbl",   "colortbl",      "stylesheet", "info",
                                             "pict",      "object",        "listtable",  "listoverridetable",
                                             "rsidtbl",   "generator",     "themedata",  "colorschememapping",
                                             "datastore", "latentstyles",  "xmlnstbl",   "fldinst",
                                             "bkmkstart", "bkmkend",       "revtbl",     "filetbl",
                                             "pgdsctbl",  "shpinst",       "nonshppict", "xe",
                                             "tc",        "template",      "mmathPr",    "defchp",
                                             "defpap",    "wgrffmtfilter", "pnseclvl",   "falt"};
    return hidden.contains(word);
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Returns -1 for a non-hex character. The tokenizer uses this to decide whether "\'" starts a hex
// escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<RtfDocument> RtfDocument::parse(const QByteArray& bytes, QString* error) {
    RtfDocument doc;
    doc.m_bytes = bytes;
    if (!bytes.startsWith("{\\rtf")) {
        if (error)
            *error = QStringLiteral("not an RTF document");
        return std::nullopt;
    }
    // Input larger than kMaxSize (32 MiB) is refused before tokenizing, since each byte of plain
    // text becomes a token of its own.
    if (bytes.size() > kMaxSize) {
        if (error)
            *error = QStringLiteral("too large for a template");
        return std::nullopt;
    }
    if (!doc.tokenize(error))
        return std::nullopt;
    return doc;
}

// Pushes exactly one depth per token, so m_depth[i] belongs to m_tokens[i]. A group's braces get
// the depth outside it: in "{\b x}" the braces stand at 0, and \b and x stand at 1.
bool RtfDocument::tokenize(QString* error) {
    m_tokens.clear();
    m_depth.clear();
    const QByteArray& b = m_bytes;
    const qsizetype n = b.size();
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        Token t;
        t.start = i;
        const char c = b[i];
        if (c == '{') {
            t.kind = Token::Open;
            m_depth.push_back(depth);
            // Going deeper than kMaxDepth (500) ends tokenizing with an error, which also bounds
            // the state stack used by visible().
            if (++depth > kMaxDepth) {
                if (error)
                    *error = QStringLiteral("groups nested too deeply");
                return false;
            }
            ++i;
        } else if (c == '}') {
            t.kind = Token::Close;
            // A stray "}" fails here. An unclosed "{" is caught after the loop.
            if (--depth < 0) {
                if (error)
                    *error = QStringLiteral("a group closes that was never opened");
                return false;
            }
            m_depth.push_back(depth);
            ++i;
        } else if (c == '\\' && i + 1 < n && isLetter(b[i + 1])) {
            t.kind = Token::Word;
            qsizetype j = i + 1;
            // A control word name takes at most 32 letters. The letters after that are not
            // consumed here and become Text tokens.
            while (j < n && isLetter(b[j]) && j - i <= 32)
                ++j;
            t.word = b.mid(i + 1, j - i - 1);
            const qsizetype digitsFrom = j;
            // A minus sign counts only when digits follow it. If none do, j falls back to
            // digitsFrom and the "-" is tokenized as text.
            if (j < n && b[j] == '-')
                ++j;
            qint64 value = 0;
            while (j < n && b[j] >= '0' && b[j] <= '9' && j - digitsFrom < 11) {
                value = value * 10 + (b[j] - '0');
                t.hasParam = true;
                ++j;
            }
            if (!t.hasParam)
                j = digitsFrom;
            else
                t.param = int(std::clamp<qint64>(b[digitsFrom] == '-' ? -value : value, INT_MIN, INT_MAX));
            // One space after the word is its delimiter and belongs to the token, so it is never
            // visible. "\b Hello" yields the Word "b" and then five Text tokens.
            if (j < n && b[j] == ' ')
                ++j;
            // \binN is followed by N raw bytes. They are folded into this token, capped at the end
            // of the input, so braces or backslashes among them are not parsed.
            if (t.word == "bin" && t.hasParam && t.param > 0)
                j = std::min<qsizetype>(n, j + t.param);
            m_depth.push_back(depth);
            i = j;
        } else if (c == '\\' && i + 3 < n && b[i + 1] == '\'' && hexValue(b[i + 2]) >= 0 && hexValue(b[i + 3]) >= 0) {
            t.kind = Token::Hex;
            m_depth.push_back(depth);
            i += 4;
        } else if (c == '\\') {
            t.kind = Token::Symbol;
            m_depth.push_back(depth);
            // A backslash before a non-letter forms a two-byte symbol. A backslash as the last
            // byte stands alone.
            i += i + 1 < n ? 2 : 1;
        } else {
            // Raw CR and LF produce no text. They are kept as Ignored tokens so that their bytes
            // are still written back.
            t.kind = (c == '\r' || c == '\n') ? Token::Ignored : Token::Text;
            m_depth.push_back(depth);
            ++i;
        }
        t.length = i - t.start;
        m_tokens.push_back(t);
    }
    if (depth != 0) {
        if (error)
            *error = QStringLiteral("a group is never closed");
        return false;
    }
    return true;
}

bool RtfDocument::isWord(int token, const char* name) const {
    return m_tokens[size_t(token)].kind == Token::Word && m_tokens[size_t(token)].word == name;
}

std::vector<RtfDocument::Visible> RtfDocument::visible() const {
    std::vector<Visible> out;
    struct State {
        bool hidden = false;
        int uc = 1;
    };
    std::vector<State> stack{State()};
    bool groupStart = false;
    int skip = 0; // fallback characters after a Unicode escape
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        const Token& t = m_tokens[i];
        const char* p = m_bytes.constData() + t.start;
        State& s = stack.back();
        // True only for the token right after "{", which is where "\*" or a destination word must
        // stand to hide a group.
        const bool first = groupStart;
        groupStart = false;
        switch (t.kind) {
        case Token::Open:
            stack.push_back(stack.back());
            groupStart = true;
            // A Unicode escape's fallback count does not carry across a group boundary.
            skip = 0;
            continue;
        case Token::Close:
            if (stack.size() > 1)
                stack.pop_back();
            skip = 0;
            continue;
        case Token::Ignored:
            continue;
        case Token::Symbol: {
            const char c = t.length > 1 ? p[1] : '\\';
            // "{\*\anyword ...}" is an ignorable destination, so the group is hidden even when its
            // word is not in the hidden list.
            if (c == '*' && first) {
                s.hidden = true;
                continue;
            }
            if (s.hidden)
                continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            // Only the escaped backslash and braces, "\~" and an escaped line end produce
            // characters. Other symbols such as "\-" produce none.
            if (c == '\\' || c == '{' || c == '}')
                out.push_back({int(i), QChar::fromLatin1(c)});
            else if (c == '~')
                out.push_back({int(i), QChar(0xA0)});
            else if (c == '\r' || c == '\n')
                out.push_back({int(i), QLatin1Char('\n')});
            continue;
        }
        case Token::Word:
            if (first && hiddenDestination(t.word))
                s.hidden = true;
            if (t.word == "uc" && t.hasParam)
                s.uc = std::clamp(t.param, 0, 10);
            if (s.hidden)
                continue;
            if (t.word == "u" && t.hasParam) {
                // Unicode parameters are signed 16-bit, so -4064 becomes 61472 (0xF020).
                out.push_back({int(i), QChar(char16_t(t.param < 0 ? t.param + 65536 : t.param))});
                skip = s.uc;
            } else if (t.word == "par" || t.word == "cell" || t.word == "row" || t.word == "line" || t.word == "sect" ||
                       t.word == "page" || t.word == "nestcell") {
                out.push_back({int(i), QLatin1Char('\n')});
            } else if (t.word == "tab") {
                out.push_back({int(i), QLatin1Char('\t')});
            }
            continue;
        case Token::Hex:
            if (s.hidden)
                continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            // The two hex digits form one byte (\'e9 is 0xE9), which cp1252ToChar turns into a
            // character.
            out.push_back({int(i), cp1252ToChar(uchar(hexValue(p[2]) * 16 + hexValue(p[3])))});
            continue;
        case Token::Text:
            if (s.hidden)
                continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            out.push_back({int(i), cp1252ToChar(uchar(*p))});
            continue;
        }
    }
    return out;
}

// Appends one QChar per Visible, so an index into text is an index into chars. A tag split over
// runs, such as "<#Na{\b me}>", still reads "<#Name>". first and last are inclusive indices into
// chars. Names are 1 to 64 characters long, with no "<", ">" or newline.
std::vector<RtfDocument::Match> RtfDocument::findTags(const std::vector<Visible>& chars) {
    QString text;
    text.reserve(qsizetype(chars.size()));
    for (const Visible& v : chars)
        text += v.ch;
    static const QRegularExpression tag(QStringLiteral("<#([^<>\\n]{1,64})>"));
    std::vector<Match> out;
    for (auto it = tag.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        out.push_back({m.capturedStart(), m.capturedEnd() - 1, m.captured(1)});
    }
    return out;
}

QString RtfDocument::plainText() const {
    QString s;
    for (const Visible& v : visible())
        s += v.ch;
    return s;
}

QStringList RtfDocument::tags() const {
    QStringList names;
    for (const Match& m : findTags(visible()))
        names << m.name;
    return names;
}

// Inclusive range. from > to gives an empty array, which fillBand gets when two rows are adjacent.
QByteArray RtfDocument::tokenBytes(int from, int to) const {
    if (from > to)
        return QByteArray();
    const qsizetype start = m_tokens[size_t(from)].start;
    const qsizetype end = m_tokens[size_t(to)].start + m_tokens[size_t(to)].length;
    return m_bytes.mid(start, end - start);
}

// The token of a tag's first character receives the escaped value, and its other character tokens
// become empty. Tokens between them that yield no character, such as braces and formatting words,
// are copied as they are. So the tokens of "<#Na{\b me}>" come out as "VALUE{\b }".
int RtfDocument::replaceTags(const TagValue& value) {
    const std::vector<Visible> chars = visible();
    // Token -> replacement bytes; tokens of a tag after its first become empty.
    std::vector<std::pair<int, QByteArray>> edits;
    int count = 0;
    for (const Match& m : findTags(chars)) {
        const auto v = value(m.name);
        // A tag with no value stays as text and is not counted.
        if (!v)
            continue;
        ++count;
        edits.push_back({chars[size_t(m.first)].token, escape(*v)});
        for (qsizetype k = m.first + 1; k <= m.last; ++k)
            edits.push_back({chars[size_t(k)].token, QByteArray()});
    }
    if (edits.empty())
        return 0;
    // Sorting by token lets one left-to-right pass copy the untouched bytes between edits.
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QByteArray out;
    out.reserve(m_bytes.size());
    qsizetype at = 0;
    for (const auto& [token, bytes] : edits) {
        const Token& t = m_tokens[size_t(token)];
        if (t.start < at)
            continue; // one token stands for one character
        out += m_bytes.mid(at, t.start - at);
        out += bytes;
        at = t.start + t.length;
    }
    out += m_bytes.mid(at);
    m_bytes = out;
    // Only Text, Hex, Symbol and Word tokens yield characters, so no brace is removed. escape's
    // output is balanced as well, so the groups stay balanced for this tokenize.
    tokenize(nullptr);
    return count;
}

// Finds the first \row after the token, then walks back from the token to the \trowd that starts
// that row, and returns the inclusive token range. It returns nothing when no \row follows, when
// the token lies shallower than the row, or when no \trowd appears at the row's depth before the
// previous row, \par or \sect.
std::optional<std::pair<int, int>> RtfDocument::rowAround(int token) const {
    const int n = int(m_tokens.size());
    int rowWord = -1;
    for (int i = token + 1; i < n; ++i)
        if (isWord(i, "row")) {
            rowWord = i;
            break;
        }
    if (rowWord < 0)
        return std::nullopt;
    // The innermost group around the row mark; word processors close a row inside a group of
    // its own ("{\trowd ... \row }") after the row's last cell.
    int open = -1;
    // Walking back, each "}" raises d, and the "{" met at d == 0 is the one that encloses the
    // \row.
    for (int i = rowWord - 1, d = 0; i >= 0; --i) {
        if (m_tokens[size_t(i)].kind == Token::Close)
            ++d;
        else if (m_tokens[size_t(i)].kind == Token::Open && d-- == 0) {
            open = i;
            break;
        }
    }
    int lastCell = -1;
    for (int i = rowWord - 1; i > token; --i)
        if (isWord(i, "cell")) {
            lastCell = i;
            break;
        }
    int end = rowWord;
    int base = m_depth[size_t(rowWord)];
    // The enclosing group counts as the row's own group only if it opens after the row's last
    // \cell and after the token. Then the row ends at that group's "}" and depth is measured at
    // its braces, so "x\cell {\trowd ... \row }" ends at the "}".
    if (open > lastCell && open > token) {
        base = m_depth[size_t(open)];
        for (int i = open + 1, d = 0; i < n; ++i) {
            if (m_tokens[size_t(i)].kind == Token::Open)
                ++d;
            else if (m_tokens[size_t(i)].kind == Token::Close && d-- == 0) {
                end = i;
                break;
            }
        }
    }
    // A token shallower than the row's base, for example in a group that closed before the \row,
    // is not inside it.
    if (m_depth[size_t(token)] < base)
        return std::nullopt;
    // Back to the row's start: its first "\trowd" after the previous row or paragraph.
    auto groupHasRow = [this](int close) {
        for (int i = close - 1, d = 0; i >= 0; --i) {
            if (m_tokens[size_t(i)].kind == Token::Close)
                ++d;
            else if (m_tokens[size_t(i)].kind == Token::Open && d-- == 0)
                return false;
            else if (isWord(i, "row"))
                return true;
        }
        return false;
    };
    int start = -1;
    // Only tokens at the base depth are examined: deeper ones are skipped and a shallower one ends
    // the search. start is overwritten while walking back, so it ends at the first \trowd after
    // the boundary.
    for (int i = token - 1; i >= 0; --i) {
        const int d = m_depth[size_t(i)];
        if (d < base)
            break;
        if (d > base)
            continue;
        const Token& t = m_tokens[size_t(i)];
        if ((t.kind == Token::Close && groupHasRow(i)) || isWord(i, "row") || isWord(i, "par") || isWord(i, "sect"))
            break;
        if (isWord(i, "trowd"))
            start = i;
    }
    // Every table row starts with its row properties.
    if (start < 0)
        return std::nullopt;
    return std::pair{start, end};
}

// Removes the band's row and the item row, and writes the item row count times in the item row's
// place. Text between the two rows stays. With count 0, both rows disappear. Only the first tag
// named bandStart is used.
bool RtfDocument::fillBand(const QString& bandStart, int count, const BandValue& value, QString* error) {
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::vector<Visible> chars = visible();
    const std::vector<Match> tags = findTags(chars);
    const auto band = std::find_if(tags.begin(), tags.end(), [&](const Match& m) { return m.name == bandStart; });
    if (band == tags.end())
        return fail(QStringLiteral("the template has no \"<#") + bandStart + QStringLiteral(">\""));
    const auto bandRow = rowAround(chars[size_t(band->first)].token);
    if (!bandRow)
        return fail(QStringLiteral("\"<#") + bandStart + QStringLiteral(">\" is not in a table row"));
    // The item row: the row of the first tag after the band's row.
    const auto item = std::find_if(tags.begin(), tags.end(),
                                   [&](const Match& m) { return chars[size_t(m.first)].token > bandRow->second; });
    if (item == tags.end())
        return fail(QStringLiteral("no row with fields follows \"<#") + bandStart + QStringLiteral(">\""));
    const auto itemRow = rowAround(chars[size_t(item->first)].token);
    // A tag past the band row may still resolve to a row beginning at or before it, and that case
    // is refused.
    if (!itemRow || itemRow->first <= bandRow->second)
        return fail(QStringLiteral("no row with fields follows \"<#") + bandStart + QStringLiteral(">\""));

    const QByteArray rowBytes = tokenBytes(itemRow->first, itemRow->second);
    QByteArray rows;
    for (int r = 0; r < count; ++r) {
        // The row alone, as a group-balanced piece, filled like a document.
        RtfDocument piece;
        piece.m_bytes = rowBytes;
        // The row's bytes alone must have balanced groups. This is checked only when count is
        // above zero.
        if (!piece.tokenize(nullptr))
            return fail(QStringLiteral("the band's row is not a whole table row"));
        // Each copy's tags are filled from record r. Tags without a value stay as written.
        piece.replaceTags([&](const QString& name) { return value(r, name); });
        rows += piece.m_bytes;
    }
    const int last = int(m_tokens.size()) - 1;
    // Assembled in document order: everything before the band row, the text between the two rows,
    // the copies, and then the rest.
    QByteArray out = tokenBytes(0, bandRow->first - 1);
    out += tokenBytes(bandRow->second + 1, itemRow->first - 1);
    out += rows;
    out += tokenBytes(itemRow->second + 1, last);
    m_bytes = out;
    // Tokenized again so that later calls see indices into the new bytes.
    tokenize(nullptr);
    return true;
}

QByteArray RtfDocument::escape(const QString& value) {
    QString v = value;
    // CR LF is folded first, so it gives one line break instead of two.
    v.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    v.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QByteArray out;
    for (const QChar c : std::as_const(v)) {
        const char16_t u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\n') {
            // The trailing space delimits the control word and is absorbed by the tokenizer, so
            // "x\ny" becomes "x\line y".
            out += "\\line ";
        } else if (u == '\t') {
            out += "\\tab ";
        } else if (u < 0x20) {
            continue;
        } else if (u < 0x80) {
            out += char(u);
        } else if (hasCp1252Byte(c)) {
            // rightJustified pads the byte to two hex digits.
            out += "\\'" + QByteArray::number(uchar(charToCp1252(c)), 16).rightJustified(2, '0');
        } else {
            out += "{\\uc1\\u" + QByteArray::number(qint16(u)) + "?}";
        }
    }
    return out;
}

} // namespace vx
