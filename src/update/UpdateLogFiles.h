#pragma once
// The saved update logs: one tree file per run in the application data folder's "Logs", named by
// the run's start time, kept to "Max Log Files" by the rotation, listed in the log menu.
#include "platform/DateTime.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vx {

class TQueltTree;

// FAppDataDir + "Logs" (native form, no trailing separator).
QString UpdateLogsFolder(const QString& appDataDir);
// The file name of a run started at start: FloatToDotStr(start) + ".pbl".
QString UpdateLogFileName(TDateTime start);
// Saves the log tree as a tree file with the comment "1.0", creating the folder; the file's path,
// empty on failure (error gets the reason).
QString SaveUpdateLog(TQueltTree& log, const QString& appDataDir, TDateTime start, QString* error = nullptr);
// Loads a saved log; false (and the tree unchanged) when it does not load.
bool LoadUpdateLog(TQueltTree& log, const QString& path);

// Keeps the newest maxFiles files of the folder (by name) and deletes the rest. The run's rotation
// and the pruning after the settings are saved both use it. mask: only the files it matches
// count and go (the Gateway's "*.pbl"); empty: files of any extension.
void RotateUpdateLogs(const QString& appDataDir, int maxFiles, const QString& mask = QString());
void PruneUpdateLogs(const QString& appDataDir, int maxFiles);

// The saved logs ("*.pbl" of "Logs") ordered by the date-time number of their names, oldest
// first; the file system lists them in no particular order.
QStringList SortedUpdateLogFiles(const QString& appDataDir);

// One entry of the "Last 10 Update Log Files" menu (the found files from the last to the first).
struct UpdateLogMenuItem {
    QString caption; // "Monday - May 4th, 2009 at 9:05 AM"
    QString path;    // the file itself: the list may change before the click
    int tag = 0;     // index in the sorted list
};
// The menu's entries; creates "Logs" when the application data folder exists.
QList<UpdateLogMenuItem> UpdateLogMenuItems(const QString& appDataDir);

} // namespace vx
