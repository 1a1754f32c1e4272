#include "LegacyIniImport.h"

#include "BuildSettings.h"

#include "common/KVCipher.h"
#include "common/KVIniFiles.h"

#include <QFile>
#include <QFileInfo>

namespace vx {

QString legacyNumber(double value) {
    return QString::number(value, 'g', 17);
}

void importLegacyRow(const TKVIniFile& ini, const LegacyRow& row, LegacySettingsTarget& target) {
    const bool present = !row.iniKey.isEmpty() && ini.ValueExists(row.iniSection, row.iniKey);
    const auto encipher = [](const QString& text) { return EncryptText(QLatin1String(TextKeyString) + text); };
    switch (row.kind) {
    case LegacyKind::TextIfSet:
    case LegacyKind::CipherIfSet: {
        const QString v = present ? ini.ReadString(row.iniSection, row.iniKey, QString()) : QString();
        if (!v.isEmpty())
            target.writeString(row.regSection, row.regName, row.kind == LegacyKind::CipherIfSet ? encipher(v) : v);
        return;
    }
    case LegacyKind::PortIfSet: {
        const qint32 v = present ? ini.ReadInteger(row.iniSection, row.iniKey, -1) : -1;
        if (v != -1)
            target.writeInteger(row.regSection, row.regName, v);
        return;
    }
    default:
        break;
    }
    if (!present && target.exists(row.regSection, row.regName))
        return;
    switch (row.kind) {
    case LegacyKind::Text:
        target.writeString(row.regSection, row.regName,
                           present ? ini.ReadString(row.iniSection, row.iniKey, row.fallback) : row.fallback);
        break;
    case LegacyKind::Cipher:
        target.writeString(row.regSection, row.regName,
                           encipher(present ? ini.ReadString(row.iniSection, row.iniKey, row.fallback) : row.fallback));
        break;
    case LegacyKind::Bool:
        target.writeBool(row.regSection, row.regName,
                         ini.ReadBool(row.iniSection, row.iniKey, row.fallback == QLatin1String("1")));
        break;
    case LegacyKind::Integer:
        target.writeInteger(row.regSection, row.regName,
                            ini.ReadInteger(row.iniSection, row.iniKey, row.fallback.toInt()));
        break;
    case LegacyKind::IntegerText:
        target.writeString(row.regSection, row.regName,
                           QString::number(ini.ReadInteger(row.iniSection, row.iniKey, row.fallback.toInt())));
        break;
    case LegacyKind::Float:
        target.writeFloat(row.regSection, row.regName,
                          ini.ReadFloat(row.iniSection, row.iniKey, row.fallback.toDouble()));
        break;
    case LegacyKind::AutoSize:
        target.writeBool(row.regSection, row.regName, ini.ReadInteger(row.iniSection, row.iniKey, 0) == 0);
        break;
    default:
        break;
    }
}

bool importLegacyRows(const QString& path, const std::vector<LegacyRow>& rows, LegacySettingsTarget& target,
                      const std::function<void(const TKVIniFile&)>& more) {
    // The file must be readable: an unreadable one would import as all defaults and then be deleted.
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return false;
    }
    try {
        TKVIniFile ini(path);
        ini.SetEncrypted(false); // never saved
        for (const LegacyRow& row : rows)
            importLegacyRow(ini, row, target);
        if (more)
            more(ini);
        return true;
    } catch (...) {
        return false;
    }
}

namespace {

QString fileStamp(const QString& path) {
    const QFileInfo info(path);
    return QStringLiteral("%1|%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
}

const QString kImportSection = QStringLiteral("Legacy Import");

} // namespace

LegacyImportOutcome importLegacyFile(const QString& path, LegacySettingsTarget& target,
                                     const std::function<bool(const QString&)>& importer,
                                     const std::function<bool(const QString&)>& remove) {
    const QString name = QFileInfo(path).fileName();
    const QString stamp = fileStamp(path);
    try {
        if (target.readString(kImportSection, name) == stamp)
            return LegacyImportOutcome::Skipped;
    } catch (...) {
    }
    if (!importer(path))
        return LegacyImportOutcome::Failed;
    if (remove ? remove(path) : QFile::remove(path)) {
        try {
            target.deleteValue(kImportSection, name);
        } catch (...) {
        }
        return LegacyImportOutcome::Imported;
    }
    try {
        target.writeString(kImportSection, name, stamp);
    } catch (...) {
    }
    return LegacyImportOutcome::Undeletable;
}

} // namespace vx
