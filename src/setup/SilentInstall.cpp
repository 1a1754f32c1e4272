/*
 * Runs the wizard without a user from the values of "Install.cfg", and creates such a
 * configuration from the choices made in the wizard. Each tick handles the current page once: it
 * applies the configured values, waits, checks that Next is allowed and moves on. A page that
 * cannot move on logs why and stops the run. The install callback runs once, on reaching the
 * installing page, and the log is saved when the run ends either way. CreateSilentInstall writes
 * the configuration beside a copy of the installer and can also package each ticked source's data
 * files.
 */
#include "SilentInstall.h"

#include "common/KVReg.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::setup {

// Every question is answered with its default button, and its text goes only to the log.
int UnattendedHost::message(const QString& text, MsgType type, int buttons, int defaultButton) {
    (void)type, (void)buttons;
    if (m_model)
        m_model->logMessage(text);
    return defaultButton;
}

// Read by position, in parallel with the model's sources(): the i-th name is the configuration key
// of the i-th source.
QStringList configSourceNames() {
    return {QStringLiteral("Worldwide Tessels"),      QStringLiteral("U.S. Tessels"),
            QStringLiteral("Canada English Tessels"), QStringLiteral("EMEA Tessels"),
            QStringLiteral("Worldwide Data Sheets"),  QStringLiteral("Product Photos")};
}

namespace {

// The free space as the page shows it; none is said as such, with the folder and why.
QString availableText(const SpaceNeed& need) {
    // Only free space of zero or less needs the explanation below.
    if (need.available > 0)
        return FormatFileSize(need.available);
    // The nearest folder that exists, and why nothing can be written there.
    QString folder = QDir::cleanPath(toNativePath(ExpandPathPlaceholders(need.path)));
    // Climbs to the nearest existing ancestor; "/" is its own parent, so the loop ends there.
    while (!QFileInfo::exists(folder) && QFileInfo(folder).path() != folder)
        folder = QFileInfo(folder).path();
    // A folder this account can write and enter is reported as full (or as not a folder);
    // otherwise access()'s own errno is reported, e.g. "0 bytes (/opt: Permission denied)".
    const int err = ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0
                        ? (QFileInfo(folder).isDir() ? ENOSPC : ENOTDIR)
                        : errno;
    return QStringLiteral("0 bytes (") + folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)) +
           QLatin1Char(')');
}

} // namespace

SilentInstallRun::SilentInstallRun(InstallerModel& model, std::function<Result()> install)
    : m_model(model), m_install(std::move(install)) {}

// Marking the run finished makes every later tick return false at once.
void SilentInstallRun::stopRun() {
    m_model.stop();
    saveLog();
    m_finished = true;
}

// Returns the path written, or an empty string when neither folder can be created or written.
// Lines end in CRLF, and the file gets mode 0600.
QString SilentInstallRun::saveLog() {
    QByteArray text;
    for (const QString& line : m_model.logLines())
        text += line.toUtf8() + "\r\n";
    // Beside "Install.cfg", where whoever ran it looks; a read-only medium sends it to the
    // application-data folder (on a fresh computer created for it).
    for (const QString& folder : {toNativeFolder(m_model.installerFolder()), toNativeFolder(m_model.appDataFolder())}) {
        const QString path = folder + QStringLiteral("Silent Install Log.txt");
        if (!QDir().mkpath(folder))
            continue;
        removeStaleTemporaries(path);
        if (atomicWriteFile(path, text, 0600))
            return path;
    }
    return QString();
}

