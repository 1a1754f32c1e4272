/*
 * Fetches the updater program, checks its signature, places it in the application data folder and
 * offers to start it. Timer1Timer runs run(), which asks whether the release candidate is wanted.
 * run() then takes downloadPath, for internet updates or the release-candidate server, or
 * copyPath, for the alternate file location. Both paths stage the program and its .sig in the work
 * folder and hand them to placeSignedProgram; offerToRun checks the signature once more before
 * starting. CancelDownloadBtnClick sets m_cancelled and cancels the engine, and each fetch or copy
 * step checks that flag.
 */
#include "UpdaterDownload.h"

#include "InfoFile.h"
#include "SignedProgram.h"

#include "BuildSettings.h"
#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/Signature.h"
#include "update/Log.h"
#include "update/UpdateSettingNames.h"

#include <QDir>
#include <QFile>
#include <QUrl>

namespace vx::viewer {

// Shown instead of the general failure text whenever the engine's host-unreachable handler fired
// during the run.
const QString kUpdaterUnreachableText =
    QStringLiteral("Unable to connect to the update server.\r\n\r\nCheck your connection settings.");

namespace {

const QString kCaption = QStringLiteral("Quelt Varnex");
const QString kFailedText = QStringLiteral("The download of the \"TavroUpdater.exe\" failed!");

} // namespace

bool UpdaterDownloadHost::startProgram(const QString& path, const QStringList& arguments) {
    // Starts the program detached, so it keeps running after this process ends.
    return startDetachedProgram(path, arguments);
}

QString UpdaterDownload::defaultReleaseCandidateBase() {
    return QStringLiteral("http://") + QString::fromLatin1(ReleaseCandidateHost) +
           QStringLiteral("/quelt/release_candidate/");
}

UpdaterDownload::UpdaterDownload(const UpdaterDownloadContext& context, MessageBoxes* boxes, UpdaterDownloadHost* host)
    : m_context(context), m_boxes(boxes), m_host(host) {
    // A null host is replaced by an owned default whose hooks the file calls unconditionally.
    if (!m_host) {
        m_defaultHost = std::make_unique<UpdaterDownloadHost>();
        m_host = m_defaultHost.get();
    }
    // run() compares m_base with this base to force the download path, so it must never be empty.
    if (m_context.releaseCandidateBase.isEmpty())
        m_context.releaseCandidateBase = defaultReleaseCandidateBase();
    m_engine = std::make_unique<TUpdateEngine>(m_context.engine);
}

UpdaterDownload::~UpdaterDownload() = default;

int UpdaterDownload::box(const QString& text, int type, int buttons, int defaultButton) {
    // Without boxes defaultButton comes back: the first question then answers Cancel and run()
    // ends as Closed.
    if (!m_boxes)
        return defaultButton;
    return m_boxes->Show(kCaption, text, static_cast<MsgType>(type), buttons, defaultButton);
}

void UpdaterDownload::CancelDownloadBtnClick() {
    // Only flags the cancel; the running fetch or copy sees it through the engine and m_cancelled.
    m_cancelled = true;
    m_engine->Cancel();
}

UpdaterDownloadOutcome UpdaterDownload::Timer1Timer() {
    const UpdaterDownloadOutcome outcome = run();
    // Whatever happened: the engine's usual handlers, the normal cursor.
    m_engine->RestoreHttpHandlers();
    m_host->setCancelEnabled(false);
    m_host->setBusy(false);
    return outcome;
}

UpdaterDownloadOutcome UpdaterDownload::run() {
    // Reset on each run, so a release-candidate base chosen earlier with Ctrl does not carry over.
    m_base = m_context.engine.updateBaseUrl;
    QString name = QStringLiteral("TavroUpdater.exe");
    const int answer = box(QStringLiteral("Instead of the latest officially released version, would you prefer to "
                                          "download the latest release candidate version?"),
                           int(MsgType::Confirmation), mbYes | mbNo | mbCancel, mbCancel);
    if (answer == mbCancel)
        return UpdaterDownloadOutcome::Closed;
    const bool candidate = answer == mbYes;
    if (candidate) {
        name = QStringLiteral("RCTavroUpdater.exe");
        // Only with Ctrl held does the candidate come from the release-candidate server. Otherwise
        // RCTavroUpdater.exe is fetched from the usual base.
        if (m_host->ctrlHeld())
            m_base = m_context.releaseCandidateBase;
    }
    m_host->setBusy(true);
    using namespace updatesettings;
    UpdateSettings* s = m_context.engine.settings;
    // Missing settings count as internet update. A base equal to the release-candidate base
    // downloads even when updates otherwise come from the alternate location.
    const bool internet = !s || s->readBool(kSection, kInternetUpdate.name, kInternetUpdate.fallback);
    if (internet || m_base == m_context.releaseCandidateBase)
        return downloadPath(name, candidate);
    return copyPath();
}

bool UpdaterDownload::fetchToFile(const QString& url, const QString& destination) {
    if (m_cancelled)
        return false;
    const HttpResult result = m_engine->http().get(QUrl(url), destination);
    // A cancel that arrives during a complete fetch still makes it fail.
    return result.ok && !m_cancelled;
}

UpdaterDownloadOutcome UpdaterDownload::downloadPath(const QString& name, bool candidate) {
    TUpdateEngine& e = *m_engine;
    e.BeginRun();
    e.ConfigureUpdateLocation();
    e.setLocation(m_base, true);
    m_host->setStatus(QStringLiteral("Getting the latest version information, Please Wait..."));
    m_host->processMessages();
    m_unreachable = false;
    // Lets the failure message tell an unreachable server from other errors.
    e.setHostUnreachableHandler([this] { m_unreachable = true; });
    // The small info file is fetched without progress reports.
    e.http().onProgress = nullptr;
    const QString work = toNativeFolder(m_context.engine.tempDir);
    QDir().mkpath(work);

    // Without the served version nothing is offered: a lost connection is no downgrade.
    const QString infoPath = work + QStringLiteral("Info.Tavro");
    // Removed first, so a stale Info.Tavro is never read after a failed fetch.
    QFile::remove(infoPath);
    if (!fetchToFile(m_base + QStringLiteral("Info.Tavro"), infoPath)) {
        QFile::remove(infoPath);
        if (m_cancelled) {
            box(QStringLiteral("The download was cancelled"), int(MsgType::Information), mbOK, mbOK);
            return UpdaterDownloadOutcome::Cancelled;
        }
        box(m_unreachable ? kUpdaterUnreachableText : kFailedText, int(MsgType::Error), mbOK, mbOK);
        return UpdaterDownloadOutcome::Failed;
    }
    QString served;
    {
        // The scope closes the info file before it is deleted below.
        TInfoFile info(infoPath);
        served = candidate ? info.releaseCandidateVersion() : info.updaterVersion();
    }
    QFile::remove(infoPath);
    int order = 0;
    try {
        // 0 ends as up to date and 2 asks about a downgrade; any other result downloads without
        // asking.
        order = CompareVersions(served, e.ownVersion());
    } catch (const std::exception& e) {
        logSwallowed(lcUpdate(), "comparing the updater's version", QString::fromLocal8Bit(e.what()));
        box(kFailedText, int(MsgType::Error), mbOK, mbOK);
        return UpdaterDownloadOutcome::Failed;
    }
    if (order == 0) {
        box(candidate ? QStringLiteral("You are currently running the latest release of the Release Candidate version "
                                       "of the Quelt Varnex!")
                      : QStringLiteral("You are currently running the latest release of the Quelt Varnex!"),
            int(MsgType::Information), mbOK, mbOK);
        m_host->processMessages();
        return UpdaterDownloadOutcome::UpToDate;
    }
    // Declining the downgrade, or having no boxes (default No), ends as Declined without
    // downloading.
    if (order == 2 && box(QStringLiteral("You are running a newer version than the general release version.  Would you "
                                         "like to downgrade to version ") +
                              served + QStringLiteral("?"),
                          int(MsgType::Confirmation), mbYes | mbNo, mbNo) != mbYes)
        return UpdaterDownloadOutcome::Declined;

    // The program and its signature go to the work folder; only both whole and verified move on.
    e.http().onProgress = [this](qint64 received, qint64 total) {
        m_engine->acHTTPProgress2(m_host->progress(), received, total);
    };
    // Cancel is enabled only while the program and its signature are fetched.
    m_host->setCancelEnabled(true);
    m_cancelled = false;
    const QString staged = work + QStringLiteral("TavroUpdater.exe");
    const QString stagedSig = signatureFileName(staged);
    QFile::remove(staged);
    QFile::remove(stagedSig);
    // The signature is fetched only after the program arrived.
    const bool fetched =
        fetchToFile(m_base + name, staged) && fetchToFile(m_base + name + QStringLiteral(".sig"), stagedSig);
    m_host->processMessages();
    m_host->setCancelEnabled(false);
    // Cancellation is checked before the fetch result, so a cancelled run reports the cancel and
    // not a failure.
    if (m_cancelled) {
        QFile::remove(staged);
        QFile::remove(stagedSig);
        box(QStringLiteral("The download was cancelled"), int(MsgType::Information), mbOK, mbOK);
        return UpdaterDownloadOutcome::Cancelled;
    }
    const QString target = toNativeFolder(m_context.engine.appDataDir) + QStringLiteral("TavroUpdater.exe");
    // Both staged files go on any failure, so nothing partial stays in the work folder.
    if (!fetched || !placeSignedProgram(staged, target, m_context.publicKeyHex)) {
        QFile::remove(staged);
        QFile::remove(stagedSig);
        box(m_unreachable ? kUpdaterUnreachableText : kFailedText, int(MsgType::Error), mbOK, mbOK);
        return UpdaterDownloadOutcome::Failed;
    }
    return offerToRun(QStringLiteral("The \"TavroUpdater.exe\" was downloaded and saved to your application data "
                                     "directory.\r\nWould you like to run the TavroUpdater.exe?"));
}

UpdaterDownloadOutcome UpdaterDownload::copyPath() {
    TUpdateEngine& e = *m_engine;
    e.BeginRun();
    using namespace updatesettings;
    UpdateSettings* s = m_context.engine.settings;
    const QString share = s ? s->readString(kSection, kAlternateFileLocation.name, QString()) : QString();
    const QString work = toNativeFolder(m_context.engine.tempDir);
    QDir().mkpath(work);
    const QString staged = work + QStringLiteral("TavroUpdater.exe");
    const QString stagedSig = signatureFileName(staged);
    QFile::remove(staged);
    QFile::remove(stagedSig);
    m_cancelled = false;
    m_host->setCancelEnabled(true);
    // The share keeps the release candidate, whatever was asked.
    bool ok = false;
    // An empty alternate location leaves ok false and ends in the failure message.
    if (!share.isEmpty()) {
        const auto source = findInFolder(toNativeFolder(share), QStringLiteral("RCTavroUpdater.exe"));
        // The program copy shows progress and the signature copy does not; the cancel flag is
        // checked after each copy.
        ok = source && e.CopyFileWithProgress(*source, staged, m_host->progress()) && !m_cancelled &&
             e.CopyFileWithProgress(signatureFileName(*source), stagedSig, nullptr) && !m_cancelled;
    }
    m_host->setCancelEnabled(false);
    const QString target = toNativeFolder(m_context.engine.appDataDir) + QStringLiteral("TavroUpdater.exe");
    if (m_cancelled) {
        QFile::remove(staged);
        QFile::remove(stagedSig);
        box(QStringLiteral("The download was cancelled"), int(MsgType::Information), mbOK, mbOK);
        return UpdaterDownloadOutcome::Cancelled;
    }
    if (!ok || !placeSignedProgram(staged, target, m_context.publicKeyHex)) {
        QFile::remove(staged);
        QFile::remove(stagedSig);
        box(QStringLiteral("Unabled to copy the Release Candidate version of the TavroUpdater.exe?"),
            int(MsgType::Error), mbOK, mbOK);
        return UpdaterDownloadOutcome::Failed;
    }
    return offerToRun(QStringLiteral("The \"TavroUpdater.exe\" was saved to your application data directory.\r\nWould "
                                     "you like to run the TavroUpdater.exe?"));
}

UpdaterDownloadOutcome UpdaterDownload::offerToRun(const QString& savedText) {
    // The default is No, so without boxes the program is saved but not started.
    if (box(savedText, int(MsgType::Information), mbYes | mbNo, mbNo) != mbYes)
        return UpdaterDownloadOutcome::Declined;
    const QString target = toNativeFolder(m_context.engine.appDataDir) + QStringLiteral("TavroUpdater.exe");
    // Checked once more right before the start: nothing unverified runs.
    if (verifyFileSignature(target, programKeyHex(m_context.publicKeyHex)) != SignatureCheck::Valid ||
        !m_host->startProgram(target, {QStringLiteral("-silent")})) {
        box(QStringLiteral("An error occured while starting the Quelt Varnex Updater!"), int(MsgType::Warning), mbOK,
            mbOK);
        return UpdaterDownloadOutcome::StartFailed;
    }
    // Called only after a verified start succeeded.
    m_host->endProgram();
    return UpdaterDownloadOutcome::Started;
}

} // namespace vx::viewer
