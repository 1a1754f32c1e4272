/*
 * Places downloaded or copied programs only after their signature checks out, starts programs
 * detached, and clears a leftover updater from folders. placeSignedProgram takes its key through
 * programKeyHex and moves the signature before the program. DeleteLeftoverUpdater retries its
 * delete through a wait the caller supplies.
 */
#include "SignedProgram.h"

#include "BuildSettings.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Signature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace vx::viewer {

QString programKeyHex(const QString& keyHex) {
    return keyHex.isEmpty() ? QString::fromLatin1(SigningPublicKey) : keyHex;
}

bool placeSignedProgram(const QString& staged, const QString& target, const QString& keyHex, bool executable) {
    const QString sig = signatureFileName(staged);
    // Any result other than Valid discards the staged program and its signature, so a rejected
    // download cannot be placed by a later call.
    if (verifyFileSignature(staged, programKeyHex(keyHex)) != SignatureCheck::Valid) {
        QFile::remove(staged);
        QFile::remove(sig);
        return false;
    }
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile::remove(target);
    // The executable bits go on only now, after the check has passed.
    if (executable)
        QFile::setPermissions(staged, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // If either move fails, whatever reached the target and its signature is removed. The old
    // program is already gone by then, so the target ends up with no program rather than a
    // mismatched pair.
    if (!atomicReplace(sig, signatureFileName(target)) || !atomicReplace(staged, target)) {
        QFile::remove(target);
        QFile::remove(signatureFileName(target));
        return false;
    }
    return true;
}

bool startDetachedProgram(const QString& path, const QStringList& arguments) {
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setWorkingDirectory(QFileInfo(path).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

void DeleteLeftoverUpdater(const QStringList& folders, const std::function<void(int ms)>& wait) {
    for (const QString& folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString exe = toNativeFolder(folder) + QStringLiteral("TavroUpdater.exe");
        // The signature is removed even when the program itself is absent.
        QFile::remove(signatureFileName(exe));
        if (!QFileInfo::exists(exe))
            continue;
        QFile::remove(exe);
        // After the first delete there are at most 11 more tries. With a wait set, that is 11 ×
        // 250 ms = 2750 ms at most; without one, the retries follow each other at once.
        for (int i = 0; i < 11 && QFileInfo::exists(exe); ++i) {
            if (wait)
                wait(250);
            QFile::remove(exe);
        }
    }
}

} // namespace vx::viewer
