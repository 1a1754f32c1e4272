#include "ViewerUninstall.h"

#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "common/SelfRemovalScript.h"
#include "common/UninstallEntry.h"
#include "common/ViewerSettingNames.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

const QString kShortcutFileName = QStringLiteral("Quelt Varnex.desktop");

namespace {

QString readRoot(const QString& name) {
    try {
        return ReadRegString(QString(), name, QString());
    } catch (const std::exception&) {
        return QString();
    }
}

QString withoutTrailingSeparator(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

} // namespace

ViewerUninstall::ViewerUninstall(const ViewerUninstallContext& context, MessageBoxes* boxes)
    : m_context(context), m_boxes(boxes) {
    if (m_context.programFile.isEmpty())
        m_context.programFile = QCoreApplication::applicationFilePath();
    if (m_context.documentsDir.isEmpty())
        m_context.documentsDir = specialFolderPath(SpecialFolder::Documents);
    if (m_context.homeDir.isEmpty())
        m_context.homeDir = QDir::homePath();
    if (m_context.shortcutFolders.isEmpty())
        m_context.shortcutFolders = {specialFolderPath(SpecialFolder::AppData) + QStringLiteral("/applications"),
                                     specialFolderPath(SpecialFolder::Desktop)};
    if (m_context.processId == 0)
        m_context.processId = QCoreApplication::applicationPid();
}

void ViewerUninstall::information(const QString& text) {
    if (m_boxes)
        m_boxes->Show(QStringLiteral("Quelt Varnex Uninstall"), text, MsgType::Information, mbOK, mbOK);
}

bool ViewerUninstall::ownedFolder(const QString& folder) const {
    // The root, the home folder and anything above it never go to the trash.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QString home = QFileInfo(m_context.homeDir).canonicalFilePath();
    if (canonical.isEmpty() || canonical == QLatin1String("/"))
        return false;
    return home.isEmpty() || !(home == canonical || home.startsWith(canonical + QLatin1Char('/')));
}

void ViewerUninstall::removeDataFolder(const QString& folder, bool intact, const QString& damagedText,
                                       const QString& networkText) {
    if (!intact || !ownedFolder(folder)) {
        information(damagedText + QStringLiteral("\r\n\r\n") + folder);
        return;
    }
    const bool network =
        folder.startsWith(QLatin1String("\\\\")) || (m_context.isNetworkFolder && m_context.isNetworkFolder(folder));
    if (network) {
        information(networkText);
        return;
    }
    if (DeleteToRecycleBin(folder))
        m_trashed << folder;
}

void ViewerUninstall::btnUninstallClick() {
    if (m_done)
        return;
    m_done = true;
    using namespace viewersettings;
    const QString dataSources = readRoot(kDataSourcesDirectory.name);
    const QString appData = readRoot(kApplicationDataDirectory.name);

    const QString documents = m_context.documentsDir + QStringLiteral("/Quelt Varnex");
    if (QFileInfo(documents).isDir())
        information(QStringLiteral("Your personal files from the following folder were not automatically deleted."
                                   "\r\n\r\n\"") +
                    documents +
                    QStringLiteral("\"\r\n\r\nYou may delete these files and folders at your convenience?"));

    if (!appData.isEmpty()) {
        const QString folder = withoutTrailingSeparator(toNativePath(appData));
        if (QFileInfo(folder).isDir()) {
            const bool intact = QFileInfo(folder + QStringLiteral("/Search Indexes")).isDir() ||
                                QFileInfo::exists(folder + QStringLiteral("/Spell.cfg"));
            removeDataFolder(folder, intact,
                             QStringLiteral("The application data located at the path below, may be corrupted and "
                                            "was not removed."),
                             QStringLiteral("Varnex application data is located on a network drive and was not "
                                            "removed."));
        }
    }
    if (!dataSources.isEmpty()) {
        const QString folder = withoutTrailingSeparator(toNativePath(dataSources));
        if (QFileInfo(folder).isDir()) {
            const bool intact = findInFolder(folder, QStringLiteral("Catalogs.dat")).has_value();
            removeDataFolder(folder, intact,
                             QStringLiteral("The Catalog data located at the path below, may be corrupted and was "
                                            "not removed."),
                             QStringLiteral("Catalog data is located on a network drive and was not removed."));
        }
    }

    const QString id = readRoot(QStringLiteral("ID"));
    DeleteUninstallEntry();
    try {
        DeleteRegKey(QString());
        if (!id.isEmpty())
            WriteRegString(QString(), QStringLiteral("ID"), id);
    } catch (const std::exception&) {
    }
    RemoveProgramLinks();
}

void ViewerUninstall::RemoveProgramLinks() {
    for (const QString& folder : m_context.shortcutFolders) {
        if (folder.isEmpty() || !QFileInfo(folder).isDir())
            continue;
        // Links are removed as links; folders behind links are never entered.
        QDirIterator it(folder, {kShortcutFileName}, QDir::Files | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (it.fileName() == kShortcutFileName && QFile::remove(path))
                m_shortcuts << path;
        }
    }
}

QString ViewerUninstall::startSelfRemoval() {
    SelfRemovalOptions options;
    options.programFile = m_context.programFile;
    // The installer writes the program with its signature; both go.
    options.alsoFiles = {signatureFileName(m_context.programFile)};
    options.programFolder = QFileInfo(m_context.programFile).absolutePath();
    options.processId = m_context.processId;
    options.checks = m_context.checks;
    options.intervalMs = m_context.intervalMs;
    const QString script = writeSelfRemovalScript(options);
    if (script.isEmpty() || !startSelfRemovalScript(script))
        return QString();
    return script;
}

} // namespace vx::viewer
