/*
 * Gives the settings base class its text-backed defaults: floats are kept as dot-decimal texts and
 * integers as decimal texts, both through writeString and readString. It also writes the log lines
 * StoreSettings uses when it is forgiving: a warning for a value it could not read and a debug
 * line for a failed deletion.
 */
#include "UpdateSettings.h"

#include "common/scUtils.h"
#include "update/Log.h"

namespace vx {

// An empty or missing text returns the fallback without parsing; a text that does not parse falls
// back through DotStrToFloatDef.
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

void logUnreadableSetting(const QString& section, const QString& name, const std::exception& e) {
    qCWarning(lcUpdate) << "setting" << section << name << "unreadable:" << e.what();
}

void logUndeletedSetting(const QString& section, const QString& name, const std::exception& e) {
    qCDebug(lcUpdate) << "setting" << section << name << "not deleted:" << e.what();
}

} // namespace vx
