#pragma once
// Where the floor writes what it fetches: beside the files the run itself creates, under names of
// its own. Where a file is created is part of the work: a new file's inode is taken near its
// folder's, and ext4 without a journal passes over the inodes freed in the last minute, so in a
// folder where packages were just replaced a creation can cost a millisecond and more. For the
// same reason a floor that stages many files between two runs leaves the second run fewer free
// inodes near its folders: the benches keep those apart (see their references).
#include "CatalogGenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace vxbench {

// The file for each of paths, as the run places it: a source's manifest in that source's folder
// below dataDir (ending in '/'), the rest (the list, the information file, packages) in tempDir.
// tag keeps the names of one call apart from those of another.
inline QStringList floorFiles(const QStringList& paths, const QString& dataDir, const QString& tempDir,
                              const QString& tag) {
    int count = 0;
    const vx::catgen::SourceInfo* sources = vx::catgen::sources(count);
    QStringList files;
    for (int i = 0; i < paths.size(); ++i) {
        const QStringList parts = paths[i].split('/', Qt::SkipEmptyParts);
        QString folder = tempDir;
        if (parts.size() >= 2 && parts.last().compare(QLatin1String("catalog.man"), Qt::CaseInsensitive) == 0) {
            for (int s = 0; s < count; ++s)
                if (parts[parts.size() - 2].compare(QLatin1String(sources[s].serverFolder), Qt::CaseInsensitive) == 0)
                    folder = dataDir + QLatin1String(sources[s].localFolder);
        }
        files << folder + "/.floor-" + tag + "-f" + QString::number(i);
    }
    return files;
}

// The files' folders that do not exist yet (the floor makes them).
inline QStringList missingFolders(const QStringList& files) {
    QStringList missing;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).path();
        if (!missing.contains(folder) && !QFileInfo::exists(folder))
            missing << folder;
    }
    return missing;
}

// Takes the floor's files out of the data folder, where a run would come upon them, with the
// folders the floor made there. The rest stays until the temp folder goes: deleting a thousand
// packages would make the next run's creations dearer, which the run's own work does not.
inline void removeFromData(const QStringList& files, const QStringList& madeFolders, const QString& dataDir) {
    for (const QString& file : files)
        if (file.startsWith(dataDir))
            QFile::remove(file);
    for (const QString& folder : madeFolders)
        if (folder.startsWith(dataDir))
            QDir().rmdir(folder);
}

} // namespace vxbench
