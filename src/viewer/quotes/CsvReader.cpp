#include "viewer/quotes/CsvReader.h"

#include "platform/Cp1252.h"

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
    qsizetype end = 0;  // the record's text ends here (its line end or the text's end)
    qsizetype next = 0; // the next record starts here
    int separators = 0; // separators outside quotes
};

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

// True for bytes that are well-formed UTF-8 holding at least one multi-byte sequence.
bool utf8Text(QByteArrayView b) {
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
            return false;
        if (i + len > b.size())
            return false;
        for (int k = 1; k < len; ++k) {
            const auto cc = uchar(b[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        multi = true;
        i += len;
    }
    return multi;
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

QString CsvReader::decode(const QByteArray& bytes, bool* utf8) {
    const bool marked = hasUtf8Mark(bytes);
    const bool asUtf8 = marked || utf8Text(bytes);
    if (utf8)
        *utf8 = asUtf8;
    if (marked)
        return QString::fromUtf8(QByteArrayView(bytes).sliced(kUtf8Mark.size()));
    if (asUtf8)
        return QString::fromUtf8(bytes);
    return fromCp1252(bytes);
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

QChar CsvReader::detectSeparator(QStringView text) {
    const QList<QChar>& seps = separators();
    struct Candidate {
        int first = -1, second = -1; // separators in the first two records, -1: no such record
        bool fits = true;            // every record has a part, a description and a price-like third field
        int blankLed = 0;            // fields that begin with a blank, as text after a written comma does
    };
    std::array<Candidate, 10> c{};
    bool any = false;
    for (size_t s = 0; s < 10; ++s) {
        const QChar sep = seps[qsizetype(s)];
        int found = 0;
        for (qsizetype pos = 0; pos < text.size();) {
            QStringList fields;
            const Parsed p = parseRecord(text, pos, sep, 3, &fields);
            if (!blank(text, p, pos)) {
                if (found < 2)
                    (found == 0 ? c[s].first : c[s].second) = p.separators;
                ++found;
                c[s].fits = c[s].fits && fields.size() >= 3 && priceLike(fields[2]);
                for (const QString& f : fields)
                    c[s].blankLed += !f.isEmpty() && f.front() == QLatin1Char(' ');
            }
            pos = p.next;
        }
        c[s].fits = c[s].fits && found > 0;
        any = any || found > 0;
    }
    if (!any)
        return seps[0];
    // The candidate that reads the list as a price list wins, comma, semicolon and TAB before the
    // rest (hyphens and plus signs fill part numbers and descriptions); then the one that occurs
    // equally often in both records, the most often, the earlier in the list.
    auto primary = [&](size_t s) { return s == 0 || s == 1 || s == 3; };
    auto key = [&](size_t s) {
        const Candidate& k = c[s];
        const bool equal = k.second < 0 || k.first == k.second;
        return std::make_tuple(k.first > 0, k.fits, primary(s), equal, -k.blankLed, k.first, -int(s));
    };
    size_t best = 0;
    for (size_t s = 1; s < 10; ++s)
        if (key(s) > key(best))
            best = s;
    return seps[qsizetype(best)];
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
