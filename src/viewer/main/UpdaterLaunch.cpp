/*
 * Finds the updater program in the application data folder and decides whether to run it as the
 * window closes. It must be a file, have a readable version newer than this program's, and have a
 * signature that verifies against the given key. startUpdater then launches it detached, and
 * copyWithSignature places an updater and its signature in a folder.
 */
#include "UpdaterLaunch.h"

#include "common/VersionInfo.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/Signature.h"
#include "viewer/main/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace vx::viewer {

const QString kUpdaterFileName = QStringLiteral("TavroUpdater.exe");

UpdaterCheck checkUpdaterOnClose(const QString& appDataDir, const QString& ownVersion, const QString& publicKeyHex) {
    UpdaterCheck check;
    const auto found = findInFolder(toNativePath(appDataDir), kUpdaterFileName);
    if (!found || !QFileInfo(*found).isFile())
        return check;
    // The path is filled in as soon as the file is found, so callers get it even when the decision
    // stays None.
    check.path = *found;
    TProjInfo info;
    info.setEXEName(*found);
    info.Refresh();
    try {
        // CompareVersions must give 1, so an equal or older updater, or one with no version, is
        // left alone.
        if (info.FileVersion().isEmpty() || CompareVersions(info.FileVersion(), ownVersion) != 1)
            return check;
    } catch (const std::exception& e) {
        // An updater whose version cannot be read is not started.
        logThrown(lcViewer(), "reading the updater's version", QString::fromLocal8Bit(e.what()));
        return check;
    }
    check.decision = verifyFileSignature(*found, publicKeyHex) == SignatureCheck::Valid ? UpdaterDecision::Start
                                                                                        : UpdaterDecision::BadSignature;
    return check;
}

bool startUpdater(const QString& path) {
    QFile file(path);
    // The execute bits are added to the file's existing permissions. A failure here is not
    // checked; only the start result counts.
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    QProcess process;
    process.setProgram(path);
    process.setArguments({QStringLiteral("-silent")});
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

bool copyWithSignature(const QString& source, const QString& targetFolder) {
    const QString folder = toNativePath(targetFolder);
    const QString name = QFileInfo(source).fileName();
    const QString sig = signatureFileName(source);
    bool ok = atomicCopyFile(source, QDir(folder).filePath(name));
    const QString targetSig = QDir(folder).filePath(QFileInfo(sig).fileName());
    if (QFileInfo::exists(sig))
        ok = atomicCopyFile(sig, targetSig) && ok;
    else
        QFile::remove(targetSig); // a stale signature must not pass for the new file's
    return ok;
}

} // namespace vx::viewer
