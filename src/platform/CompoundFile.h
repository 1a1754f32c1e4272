#pragma once
// The compound file container of the office formats of the 1997-2003 generation: 512- or
// 4096-byte sectors chained by a FAT (whose own sectors are listed by the DIFAT), a directory of
// storages and streams, and a mini stream of 64-byte sectors for streams under 4096 bytes. The
// reader follows every chain with bounds and loop checks and refuses a file that does not check
// out; the writer puts root-level streams each padded to at least 4096 bytes (no mini stream).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vx {

class CompoundFile {
public:
    static constexpr int kMaxStreamSize = 64 * 1024 * 1024;

    struct Stream {
        QString name;
        QByteArray data;
    };

    // True when the bytes start with the compound file signature.
    static bool hasSignature(const QByteArray& bytes);

    // Reads a whole container; nothing (and error set) when it does not check out.
    static std::optional<CompoundFile> read(const QByteArray& bytes, QString* error = nullptr);

    // Names of the streams directly below the root storage, in directory order.
    QStringList streamNames() const;
    // A root-level stream by its name, without regard to letter case.
    std::optional<QByteArray> stream(const QString& name) const;

    // A container of the given root-level streams (names of at most 31 characters). Empty on a
    // name that does not fit or a total past kMaxStreamSize.
    static QByteArray write(const QList<Stream>& streams);

private:
    QList<Stream> m_streams;
};

} // namespace vx
