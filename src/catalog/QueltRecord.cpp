#include "QueltRecord.h"

#include "catalog/TreeStream.h"
#include "common/scUtils.h"
#include "platform/Cp1252.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vx {

int dateToRecordBytes(TDateTime value, char (&out)[32]) {
    // Whole days, the common case, are the integer itself.
    if (value >= -1e15 && value <= 1e15 && value == std::trunc(value) && !(value == 0 && std::signbit(value))) {
        return int(std::to_chars(out, out + sizeof out, qint64(value)).ptr - out);
    }
    if (!std::isfinite(value) || value == 0)
        return -1;
    const std::to_chars_result r = std::to_chars(out, out + sizeof out, value, std::chars_format::general, 15);
    if (r.ec != std::errc() || std::memchr(out, 'e', size_t(r.ptr - out)))
        return -1; // the exponent form is written out in full by the general routine
    // A value halfway between two 15-digit texts is rounded up there and to even here: the 16th
    // and 17th significant digits "50" may be such a tie, and take the general routine.
    char digits[32];
    const std::to_chars_result e =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific, 16);
    const char* d = digits + (value < 0 ? 1 : 0); // digit 1, ".", digits 2 to 17
    if (e.ec != std::errc() || (d[16] == '5' && d[17] == '0'))
        return -1;
    return int(r.ptr - out);
}

QString dateToRecordText(TDateTime value) {
    char bytes[32];
    const int n = dateToRecordBytes(value, bytes);
    return n >= 0 ? QString::fromLatin1(bytes, n) : FloatToDotStr(value);
}

TDateTime recordTextToDate(const QString& text) {
    return DotStrToFloatDef(text, 0);
}

qint32 recordTextToInt(const QString& text) {
    bool ok = false;
    const qint32 v = text.toInt(&ok);
    return ok ? v : 1;
}

namespace {
QString boolText(bool b) {
    return b ? QStringLiteral("1") : QStringLiteral("0");
}
bool textBool(const QString& s) {
    return s == QLatin1String("1");
}
} // namespace

namespace {

bool isAscii(QByteArrayView v) {
    for (char c : v)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

QString viewText(QByteArrayView v) {
    return fromCp1252(v.data(), v.size());
}

// As recordTextToInt, without a text in between for the usual ASCII digits.
qint32 viewToInt(QByteArrayView v) {
    if (!isAscii(v))
        return recordTextToInt(viewText(v));
    bool ok = false;
    const qint32 i = v.toInt(&ok);
    return ok ? i : 1;
}

// As recordTextToDate, without texts in between for the usual ASCII forms.
TDateTime viewToDate(QByteArrayView v) {
    char buf[64];
    if (v.isEmpty() || v.size() >= qsizetype(sizeof buf) || !isAscii(v))
        return recordTextToDate(viewText(v));
    bool seenPoint = false;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if ((c >= '0' && c <= '9') || (i == 0 && c == '-' && v.size() > 1)) {
            buf[i] = c;
        } else {
            if (seenPoint)
                return 0;
            seenPoint = true;
            buf[i] = '.';
        }
    }
    bool ok = false;
    const double d = QByteArrayView(buf, v.size()).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

} // namespace

QueltRecord QueltRecord::fromStream(ByteReader& reader, TextArena* arena) {
    QByteArrayView t[kRecordFieldCount];
    for (QByteArrayView& v : t)
        if (!reader.readLongView(v))
            v = QByteArrayView();
    QueltRecord r;
    r.Record_ID = arena ? arena->text(t[0]) : viewText(t[0]);
    r.Version = viewToInt(t[1]);
    r.Last_Modified = viewToDate(t[2]);
    r.Filename = arena ? arena->text(t[3]) : viewText(t[3]);
    r.Primary_Filename = arena ? arena->text(t[4]) : viewText(t[4]);
    r.Discontinued = t[5] == QByteArrayView("1");
    r.Discontinued_Date = viewToDate(t[6]);
    r.Download = t[7] == QByteArrayView("1");
    r.Search = t[8] == QByteArrayView("1");
    r.Search_Match = t[9] == QByteArrayView("1");
    r.Subscribe_To = t[10] == QByteArrayView("1");
    r.Action = arena ? arena->text(t[11]) : viewText(t[11]);
    r.Viewer_Version = viewToInt(t[12]);
    r.Signature = arena ? arena->text(t[13]) : viewText(t[13]);
    return r;
}

QStringList QueltRecord::toTexts() const {
    return {Record_ID,
            QString::number(Version),
            dateToRecordText(Last_Modified),
            Filename,
            Primary_Filename,
            boolText(Discontinued),
            dateToRecordText(Discontinued_Date),
            boolText(Download),
            boolText(Search),
            boolText(Search_Match),
            boolText(Subscribe_To),
            Action,
            QString::number(Viewer_Version),
            Signature};
}

QueltRecord QueltRecord::fromTexts(const QStringList& t) {
    QueltRecord r;
    r.Record_ID = t.value(0);
    r.Version = recordTextToInt(t.value(1));
    r.Last_Modified = recordTextToDate(t.value(2));
    r.Filename = t.value(3);
    r.Primary_Filename = t.value(4);
    r.Discontinued = textBool(t.value(5));
    r.Discontinued_Date = recordTextToDate(t.value(6));
    r.Download = textBool(t.value(7));
    r.Search = textBool(t.value(8));
    r.Search_Match = textBool(t.value(9));
    r.Subscribe_To = textBool(t.value(10));
    r.Action = t.value(11);
    r.Viewer_Version = recordTextToInt(t.value(12));
    r.Signature = t.value(13);
    return r;
}

} // namespace vx
