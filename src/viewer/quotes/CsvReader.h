#pragma once
// The comma-separated reader of the alternate price lists, reading them as spreadsheets write them:
// UTF-8 after a byte-order mark or when the bytes are well-formed UTF-8 with multi-byte sequences
// (as spreadsheets on Linux write it), else Windows-1252; the separator detected from the records, a field in double
// quotes when a quote opens it, holding separators, doubled quotes and line breaks.
#include <QByteArray>
#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <limits>

namespace vx::viewer::quotes {

class CsvReader {
public:
    // The candidates, in the order that settles ties.
    static const QList<QChar>& separators();

    // The text of a list: after a leading UTF-8 byte-order mark (skipped) UTF-8, likewise bytes
    // that are well-formed UTF-8 holding a multi-byte sequence, else Windows-1252. A list whose
    // lines are partly UTF-8 (or follow a mark) and partly not is read line by line: each line
    // that is well-formed UTF-8 as UTF-8, the others as Windows-1252.
    struct Decoded {
        QString text;
        bool utf8 = false;  // the list holds UTF-8 (new lines are written in UTF-8)
        bool mixed = false; // it holds Windows-1252 lines beside them
        // Where a stretch of text read in one code page starts, in the text and in the bytes.
        struct Span {
            qsizetype text = 0, bytes = 0;
            bool utf8 = false;
        };
        QList<Span> spans;
        // The byte offset in the list of a position in text that starts a character.
        qsizetype byteAt(qsizetype pos) const;
    };
    static Decoded decodeLines(const QByteArray& bytes);
    // The text alone; utf8 as Decoded tells it.
    static QString decode(const QByteArray& bytes, bool* utf8 = nullptr);
    static bool hasUtf8Mark(const QByteArray& bytes);

    // One record: its fields (at most the number asked for) and where its text lies, line end
    // excluded.
    struct Record {
        QStringList fields;
        qsizetype begin = 0, end = 0;
    };
    // The records of a text, those that are blank left out. A quote opens a quoted field only at a
    // field's start (elsewhere it is a character); inside, a doubled quote is one quote and a quote
    // before the separator or a line end closes it. A lone quote before other text closes it too,
    // unless the text up to the next separator or line end ends with a quote: lines written with
    // bare inner quotes ("24" wide") keep them. A quoted field still open at the end of the text
    // ends at its first line end.
    static QList<Record> records(QStringView text, QChar separator, int maxFields = std::numeric_limits<int>::max());

    // The separator of a list, from the candidates that occur in the first record: first the ones
    // under which every record has a third field that reads as an amount, then comma, semicolon
    // and TAB before the others; among those, one that cuts no quoted field and no number ("0,12"
    // under a comma) and gives its fields in quotes or alike in number on every line, then one
    // that cuts nothing, then the rest; between two that cut nothing, the one giving fewer fields
    // that begin with a blank (text after a written comma), then TAB, semicolon, comma. Then the
    // one counted equally often (outside quotes) in the first two records, the one giving fewer
    // blank-led fields, the most frequent, the earlier in the list; none at all: comma.
    struct Detection {
        QChar separator;
        // The separator found (comma, semicolon or TAB) cuts numbers or quoted fields and another
        // of them reads prices too: the list cannot be read without a guess. rivals: the separator
        // found, then the others.
        bool ambiguous = false;
        QList<QChar> rivals;
    };
    static Detection detect(QStringView text);
    static QChar detectSeparator(QStringView text);
    // The same for lines given one by one.
    static QChar detectSeparator(const QStringList& lines);

    // "comma", "semicolon", "TAB", ...: a candidate as messages name it.
    static QString separatorName(QChar separator);

    // The fields of one line as a record.
    static QStringList splitLine(QStringView line, QChar separator);
    // Lines of a list's bytes (CR LF, LF or CR ends), decoded as decode() does.
    static QStringList lines(const QByteArray& bytes);
    // A field as this reader reads it back: in quotes, inner quotes doubled.
    static QString quoteField(const QString& field);
};

} // namespace vx::viewer::quotes
