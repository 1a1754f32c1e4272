#pragma once
// Settings and statistics of earlier gateway versions, kept in the INI files "Gateway.ini" and
// "Gateway.dat" of the application data folder, copied into the settings key row by row. Each
// file is deleted after a complete import and kept for the next start after a failed one.
#include "GatewaySettings.h"

#include "common/LegacyIniImport.h"
#include "platform/DateTime.h"

#include <QString>

namespace vx::gateway {

// The values the defaults of the import come from.
struct GatewayLegacyDefaults {
    QString programFolder;  // with trailing separator
    QString appDataDefault; // common application data folder + "\Quelt Varnex Gateway\"
    TDateTime today = 0;
    QString fileVersion; // the program's file version
};

// Each returns true when the file was read and every row written (the file itself is left alone).
bool ImportGatewayIni(const QString& path, GatewaySettings& settings, const GatewayLegacyDefaults& defaults);
bool ImportGatewayStats(const QString& path, GatewaySettings& settings, const GatewayLegacyDefaults& defaults);

struct GatewayLegacyReport {
    bool iniFound = false, datFound = false;
    LegacyImportOutcome ini = LegacyImportOutcome::Skipped, dat = LegacyImportOutcome::Skipped;
};

// The start-up step: "Gateway.ini" of the folder when it is there, and then "Gateway.dat" when
// the ini was there. A ".dat" whose import failed is remembered in the settings key and tried
// again at the next start, with or without the ini beside it; a ".dat" alone is left alone.
GatewayLegacyReport importGatewayLegacyFiles(const QString& appDataDir, GatewaySettings& settings,
                                             const GatewayLegacyDefaults& defaults);

} // namespace vx::gateway
