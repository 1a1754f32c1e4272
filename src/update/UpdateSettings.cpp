#include "UpdateSettings.h"

#include "common/RegUtils.h"
#include "common/scUtils.h"
#include "update/Log.h"

namespace vx {

double UpdateSettings::readFloat(const QString& section, const QString& name, double fallback) const {
    const QString text = readString(section, name, QString());
    return text.isEmpty() ? fallback : DotStrToFloatDef(text, fallback);
}

void UpdateSettings::writeFloat(const QString& section, const QString& name, double value) {
    writeString(section, name, FloatToDotStr(value));
}

void UpdateSettings::writeInteger(const QString& section, const QString& name, qint32 value) {
    writeString(section, name, QString::number(value));
}

void UpdateSettings::deleteValue(const QString& section, const QString& name) {
    (void)section;
    (void)name;
}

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

double ViewerRegistrySettings::readFloat(const QString& section, const QString& name, double fallback) const {
    try {
        return ReadRegFloat(section, name, fallback);
    } catch (const std::exception&) {
        return fallback;
    }
}

void ViewerRegistrySettings::writeFloat(const QString& section, const QString& name, double value) {
    WriteRegFloat(section, name, value);
}

void ViewerRegistrySettings::writeInteger(const QString& section, const QString& name, qint32 value) {
    WriteRegInteger(section, name, value);
}

void ViewerRegistrySettings::deleteValue(const QString& section, const QString& name) {
    try {
        DeleteRegValue(section, name);
    } catch (const std::exception&) {
    }
}

} // namespace vx
