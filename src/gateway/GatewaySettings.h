#pragma once
// The Gateway's settings: its machine-wide registry key through the registry component.
#include "common/KVReg.h"
#include "update/UpdateSettings.h"

namespace vx::gateway {

// "\Software\Quelt Varnex Gateway\" below HKEY_LOCAL_MACHINE.
extern const QString kGatewayBaseKey;

class GatewaySettings : public UpdateSettings {
public:
    GatewaySettings();
    TKVReg& reg() { return m_reg; }

    bool readBool(const QString& section, const QString& name, bool fallback) const override;
    qint32 readInteger(const QString& section, const QString& name, qint32 fallback) const override;
    QString readString(const QString& section, const QString& name, const QString& fallback) const override;
    void writeBool(const QString& section, const QString& name, bool value) override;
    void writeString(const QString& section, const QString& name, const QString& value) override;
    double readFloat(const QString& section, const QString& name, double fallback) const override;
    void writeFloat(const QString& section, const QString& name, double value) override;
    void writeInteger(const QString& section, const QString& name, qint32 value) override;
    void deleteValue(const QString& section, const QString& name) override;

private:
    TKVReg m_reg;
};

} // namespace vx::gateway
