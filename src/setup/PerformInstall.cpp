/*
 * Carries out the install once the wizard holds its answers. Installation::run makes the folders
 * with their modes and writes the signed program and the first data files from the payload. It
 * then writes the settings, for the gateway also the updater and information file, the shortcuts,
 * the uninstall entry and the data-source list, and finally unpacks each ticked source through
 * InstallDataSource. It reads the model's choices and writes progress and status lines back into
 * the model, calling host.stateChanged so the window follows. The steps that return through failed
 * show an error box and stop the run. The updater, the information file, the shortcuts and the
 * uninstall entry stop nothing: they skip, log or do not check their outcome.
 */
#include "PerformInstall.h"

#include "InstallerModel.h"
#include "InstallerPayload.h"

#include "common/KVIniFiles.h"
#include "common/KVReg.h"
#include "common/UninstallEntry.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/SpecialFolders.h"
#include "platform/ZipArchive.h"

#include "BuildSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vx::setup {

namespace {

// 0755 for programs, 0700 for per-user folders, and 01777 for a world-writable drop folder whose
// sticky bit lets each user remove only their own files.
constexpr mode_t kProgramMode = 0755;
constexpr mode_t kPrivateMode = 0700;
constexpr mode_t kSharedDropMode = 01777;

// An existing folder is never given a mode: a shared 1777 folder or a home stays as it is.
bool makeFolder(const QString& native, mode_t mode, QString* why) {
    // cleanPath drops a trailing "/", so QFileInfo::path below yields the real parent.
    const QString folder = QDir::cleanPath(native);
    const auto failed = [&](const QString& path, int err) {
        *why = path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
        return false;
    };
    QStringList missing;
    QString probe = folder;
    struct stat st {};
    // Climbs until an existing ancestor is found, prepending each missing level so creation runs
    // top-down. Example: /a exists and /a/b/c does not, giving missing = [/a/b, /a/b/c]. Any stat
    // error other than ENOENT stops the climb.
    while (::stat(QFile::encodeName(probe).constData(), &st) != 0) {
        if (errno != ENOENT)
            return failed(probe, errno);
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).path();
        // At the root the parent equals the path itself, which ends the climb.
        if (parent == probe)
            break;
        probe = parent;
    }
    // The folder already exists: it must be a directory this process can write and enter, and its
    // mode is left untouched.
    if (missing.isEmpty()) {
        if (!S_ISDIR(st.st_mode))
            return failed(folder, ENOTDIR);
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
            return failed(folder, errno);
        return true;
    }
    for (const QString& path : missing) {
        const QByteArray name = QFile::encodeName(path);
        // EEXIST is tolerated for a level created between the stat and the mkdir. Intermediate
        // levels keep 0777 minus the umask.
        if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
            return failed(path, errno);
    }
    // Rights are set, never widened for others beyond what the folder's role needs.
    if (::chmod(QFile::encodeName(folder).constData(), mode) != 0)
        return failed(folder, errno);
    return true;
}

// The umask can only be read by setting it, so the old value is put back at once.
mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// Example: "7.40 Beta" gives "7.40"; a version with no blank is returned whole.
QString versionHead(const QString& productVersion) {
    const int blank = productVersion.indexOf(QLatin1Char(' '));
    return blank < 0 ? productVersion : productVersion.left(blank);
}

class Installation {
public:
    explicit Installation(InstallerModel& model) : m(model), host(model.host()) {}
    Result run();

private:
    // Each stopping failure is shown to the user and also carried back in the Result.
    Result failed(const QString& text) {
        host.message(text, MsgType::Error, mbOK, mbOK);
        return Result::failure(text);
    }
    bool writeResource(const QString& resource, const QString& target, int mode, QString* error);
    bool writeProgram(const QString& resource, const QString& target, QString* error);
    void copyUpdater();
    void writeSettings();
    void writeInfoFile();
    void writeShortcuts();
    void writeUninstallEntry();

    InstallerModel& m;
    InstallerHost& host;
    QString programDir, appDataDir, dataDir; // native, trailing "/"
    bool client() const { return m.product == Product::Client; }
};

