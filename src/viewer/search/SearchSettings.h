/*
 * Registry section and key names with the defaults the search page reads and writes through its
 * settings routines.
 */
#pragma once
// Setting names and defaults of the search page (settings routines of the Viewer).
#include <QString>

namespace vx::viewer::SearchSettings {

inline const QString Section = QStringLiteral("Search");
inline const QString SearchText = QStringLiteral("Search Text");
inline const QString FromDate = QStringLiteral("Search From Date");
inline const QString ToDate = QStringLiteral("Search To Date");
inline const QString SearchType = QStringLiteral("Search Type");
inline const QString DoNotSearch = QStringLiteral("Do Not Search");
inline const QString DoFindAfterSearch = QStringLiteral("Do Find After Search");
inline const QString PanelWidth = QStringLiteral("Search Settings Panel Width");

// Stored and read as integers, then turned into dates by the search page.
inline constexpr int DefaultFromDate = 38737; // 20 January 2006
inline constexpr int DefaultToDate = 38755;   // 7 February 2006
// The page selects the date tab only for 1; any other stored value gives the text tab.
inline constexpr int DefaultSearchType = 0;   // 0 text page, 1 date page
inline constexpr bool DefaultDoFindAfterSearch = true;
// The page treats any width of zero or less as none stored and then picks the panel width itself.
inline constexpr int DefaultPanelWidth = -1;

// The doubled backslash in the literal is one backslash character in the name.
inline const QString StatsSection = QStringLiteral("Stats\\Searches");
inline const QString UserDataSection = QStringLiteral("Stats\\User Data");
inline const QString SearchData = QStringLiteral("Search Data");

inline const QString AppSettings = QStringLiteral("App Settings");
inline const QString HighlightColor = QStringLiteral("Search Highlight Color");

} // namespace vx::viewer::SearchSettings
