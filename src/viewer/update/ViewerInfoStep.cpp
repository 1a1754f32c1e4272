// The Viewer's information step: the information file, the updater program, the help archive,
// the price list and the spelling dictionary.
#include "ViewerUpdateRun.h"

#include "InfoFile.h"
#include "SignedProgram.h"

#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Result.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"
#include "update/LogNodes.h"
#include "update/UpdateRunFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

namespace {

// Section of the settings that holds the "Latest Release Candidate" choice read below.
const QString kUpdateSection = QStringLiteral("Update");

} // namespace

// Whatever the server calls it, the updater is saved in the work folder as "TavroUpdater.exe" with
// its ".sig" beside it. If either fetch fails, both files are deleted. placeSignedProgram alone
// decides whether the updater reaches the application data folder, and the staged checkpoint is
// recorded only after that.
bool ViewerUpdateRun::fetchUpdater(const QString& serverName) {
    TUpdateEngine& e = engine();
    const QString exe = tempDir() + QStringLiteral("TavroUpdater.exe");
    const QString sig = signatureFileName(exe);
    // The && short-circuits, so the signature is fetched only after the program arrived.
    const bool ok = e.FetchFile(e.location() + serverName, exe, m_host->logStatus()) &&
                    e.FetchFile(e.location() + serverName + QStringLiteral(".sig"), sig, m_host->logStatus());
    if (!ok) {
        QFile::remove(exe);
        QFile::remove(sig);
        return false;
    }
    // A program from the server is kept only with a signature of the publisher's key.
    if (!placeSignedProgram(exe, appDataDir() + QStringLiteral("TavroUpdater.exe"),
                            programKeyHex(m_context.updaterPublicKeyHex))) {
        qCWarning(lcRun) << "updater signature does not verify or the updater could not be placed";
        return false;
    }
    checkpoint(kCheckpointStaged);
    return true;
}