// Fails with a message when there is no payload or it lacks the resource; mode goes straight to
// atomicWriteFile.
bool Installation::writeResource(const QString& resource, const QString& target, int mode, QString* error) {
    const auto data = m.context().payload ? m.context().payload->resource(resource) : std::nullopt;
    if (!data) {
        *error = QStringLiteral("The resource \"") + resource + QStringLiteral("\" is missing.");
        return false;
    }
    removeStaleTemporaries(target);
    return atomicWriteFile(target, *data, mode, error);
}

// The signature is checked again here against the same key, so the bytes written are the bytes
// just verified. The signature text goes beside the program with mode 0644.
bool Installation::writeProgram(const QString& resource, const QString& target, QString* error) {
    const InstallerPayload* payload = m.context().payload;
    const auto data = payload ? payload->resource(resource) : std::nullopt;
    const auto sigText = payload ? payload->resource(resource + QStringLiteral(".sig")) : std::nullopt;
    const QString keyHex = programKey(m.context().publicKeyHex);
    const auto key = parseHexBytes(keyHex.toLatin1(), kEd25519KeySize);
    const auto sig = sigText ? parseHexBytes(*sigText, kEd25519SignatureSize) : std::nullopt;
    if (!data || !key || !sig || !verifySignature(*key, *data, *sig)) {
        *error = QStringLiteral("The program \"") + resource +
                 QStringLiteral("\" does not carry the publisher's signature.");
        return false;
    }
    // The program first: a signature under its final name never stands alone.
    removeStaleTemporaries(target);
    removeStaleTemporaries(signatureFileName(target));
    // The && stops the signature write when the program write fails.
    return atomicWriteFile(target, *data, kProgramMode, error) &&
           atomicWriteFile(signatureFileName(target), *sigText, 0644, error);
}

// The updater is optional: with no Catalogs folder or no updater, nothing happens. An updater that
// fails verification is logged and skipped. Permissions of 0755 are set only when both the
// signature and the program copy succeed.
void Installation::copyUpdater() {
    const auto catalogs = findInFolder(m.installerFolder(), QStringLiteral("Catalogs"));
    const auto updater = catalogs ? findInFolder(*catalogs, QStringLiteral("TavroUpdater.exe")) : std::nullopt;
    if (!updater)
        return;
    const QString target = dataDir + QStringLiteral("TavroUpdater.exe");
    const QString keyHex = programKey(m.context().publicKeyHex);
    if (verifyFileSignature(*updater, keyHex) != SignatureCheck::Valid) {
        m.log(QStringLiteral("  Skipped the unsigned updater ") + toSystemPath(*updater));
        return;
    }
    if (atomicCopyFile(signatureFileName(*updater), signatureFileName(target)) && atomicCopyFile(*updater, target))
        QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
}

// The client writes under the current user and the gateway under the local machine, each with its
// own base key.
void Installation::writeSettings() {
    TKVReg reg;
    if (client()) {
        reg.SetRootKey(TKVReg::hkCurrentUser);
        reg.SetBaseKey(QStringLiteral("\\Software\\Quelt Varnex\\"));
    } else {
        reg.SetRootKey(TKVReg::hkLocalMachine);
        reg.SetBaseKey(QStringLiteral("\\Software\\Quelt Varnex Gateway\\"));
    }
    reg.WriteInteger(QStringLiteral("Internet Pricing"), QStringLiteral("File Version"), kPriceListVersion);
    const char* days[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i)
        reg.WriteBool(QStringLiteral("Auto Update"), QString::fromLatin1(days[i]), i != 0 && i != 6);
    reg.WriteFloat(QStringLiteral("Auto Update"), QStringLiteral("Auto Update Time"), 0.333333333335759);
    reg.WriteString(QString(), QStringLiteral("Application Directory"), m.programFolder());
    reg.WriteString(QString(), QStringLiteral("Data Sources Directory"), m.dataFolder());
    reg.WriteString(QString(), QStringLiteral("Application Data Directory"), m.appDataFolder());
    const QString update = QStringLiteral("Update");
    bool portOk = false;
    // A port that is not a number falls back to 80. Example: " 8080 " gives 8080, while "" or
    // "80a" gives 80.
    int port = m.proxyPort.trimmed().toInt(&portOk);
    if (!portOk)
        port = 80;
    // Only the client has the internet or alternate-folder choice; the alternate folder is stored
    // empty when the internet is chosen.
    if (client()) {
        reg.WriteBool(update, QStringLiteral("Internet Update"), m.internet);
        reg.WriteString(update, QStringLiteral("Alternate File Location"),
                        m.internet ? QString() : SetTrailingBackslash(m.alternateFolder.trimmed()));
    }
    // Proxy settings are always written for the gateway, but for the client only when it fetches
    // from the internet.
    if (!client() || m.internet) {
        reg.WriteBool(update, QStringLiteral("Auto Configure"), m.autoConfigure);
        reg.WriteString(update, QStringLiteral("Proxy Server"), m.proxyServer);
        reg.WriteInteger(update, QStringLiteral("Proxy Port"), port);
    }
    if (client()) {
        reg.WriteString(QStringLiteral("App Settings"), QStringLiteral("Help Version"), QLatin1String(kHelpVersion));
        reg.WriteString(QStringLiteral("App Settings"), QStringLiteral("Location"), m.location);
    } else {
        const QString app = QStringLiteral("Application");
        reg.WriteString(app, QStringLiteral("Location"), m.location);
        reg.WriteString(app, QStringLiteral("Varnex"), versionHead(m.context().productVersion));
        reg.WriteString(app, QStringLiteral("Help Version"), QLatin1String(kHelpVersion));
    }
}