// Returns true while another tick is needed, and false once the run has finished or stopped. The
// launch options are cleared on every page.
bool SilentInstallRun::tick() {
    if (m_finished)
        return false;
    InstallerModel& m = m_model;
    InstallerHost& host = m.host();
    const InstallConfig& cfg = *m.context().config;
    m.launchChecked = false;
    m.launchVisible = false;
    host.stateChanged();
    // Logged only when the install-type page refuses to continue, so the log shows which folders
    // were rejected.
    auto dirLines = [&m] {
        m.log(QStringLiteral("  Directory to store the executable file = ") + m.programFolder());
        m.log(QStringLiteral("  Directory to store the application data files = ") + m.appDataFolder());
        m.log(QStringLiteral("  Directory to store the data files = ") + m.dataFolder());
    };
    switch (m.page()) {
    case pgWelcome:
        m.GoToNextPage();
        break;
    case pgLicense:
        m.rdoAcceptClick();
        host.wait(1000);
        m.GoToNextPage();
        break;
    case pgInstallType: {
        // Any Product other than "Gateway" (case ignored), including the "Varnex" that
        // silentInstallLines writes, selects the viewer.
        const QString product = cfg.value(QStringLiteral("Product"));
        if (product.compare(QLatin1String("Gateway"), Qt::CaseInsensitive) == 0)
            m.rdoGatewayClick();
        else
            m.rdoViewerClick();
        m.log(product + QStringLiteral(" Selected"));
        const QString paths[3] = {QStringLiteral("Install Path"), QStringLiteral("Application Data Path"),
                                  QStringLiteral("Data Path")};
        QString* boxes[3] = {&m.installPath, &m.appDataPath, &m.dataPath};
        // Only keys present in the configuration replace a folder. A key that is present but blank
        // or relative stops the run before any space is measured.
        for (int i = 0; i < 3; ++i) {
            if (!cfg.contains(paths[i]))
                continue;
            *boxes[i] = ExpandPathPlaceholders(cfg.value(paths[i]));
            // An empty folder would be measured as a folder with no free space.
            if (boxes[i]->trimmed().isEmpty()) {
                m.log(QStringLiteral("  ERROR: \"%1\" is empty").arg(paths[i]));
                stopRun();
                return false;
            }
            // A relative folder would be measured and written from wherever the run started.
            if (!QDir::isAbsolutePath(toNativePath(*boxes[i]))) {
                m.log(QStringLiteral("  ERROR: \"%1\" is not an absolute path: %2").arg(paths[i], cfg.value(paths[i])));
                stopRun();
                return false;
            }
        }
        host.stateChanged();
        host.wait(1000);
        // When Next is still disabled, the three folders are logged with the error and the run
        // stops.
        if (!m.nextEnabled) {
            m.log(QStringLiteral("  ERROR: Unable to move to \"Data File Retrieval\""));
            dirLines();
            stopRun();
            return false;
        }
        m.GoToNextPage();
        // Moving on can itself stop the model; the run then stops and saves its log.
        if (m.stopped()) {
            stopRun();
            return false;
        }
        m.log(QStringLiteral("  Moving to \"Data File Retrieval\""));
        break;
    }
    case pgDataRetrievalLocation: {
        const QString alternate = cfg.value(QStringLiteral("Alternate Location"));
        // Auto-configure is on unless the value is exactly "False" (case counts), so a missing key
        // leaves it on.
        m.autoConfigure = cfg.value(QStringLiteral("Proxy Auto Configure")) != QLatin1String("False");
        m.proxyServer = cfg.value(QStringLiteral("Proxy Server"));
        m.proxyPort = cfg.value(QStringLiteral("Proxy Port"));
        // A non-empty "Alternate Location" chooses the folder, and anything else chooses the
        // Internet.
        if (!alternate.isEmpty()) {
            m.alternateFolder = alternate;
            m.rdoAlternateClick();
        } else {
            m.rdoInternetClick();
        }
        host.wait(1000);
        if (!m.nextEnabled) {
            m.log(QStringLiteral("  ERROR: Unable to move to \"Install Options\""));
            if (!alternate.isEmpty())
                m.log(QStringLiteral("  Alternate Location = ") + alternate);
            stopRun();
            return false;
        }
        m.GoToNextPage();
        m.log(QStringLiteral("  Moving to \"Install Options\""));
        break;
    }
    case pgOptions: {
        const QList<SourceState> sources = m.sources();
        const QStringList names = configSourceNames();
        // Each source is ticked or cleared by the configuration key at its position in
        // configSourceNames().
        for (int i = 0; i < sources.size(); ++i)
            m.CatalogsCheckClick(sources[i].index, cfg.isTrue(names[i]));
        host.wait(1000);
        if (!m.nextEnabled) {
            m.log(QStringLiteral("  ERROR: Unable to move to \"Location\""));
            for (int i = 0; i < sources.size(); ++i)
                if (m.Catalogs().GetItem(sources[i].index)->GetChecked())
                    m.log(QStringLiteral("  ") + names[i] + QStringLiteral(" selected"));
            const QString rows[3] = {QStringLiteral("  Application Files - Space Required = "),
                                     QStringLiteral("  Application Data Files - Space Required = "),
                                     QStringLiteral("  Data Files - Space Required = ")};
            const QList<SpaceNeed> space = m.spaceNeeds();
            // The data-files row shows "0 MB" for a zero need, while the other rows always use
            // FormatFileSize.
            for (int i = 0; i < 3 && i < space.size(); ++i)
                m.log(rows[i] +
                      (space[i].need == 0 && i == 2 ? QStringLiteral("0 MB") : FormatFileSize(space[i].need)) +
                      QStringLiteral("  Space Available = ") + availableText(space[i]));
            stopRun();
            return false;
        }
        m.GoToNextPage();
        m.log(QStringLiteral("  Moving to \"Location\""));
        break;
    }
    case pgLocation:
        m.location = cfg.value(QStringLiteral("Location"));
        m.log(QStringLiteral("Location = ") + m.location);
        host.stateChanged();
        host.wait(1000);
        if (!m.nextEnabled) {
            m.log(QStringLiteral("  ERROR: Unable to \"Shortcuts\""));
            stopRun();
            return false;
        }
        m.GoToNextPage();
        m.log(QStringLiteral("  Moving to \"Shortcuts\""));
        break;
    case pgShortcuts:
        m.startMenu = cfg.isTrue(QStringLiteral("Start Menu Shortcut"));
        m.desktop = cfg.isTrue(QStringLiteral("Desktop Shortcut"));
        m.quickLaunch = cfg.isTrue(QStringLiteral("Quick Launch Bar Shortcut"));
        host.stateChanged();
        host.wait(1000);
        if (!m.nextEnabled) {
            m.log(QStringLiteral("  ERROR: Unable to \"Install Files\""));
            stopRun();
            return false;
        }
        m.GoToNextPage();
        m.log(QStringLiteral("  Moving to \"Installing Files\""));
        // m_installRan keeps the callback to a single call, made only when the model has really
        // reached the installing page. A missing callback counts as a failure.
        if (m.page() == pgInstalling && !m_installRan) {
            m_installRan = true;
            const Result result = m_install ? m_install() : Result::failure(QStringLiteral("nothing to install"));
            if (!result.ok()) {
                // The failure's message is in the log already.
                stopRun();
                return false;
            }
        }
        break;
    // Any page not listed ends the run as well, with the buttons disabled and the log saved.
    case pgInstalling:
    default:
        m.nextEnabled = m.backEnabled = false;
        host.stateChanged();
        host.wait(1000);
        // A completed run keeps its log too: the entries it skipped are in it.
        saveLog();
        m_finished = true;
        return false;
    }
    return true;
}

