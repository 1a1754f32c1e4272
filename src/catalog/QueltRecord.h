#pragma once
// The catalogue record a catalogue node ("TQueltTreeNode") carries, and its stored form: 14 texts
// in the order Record_ID ... Action, Viewer_Version, Signature.
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

namespace vx {

class ByteReader;
class TextArena;

struct QueltRecord {
    QString Record_ID;
    qint32 Version = 0;
    TDateTime Last_Modified = 0;
    QString Filename;
    QString Primary_Filename;
    bool Discontinued = false;
    TDateTime Discontinued_Date = 0;
    bool Download = false;
    bool Search = false;
    bool Search_Match = false;
    bool Subscribe_To = false;
    QString Action;
    QString Signature;
    qint32 Viewer_Version = 0;

    // The 14 stored texts, in stream order.
    QStringList toTexts() const;
    // Reads the stored texts: integers that do not convert give 1, Booleans are true only for "1",
    // dates that do not convert give 0. Missing texts count as empty.
    static QueltRecord fromTexts(const QStringList& texts);
    // The same, straight from the 14 long strings of a stream, each text decoded once.
    // arena: where the texts are decoded; null: each text on its own.
    static QueltRecord fromStream(ByteReader& r, TextArena* arena = nullptr);
    // The same into this record, every field assigned.
    void readStream(ByteReader& r, TextArena* arena = nullptr);
    // The same from the 14 stored texts already cut out of a checked stream.
    void readFields(const QByteArrayView* fields, TextArena* arena);

    bool operator==(const QueltRecord&) const = default;
};

// A date as stored: the shortest decimal form with up to 15 significant digits and "." as decimal
// point whatever the locale ("0" for zero).
QString dateToRecordText(TDateTime value);
// The same as bytes into out; the length, or -1 for the rare values only dateToRecordText writes.
int dateToRecordBytes(TDateTime value, char (&out)[32]);
// Reads a stored date: a leading "-" is the sign, every other non-digit is the decimal point; 0 when
// the text does not convert.
TDateTime recordTextToDate(const QString& text);
// Integer record text: the number, or 1 when the text is no valid integer.
qint32 recordTextToInt(const QString& text);

} // namespace vx
