#pragma once
// The plainest in-process read of zip members, for the floors: the file read whole, the end record
// and the central directory walked, each wanted member inflated by libdeflate and its CRC checked.
// It takes plain archives only (no zip64, no encryption); anything else is a failure.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <libdeflate.h>

#include <cstring>
#include <functional>
#include <memory>

namespace vxbench {

inline quint32 le32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
inline quint16 le16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}

// One inflater per thread: the floors run on as many threads as the work they judge.
inline libdeflate_decompressor* threadInflater() {
    thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
    return inflater.get();
}

// Inflates the members of the archive bytes zip that want(name) picks, each into out and then to
// take(name, out). False when the archive is not plain or a picked member does not read.
inline bool inflateMembers(const QByteArray& zip, const std::function<bool(QByteArrayView)>& want,
                           const std::function<void(QByteArrayView, const QByteArray&)>& take, QByteArray& out) {
    const auto* data = reinterpret_cast<const uchar*>(zip.constData());
    const qsizetype size = zip.size();
    qsizetype end = size - 22;
    while (end >= 0 && le32(data + end) != 0x06054b50)
        --end;
    if (end < 0)
        return false;
    qsizetype at = le32(data + end + 16);
    for (int n = le16(data + end + 10); n > 0; --n) {
        if (at + 46 > size)
            return false;
        const qsizetype nameLength = le16(data + at + 28);
        const qsizetype next = at + 46 + nameLength + le16(data + at + 30) + le16(data + at + 32);
        const QByteArrayView name(zip.constData() + at + 46, nameLength);
        if (!want(name)) {
            at = next;
            continue;
        }
        const int method = le16(data + at + 10);
        const quint32 crc = le32(data + at + 16);
        const qsizetype packed = le32(data + at + 20);
        const qsizetype unpacked = le32(data + at + 24);
        const qsizetype local = le32(data + at + 42);
        if (local + 30 > size)
            return false;
        const qsizetype start = local + 30 + le16(data + local + 26) + le16(data + local + 28);
        if (start + packed > size)
            return false;
        out.resize(unpacked);
        if (method == 0)
            std::memcpy(out.data(), data + start, size_t(unpacked));
        else if (method != 8 ||
                 libdeflate_deflate_decompress(threadInflater(), data + start, size_t(packed), out.data(),
                                               size_t(unpacked), nullptr) != LIBDEFLATE_SUCCESS)
            return false;
        if (libdeflate_crc32(0, out.constData(), size_t(unpacked)) != crc)
            return false;
        take(name, out);
        at = next;
    }
    return true;
}

// The package file read whole into zip (its room reused); false when it does not read.
inline bool readWhole(const QString& path, QByteArray& zip) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    zip.resize(file.size());
    return file.read(zip.data(), zip.size()) == zip.size();
}

} // namespace vxbench
