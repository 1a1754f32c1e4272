// The Gateway's information step: the information file, the Gateway's and the Viewers'
// updaters, the help archive, the price list and the spelling dictionary.
#include "GatewayUpdateRun.h"

#include "gateway/Log.h"

#include "BuildSettings.h"
#include "common/KVIniFiles.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Result.h"
#include "platform/Signature.h"
#include "update/LogNodes.h"
#include "update/UpdateRunFiles.h"

#include <QFile>
#include <QFileInfo>

#include <memory>
#include <optional>

namespace vx::gateway {

namespace {

const QString kApplicationSection = QStringLiteral("Application");
const QString kInfoSection = QStringLiteral("Application 7.0");
const QString kUnsuccessful = QStringLiteral("Download was unsuccessful");
const QString kBaseVersion = QStringLiteral("7.0.0.0");

// True only when CompareVersions says a is newer than b. If the comparison does not complete,
// newer stays false and nothing is fetched.
bool newerVersion(const QString& a, const QString& b) {
    bool newer = false;
    vx::bestEffort(lcGateway(), "version comparison", [&] { newer = CompareVersions(a, b) == 1; });
    return newer;
}

} // namespace

bool GatewayUpdateRun::ProcessGatewayInfoFile() {
    TUpdateEngine& e = engine();
    UpdateSettings* s = settings();
    const QString& data = dataDir();
    e.Wait(500);
    const QString infoPath = tempDir() + QStringLiteral("Info.Tavro");
    const QString source = e.location() + QStringLiteral("info.tavro");
    // Fetched into memory and read there by its check; the staging file is written only when
    // the Viewers' copy changes.
    std::unique_ptr<TKVIniFile> fetchedInfo;
    bool viaFile = false;
    const std::optional<bool> fetched = e.FetchCheckedData(
        source,
        [&](const QByteArray& bytes) {
            // An information file that reads as one passes, whatever else it holds.
            fetchedInfo = std::make_unique<TKVIniFile>(infoPath, TKVIniFile::fromBytes, bytes);
            // The check passes on the presence of the Application section alone; other contents
            // are not examined.
            return fetchedInfo->SectionExists(kApplicationSection);
        },
        [&] { fetchedInfo.reset(); }, &viaFile);
    // In memory, success needs fetched to hold true; an empty result or false both fail through
    // value_or(false). Either way, a failed fetch refuses the component and ends the step with
    // false.
    if (viaFile ? !e.FetchFile(source, infoPath) : !fetched.value_or(false)) {
        componentRefused(QStringLiteral("Info.Tavro"), kInfoNotFetched);
        failWhenNotCancelled();
        return false;
    }
    bool result = false;
    // Without settings, every read returns its fallback, so all local versions count as the base
    // version.
    auto readSetting = [&](const QString& section, const QString& name, const QString& fallback) {
        return s ? s->readString(section, name, fallback) : fallback;
    };
    try {
        if (!fetchedInfo)
            fetchedInfo = std::make_unique<TKVIniFile>(infoPath);
        TKVIniFile& info = *fetchedInfo;
        const QString own = e.ownVersion();

        // The gateway's own updater.
        const QString gatewayVersion = info.ReadString(kInfoSection, QStringLiteral("Varnex Gateway"), kBaseVersion);
        if (newerVersion(gatewayVersion, own)) {
            TDCTreeNode* node =
                componentNode(QStringLiteral("Quelt Varnex Gateway Updater version ") + gatewayVersion,
                              QStringLiteral("Gateway Updater - Version ") + gatewayVersion, kLogImageUpdater, {});
            if (fetchSignedProgram(QStringLiteral("tavrogatewayupdater.exe"),
                                   data + QStringLiteral("TavroGatewayUpdater.exe"))) {
                // The step's return value is true only when the gateway's own updater was
                // mirrored.
                result = true;
            } else {
                // On failure, the saved copy names the version already here rather than the one
                // that did not arrive.
                info.WriteString(kInfoSection, QStringLiteral("Varnex Gateway"), own);
                info.WriteString(kApplicationSection, QStringLiteral("Varnex Gateway"), programProductVersion());
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The Viewers' updater.
        const QString localUpdater = isRegularFile(placedFile(data, QStringLiteral("TavroUpdater.exe")))
                                         ? readSetting(kApplicationSection, QStringLiteral("Varnex"), kBaseVersion)
                                         : kBaseVersion;
        const QString serverUpdater = info.ReadString(kInfoSection, QStringLiteral("Varnex"), kBaseVersion);
        if (!e.cancelled() && newerVersion(serverUpdater, localUpdater)) {
            TDCTreeNode* node =
                componentNode(QStringLiteral("Quelt Varnex Updater version ") + serverUpdater,
                              QStringLiteral("Varnex Updater - Version ") + serverUpdater, kLogImageUpdater, {});
            if (fetchSignedProgram(QStringLiteral("tavroupdater.exe"),
                                   placedFile(data, QStringLiteral("TavroUpdater.exe")))) {
                // The setting moves on only after a successful fetch; after a failure, the old
                // value stays and the next run tries again.
                if (s)
                    s->writeString(kApplicationSection, QStringLiteral("Varnex"), serverUpdater);
            } else {
                info.WriteString(kInfoSection, QStringLiteral("Varnex"), localUpdater);
                info.WriteString(kApplicationSection, QStringLiteral("Varnex"),
                                 readSetting(kApplicationSection, QStringLiteral("Varnex"), QStringLiteral("7.0")));
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The help archive; versions compare part by part ("7.0.0.10" is above "7.0.0.9").
        const QString helpPath = placedFile(data, QStringLiteral("Tavro_Help.KV"));
        // Same rule as the updater: a missing help archive counts as the base version.
        const QString localHelp = isRegularFile(helpPath)
                                      ? readSetting(kApplicationSection, QStringLiteral("Help Version"), kBaseVersion)
                                      : kBaseVersion;
        const QString serverHelp = info.ReadString(kInfoSection, QStringLiteral("Varnex Help"), kBaseVersion);
        if (!e.cancelled() && newerVersion(serverHelp, localHelp)) {
            TDCTreeNode* node = componentNode(QStringLiteral("Quelt Varnex Help version ") + serverHelp,
                                              helpUpdateAction(localHelp, serverHelp, kBaseVersion), kLogImageHelp, {});
            if (fetchComponent(QStringLiteral("tavro_help.kv"), helpPath, m_host->logStatus())) {
                if (s)
                    s->writeString(kApplicationSection, QStringLiteral("Help Version"), serverHelp);
            } else {
                info.WriteString(kInfoSection, QStringLiteral("Varnex Help"), localHelp);
                info.WriteString(kApplicationSection, QStringLiteral("Varnex Help"),
                                 readSetting(kApplicationSection, QStringLiteral("Help Version"), kBaseVersion));
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The price list.
        const QString pricePath = placedFile(data, QStringLiteral("IPL.KV"));
        // A missing price list counts as 0, so any server number above it fetches one. A present
        // list without a setting counts as 495, so a server value of 500 fetches while 495 does
        // not.
        const qint32 localPrices =
            isRegularFile(pricePath)
                ? (s ? s->readInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), 495) : 495)
                : 0;
        const qint32 serverPrices = info.ReadInteger(kInfoSection, QStringLiteral("Internet Price List"), 495);
        if (!e.cancelled() && localPrices < serverPrices) {
            TDCTreeNode* node = componentNode(QStringLiteral("Internet Price List Updated"),
                                              priceListUpdateAction(localPrices, serverPrices), kLogImagePriceList, {});
            if (fetchComponent(QStringLiteral("ipl.kv"), pricePath, m_host->logStatus())) {
                if (s)
                    s->writeInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), serverPrices);
            } else {
                info.WriteInteger(kInfoSection, QStringLiteral("Internet Price List"), localPrices);
                info.WriteInteger(kApplicationSection, QStringLiteral("Internet Price List"), localPrices);
                setLogNodeAction(node, kUnsuccessful);
                failWhenNotCancelled();
            }
        }

        // The spelling dictionary, only when missing.
        const QString dictionary = placedFile(data, QStringLiteral("american.adm"));
        // The dictionary has no version; it is fetched only when absent, and a failed fetch fails
        // the run unless it was cancelled.
        if (!e.cancelled() && !isRegularFile(dictionary) &&
            !fetchComponent(QStringLiteral("american.adm"), dictionary, m_host->logStatus()))
            failWhenNotCancelled();

        // The driver's flag survives the server's copy of the file.
        std::optional<bool> problem = m_configurationProblem;
        const QString installedInfo = placedFile(data, QStringLiteral("Info.Tavro"));
        // The driver's flag wins. Otherwise the installed copy's value is carried over only when
        // that key exists there; with neither, the key is not written.
        if (!problem && isRegularFile(installedInfo)) {
            TKVIniFile installed(installedInfo);
            if (installed.ValueExists(kInfoSection, QStringLiteral("Configuration Problem")))
                problem = installed.ReadBool(kInfoSection, QStringLiteral("Configuration Problem"), false);
        }
        if (problem)
            info.WriteBool(kInfoSection, QStringLiteral("Configuration Problem"), *problem);
        // Set before fileBytes so that the comparison uses the bytes that would be saved.
        info.SetEncrypted(true);
        // The Viewers' copy stays as it is when it holds what would be saved.
        if (holdsBytes(installedInfo, info.fileBytes())) {
            // Nothing changed: the staging file goes, and no checkpoint is recorded.
            QFile::remove(infoPath);
            return result;
        }
        // Writes the staging file at infoPath, which atomicReplace then moves over the installed
        // copy.
        info.UpdateFile();
        QString error;
        if (atomicReplace(infoPath, installedInfo, &error))
            checkpoint(kGatewayComponent);
        else
            qCWarning(lcGateway) << "cannot place the information file:" << error;
    } catch (const std::exception& ex) {
        qCWarning(lcGateway) << "information step:" << ex.what();
        failWhenNotCancelled();
    }
    return result;
}

bool GatewayUpdateRun::fetchSignedProgram(const QString& serverName, const QString& finalPath) {
    TUpdateEngine& e = engine();
    const QString exe = tempDir() + QFileInfo(finalPath).fileName();
    const QString sig = signatureFileName(exe);
    // The key from the run's context overrides the built-in one when it is set.
    const QString key =
        m_context.updaterPublicKeyHex.isEmpty() ? QString::fromLatin1(SigningPublicKey) : m_context.updaterPublicKeyHex;
    // The signature is fetched only after the program was fetched.
    bool ok = e.FetchFile(e.location() + serverName, exe, m_host->logStatus()) &&
              e.FetchFile(e.location() + signatureFileName(serverName), sig, m_host->logStatus());
    // A program is mirrored only with a signature of the publisher's key.
    if (ok && verifyFileSignature(exe, key) != SignatureCheck::Valid) {
        qCWarning(lcGateway) << serverName << "does not verify; not mirrored";
        ok = false;
    }
    if (ok) {
        // Executable by everyone, writable only by the owner.
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                       QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        // The signature first: a Viewer copying in between refuses the pair instead of taking a
        // program with a signature not its own.
        ok = atomicReplace(sig, signatureFileName(finalPath)) && atomicReplace(exe, finalPath);
    }
    // Removed in every case, so a failed fetch, check or placement leaves no staging files behind.
    QFile::remove(exe);
    QFile::remove(sig);
    if (ok)
        checkpoint(kGatewayComponent);
    return ok;
}

} // namespace vx::gateway
