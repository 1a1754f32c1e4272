/*
 * Saves, loads, lists and trims the update engine's run logs, one file per run in a Logs folder
 * under the application data folder. A log's file name is its start time written as a dotted
 * number plus ".pbl". SortedUpdateLogFiles orders logs by that number, and UpdateLogMenuItems
 * turns it back into a date caption, newest first. SaveUpdateLog packs the tree as the single
 * member of a zip, and RotateUpdateLogs trims the folder by name order.
 */
#include "UpdateLogFiles.h"

#include "catalog/QueltTree.h"
#include "common/FindFile.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace vx {

QString UpdateLogsFolder(const QString& appDataDir) {
    return toNativeFolder(appDataDir) + QStringLiteral("Logs");
}

QString UpdateLogFileName(TDateTime start) {
    return FloatToDotStr(start) + QStringLiteral(".pbl");
}

QString SaveUpdateLog(TQueltTree& log, const QString& appDataDir, TDateTime start, QString* error) {
    const QString folder = UpdateLogsFolder(appDataDir);
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("Cannot create ") + folder;
        return QString();
    }
    const QString path = folder + QLatin1Char('/') + UpdateLogFileName(start);
    // The tree file SaveToFile writes, without the wait for the disk: a log is a record of the
    // run, not catalogue data. A crash right after the save may leave it empty; a saved log that
    // does not load shows nothing.
    ZipMember member;
    member.name = QFileInfo(path).fileName();
    member.data = log.SaveToStream();
    const QByteArray file = writeZipData({member}, QStringLiteral("1.0"), error);
    // An empty path means failure, with error filled in by writeZipData or atomicWriteFile; an
    // empty zip skips the write.
    return !file.isEmpty() && atomicWriteFile(path, file, -1, error, FileSync::Unsynced) ? path : QString();
}

bool LoadUpdateLog(TQueltTree& log, const QString& path) {
    return log.LoadFromFile(toNativePath(path)).ok();
}

void RotateUpdateLogs(const QString& appDataDir, int maxFiles, const QString& mask) {
    QDir folder(UpdateLogsFolder(appDataDir));
    if (!folder.exists())
        return;
    // With no mask every file in the folder counts, hidden and system files included, not only
    // logs.
    if (!mask.isEmpty())
        folder.setNameFilters({mask});
    QStringList files;
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QFileInfo& info : entries)
        files << info.absoluteFilePath();
    // The list sorts as the system's lists do, without regard to case.
    std::sort(files.begin(), files.end(),
              [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    int kept = 0;
    // Walking from the end keeps the last maxFiles names in sorted order. With five files and
    // maxFiles 3, indexes 4, 3 and 2 stay and 1 and 0 are removed; maxFiles 0 or less removes all.
    for (qsizetype i = files.size() - 1; i >= 0; --i) {
        if (kept < maxFiles)
            ++kept;
        else
            QFile::remove(files[i]);
    }
}

void PruneUpdateLogs(const QString& appDataDir, int maxFiles) {
    RotateUpdateLogs(appDataDir, maxFiles);
}

namespace {

QString logStem(const QString& path) {
    QString name = path;
    const qsizetype slash = qMax(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
    name = name.mid(slash + 1);
    // Drops the four-character extension, such as ".pbl", leaving the dotted start time.
    name.chop(4);
    return name;
}

} // namespace

QStringList SortedUpdateLogFiles(const QString& appDataDir) {
    const QString folder = UpdateLogsFolder(appDataDir);
    if (!QFileInfo(folder).isDir())
        return {};
    TFindFile finder;
    finder.setPath(toSystemPath(folder));
    finder.setFileMask(QStringLiteral("*.pbl"));
    finder.Execute();
    QStringList found = finder.GetFiles();
    std::stable_sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
        const double x = StrToFloatAny(logStem(a)), y = StrToFloatAny(logStem(b));
        // Equal numbers fall back to the paths, so the order stays total.
        return x != y ? x < y : a < b;
    });
    return found;
}

QList<UpdateLogMenuItem> UpdateLogMenuItems(const QString& appDataDir) {
    QList<UpdateLogMenuItem> items;
    if (!QFileInfo(toNativePath(appDataDir)).isDir())
        return items;
    // Creates Logs when the data folder exists, so a first run lists an empty folder.
    QDir().mkpath(UpdateLogsFolder(appDataDir));
    const QStringList found = SortedUpdateLogFiles(appDataDir);
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        UpdateLogMenuItem item;
        item.caption = FormatDateText(QStringLiteral("dddd - mmmm d^, yyyy \"at\" h:nn AM/PM"), true,
                                      StrToFloatAny(logStem(found[i])));
        item.path = found[i];
        // The tag is the item's index in the ascending list, so the newest log gets the highest
        // tag.
        item.tag = int(i);
        items << item;
    }
    return items;
}

} // namespace vx
