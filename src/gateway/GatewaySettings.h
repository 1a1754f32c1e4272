#pragma once
// The Gateway's settings: its machine-wide registry key through the registry component.
#include "common/KVReg.h"
#include "update/UpdateSettings.h"

namespace vx::gateway {

// "\Software\Quelt Varnex Gateway\" below HKEY_LOCAL_MACHINE.
extern const QString kGatewayBaseKey;

class GatewaySettings : public StoreSettings<TKVReg> {
public:
    GatewaySettings();
    TKVReg& reg() { return m_store; }
};

} // namespace vx::gateway
