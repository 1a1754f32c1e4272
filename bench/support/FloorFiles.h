#pragma once
// Where the floor writes what it fetches: beside the files the run itself creates, each under a
// name of the floor's own and removed once timed. Where a file is created is part of the work: the
// file system gives a new file an inode near its folder's, and ext4 without a journal passes over
// the inodes freed in the last minute, so in a folder where the run has just replaced packages a
// creation costs up to a millisecond and more, in a fresh folder some microseconds.
#include "CatalogGenerator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace vxbench {

// The file for each of paths, as the run places it: a source's manifest in that source's folder
// below dataDir (ending in '/'), the rest (the list, the information file, packages) in tempDir.
inline QStringList floorFiles(const QStringList& paths, const QString& dataDir, const QString& tempDir) {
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
        files << folder + "/.floor-f" + QString::number(i);
    }
    return files;
}

// The same paths into a folder of their own, folder/f0, f1, ...: the floor as it was placed before.
inline QStringList floorFilesApart(const QStringList& paths, const QString& folder) {
    QStringList files;
    for (int i = 0; i < paths.size(); ++i)
        files << folder + "/f" + QString::number(i);
    return files;
}

// The files' folders that do not exist yet (the floor makes them; they go with the files).
inline QStringList missingFolders(const QStringList& files) {
    QStringList missing;
    for (const QString& file : files) {
        const QString folder = QFileInfo(file).path();
        if (!missing.contains(folder) && !QFileInfo::exists(folder))
            missing << folder;
    }
    return missing;
}

// Removes the files, then those of their folders that the floor made (empty by then).
inline void removeFiles(const QStringList& files, const QStringList& madeFolders = {}) {
    for (const QString& file : files)
        QFile::remove(file);
    for (const QString& folder : madeFolders)
        QDir().rmdir(folder);
}

} // namespace vxbench
