#pragma once
// The comma-separated reader of the alternate price lists: Windows-1252 lines, the separator
// detected from the first two lines, fields optionally in double quotes.
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace vx::viewer::quotes {

class CsvReader {
public:
    // The candidates, in the order that settles ties.
    static const QList<QChar>& separators();
    // The separator of a file whose first lines are given: among the candidates counted outside
    // quotes, the one that occurs equally often in both lines, the most often; with one line (or no
    // such candidate) the most frequent of the first line; none at all: comma.
    static QChar detectSeparator(const QStringList& lines);
    static QChar detectSeparator(const QList<QStringView>& lines);
    // Splits one line. A field that starts with a quote runs to the next quote followed by the
    // separator or the line end; a doubled quote inside is one quote; a lone quote elsewhere stays.
    static QStringList splitLine(QStringView line, QChar separator);
    // Lines of a Windows-1252 text (CR LF, LF or CR ends).
    static QStringList lines(const QByteArray& bytes);
    // The same lines as views into text (decoded already), without those that are blank.
    static QList<QStringView> nonBlankLines(const QString& text);
    // A field as this reader reads it back: in quotes, inner quotes doubled.
    static QString quoteField(const QString& field);
};

} // namespace vx::viewer::quotes
