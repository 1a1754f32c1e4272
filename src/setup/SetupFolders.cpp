/*
 * Maps the platform's special folders to the placeholder names the installer stores, and swaps a
 * placeholder for its folder at the start of a path or back again. It also finds the nearest
 * folder of a path that already exists and judges free space. measureSpace resolves each target to
 * that nearest folder, asks the probe about its file system and sums the needs of all targets
 * sharing one device before comparing them with that device's free space.
 */
#include "SetupFolders.h"

#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStorageInfo>

#include <sys/stat.h>

namespace vx::setup {

namespace {

// Empty when the platform names no such folder. Otherwise the subfolder is joined with "/", the
// path is cleaned and then turned into system form.
QString systemFolder(SpecialFolder folder, const QString& below = QString()) {
    QString path = specialFolderPath(folder);
    if (path.isEmpty())
        return QString();
    if (!below.isEmpty())
        path += QLatin1Char('/') + below;
    return toSystemPath(QDir::cleanPath(path));
}

bool isSeparator(QChar c) {
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

} // namespace

// Order matters for collapsing: "Common Files" is tried before Program Files, so a path inside it
// becomes "%PROGRAM_FILES_COMMON%\x" rather than "%PROGRAM_FILES%\Common Files\x". The X86 and
// LOCAL names repeat a folder, so collapsing never produces them.
QList<PathPlaceholder> pathPlaceholders() {
    const QString programFiles = systemFolder(SpecialFolder::ProgramFiles);
    const QString common = systemFolder(SpecialFolder::ProgramFiles, QStringLiteral("Common Files"));
    const QString appData = systemFolder(SpecialFolder::AppData);
    return {
        {QStringLiteral("%COMMON_APPDATA%"), systemFolder(SpecialFolder::CommonAppData)},
        {QStringLiteral("%PROGRAM_FILES_COMMON%"), common},
        {QStringLiteral("%PROGRAM_FILES_COMMONX86%"), common},
        {QStringLiteral("%APPDATA%"), appData},
        {QStringLiteral("%LOCAL_APPDATA%"), appData},
        {QStringLiteral("%PROGRAM_FILES%"), programFiles},
        {QStringLiteral("%PROGRAM_FILESX86%"), programFiles},
    };
}

QString ExpandPathPlaceholders(const QString& path) {
    if (!path.startsWith(QLatin1Char('%')))
        return path;
    // The closing "%" must fall within the first 255 characters, but the rest of the full path is
    // kept after the folder.
    const QString considered = path.left(255);
    const int second = considered.indexOf(QLatin1Char('%'), 1);
    if (second < 0)
        return path;
    // The name keeps both "%" signs and is upper-cased, so "%appdata%\Foo" matches "%APPDATA%". A
    // placeholder whose folder is empty never matches, and the path comes back as given.
    const QString name = considered.left(second + 1).toUpper();
    for (const PathPlaceholder& p : pathPlaceholders())
        if (p.name == name && !p.folder.isEmpty())
            return p.folder + path.mid(second + 1);
    return path;
}

QString CollapsePathPlaceholders(const QString& path) {
    // The comparison is made in system form, but a path that matches nothing is returned exactly
    // as passed in, not in system form.
    const QString system = toSystemPath(path);
    for (const PathPlaceholder& p : pathPlaceholders()) {
        if (p.folder.isEmpty() || !system.startsWith(p.folder, Qt::CaseInsensitive))
            continue;
        // "~/.local/opt" does not begin "~/.local/optional".
        if (system.size() > p.folder.size() && !isSeparator(system.at(p.folder.size())))
            continue;
        return p.name + system.mid(p.folder.size());
    }
    return path;
}

QString FindExistingParentFolder(const QString& path) {
    // Only absolute native paths are walked; an empty or relative path gives an empty result.
    QString folder = QDir::cleanPath(toNativePath(ExpandPathPlaceholders(path)).trimmed());
    if (folder.isEmpty() || !folder.startsWith(QLatin1Char('/')))
        return QString();
    // Climbs one parent at a time. A path whose parents are all missing ends at "/", which gives
    // an empty result when it is not a folder.
    while (!QFileInfo(folder).isDir()) {
        if (folder == QLatin1String("/"))
            return QString();
        folder = QFileInfo(folder).path();
    }
    return SetTrailingBackslash(toSystemPath(folder));
}

std::optional<FileSystemSpace> probeFileSystem(const QString& nativeFolder) {
    struct stat st {};
    // stat both rejects non-folders and supplies st_dev, which measureSpace uses to group targets
    // by file system.
    if (::stat(QFile::encodeName(nativeFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    QStorageInfo info(nativeFolder);
    if (!info.isValid())
        return std::nullopt;
    return FileSystemSpace{quint64(st.st_dev), info.bytesAvailable()};
}

void measureSpace(QList<SpaceNeed>& needs, const SpaceProbe& probe) {
    // Kept parallel to needs, so the second pass can reuse each probe without asking again.
    QList<std::optional<FileSystemSpace>> spaces;
    QHash<quint64, qint64> sums;
    for (const SpaceNeed& n : needs) {
        const QString existing = FindExistingParentFolder(n.path);
        std::optional<FileSystemSpace> space;
        if (!existing.isEmpty())
            space = probe(toNativePath(existing));
        spaces << space;
        if (space)
            sums[space->device] += n.need;
    }
    for (int i = 0; i < needs.size(); ++i) {
        SpaceNeed& n = needs[i];
        const auto& space = spaces[i];
        n.available = space ? space->available : 0;
        // Example: needs of 60 and 50 on one device offering 100 sum to 110, so both are marked
        // not enough, even though each would fit alone.
        n.enough = space && space->available > sums.value(space->device);
    }
}

} // namespace vx::setup