// The gateway's information file stores one version head under both product keys, and is written
// encrypted. An exception is logged and does not stop the install.
void Installation::writeInfoFile() {
    try {
        TKVIniFile ini(dataDir + QStringLiteral("Info.Tavro"));
        const QString app = QStringLiteral("Application");
        const QString version = versionHead(m.context().productVersion);
        ini.WriteString(app, QStringLiteral("Varnex Gateway"), version);
        ini.WriteString(app, QStringLiteral("Varnex"), version);
        ini.WriteString(app, QStringLiteral("Varnex Help"), QLatin1String(kHelpVersion));
        ini.WriteInteger(app, QStringLiteral("Internet Price List"), kPriceListVersion);
        ini.SetEncrypted(true);
        ini.UpdateFile();
    } catch (const std::exception& e) {
        m.log(QStringLiteral("  ") + QString::fromUtf8(e.what()));
    }
}

// The uninstall action's argument differs by product. A folder mkpath cannot make is skipped, and
// the write results are not checked.
void Installation::writeShortcuts() {
    const QString name = m.productCaption();
    const QByteArray entry = desktopEntry(
        name, m.programFile(), client() ? QStringLiteral("-Uninstall") : QStringLiteral("-Uninstall_Gateway"));
    QStringList folders;
    if (m.startMenu)
        folders << specialFolderPath(SpecialFolder::Applications);
    if (m.desktop)
        folders << specialFolderPath(SpecialFolder::Desktop);
    // "Quick Launch Bar" has no place on this desktop.
    for (const QString& folder : folders)
        if (QDir().mkpath(folder))
            atomicWriteFile(folder + QLatin1Char('/') + name + QStringLiteral(".desktop"), entry, 0644);
}

// OpenKey is called with creation allowed. If the key cannot be opened the entry is silently left
// out, and exceptions are only logged. The client's command comes from UninstallCommand; the
// gateway's is the quoted program path plus its argument. DisplayIcon gets the same command
// string.
void Installation::writeUninstallEntry() {
    try {
        Registry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(client() ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(client() ? kViewerUninstallKey : kGatewayUninstallKey, true))
            return;
        const QString command = client() ? UninstallCommand(programDir)
                                         : QLatin1Char('"') + m.programFile() + QStringLiteral("\" -Uninstall_Gateway");
        reg.WriteString(QStringLiteral("DisplayName"), m.productCaption());
        reg.WriteString(QStringLiteral("UninstallString"), command);
        reg.WriteString(QStringLiteral("DisplayIcon"), command);
        reg.WriteString(QStringLiteral("DisplayVersion"), m.context().productVersion);
        reg.WriteString(QStringLiteral("HelpLink"), QString::fromUtf8(SupportWeb));
        reg.WriteString(QStringLiteral("Publisher"), QStringLiteral("Quelt"));
    } catch (const std::exception& e) {
        m.log(QStringLiteral("  ") + QString::fromUtf8(e.what()));
    }
}