// Written in the shape tick reads back. Proxy server and port appear only for the Internet without
// auto-configure, the alternate folder only without the Internet, and shortcuts and sources only
// when ticked. Folders get a trailing backslash.
QStringList silentInstallLines(const InstallerModel& m) {
    QStringList lines;
    lines << QStringLiteral("Product=Varnex");
    lines << QStringLiteral("Install Path=") + SetTrailingBackslash(m.installPath);
    lines << QStringLiteral("Application Data Path=") + SetTrailingBackslash(m.appDataPath);
    lines << QStringLiteral("Data Path=") + SetTrailingBackslash(m.dataPath);
    lines << QStringLiteral("Internet Update=") + (m.internet ? QStringLiteral("True") : QStringLiteral("False"));
    if (m.internet) {
        lines << QStringLiteral("Proxy Auto Configure=") +
                     (m.autoConfigure ? QStringLiteral("True") : QStringLiteral("False"));
        if (!m.autoConfigure)
            lines << QStringLiteral("Proxy Server=") + m.proxyServer << QStringLiteral("Proxy Port=") + m.proxyPort;
    } else {
        lines << QStringLiteral("Alternate Location=") + m.alternateFolder;
    }
    lines << QStringLiteral("Location=") + m.location;
    if (m.startMenu)
        lines << QStringLiteral("Start Menu Shortcut=True");
    if (m.desktop)
        lines << QStringLiteral("Desktop Shortcut=True");
    if (m.quickLaunch)
        lines << QStringLiteral("Quick Launch Bar Shortcut=True");
    const QList<SourceState> sources = m.sources();
    const QStringList names = configSourceNames();
    for (int i = 0; i < sources.size(); ++i)
        if (m.Catalogs().GetItem(sources[i].index)->GetChecked())
            lines << names[i] + QStringLiteral("=True");
    return lines;
}

namespace {

class PackagingProgress : public ProgressSink {
public:
    explicit PackagingProgress(InstallerModel& model) : m(model) {}
    // The position is divided by 10 and clamped to 0–100; e.g. 455 shows "45% completed".
    void setPosition(qint64 position) override {
        const int percent = int(qBound<qint64>(qint64(0), position / 10, qint64(100)));
        m.host().setProgress(percent, 100);
        m.processLine = QString::number(percent) + QStringLiteral("% completed");
        m.host().stateChanged();
    }
    // Lets the zip update stop as soon as the user cancels.
    bool cancelled() const override { return m.cancelFlag; }

private:
    InstallerModel& m;
};

} // namespace

