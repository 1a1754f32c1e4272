#include "viewer/quotes/CsvReader.h"

#include "platform/Cp1252.h"

#include <array>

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
    if (utf8)
        *utf8 = marked;
    if (marked)
        return QString::fromUtf8(QByteArrayView(bytes).sliced(kUtf8Mark.size()));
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
    std::array<int, 10> first{}, second{};
    bool any = false;
    for (size_t s = 0; s < 10; ++s) {
        second[s] = -1;
        int found = 0;
        for (qsizetype pos = 0; pos < text.size() && found < 2;) {
            const Parsed p = parseRecord(text, pos, seps[qsizetype(s)], 0, nullptr);
            if (!blank(text, p, pos))
                (found++ == 0 ? first : second)[s] = p.separators;
            pos = p.next;
        }
        any = any || found > 0;
    }
    if (!any)
        return seps[0];
    int best = -1;
    for (int i = 0; i < 10; ++i)
        if (first[size_t(i)] > 0 && first[size_t(i)] == second[size_t(i)] &&
            (best < 0 || first[size_t(i)] > first[size_t(best)]))
            best = i;
    if (best >= 0)
        return seps[best];
    for (int i = 0; i < 10; ++i)
        if (first[size_t(i)] > 0 && (best < 0 || first[size_t(i)] > first[size_t(best)]))
            best = i;
    return best >= 0 ? seps[best] : seps[0];
}

QChar CsvReader::detectSeparator(const QStringList& lines) {
    return detectSeparator(lines.mid(0, 2).join(QLatin1Char('\n')));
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