// The payload must be open before anything is touched, and a gateway also needs a writable machine
// folder first.
Result Installation::run() {
    if (!m.context().payload || !m.context().payload->isOpen())
        return failed(damagedPayloadMessage(QStringLiteral("The installer carries no resources.")));
    if (!client()) {
        const QString problem = machineFolderProblem();
        if (!problem.isEmpty())
            return failed(problem);
    }
    programDir = toNativeFolder(m.programFolder());
    appDataDir = toNativeFolder(m.appDataFolder());
    dataDir = toNativeFolder(m.dataFolder());
    // A data folder written in "\\" form counts as being on the network.
    const bool networkData = m.dataFolder().startsWith(QLatin1String("\\\\"));

    // 1-2: folders and their rights.
    // A data folder on the network belongs to whoever keeps it: its rights stay as they are.
    QString why;
    // On the network branch only mkpath runs. If it fails, the comma expression puts the folder
    // into why and gives false.
    bool ok = makeFolder(programDir, kProgramMode, &why) &&
              makeFolder(appDataDir, client() ? kPrivateMode : kProgramMode, &why) &&
              (networkData ? QDir().mkpath(dataDir) || (why = dataDir, false)
                           : makeFolder(dataDir, client() ? kPrivateMode : kProgramMode, &why));
    if (client()) {
        const QString docs = specialFolderPath(SpecialFolder::Documents) + QStringLiteral("/Quelt Varnex/");
        // "Search Indexes" marks the folder as the program's own, so its uninstaller removes it
        // even when the program never ran.
        ok = ok && makeFolder(docs + QStringLiteral("Quotes"), kPrivateMode, &why) &&
             makeFolder(docs + QStringLiteral("Photos"), kPrivateMode, &why) &&
             makeFolder(appDataDir + QStringLiteral("Search Indexes"), kPrivateMode, &why);
    } else {
        // The share where the Viewers of the network leave their statistics.
        ok = ok && makeFolder(dataDir + QStringLiteral("Clients"), kSharedDropMode, &why);
    }
    if (!ok)
        return failed(QStringLiteral("The installation folders could not be created:\r\n") + why);

    // 3: the program and the first data.
    m.processLine = QStringLiteral("Installing");
    m.fileLine = QStringLiteral("Application Files...");
    host.stateChanged();
    struct Item {
        QString resource, target;
        bool program;
    };
    QList<Item> items;
    if (client()) {
        items = {{QStringLiteral("VX"), programDir + QStringLiteral("varnex"), true},
                 {QStringLiteral("AMERICAN"), appDataDir + QStringLiteral("American.adm"), false},
                 {QStringLiteral("AUTOCORRECT"), appDataDir + QStringLiteral("Autocorrect.adu"), false},
                 {QStringLiteral("IPL"), dataDir + QStringLiteral("IPL.KV"), false},
                 {QStringLiteral("TAVRO_HELP"), dataDir + QStringLiteral("Tavro_Help.KV"), false}};
    } else {
        items = {{QStringLiteral("GATEWAY"), programDir + QStringLiteral("varnex-gateway"), true},
                 {QStringLiteral("IPL"), dataDir + QStringLiteral("IPL.KV"), false},
                 {QStringLiteral("TAVRO_HELP"), dataDir + QStringLiteral("Tavro_Help.KV"), false}};
    }
    // The progress maximum is the item count plus one final step. Example: the client's 5 items
    // give a maximum of 6, positions 1 to 5 before each write and 6 after the loop.
    int position = 1;
    for (const Item& item : items) {
        host.setProgress(position++, items.size() + 1);
        QString error;
        // Client data files are private (0600); gateway data files are readable by all (0644).
        const bool written = item.program ? writeProgram(item.resource, item.target, &error)
                                          : writeResource(item.resource, item.target, client() ? 0600 : 0644, &error);
        if (!written)
            return failed(QStringLiteral("Cannot write ") + item.target + QStringLiteral(":\r\n") + error);
    }
    host.setProgress(position, items.size() + 1);

    // 4-7: updater, settings, information file, shortcuts, uninstall entry.
    if (!client())
        copyUpdater();
    writeSettings();
    if (!client())
        writeInfoFile();
    writeShortcuts();
    writeUninstallEntry();

    // 8: the data-source list with the ticks as the user left them.
    QString error;
    removeStaleTemporaries(dataDir + QStringLiteral("Catalogs.dat"));
    // The list is saved as version "1.0" with the ticks as they stand, before any source is
    // unpacked.
    if (!m.Catalogs().SaveToFile(dataDir + QStringLiteral("Catalogs.dat"), QStringLiteral("1.0"), &error))
        return failed(QStringLiteral("Cannot write ") + m.dataFolder() + QStringLiteral("Catalogs.dat:\r\n") + error);

    // 9: the ticked sources in tree order, while not cancelled.
    for (const SourceState& s : m.sources()) {
        if (m.cancelFlag)
            break;
        const TQueltTreeNode* node = m.Catalogs().GetItem(s.index);
        if (!node || !node->GetChecked())
            continue;
        const QString folder = dataDir + s.dataFolder;
        QString why;
        // Source folders get 0777 minus the umask, not one of the fixed modes.
        if (!makeFolder(folder, 0777 & ~currentUmask(), &why))
            return failed(QStringLiteral("Cannot create ") + why);
        host.wait(125);
        const QString workFile = m.context().workFolder + s.workFile;
        // A work file the source dialog already edited is kept; otherwise the payload's default
        // manifest is written there first.
        if (!QFileInfo::exists(workFile))
            writeResource(s.resource, workFile, 0644, &error);
        removeStaleTemporaries(folder + QStringLiteral("/Catalog.man"));
        // The work file replaces the source folder's Catalog.man, which InstallDataSource reads
        // next.
        if (!atomicReplace(workFile, folder + QStringLiteral("/Catalog.man"), &error))
            return failed(QStringLiteral("Cannot write ") + folder + QStringLiteral("/Catalog.man:\r\n") + error);
        host.wait(125);
        const Result unpacked = InstallDataSource(m, s.dataFolder);
        if (!unpacked.ok())
            return failed(unpacked.error);
    }

    // 10: the work files.
    for (const QString& mask : {QStringLiteral("*.man"), QStringLiteral("*.zip")})
        DeleteFilesInFolder(m.context().workFolder, mask, false);

    // 11.
    if (m.cancelFlag)
        return Result::cancelled();
    m.installed = true;
    // An unattended run stays on its page; only the window switches to Finished with a Close
    // button.
    if (!m.unattended()) {
        m.cancelCaption = QStringLiteral("&Close");
        m.setPage(pgFinished);
    }
    host.stateChanged();
    return Result::success();
}

} // namespace

