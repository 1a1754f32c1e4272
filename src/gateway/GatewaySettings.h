#pragma once
// The Gateway's settings: its machine-wide registry key through the registry component.
#include "common/KVReg.h"
#include "update/UpdateSettings.h"

namespace vx::gateway {

// "\Software\Quelt Varnex Gateway\" below HKEY_LOCAL_MACHINE.
extern const QString kGatewayBaseKey;
// Boolean below the base key: the program's log ("varnex-gateway.log") keeps debug lines too.
inline constexpr QLatin1String kLogDebugMessages("Log Debug Messages");

class GatewaySettings : public StoreSettings<TKVReg> {
public:
    GatewaySettings();
    TKVReg& reg() { return m_store; }
};

} // namespace vx::gateway
