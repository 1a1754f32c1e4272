#pragma once
// Settings and statistics of older releases, kept in the INI files "Varnex.ini" and "Varnex.DAT"
// (plain or enciphered), copied into the settings store value by value; the file is deleted after
// a complete import and kept (for the next start) after a failed one.
#include "common/LegacyIniImport.h"
#include "platform/DateTime.h"

#include <QString>

#include <functional>

namespace vx::viewer {

// The values the defaults of the import come from.
struct LegacyDefaults {
    QString programFolder;  // FAppDir
    QString appDataDefault; // common application data folder + "\Quelt Varnex\"
    QString updateBaseUrl;  // FUpdateBaseURL
    double buildDate = 0;   // FBuildDate
    double defaultUpdateTime = 0.333333333335759;
    TDateTime today = 0;
    QString fileVersion; // the program's file version
};

// Each returns true after a complete import (the file itself is left alone here).
bool ImportIniSettings(const QString& path, const LegacyDefaults& defaults);
bool ImportStatisticsFile(const QString& path, const LegacyDefaults& defaults);

using vx::LegacyImportOutcome;

// Imports the file when it exists and deletes it after a complete import. A file whose delete
// failed is remembered by size and date, so that it does not overwrite newer settings at every
// start; a changed file is imported again.
// remove: deletes the file (QFile::remove when empty).
LegacyImportOutcome importLegacyFile(const QString& path, const std::function<bool(const QString&)>& importer,
                                     const std::function<bool(const QString&)>& remove = {});

} // namespace vx::viewer
