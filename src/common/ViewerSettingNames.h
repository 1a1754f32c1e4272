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
// "App Settings": the display settings the session reads at start.
inline constexpr BoolSetting kDisplayPopupHints{QLatin1String("Display Popup Hints"), false};
inline constexpr QLatin1String kMisspeltPopupHints("Display Poup Hints"); // retired
inline constexpr BoolSetting kShowToolbarCaptions{QLatin1String("Show Toolbar Captions"), true};
inline constexpr BoolSetting kAutoSizeToolbarImages{QLatin1String("Auto Size Toolbar Images"), true};
inline constexpr IntegerSetting kToolbarImageSize{QLatin1String("Toolbar Image Size"), 64};
inline constexpr BoolSetting kReflectedToolbarImages{QLatin1String("Reflected Toolbar Images"), true};
inline constexpr IntegerSetting kProgressBarThreshold{QLatin1String("Progress Bar Threshold"), 10};
inline constexpr IntegerSetting kSearchHighlightColor{QLatin1String("Search Highlight Color"), 128};
inline constexpr BoolSetting kLargerFonts{QLatin1String("Larger Fonts"), false};
inline constexpr BoolSetting kFormTransitions{QLatin1String("Form Transitions"), true};
inline constexpr BoolSetting kSkinApp{QLatin1String("Skin App"), true};
inline constexpr QLatin1String kAltClickZoom("Alt Click Zoom"); // retired
// Written for the statistics and the support staff.
inline constexpr TextSetting kRegionalSettings{QLatin1String("Regional Settings")};
inline constexpr TextSetting kRegionalLanguageName{QLatin1String("Regional Settings Language Name")};
inline constexpr TextSetting kOperatingSystem{QLatin1String("Operating System")};
// The window's place and the lookup panel's size.
inline constexpr IntegerSetting kLeft{QLatin1String("Left"), 0};
inline constexpr IntegerSetting kTop{QLatin1String("Top"), 0};
inline constexpr IntegerSetting kWidth{QLatin1String("Width"), 0};
inline constexpr IntegerSetting kHeight{QLatin1String("Height"), 0};
inline constexpr IntegerSetting kTreePanelWidth{QLatin1String("Tree Panel Width"), 0};
inline constexpr BoolSetting kMaximized{QLatin1String("Maximized"), false};
inline constexpr IntegerSetting kLookupPanelHeight{QLatin1String("Lookup By Name Panel Height"), 250};
inline constexpr IntegerSetting kLookupPanelWidth{QLatin1String("Lookup By Name Panel Width"), 550};

// "Doc Settings": the print margins (inches).
inline constexpr QLatin1String kDocSection("Doc Settings");
inline constexpr FloatSetting kMarginLeft{QLatin1String("Margin Left"), 0.6};
inline constexpr FloatSetting kMarginTop{QLatin1String("Margin Top"), 0};
inline constexpr FloatSetting kMarginRight{QLatin1String("Margin Right"), 0};
inline constexpr FloatSetting kMarginBottom{QLatin1String("Margin Bottom"), 0.15};

// "Error Log": the crash reports.
inline constexpr QLatin1String kErrorLogSection("Error Log");
inline constexpr BoolSetting kLogErrors{QLatin1String("Log Errors"), false};
inline constexpr IntegerSetting kErrorSending{QLatin1String("Error Sending"), 1};
inline constexpr TextSetting kSmtpHost{QLatin1String("SMTP Host")};
inline constexpr IntegerSetting kSmtpPort{QLatin1String("SMTP Port"), 0};
inline constexpr TextSetting kSmtpUserName{QLatin1String("User Name")};
inline constexpr TextSetting kSmtpPassword{QLatin1String("Password")}; // enciphered
inline constexpr TextSetting kSmtpFrom{QLatin1String("From")};
// The program's log ("varnex.log" in the application data folder) keeps debug lines too.
inline constexpr BoolSetting kLogDebugMessages{QLatin1String("Log Debug Messages"), false};

// The installation's identity (the product key) and what the statistics keep of each start
// ("Stats\User Data").
inline constexpr TextSetting kInstallationId{QLatin1String("ID")};
inline constexpr IntegerSetting kStartDate{QLatin1String("Start Date"), 0};
inline constexpr TextSetting kStatsOs{QLatin1String("OS")};
inline constexpr TextSetting kStatsAppVersion{QLatin1String("App Version")};
inline constexpr IntegerSetting kStatsSkin{QLatin1String("Skin"), 1};
inline constexpr IntegerSetting kStatsDate{QLatin1String("Date"), 0};
inline constexpr TextSetting kStatsUpdateConnection{QLatin1String("Update Connection")};

// Keys of earlier versions, deleted at start.
inline constexpr QLatin1String kRetiredPopupKey("\\Popup");
inline constexpr QLatin1String kRetiredFindKey("\\Find");

// Under the update settings' section: the day of the last finished run (the build date until then).
inline constexpr QLatin1String kLastUpdatePerformed("Last Update Performed");

} // namespace vx::viewersettings
