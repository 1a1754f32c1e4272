/*
 * Converts between Windows-1252 bytes and UTF-16 text. Bytes below 0x80 and from 0xA0 up map to
 * the code point of the same value. Bytes 0x80-0x9F go through the 32-entry kHigh table, in both
 * directions.
 */
#include "Cp1252.h"

#include <array>

namespace vx {

namespace {

constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Reverse lookup by linear search over kHigh; -1 when the character has no byte.
int byteFor(char16_t u) {
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    for (int i = 0; i < 32; ++i) {
        if (kHigh[i] == u)
            return 0x80 + i;
    }
    return -1;
}

} // namespace

QChar cp1252ToChar(unsigned char byte) {
    if (byte >= 0x80 && byte <= 0x9F)
        return QChar(kHigh[byte - 0x80]);
    return QChar(byte);
}

QString fromCp1252(const char* data, qsizetype size) {
    QString out(size, Qt::Uninitialized);
    QChar* d = out.data();
    for (qsizetype i = 0; i < size; ++i)
        d[i] = cp1252ToChar(static_cast<unsigned char>(data[i]));
    return out;
}

QString fromCp1252(const QByteArray& bytes) {
    return fromCp1252(bytes.constData(), bytes.size());
}

char charToCp1252(QChar c) {
    int b = byteFor(c.unicode());
    return b < 0 ? '?' : static_cast<char>(b);
}

bool hasCp1252Byte(QChar c) {
    return byteFor(c.unicode()) >= 0;
}

QByteArray toCp1252(const QString& text) {
    // Written in place: tree files and index members encode every field and document this way.
    QByteArray out(text.size(), Qt::Uninitialized);
    char* o = out.data();
    const auto* p = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = p[i];
        // Fast path for the same-value ranges; U+00E9, for example, becomes byte 0xE9.
        if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
            *o++ = char(u);
            continue;
        }
        // A surrogate pair is one character without a byte: one "?".
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
            ++i;
        *o++ = charToCp1252(QChar(u));
    }
    // Skipped low surrogates make the output shorter than the text, so the unused slack is cut.
    out.truncate(o - out.constData());
    return out;
}

} // namespace vx