// The exported form of makeFolder, with the same rules for existing and missing folders.
bool makeInstallFolder(const QString& native, unsigned mode, QString* why) {
    return makeFolder(native, mode_t(mode), why);
}

// The machine folder is usable when it is a directory the account can write and enter, or when it
// is missing and its parent is such a directory. A dangling symlink counts as present and is
// rejected as no directory. The advice names the USER variable, or the word "USER" when it is
// unset or empty.
QString machineFolderProblem() {
    const QString folder = specialFolderPath(SpecialFolder::CommonAppData);
    const QFileInfo info(folder);
    bool usable;
    if (info.exists() || info.isSymLink())
        usable = info.isDir() && ::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
    else
        usable = ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK | X_OK) == 0 &&
                 QFileInfo(info.absolutePath()).isDir();
    if (usable)
        return QString();
    const char* user = ::getenv("USER");
    return QStringLiteral("The Gateway keeps its settings and data in ") + folder +
           QStringLiteral(", which this account cannot write. Ask the administrator to run: sudo install -d -o ") +
           (user && *user ? QString::fromLocal8Bit(user) : QStringLiteral("USER")) + QStringLiteral(" -m 0755 ") +
           folder;
}

QString desktopExec(const QString& program, const QStringList& arguments) {
    auto quote = [](const QString& arg) {
        static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=");
        bool needs = arg.isEmpty();
        for (QChar c : arg)
            needs = needs || reserved.contains(c);
        QString out = arg;
        out.replace(QLatin1Char('%'), QStringLiteral("%%"));
        if (!needs)
            return out;
        QString quoted;
        for (QChar c : out) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
                quoted += QLatin1Char('\\');
            quoted += c;
        }
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    };
    QStringList parts{quote(program)};
    for (const QString& a : arguments)
        parts << quote(a);
    // The string rules of the file format come on top: every backslash is written twice.
    return parts.join(QLatin1Char(' ')).replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

