#include "viewer/quotes/CsvReader.h"

#include "platform/Cp1252.h"

#include <algorithm>
#include <array>

namespace vx::viewer::quotes {

namespace {

constexpr QChar kQuote = QLatin1Char('"');

std::array<int, 10> countOutsideQuotes(QStringView line) {
    std::array<int, 10> counts{};
    const QList<QChar>& seps = CsvReader::separators();
    bool quoted = false;
    for (QChar c : line) {
        if (c == kQuote) {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        const qsizetype i = seps.indexOf(c);
        if (i >= 0)
            ++counts[size_t(i)];
    }
    return counts;
}

} // namespace

const QList<QChar>& CsvReader::separators() {
    static const QList<QChar> list{QLatin1Char(','), QLatin1Char(';'), QLatin1Char('#'), QLatin1Char('\t'),
                                   QLatin1Char('|'), QLatin1Char('@'), QLatin1Char('*'), QLatin1Char('-'),
                                   QLatin1Char('+'), QLatin1Char('&')};
    return list;
}

QChar CsvReader::detectSeparator(const QStringList& lines) {
    QList<QStringView> views;
    for (qsizetype i = 0; i < std::min<qsizetype>(lines.size(), 2); ++i)
        views << QStringView(lines[i]);
    return detectSeparator(views);
}

QChar CsvReader::detectSeparator(const QList<QStringView>& lines) {
    const QList<QChar>& seps = separators();
    if (lines.isEmpty())
        return seps[0];
    const auto first = countOutsideQuotes(lines[0]);
    if (lines.size() > 1) {
        const auto second = countOutsideQuotes(lines[1]);
        int best = -1;
        for (int i = 0; i < 10; ++i)
            if (first[size_t(i)] > 0 && first[size_t(i)] == second[size_t(i)] &&
                (best < 0 || first[size_t(i)] > first[size_t(best)]))
                best = i;
        if (best >= 0)
            return seps[best];
    }
    int best = -1;
    for (int i = 0; i < 10; ++i)
        if (first[size_t(i)] > 0 && (best < 0 || first[size_t(i)] > first[size_t(best)]))
            best = i;
    return best >= 0 ? seps[best] : seps[0];
}

QStringList CsvReader::splitLine(QStringView line, QChar separator) {
    QStringList fields;
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        QString field;
        if (i < n && line[i] == kQuote) {
            ++i;
            while (i < n) {
                if (line[i] == kQuote) {
                    if (i + 1 < n && line[i + 1] == kQuote) {
                        field += kQuote;
                        i += 2;
                        continue;
                    }
                    if (i + 1 == n || line[i + 1] == separator) {
                        ++i;
                        break;
                    }
                }
                field += line[i++];
            }
            // Text after the closing quote up to the separator belongs to the field too.
            while (i < n && line[i] != separator)
                field += line[i++];
        } else {
            qsizetype end = line.indexOf(separator, i);
            if (end < 0)
                end = n;
            field = line.mid(i, end - i).toString();
            i = end;
        }
        fields << field;
        if (i >= n)
            break;
        ++i; // the separator
    }
    return fields;
}

QStringList CsvReader::lines(const QByteArray& bytes) {
    const QString text = fromCp1252(bytes);
    QStringList out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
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

QList<QStringView> CsvReader::nonBlankLines(const QString& text) {
    QList<QStringView> out;
    const QStringView all(text);
    qsizetype start = 0;
    auto add = [&](qsizetype end) {
        const QStringView line = all.mid(start, end - start);
        if (!line.trimmed().isEmpty())
            out << line;
    };
    for (qsizetype i = 0; i < all.size(); ++i) {
        const QChar c = all[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        add(i);
        if (c == QLatin1Char('\r') && i + 1 < all.size() && all[i + 1] == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < all.size())
        add(all.size());
    return out;
}

QString CsvReader::quoteField(const QString& field) {
    QString f = field;
    f.replace(kQuote, QStringLiteral("\"\""));
    return kQuote + f + kQuote;
}

} // namespace vx::viewer::quotes
