/*
 * Covers two steps around the wizard. CheckForNewerInstaller downloads the server's information
 * file into the work folder and compares the version recorded there with the installer's own. Only
 * when the server's version is newer does it ask whether to open the website.
 * LaunchInstalledProgram starts the installed program only after its file verifies against the
 * signing key. Both report through the host's message boxes and answer with an outcome value.
 */
#include "NewerInstaller.h"

#include "InstallerModel.h"
#include "InstallerPayload.h"

#include "common/KVIniFiles.h"
#include "common/UrlLauncher.h"
#include "common/scUtils.h"
#include "platform/Result.h"
#include "platform/Signature.h"
#include "setup/Log.h"
#include "update/UpdateHttp.h"

#include "BuildSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace vx::setup {

QString catalogueServerBase() {
    return QStringLiteral("http://") + QString::fromUtf8(UpdateServerHost) + QStringLiteral("/products/tessels/");
}

NewerCheckOutcome CheckForNewerInstaller(const NewerCheck& check, InstallerHost& host) {
    // Makes sure the folder exists before the download writes into it; if the download still
    // fails, the result is NoFile.
    QDir().mkpath(check.workFolder);
    const QString target = check.workFolder + QStringLiteral("Info.Tavro");
    THttpClient http;
    http.setAgent(QStringLiteral("Quelt Varnex Installer"));
    // The check goes direct without a proxy and gives up after 20000 ms.
    http.setProxy(HttpProxySetting{HttpProxySetting::Direct});
    http.setTimeout(20000);
    if (!http.get(QUrl(check.serverBase + QStringLiteral("tavro_catalogs/info.tavro")), target).ok)
        return NewerCheckOutcome::NoFile;
    int compared = 0;
    try {
        TKVIniFile ini(target);
        const QString server =
            ini.ReadString(QStringLiteral("Application 7.0"), QStringLiteral("Varnex"), QStringLiteral("7.0.0.0"));
        compared = CompareVersions(server, check.fileVersion);
    } catch (const std::exception& e) {
        logSwallowed(lcSetup(), "reading the server's installer version", QString::fromLocal8Bit(e.what()));
        return NewerCheckOutcome::NotNewer;
    }
    if (compared != 1)
        return NewerCheckOutcome::NotNewer;
    // The default button is Yes, so the base InstallerHost, which returns the default, goes on to
    // open the website.
    if (host.message(QStringLiteral("There appears to be a newer version of the installer available!\r\n\r\nWould you "
                                    "like to browse to the Quelt Varnex website to check for a newer installer?"),
                     MsgType::Confirmation, mbYes | mbNo, mbYes) != mbYes)
        return NewerCheckOutcome::Declined;
    QString address = (check.serverBase + QStringLiteral("varnex.html#CD_Files")).toLower();
    TURL url;
    url.setURLType(address.startsWith(QLatin1String("https://")) ? utHttps : utHttp);
    url.setURL(address.mid(address.indexOf(QLatin1String("://")) + 3));
    if (!url.Execute()) {
        host.message(QStringLiteral("An error occurred when trying to browse to the Quelt Varnex website."),
                     MsgType::Error, mbOK, mbOK);
        return NewerCheckOutcome::OpenFailed;
    }
    return NewerCheckOutcome::Opened;
}

LaunchOutcome LaunchInstalledProgram(const QString& programFile, const QString& publicKeyHex, InstallerHost& host) {
    // A missing program shows no message, only the outcome.
    if (!QFileInfo(programFile).isFile())
        return LaunchOutcome::Missing;
    if (verifyFileSignature(programFile, programKey(publicKeyHex)) != SignatureCheck::Valid) {
        host.message(QStringLiteral("The installed program does not carry the publisher's signature and was not "
                                    "started:\r\n") +
                         programFile,
                     MsgType::Error, mbOK, mbOK);
        return LaunchOutcome::Refused;
    }
    // Detached, with stdin from the null device and the program's own folder as the working
    // directory, so the program outlives the installer.
    QProcess process;
    process.setProgram(programFile);
    process.setArguments({QStringLiteral("-silent")});
    process.setWorkingDirectory(QFileInfo(programFile).absolutePath());
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        host.message(QStringLiteral("An error occured while starting the application?"), MsgType::Error, mbOK, mbOK);
        return LaunchOutcome::Failed;
    }
    return LaunchOutcome::Started;
}

} // namespace vx::setup
