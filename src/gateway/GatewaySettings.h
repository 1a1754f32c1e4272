#pragma once
// The Gateway's settings: its machine-wide registry key through the registry component.
#include "common/KVReg.h"
#include "common/SettingName.h"
#include "update/UpdateSettings.h"

namespace vx::gateway {

// Mail settings of section "Update" beyond the dialog's first ones.
// The certificates a relay's own certificate is checked against instead of the system's.
inline constexpr TextSetting kSmtpCaFile{QLatin1String("SMTP CA File")};
// The display name and local part of the sender made when "From" is empty.
inline constexpr QLatin1String kMadeSenderName("Quelt Varnex Gateway");
inline constexpr QLatin1String kMadeSenderLocal("gateway");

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
