#pragma once
// Byte helpers for golden tree streams.
#include "catalog/TreeStream.h"

#include <QByteArray>

namespace vxtest {

inline QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}

// A text as the stream writes it: length byte (or FF and an int32) and the bytes.
inline QByteArray shortString(const QByteArray& s) {
    vx::ByteWriter w;
    w.writeShortString(s);
    return w.data();
}

} // namespace vxtest