// Writes one main Exec line and an Uninstall action whose Exec adds uninstallArgument.
QByteArray desktopEntry(const QString& name, const QString& program, const QString& uninstallArgument) {
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nVersion=1.0\nName=") + name +
                   QStringLiteral("\nExec=") + desktopExec(program) +
                   QStringLiteral("\nTerminal=false\nCategories=Office;\nActions=Uninstall;\n\n"
                                  "[Desktop Action Uninstall]\nName=Uninstall\nExec=") +
                   desktopExec(program, {uninstallArgument}) + QLatin1Char('\n');
    return text.toUtf8();
}

// With no package zip for the source in the Catalogs folder beside the installer, nothing is
// unpacked and the result is success. An unattended run takes every entry. An interactive run
// takes only the entries of subscribed manifest nodes whose file name is longer than 6 characters,
// each entry once, and finishes at once when there are none.
Result InstallDataSource(InstallerModel& m, const QString& sourceFolder) {
    InstallerHost& host = m.host();
    const auto catalogs = findInFolder(m.installerFolder(), QStringLiteral("Catalogs"));
    const auto package = catalogs ? findInFolder(*catalogs, sourceFolder + QStringLiteral(".zip")) : std::nullopt;
    if (!package)
        return Result::success();
    const QString target = toNativeFolder(m.dataFolder()) + sourceFolder;
    m.processLine = QStringLiteral("Preparing to Install, Please Wait...");
    m.fileLine = sourceFolder;
    host.setProgress(0, 100);
    host.stateChanged();
    TQueltTree manifest;
    manifest.LoadFromFile(target + QStringLiteral("/Catalog.man"));
    host.wait(100);
    // A cancel before the archive opens ends quietly with success.
    if (m.cancelFlag)
        return Result::success();
    ZipReader zip;
    if (!zip.open(*package))
        return Result::failure(QStringLiteral("Cannot open ") + *package + QStringLiteral(":\r\n") + zip.errorString());
    host.wait(100);
    QList<int> entries;
    if (m.unattended()) {
        for (int i = 0; i < zip.count(); ++i)
            entries << i;
    } else {
        for (int i = 0; i < manifest.GetCount(); ++i) {
            const TQueltTreeNode* n = manifest.GetItem(i);
            if (!n || !n->Subscribe_To || n->Filename.size() <= 6)
                continue;
            const int index = zip.indexOf(n->Filename);
            if (index >= 0 && !entries.contains(index))
                entries << index;
        }
        if (entries.isEmpty())
            return Result::success();
        host.wait(250);
    }
    const QList<ZipEntryInfo> infos = zip.entries();
    int done = 0;
    for (int index : entries) {
        const QString name = infos.at(index).name;
        // An entry whose name is no plain file name is logged and skipped, but still counts toward
        // the progress.
        const auto path = checkedJoin(target, name);
        if (!path) {
            m.log(QStringLiteral("  Skipped the entry \"") + name + QStringLiteral("\" of ") + toNativePath(*package) +
                  QStringLiteral(": not a plain file name"));
        } else {
            // An entry that cannot be written (a full disk, an entry over the size limit) ends the
            // installation: a data source without its files is no installation.
            const auto data = zip.readAt(index);
            QString error = data ? QString() : zip.errorString();
            removeStaleTemporaries(*path);
            // A mode of -1 is passed for unpacked data files.
            if (!data || !atomicWriteFile(*path, *data, -1, &error))
                return Result::failure(QStringLiteral("Cannot unpack \"") + name + QStringLiteral("\" of ") + *package +
                                       QStringLiteral(":\r\n") + error);
        }
        // Worked in 64 bits. Example: 3 entries give 33, 66 and 100 percent.
        const int percent = int(qint64(++done) * 100 / entries.size());
        host.setProgress(percent, 100);
        m.processLine = QStringLiteral("Installing - ") + QString::number(percent) + QLatin1Char('%');
        host.stateChanged();
        // A cancel stops after the current entry but still returns success; run checks the flag
        // afterwards.
        if (m.cancelFlag)
            break;
    }
    // The note is hidden once a package has been opened and its entries processed.
    m.noDataNoteVisible = false;
    host.stateChanged();
    return Result::success();
}

// Each call builds a fresh Installation, so no state carries over between runs.
Result PerformInstall(InstallerModel& model) {
    return Installation(model).run();
}

} // namespace vx::setup
