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

// The digits of v from at on as a number; false when v has anything else there or more than
// maxDigits of them.
bool plainDigits(QByteArrayView v, qsizetype at, qsizetype maxDigits, qint64& out) {
    const qsizetype n = v.size() - at;
    if (n < 1 || n > maxDigits)
        return false;
    qint64 x = 0;
    for (qsizetype i = at; i < v.size(); ++i) {
        const unsigned d = unsigned(static_cast<unsigned char>(v[i])) - '0';
        if (d > 9)
            return false;
        x = x * 10 + d;
    }
    out = x;
    return true;
}

// As recordTextToInt, without a text in between for the usual ASCII digits.
qint32 viewToInt(QByteArrayView v) {
    // Up to nine digits with an optional "-" always fit; anything else takes the full conversion.
    const bool negative = !v.isEmpty() && v[0] == '-';
    qint64 x = 0;
    if (plainDigits(v, negative ? 1 : 0, 9, x))
        return qint32(negative ? -x : x);
    if (!isAscii(v))
        return recordTextToInt(viewText(v));
    bool ok = false;
    const qint32 i = v.toInt(&ok);
    return ok ? i : 1;
}

// As recordTextToDate, without texts in between for the usual ASCII forms.
TDateTime viewToDate(QByteArrayView v) {
    // The stored forms ("39000", "39000.25", "-1.5"): up to 15 digits, which are exact as an
    // integer, divided by a power of ten up to 1e15, which is exact too; the quotient is rounded
    // once, as a correct reading rounds.
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    {
        const char* p = v.data();
        const char* const end = p + v.size();
        const bool negative = p < end && *p == '-';
        p += negative ? 1 : 0;
        const char* const whole = p;
        qint64 mantissa = 0;
        unsigned d = 0;
        // At most 16 digits in all, so that the mantissa cannot overflow; the test below takes 15.
        const char* const wholeEnd = end - whole > 16 ? whole + 16 : end;
        while (p < wholeEnd && (d = unsigned(static_cast<unsigned char>(*p)) - '0') <= 9) {
            mantissa = mantissa * 10 + d;
            ++p;
        }
        const qsizetype wholeDigits = p - whole;
        qsizetype fractionDigits = 0;
        bool plain = true;
        if (p < end && *p == '.' && wholeDigits >= 1) {
            const char* const fraction = ++p;
            const char* const fractionEnd = end - whole > 17 ? whole + 17 : end;
            while (p < fractionEnd && (d = unsigned(static_cast<unsigned char>(*p)) - '0') <= 9) {
                mantissa = mantissa * 10 + d;
                ++p;
            }
            fractionDigits = p - fraction;
            plain = fractionDigits > 0; // a point needs digits on both sides
        }
        if (plain && p == end && wholeDigits >= 1 && wholeDigits + fractionDigits <= 15) {
            double x = double(mantissa);
            if (fractionDigits > 0)
                x /= kPowers[fractionDigits];
            return negative ? -x : x;
        }
    }
    char buf[64];
    if (v.isEmpty() || v.size() >= qsizetype(sizeof buf) || !isAscii(v))
        return recordTextToDate(viewText(v));
    qsizetype point = -1;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const char c = v[i];
        if ((c >= '0' && c <= '9') || (i == 0 && c == '-' && v.size() > 1)) {
            buf[i] = c;
        } else {
            if (point >= 0)
                return 0;
            point = i;
            buf[i] = '.';
        }
    }
    // Digits, with an optional "-" and digits on both sides of a point: any correctly rounded
    // reading gives the same double, so the quick one does.
    const qsizetype first = buf[0] == '-' ? 1 : 0;
    const bool plain = point < 0 ? v.size() > first : point > first && point + 1 < v.size();
    if (plain) {
        double d = 0;
        const std::from_chars_result r = std::from_chars(buf, buf + v.size(), d);
        if (r.ec == std::errc() && r.ptr == buf + v.size())
            return std::isfinite(d) ? d : 0;
    }
    bool ok = false;
    const double d = QByteArrayView(buf, v.size()).toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

} // namespace

QueltRecord QueltRecord::fromStream(ByteReader& reader, TextArena* arena) {
    QueltRecord r;
    r.readStream(reader, arena);
    return r;
}

void QueltRecord::readStream(ByteReader& reader, TextArena* arena) {
    QByteArrayView t[kRecordFieldCount];
    reader.readLongViews(t, kRecordFieldCount);
    readFields(t, arena);
}

void QueltRecord::readFields(const QByteArrayView* t, TextArena* arena) {
    auto flag = [](QByteArrayView v) { return v.size() == 1 && v[0] == '1'; };
    // Most records have no discontinuation date ("0") and one-digit versions.
    auto date = [](QByteArrayView v) { return v.size() == 1 && v[0] == '0' ? TDateTime(0) : viewToDate(v); };
    auto integer = [](QByteArrayView v) {
        const unsigned digit = v.size() == 1 ? unsigned(static_cast<unsigned char>(v[0])) - '0' : 10;
        return digit <= 9 ? qint32(digit) : viewToInt(v);
    };
    if (arena) {
        arena->assign(Record_ID, t[0]);
        arena->assign(Filename, t[3]);
        arena->assign(Primary_Filename, t[4]);
        arena->assign(Action, t[11]);
        arena->assign(Signature, t[13]);
    } else {
        Record_ID = viewText(t[0]);
        Filename = viewText(t[3]);
        Primary_Filename = viewText(t[4]);
        Action = viewText(t[11]);
        Signature = viewText(t[13]);
    }
    Version = integer(t[1]);
    Last_Modified = date(t[2]);
    Discontinued = flag(t[5]);
    Discontinued_Date = date(t[6]);
    Download = flag(t[7]);
    Search = flag(t[8]);
    Search_Match = flag(t[9]);
    Subscribe_To = flag(t[10]);
    Viewer_Version = integer(t[12]);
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
