#include "GatewaySettings.h"

namespace vx::gateway {

const QString kGatewayBaseKey = QStringLiteral("\\Software\\Quelt Varnex Gateway\\");

GatewaySettings::GatewaySettings() {
    m_reg.SetRootKey(TKVReg::hkLocalMachine);
    m_reg.SetBaseKey(kGatewayBaseKey);
}

bool GatewaySettings::readBool(const QString& section, const QString& name, bool fallback) const {
    return m_reg.ReadBool(section, name, fallback);
}

qint32 GatewaySettings::readInteger(const QString& section, const QString& name, qint32 fallback) const {
    return m_reg.ReadInteger(section, name, fallback);
}

QString GatewaySettings::readString(const QString& section, const QString& name, const QString& fallback) const {
    return m_reg.ReadString(section, name, fallback);
}

void GatewaySettings::writeBool(const QString& section, const QString& name, bool value) {
    m_reg.WriteBool(section, name, value);
}

void GatewaySettings::writeString(const QString& section, const QString& name, const QString& value) {
    m_reg.WriteString(section, name, value);
}

double GatewaySettings::readFloat(const QString& section, const QString& name, double fallback) const {
    return m_reg.ReadFloat(section, name, fallback);
}

void GatewaySettings::writeFloat(const QString& section, const QString& name, double value) {
    m_reg.WriteFloat(section, name, value);
}

void GatewaySettings::writeInteger(const QString& section, const QString& name, qint32 value) {
    m_reg.WriteInteger(section, name, value);
}

void GatewaySettings::deleteValue(const QString& section, const QString& name) {
    m_reg.DeleteValue(section, name);
}

} // namespace vx::gateway
