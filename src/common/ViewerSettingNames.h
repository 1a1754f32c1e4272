#pragma once
// Names and defaults of the Viewer's own settings below "\Software\Quelt Varnex\" that more than
// one place reads or writes (the program, its session, the statistics upload). They are read
// through the settings store on every use: other processes share the values. The update settings
// have their own header (update/UpdateSettingNames.h).
#include "common/SettingName.h"

#include <QLatin1String>

namespace vx::viewersettings {

// Values of the product key itself (the empty section).
inline constexpr TextSetting kApplicationDirectory{QLatin1String("Application Directory")};
inline constexpr TextSetting kApplicationDataDirectory{QLatin1String("Application Data Directory")};
inline constexpr TextSetting kDataSourcesDirectory{QLatin1String("Data Sources Directory")};

inline constexpr QLatin1String kAppSection("App Settings");
inline constexpr BoolSetting kDisplaySplashScreen{QLatin1String("Display Splash Screen on Startup"), true};
inline constexpr IntegerSetting kRunDays{QLatin1String("Run Days"), 0};
inline constexpr FloatSetting kRunTime{QLatin1String("Run Time"), 0};
// Kept under "App Settings" and, for the statistics upload, under "Stats\User Data".
inline constexpr FloatSetting kAverageRunTime{QLatin1String("Average Run Time"), 0};

inline constexpr QLatin1String kUserDataSection("Stats\\User Data");

// The data-source switch, the document load, printing and the layout of the main window.
inline constexpr BoolSetting kKeepFilesHighlighted{QLatin1String("Keep Files Highlighted"), true};
inline constexpr BoolSetting kDoHighlightUpdated{QLatin1String("Do Highlight Updated"), true};
inline constexpr TextSetting kLocation{QLatin1String("Location")};
inline constexpr BoolSetting kPartialListWarning{QLatin1String("Display Partial Product List Warning"), true};
inline constexpr BoolSetting kForceArial{QLatin1String("Force Arial"), false};
inline constexpr TextSetting kPdfFilePath{QLatin1String("PDF File Path")};
inline constexpr BoolSetting kExtendedBorders{QLatin1String("Extended Borders"), true};
// Per-source values, each named by the source's folder name (the start-up values add a suffix).
inline constexpr QLatin1String kHighlightedSection("Highlighted");
inline constexpr QLatin1String kStartupSection("Startup");
inline constexpr QLatin1String kStartupDefaultSuffix(" - Default");
inline constexpr QLatin1String kStartupExpandedSuffix(" - Expanded");

} // namespace vx::viewersettings
