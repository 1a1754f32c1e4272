#pragma once
// The folders of an installation: the path placeholders the installer shows and stores, the
// nearest existing folder of a path still to be created, and the free space of the targets.
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vx::setup {

struct PathPlaceholder {
    QString name;   // "%PROGRAM_FILES%"
    QString folder; // system form ("\"), no trailing separator
};
// In the order collapsing tries them; where two name one folder, the first one wins.
QList<PathPlaceholder> pathPlaceholders();

// A path beginning with a known placeholder gets its folder in place of it; anything else comes
// back unchanged. Only the first 255 characters are considered.
QString ExpandPathPlaceholders(const QString& path);
// The first placeholder whose folder begins the path (without regard to case, up to a separator)
// takes its place, once.
QString CollapsePathPlaceholders(const QString& path);

// The folder itself when it exists, else the nearest existing folder above it (system form with
// trailing "\"); empty when none exists.
QString FindExistingParentFolder(const QString& path);

// What a folder's file system offers: an id shared by every folder on the same file system, and
// the bytes available to this user.
struct FileSystemSpace {
    quint64 device = 0;
    qint64 available = 0;
};
// The seam tests replace; the default asks the file system (nothing for a missing folder).
using SpaceProbe = std::function<std::optional<FileSystemSpace>(const QString& nativeFolder)>;
std::optional<FileSystemSpace> probeFileSystem(const QString& nativeFolder);

struct SpaceNeed {
    QString path; // as shown (placeholders allowed)
    qint64 need = 0;
    qint64 available = 0; // of the folder's file system, 0 when no folder exists
    bool enough = false;  // the needs of every target on this file system fit together
};
// Fills available and enough for each need: needs on one file system are summed and compared
// with what it offers (strictly greater, as a single target is).
void measureSpace(QList<SpaceNeed>& needs, const SpaceProbe& probe = probeFileSystem);

} // namespace vx::setup
