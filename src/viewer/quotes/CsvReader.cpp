#include "viewer/quotes/CsvReader.h"

#include "platform/Cp1252.h"

#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <tuple>

namespace vx::viewer::quotes {

namespace {

constexpr QChar kQuote = QLatin1Char('"');
const QByteArray kUtf8Mark("\xEF\xBB\xBF");

bool isBreak(QChar c) {
    return c == QLatin1Char('\r') || c == QLatin1Char('\n');
}

struct Parsed {
    qsizetype end = 0;         // the record's text ends here (its line end or the text's end)
    qsizetype next = 0;        // the next record starts here
    int separators = 0;        // separators outside quotes
    int quotedFields = 0;      // fields in quotes that close right before a separator or line end
    bool brokenQuote = false;  // a field in quotes closes before other text, or never
    bool splitsNumber = false; // a separator stands inside a number ("0,12", "1,234")
};

bool isDigitAt(QStringView t, qsizetype i) {
    return i >= 0 && i < t.size() && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9');
}

// A comma between digits belongs to a number: a decimal comma ("0,7", "45,90") or a thousands
// separator ("1,234.50"), unless a decimal point closes the digits after it that are no group of
// three ("5,12.50" is a field ending in 5, then 12.50).
bool commaInNumber(QStringView t, qsizetype i) {
    if (!isDigitAt(t, i - 1) || !isDigitAt(t, i + 1))
        return false;
    qsizetype after = i + 1;
    while (isDigitAt(t, after))
        ++after;
    if (after < t.size() && t[after] == QLatin1Char('.') && isDigitAt(t, after + 1))
        return after - i - 1 == 3;
    return true;
}

// Reads the record at pos; fields (may be null) receive at most maxFields fields, the rest is only
// walked over. Linear in the record: the look-ahead after a lone quote is kept until passed.
Parsed parseRecord(QStringView t, qsizetype pos, QChar sep, int maxFields, QStringList* fields) {
    const qsizetype n = t.size();
    Parsed p;
    qsizetype i = pos;
    qsizetype spanEnd = -1;  // the separator or line end that ends the text after a lone quote
    bool spanQuoted = false; // that text ends with a closing quote
    while (true) {
        const bool keep = fields && fields->size() < maxFields;
        QString field;
        if (i < n && t[i] == kQuote) {
            ++i;
            qsizetype firstBreak = -1, keptAtBreak = 0;
            bool closed = false;
            while (i < n) {
                const QChar c = t[i];
                if (c == kQuote) {
                    if (i + 1 < n && t[i + 1] == kQuote) {
                        if (keep)
                            field += kQuote;
                        i += 2;
                        continue;
                    }
                    if (i + 1 == n || t[i + 1] == sep || isBreak(t[i + 1])) {
                        ++i;
                        closed = true;
                        break;
                    }
                    if (spanEnd <= i) {
                        spanEnd = i + 1;
                        while (spanEnd < n && t[spanEnd] != sep && !isBreak(t[spanEnd]))
                            ++spanEnd;
                        qsizetype quotes = 0;
                        while (spanEnd - 1 - quotes > i && t[spanEnd - 1 - quotes] == kQuote)
                            ++quotes;
                        spanQuoted = quotes % 2 == 1;
                    }
                    if (spanQuoted) { // a bare quote inside a field that closes further on
                        if (keep)
                            field += kQuote;
                        ++i;
                        continue;
                    }
                    ++i; // the quote closes; what follows is plain text
                    closed = true;
                    break;
                }
                if (firstBreak < 0 && isBreak(c)) {
                    firstBreak = i;
                    keptAtBreak = field.size();
                }
                if (keep)
                    field += c;
                ++i;
            }
            if (!closed && firstBreak >= 0) {
                field.truncate(keptAtBreak);
                i = firstBreak;
            }
            if (closed && (i == n || t[i] == sep || isBreak(t[i])))
                ++p.quotedFields;
            else
                p.brokenQuote = true;
        }
        const qsizetype plain = i;
        while (i < n && t[i] != sep && !isBreak(t[i]))
            ++i;
        if (keep) {
            field += t.mid(plain, i - plain);
            fields->append(field);
        }
        if (i < n && t[i] == sep) {
            ++p.separators;
            if (sep == QLatin1Char(',') && commaInNumber(t, i))
                p.splitsNumber = true;
            ++i;
            continue;
        }
        break;
    }
    p.end = i;
    p.next = i;
    if (i < n) {
        p.next = i + 1;
        if (t[i] == QLatin1Char('\r') && i + 1 < n && t[i + 1] == QLatin1Char('\n'))
            p.next = i + 2;
    }
    return p;
}

bool blank(QStringView t, const Parsed& p, qsizetype begin) {
    return t.mid(begin, p.end - begin).trimmed().isEmpty();
}

// An amount, bare or with a currency sign or code before or after it: "$1,234.50", "12,50",
// "EUR 12", "5 \u20ac".
bool priceLike(QStringView field) {
    QStringView f = field.trimmed();
    auto sign = [](QChar ch) { return !ch.isDigit() && !ch.isSpace() && ch != QLatin1Char('-'); };
    for (int k = 0; k < 3 && !f.isEmpty() && sign(f.front()); ++k)
        f = f.sliced(1).trimmed();
    for (int k = 0; k < 3 && !f.isEmpty() && sign(f.back()); ++k)
        f = f.chopped(1).trimmed();
    if (f.startsWith(QLatin1Char('-')))
        f = f.sliced(1);
    if (f.isEmpty() || !f.front().isDigit() || !f.back().isDigit())
        return false;
    for (QChar ch : f)
        if (!ch.isDigit() && ch != QLatin1Char('.') && ch != QLatin1Char(',') && ch != QLatin1Char('\'') &&
            ch != QLatin1Char(' ') && ch != QChar(0x00A0))
            return false;
    return true;
}

enum class Utf8 { Ascii, Valid, Invalid };

// Ascii: no byte above 127; Valid: well-formed UTF-8 holding a multi-byte sequence.
Utf8 utf8Kind(QByteArrayView b) {
    bool multi = false;
    for (qsizetype i = 0; i < b.size();) {
        const auto c = uchar(b[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0, min = 0;
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07, min = 0x10000;
        else
            return Utf8::Invalid;
        if (i + len > b.size())
            return Utf8::Invalid;
        for (int k = 1; k < len; ++k) {
            const auto cc = uchar(b[i + k]);
            if ((cc & 0xC0) != 0x80)
                return Utf8::Invalid;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return Utf8::Invalid;
        multi = true;
        i += len;
    }
    return multi ? Utf8::Valid : Utf8::Ascii;
}

// The lines of b (each with the line end after it), split at CR and LF bytes, which neither
// UTF-8 nor Windows-1252 uses inside a character.
template <typename F> void forEachLine(QByteArrayView b, F f) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < b.size(); ++i)
        if (b[i] == '\n' || b[i] == '\r') {
            f(b.sliced(start, i + 1 - start));
            start = i + 1;
        }
    if (start < b.size())
        f(b.sliced(start));
}

} // namespace

const QList<QChar>& CsvReader::separators() {
    static const QList<QChar> list{QLatin1Char(','), QLatin1Char(';'), QLatin1Char('#'), QLatin1Char('\t'),
                                   QLatin1Char('|'), QLatin1Char('@'), QLatin1Char('*'), QLatin1Char('-'),
                                   QLatin1Char('+'), QLatin1Char('&')};
    return list;
}

bool CsvReader::hasUtf8Mark(const QByteArray& bytes) {
    return bytes.startsWith(kUtf8Mark);
}

namespace {
// UTF-8 bytes as text, character for character: fromUtf8 would drop a byte-order mark at their
// start (a second mark after the list's own, or one that starts a line).
QString utf8Text(QByteArrayView bytes) {
    if (bytes.startsWith(kUtf8Mark))
        return QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom).decode(bytes);
    return QString::fromUtf8(bytes);
}
} // namespace

CsvReader::Decoded CsvReader::decodeLines(const QByteArray& bytes) {
    Decoded d;
    const qsizetype mark = hasUtf8Mark(bytes) ? kUtf8Mark.size() : 0;
    const QByteArrayView body = QByteArrayView(bytes).sliced(mark);
    const Utf8 whole = utf8Kind(body);
    bool anyUtf8Line = false;
    if (whole == Utf8::Invalid)
        forEachLine(body, [&](QByteArrayView line) { anyUtf8Line = anyUtf8Line || utf8Kind(line) == Utf8::Valid; });
    d.utf8 = mark > 0 || whole == Utf8::Valid || anyUtf8Line;
    if (whole != Utf8::Invalid || !d.utf8) {
        d.text = d.utf8 ? utf8Text(body) : fromCp1252(body.data(), body.size());
        d.spans = {{0, mark, d.utf8}};
        return d;
    }
    // UTF-8 lines beside lines that are not: each line in its own code page, so that neither is
    // read, nor written back, as the other.
    d.mixed = true;
    qsizetype at = mark;
    forEachLine(body, [&](QByteArrayView line) {
        const Utf8 kind = utf8Kind(line);
        const bool lineUtf8 = kind == Utf8::Ascii ? (d.spans.isEmpty() || d.spans.last().utf8) : kind == Utf8::Valid;
        if (d.spans.isEmpty() || d.spans.last().utf8 != lineUtf8)
            d.spans.append({d.text.size(), at, lineUtf8});
        d.text += lineUtf8 ? utf8Text(line) : fromCp1252(line.data(), line.size());
        at += line.size();
    });
    return d;
}

qsizetype CsvReader::Decoded::byteAt(qsizetype pos) const {
    auto span =
        std::upper_bound(spans.cbegin(), spans.cend(), pos, [](qsizetype p, const Span& s) { return p < s.text; });
    if (span == spans.cbegin())
        return pos;
    --span;
    const qsizetype inside = pos - span->text;
    return span->bytes + (span->utf8 ? QStringView(text).sliced(span->text, inside).toUtf8().size() : inside);
}

QString CsvReader::decode(const QByteArray& bytes, bool* utf8) {
    Decoded d = decodeLines(bytes);
    if (utf8)
        *utf8 = d.utf8;
    return std::move(d.text);
}

QList<CsvReader::Record> CsvReader::records(QStringView text, QChar separator, int maxFields) {
    QList<Record> out;
    qsizetype pos = 0;
    while (pos < text.size()) {
        Record r;
        r.begin = pos;
        const Parsed p = parseRecord(text, pos, separator, maxFields, &r.fields);
        r.end = p.end;
        if (!blank(text, p, pos))
            out << std::move(r);
        pos = p.next;
    }
    return out;
}

CsvReader::Detection CsvReader::detect(QStringView text) {
    const QList<QChar>& seps = separators();
    struct Candidate {
        int first = -1, second = -1; // separators in the first two records, -1: no such record
        bool fits = true;            // every record has a part, a description and a price-like third field
        int fields = -1;             // fields of every record alike, -2: they differ
        int quoted = 0;              // fields in quotes, each closed right before a separator or line end
        bool splits = false;         // a field in quotes or a number is cut
        int blankLed = 0;            // fields that begin with a blank, as text after a written comma does
    };
    std::array<Candidate, 10> c{};
    bool any = false;
    for (size_t s = 0; s < 10; ++s) {
        const QChar sep = seps[qsizetype(s)];
        Candidate& k = c[s];
        int found = 0;
        for (qsizetype pos = 0; pos < text.size();) {
            QStringList fields;
            const Parsed p = parseRecord(text, pos, sep, 3, &fields);
            if (!blank(text, p, pos)) {
                if (found < 2)
                    (found == 0 ? k.first : k.second) = p.separators;
                ++found;
                k.fits = k.fits && fields.size() >= 3 && priceLike(fields[2]);
                k.fields = k.fields == -1 || k.fields == p.separators ? p.separators : -2;
                k.quoted += p.quotedFields;
                k.splits = k.splits || p.brokenQuote || p.splitsNumber;
                for (const QString& f : fields)
                    k.blankLed += !f.isEmpty() && f.front() == QLatin1Char(' ');
            }
            pos = p.next;
        }
        k.fits = k.fits && found > 0 && k.first > 0;
        any = any || found > 0;
    }
    Detection out;
    out.separator = seps[0];
    if (!any)
        return out;
    // How well a candidate reads the list as a price list: 3 with its fields in quotes or alike in
    // number on every line, 2 when they differ, 1 when it cuts a number or a quoted field, 0 when
    // it reads no price list at all.
    auto level = [&](size_t s) {
        const Candidate& k = c[s];
        if (!k.fits)
            return 0;
        if (k.splits)
            return 1;
        return k.quoted > 0 || k.fields >= 0 ? 3 : 2;
    };
    // Comma, semicolon and TAB go before the rest (hyphens and plus signs fill part numbers and
    // descriptions); among lists that read cleanly, the one whose fields do not begin with a blank,
    // then TAB before semicolon before comma, as a decimal comma sits in the others' fields; then
    // the one that occurs equally often in both records, the most often, the earlier in the list.
    auto primary = [](size_t s) { return s == 0 || s == 1 || s == 3; };
    auto preference = [](size_t s) { return s == 3 ? 3 : s == 1 ? 2 : s == 0 ? 1 : 0; };
    auto key = [&](size_t s) {
        const Candidate& k = c[s];
        const bool equal = k.second < 0 || k.first == k.second;
        const int l = level(s);
        return std::make_tuple(k.first > 0, l > 0, primary(s), l, l >= 2 ? -k.blankLed : 0, l >= 2 ? preference(s) : 0,
                               equal, -k.blankLed, k.first, -int(s));
    };
    size_t best = 0;
    for (size_t s = 1; s < 10; ++s)
        if (key(s) > key(best))
            best = s;
    out.separator = seps[qsizetype(best)];
    // The reading that wins cuts numbers or quoted fields while another of comma, semicolon and TAB
    // reads prices too: which one is meant cannot be told, and a guess would price parts silently
    // wrong.
    if (level(best) == 1 && primary(best))
        for (size_t s = 0; s < 10; ++s)
            if (s != best && primary(s) && level(s) > 0) {
                out.ambiguous = true;
                out.rivals << seps[qsizetype(s)];
            }
    if (out.ambiguous)
        out.rivals.prepend(out.separator);
    return out;
}

QChar CsvReader::detectSeparator(QStringView text) {
    return detect(text).separator;
}

QString CsvReader::separatorName(QChar separator) {
    switch (separator.unicode()) {
    case ',':
        return QStringLiteral("comma");
    case ';':
        return QStringLiteral("semicolon");
    case '\t':
        return QStringLiteral("TAB");
    case '#':
        return QStringLiteral("number sign");
    case '|':
        return QStringLiteral("vertical bar");
    case '@':
        return QStringLiteral("at sign");
    case '*':
        return QStringLiteral("asterisk");
    case '-':
        return QStringLiteral("hyphen");
    case '+':
        return QStringLiteral("plus sign");
    case '&':
        return QStringLiteral("ampersand");
    default:
        return QString(separator);
    }
}

QChar CsvReader::detectSeparator(const QStringList& lines) {
    return detectSeparator(lines.join(QLatin1Char('\n')));
}

QStringList CsvReader::splitLine(QStringView line, QChar separator) {
    QStringList fields;
    parseRecord(line, 0, separator, std::numeric_limits<int>::max(), &fields);
    return fields;
}

QStringList CsvReader::lines(const QByteArray& bytes) {
    const QString text = decode(bytes);
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!isBreak(c))
            continue;
        out << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        out << text.mid(start);
    return out;
}

QString CsvReader::quoteField(const QString& field) {
    QString f = field;
    f.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + f + kQuote;
}

} // namespace vx::viewer::quotes
