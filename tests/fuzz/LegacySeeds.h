#pragma once
// The legacy-import targets' shared input scheme: a settings file and a statistics file, each
// plain or enciphered. The first input byte picks (bit 1: the statistics file; bit 0: enciphered
// before it is stored); the rest is the file.
#include "FuzzSupport.h"

#include "BuildSettings.h"

#include "common/KVIniFiles.h"

namespace vxfuzz {

inline Seeds legacySeeds(const QString& settingsName, const QByteArray& settings, const QString& statsName,
                         const QByteArray& stats) {
    const QByteArray phrase(vx::IniPassPhrase);
    return Seeds{{settingsName, '\0' + settings},
                 {settingsName + QStringLiteral("-enciphered"), '\1' + vx::TKVIniFile::encipherFile(settings, phrase)},
                 {statsName, '\2' + stats},
                 {statsName + QStringLiteral("-enciphered"), '\3' + vx::TKVIniFile::encipherFile(stats, phrase)}};
}

struct LegacyInput {
    QByteArray bytes; // as stored on disk
    bool statistics = false;
};

// Empty bytes and settings for an empty input.
inline LegacyInput legacyInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return {};
    LegacyInput in{input(data + 1, size - 1), (data[0] & 2) != 0};
    if (data[0] & 1)
        in.bytes = vx::TKVIniFile::encipherFile(in.bytes, QByteArray(vx::IniPassPhrase));
    return in;
}

} // namespace vxfuzz