// Returns true only when an updater was fetched and placed; the help, price list and dictionary do
// not change the result. When a component fails, its entry in the information file is set back to
// what is installed, so the saved copy never names a version the disk lacks.
bool ViewerUpdateRun::ProcessInfoFile() {
    TUpdateEngine& e = engine();
    UpdateSettings* s = settings();
    const QString& temp = tempDir();
    const QString& data = dataDir();
    const QString& appData = appDataDir();
    e.Wait(500);
    // Without the information file no component of this step runs.
    if (!e.FetchFile(e.location() + QStringLiteral("info.tavro"), temp + QStringLiteral("Info.Tavro"))) {
        componentRefused(QStringLiteral("Info.Tavro"), kInfoNotFetched);
        return false;
    }
    bool result = false;
    try {
        TInfoFile info(temp + QStringLiteral("Info.Tavro"));
        info.dropGatewayVersion();

        // The updater program.
        const QString release = info.updaterVersion();
        const QString candidate = info.releaseCandidateVersion();
        const QString own = e.ownVersion();
        const bool wantsCandidates =
            s && s->readBool(kUpdateSection, QStringLiteral("Latest Release Candidate"), false);
        // Counts as newer only when CompareVersions returns 1, so equal versions never fetch.
        auto newer = [](const QString& a, const QString& b) { return CompareVersions(a, b) == 1; };
        auto updaterStep = [&](const QString& caption, const QString& version, const QString& serverName,
                               const QString& failText) {
            TDCTreeNode* node =
                componentNode(caption + version, QStringLiteral("Application Updater - Version ") + version,
                              kLogImageUpdater, QStringLiteral("Downloading application update..."));
            if (fetchUpdater(serverName)) {
                result = true;
            } else {
                // Writing the program's own version makes the saved information file stop naming
                // the updater that failed.
                info.setUpdaterVersion(own);
                setLogNodeAction(node, failText);
            }
        };
        // Trace: own 5.2, release 5.3 fetches the release updater. Own 5.4, release 5.3, candidate
        // 5.5 fetches the candidate even without the setting, because the program is already ahead
        // of the release. Own 5.3, release 5.3 takes a candidate only when "Latest Release
        // Candidate" is on.
        if (newer(release, own)) {
            updaterStep(QStringLiteral("Quelt Varnex Updater version "), release, QStringLiteral("TavroUpdater.exe"),
                        QStringLiteral("Download was unsuccessful"));
        } else if ((newer(own, release) || wantsCandidates) && newer(candidate, own)) {
            updaterStep(QStringLiteral("Quelt Varnex Release Candidate Updater version "), candidate,
                        QStringLiteral("RCTavroUpdater.exe"),
                        QStringLiteral("Download of Release Candidate was unsuccessful"));
        }

        // The help archive.
        const QString helpPath = placedFile(data, QStringLiteral("Tavro_Help.KV"));
        QString installedHelp = QStringLiteral("1.0.0.0");
        if (isRegularFile(helpPath))
            installedHelp = readZipComment(helpPath);
        const QString serverHelp = info.helpVersion();
        bool helpNewer = false;
        // An archive without a version comment is replaced.
        if (!vx::attempt(lcRun(), "help version", [&] { helpNewer = newer(serverHelp, installedHelp); }).ok())
            helpNewer = true;
        // A cancelled run skips the help archive and the price list, leaving their versions as
        // served in the file.
        if (helpNewer && !e.cancelled()) {
            TDCTreeNode* node = componentNode(QStringLiteral("Quelt Varnex Help version ") + serverHelp,
                                              helpUpdateAction(installedHelp, serverHelp, QStringLiteral("1.0.0.0")),
                                              kLogImageHelp, QStringLiteral("Downloading Help File update..."));
            if (fetchComponent(QStringLiteral("Tavro_Help.KV"), helpPath, m_host->logStatus())) {
                if (s)
                    s->writeString(QStringLiteral("App Settings"), QStringLiteral("Help Version"), serverHelp);
                m_host->closeHelpWindow();
            } else {
                // Rolls the help version back to the installed one after a failed fetch.
                info.setHelpVersion(installedHelp);
                setLogNodeAction(node, QStringLiteral("Download was unsuccessful"));
            }
        }

        // The price list.
        const QString pricePath = placedFile(data, QStringLiteral("IPL.KV"));
        // No price list on disk gives 0, so any served number above 0 fetches it. With the file
        // present, the stored "File Version" is used, or 495 when there are no settings or no
        // entry. Example: file present, no settings, server 500: 495 < 500, so it is fetched.
        qint32 installedPrices = 0;
        if (isRegularFile(pricePath))
            installedPrices =
                s ? s->readInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), 495) : 495;
        const qint32 serverPrices = info.priceListNumber();
        if (installedPrices < serverPrices && !e.cancelled()) {
            TDCTreeNode* node = componentNode(QStringLiteral("Internet Price List Updated"),
                                              priceListUpdateAction(installedPrices, serverPrices), kLogImagePriceList,
                                              QStringLiteral("Downloading Internet Price List update..."));
            // Staged in the work folder and swapped in only after a complete fetch, so a failed
            // transfer leaves the installed IPL.KV as it was.
            const QString staged = temp + QStringLiteral("IPL.KV");
            if (e.FetchFile(e.location() + QStringLiteral("IPL.KV"), staged, m_host->logStatus()) &&
                atomicReplace(staged, pricePath)) {
                checkpoint(kRunStaged);
                if (s) {
                    s->writeInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), serverPrices);
                    s->writeInteger(QStringLiteral("Internet Pricing"), QStringLiteral("Downloaded On"),
                                    qint32(DateOf(Now())));
                }
                // Once a new list is in place, "IPL.PLF" is removed from both the data and the
                // application data folders.
                QFile::remove(placedFile(data, QStringLiteral("IPL.PLF")));
                QFile::remove(placedFile(appData, QStringLiteral("IPL.PLF")));
            } else {
                QFile::remove(staged);
                info.setPriceListNumber(installedPrices);
                setLogNodeAction(node, QStringLiteral("Download was unsuccessful"));
            }
        }

        // The spelling dictionary, only when missing; an empty one is missing too.
        const QString dictionary = placedFile(appData, QStringLiteral("american.adm"));
        // QFileInfo reports size 0 for a missing file, so one test covers missing and empty. The
        // shipped copy is preferred; the fetch is the fallback, and its result and progress go
        // unreported.
        if (QFileInfo(dictionary).size() <= 0) {
            const QString shipped = placedFile(data, QStringLiteral("american.adm"));
            if (QFileInfo(shipped).size() > 0) {
                QDir().mkpath(appData);
                atomicReplace(shipped, dictionary);
            } else {
                fetchComponent(QStringLiteral("american.adm"), dictionary, nullptr);
            }
        }

        // The installed copy stays as it is when it holds what would be saved.
        const QString fetched = temp + QStringLiteral("Info.Tavro");
        const QString installed = data + QStringLiteral("Info.Tavro");
        QByteArray bytes;
        // Marked encrypted before its bytes are taken, so the comparison uses the form in which
        // the file is saved.
        info.ini().SetEncrypted(true);
        QString error;
        // Matching bytes leave the installed file untouched and drop the fetched one. Any other
        // case, including failing to produce bytes, saves the fetched copy enciphered and swaps it
        // over the installed file.
        if (vx::attempt(lcRun(), "information file", [&] { bytes = info.ini().fileBytes(); }).ok() &&
            holdsBytes(installed, bytes))
            QFile::remove(fetched);
        else if (info.saveEnciphered(&error))
            atomicReplace(fetched, installed);
        else
            qCWarning(lcRun) << "cannot save the information file:" << error;
    } catch (const std::exception& ex) {
        // The result keeps what was reached, so an updater placed before the exception still
        // reports true.
        qCWarning(lcRun) << "information step:" << ex.what();
    }
    return result;
}

} // namespace vx::viewer
