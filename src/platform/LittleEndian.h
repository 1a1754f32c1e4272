#pragma once
// Little-endian fields of binary formats (compound files, workbooks, drawings): read at an
// offset, written over one, or appended. Callers check bounds first.
#include <QByteArray>
#include <QtEndian>

namespace vx {

inline quint16 le16(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint16>(b.constData() + at);
}
inline quint32 le32(const QByteArray& b, qsizetype at) {
    return qFromLittleEndian<quint32>(b.constData() + at);
}
inline void putLe16(QByteArray& b, qsizetype at, quint16 v) {
    qToLittleEndian<quint16>(v, b.data() + at);
}
inline void putLe32(QByteArray& b, qsizetype at, quint32 v) {
    qToLittleEndian<quint32>(v, b.data() + at);
}
inline void appendLe16(QByteArray& b, quint16 v) {
    char s[2];
    qToLittleEndian(v, s);
    b.append(s, 2);
}
inline void appendLe32(QByteArray& b, quint32 v) {
    char s[4];
    qToLittleEndian(v, s);
    b.append(s, 4);
}

} // namespace vx
