#pragma once
// "IPL.PLF": the merged price table saved whole so that ordinary start-ups read one file.
// Layout (little endian): the 8 bytes "VXPLF" 1A 0D 0A, a 32-bit version (1), a 32-bit row count,
// per row four texts (part, description, price, source) each as a 32-bit byte length and UTF-8
// bytes, then the CRC-32 of everything before it. Anything that does not check out is damaged.
#include "viewer/quotes/PriceTable.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vx::viewer::quotes {

class PriceListCache {
public:
    static constexpr quint32 kVersion = 1;
    // Largest cache file read (a table of millions of parts stays far below).
    static constexpr qint64 kMaxFileSize = 1024LL * 1024 * 1024;

    static QByteArray encode(const PriceTable& table);
    // Nothing when the bytes are not a whole, intact cache of this version.
    static std::optional<PriceTable> decode(const QByteArray& bytes);

    // Reads the file; nothing when it is missing, unreadable, too large or damaged.
    static std::optional<PriceTable> load(const QString& path);
    // Writes the file atomically; false (and no new file) on failure.
    static bool save(const QString& path, const PriceTable& table, QString* error = nullptr);
};

} // namespace vx::viewer::quotes
