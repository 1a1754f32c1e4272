/*
 * Points the Gateway's settings store at its machine-wide base key below HKEY_LOCAL_MACHINE.
 */
#include "GatewaySettings.h"

namespace vx::gateway {

const QString kGatewayBaseKey = QStringLiteral("\\Software\\Quelt Varnex Gateway\\");

GatewaySettings::GatewaySettings() {
    m_store.SetRootKey(TKVReg::hkLocalMachine);
    m_store.SetBaseKey(kGatewayBaseKey);
}

} // namespace vx::gateway
