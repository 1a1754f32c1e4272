#include "UpdateSettings.h"

#include "common/RegUtils.h"
#include "update/Log.h"

namespace vx {

bool ViewerRegistrySettings::readBool(const QString& section, const QString& name, bool fallback) const {
    try {
        return ReadRegBool(section, name, fallback);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "setting" << section << name << "unreadable:" << e.what();
        return fallback;
    }
}

qint32 ViewerRegistrySettings::readInteger(const QString& section, const QString& name, qint32 fallback) const {
    try {
        return ReadRegInteger(section, name, fallback);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "setting" << section << name << "unreadable:" << e.what();
        return fallback;
    }
}

QString ViewerRegistrySettings::readString(const QString& section, const QString& name, const QString& fallback) const {
    try {
        return ReadRegString(section, name, fallback);
    } catch (const std::exception& e) {
        qCWarning(lcUpdate) << "setting" << section << name << "unreadable:" << e.what();
        return fallback;
    }
}

void ViewerRegistrySettings::writeBool(const QString& section, const QString& name, bool value) {
    WriteRegBool(section, name, value);
}

void ViewerRegistrySettings::writeString(const QString& section, const QString& name, const QString& value) {
    WriteRegString(section, name, value);
}

} // namespace vx
