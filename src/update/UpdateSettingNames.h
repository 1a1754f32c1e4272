#pragma once
// Names and defaults of the update settings (section "Update"). They are read through the
// settings store on every use: other processes (the Gateway, Setup) share the values.
#include "common/SettingName.h"

#include <QLatin1String>

namespace vx::updatesettings {

inline constexpr QLatin1String kSection("Update");
inline constexpr BoolSetting kInternetUpdate{QLatin1String("Internet Update"), true};
inline constexpr BoolSetting kAutoConfigure{QLatin1String("Auto Configure"), true};
inline constexpr TextSetting kProxyServer{QLatin1String("Proxy Server")};
inline constexpr IntegerSetting kProxyPort{QLatin1String("Proxy Port"), 80};
inline constexpr TextSetting kProxyUserName{QLatin1String("Proxy User Name")}; // enciphered
inline constexpr TextSetting kProxyPassword{QLatin1String("Proxy Password")};  // enciphered
inline constexpr TextSetting kInternetPath{QLatin1String("Internet Path")};    // the Gateway's base
inline constexpr IntegerSetting kMaxLogFiles{QLatin1String("Max Log Files"), 10};
inline constexpr TextSetting kAlternateFileLocation{QLatin1String("Alternate File Location")};
inline constexpr TextSetting kSendStatsResponse{QLatin1String("Send Stats Response")};
inline constexpr BoolSetting kUploadStatsToGateway{QLatin1String("Upload Stats to Gateway"), true};

} // namespace vx::updatesettings
