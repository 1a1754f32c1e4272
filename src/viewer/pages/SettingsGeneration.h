#pragma once
// The generation of the user's settings file: its first line, new on every write of the file, by
// this process or another. Reads of it cost one short read of the file, where a value read costs
// several; a value read once is kept while the generation stays.
#include <QByteArray>
#include <QString>

namespace vx::viewer {

struct SettingsGeneration {
    QString file;
    QByteArray stamp; // empty: none (no file, or one without a stamp): read the values every time

    // The generation of the file now.
    static SettingsGeneration current();
    // A value read under this generation is still the stored one under now.
    bool holds(const SettingsGeneration& now) const {
        return !stamp.isEmpty() && stamp == now.stamp && file == now.file;
    }
};

} // namespace vx::viewer