Result CreateSilentInstall(InstallerModel& m) {
    InstallerHost& host = m.host();
    const QString folder = toNativeFolder(SetTrailingBackslash(ExpandPathPlaceholders(m.silentFolder.trimmed())));
    // The blank check comes first, so an empty folder is never passed to mkpath.
    if (m.silentFolder.trimmed().isEmpty() || !QDir().mkpath(folder))
        return Result::failure(QStringLiteral("Cannot create ") + m.silentFolder);
    QString error;
    if (!atomicWriteFile(folder + QLatin1String(kInstallConfigName), InstallConfig(silentInstallLines(m)).toBytes(),
                         0644, &error))
        return Result::failure(error);
    const QString installer = m.context().installerFile;
    const QString copy = folder + QFileInfo(installer).fileName();
    // When the target folder is the installer's own folder the copy is skipped; a copy that does
    // not exist yet has an empty canonical path, so it always differs. The signature file is
    // copied first when present, and a failure to copy it is ignored.
    if (QFileInfo(installer).canonicalFilePath() != QFileInfo(copy).canonicalFilePath()) {
        if (QFileInfo::exists(signatureFileName(installer)))
            atomicCopyFile(signatureFileName(installer), signatureFileName(copy));
        if (!atomicCopyFile(installer, copy, &error))
            return Result::failure(error);
    }

    TKVReg reg;
    reg.SetRootKey(TKVReg::hkCurrentUser);
    reg.SetBaseKey(QStringLiteral("\\Software\\Quelt Varnex\\"));
    const QString dataSources = reg.ReadString(QString(), QStringLiteral("Data Sources Directory"), QString());
    // Packaging is offered only when a data-sources folder is recorded for this user and nothing
    // was cancelled. Unattended, the default answer No skips it.
    if (!dataSources.isEmpty() && !m.cancelFlag &&
        host.message(QStringLiteral("Would you like the installer to package the current data files on this computer "
                                    "to be included with the install?"),
                     MsgType::Confirmation, mbYes | mbNo, mbNo) == mbYes) {
        m.packaging = true;
        const QString catalogs = folder + QStringLiteral("Catalogs/");
        QDir().mkpath(catalogs);
        m.heading = QStringLiteral("Packaging Data Files");
        m.subHeading = QStringLiteral("Click Cancel to abort the packaging of data files.");
        m.copyingLine = QStringLiteral("Packaging Files...");
        host.stateChanged();
        PackagingProgress progress(m);
        // Only ticked sources with an existing data folder are packaged.
        for (const SourceState& s : m.sources()) {
            if (m.cancelFlag)
                break;
            if (!m.Catalogs().GetItem(s.index)->GetChecked())
                continue;
            const auto source = findInFolder(toNativePath(dataSources), s.dataFolder);
            if (!source || !QFileInfo(*source).isDir())
                continue;
            m.fileLine = s.dataFolder;
            host.stateChanged();
            QList<ZipFileMember> members;
            // Only ".man" and ".kv" files (suffix case ignored) are packed, in name order, with
            // the member flag set for ".kv" files.
            for (const QFileInfo& f : QDir(*source).entryInfoList(QDir::Files, QDir::Name)) {
                const QString suffix = f.suffix().toLower();
                if (suffix == QLatin1String("man") || suffix == QLatin1String("kv"))
                    members << ZipFileMember{f.fileName(), f.filePath(), suffix == QLatin1String("kv")};
            }
            // A source with no such files gets no package at all.
            if (members.isEmpty())
                continue;
            // The package is named "Catalogs/" + folder + ".zip" beside the installer copy, as
            // InstallDataSource looks for it. packaging is cleared before either early return. A
            // cancel returns without showing a message, and any other error is shown and returned.
            if (!updateZipFromFiles(catalogs + s.dataFolder + QStringLiteral(".zip"), members, &progress, &error)) {
                m.packaging = false;
                if (m.cancelFlag)
                    return Result::cancelled();
                host.message(error, MsgType::Error, mbOK, mbOK);
                return Result::failure(error);
            }
            host.wait(10);
        }
        m.packaging = false;
        // A cancel between sources also returns without the closing message.
        if (m.cancelFlag)
            return Result::cancelled();
    }
    // Shown both when packaging was declined and when it completed.
    host.message(QStringLiteral("The Silent Install has been created and can be executed by placing the\r\nfiles on "
                                "the computer you wish to install the software on to and then\r\nexecuting the "
                                "installer."),
                 MsgType::Information, mbOK, mbOK);
    return Result::success();
}

} // namespace vx::setup
