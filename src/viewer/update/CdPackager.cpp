/*
 * Builds the contents of a CD folder. It downloads the installer and updater programs through the
 * update engine and places them only after their signatures are checked, writes Autorun.inf, zips
 * each ticked data source's .KV files into Catalogs, and can write an ISO image beside the folder.
 * FormCreate builds the list of sources at construction, setTicked changes it, and btnOKClick runs
 * the whole job, reporting through the host and asking questions through message boxes. One cancel
 * flag, set by Cancel or askCancel, is read by the downloads, by both progress sinks and between
 * steps.
 */
#include "CdPackager.h"

#include "SignedProgram.h"

#include "common/MessageBoxes.h"
#include "common/scUtils.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/IsoImageWriter.h"
#include "platform/Paths.h"
#include "platform/Signature.h"
#include "platform/SpecialFolders.h"
#include "platform/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vx::viewer {

namespace {

// The zip's progress as the window shows it; a set cancel flag stops the zip.
class ZipProgress : public ProgressSink {
public:
    // Keeps a pointer to the cancel flag, so that flag must outlive the sink; here it is the
    // packager's m_cancel.
    ZipProgress(CdPackagerHost* host, const bool* cancel) : m_host(host), m_cancel(cancel) {}
    // The zip's own total is kept for scaling, while the host's bar gets a range of 100, so
    // positions are sent as percentages.
    void setTotal(qint64 total) override {
        m_total = total;
        if (ProgressSink* bar = m_host->progress())
            bar->setTotal(100);
    }
    void setPosition(qint64 position) override {
        // For example, position 30 of a total of 120 gives 25 and the line "25% completed". A zero
        // total gives 0 instead of a division by zero.
        const int percent = m_total > 0 ? int(position * 100 / m_total) : 0;
        if (ProgressSink* bar = m_host->progress())
            bar->setPosition(percent);
        // The percent line is updated even when the host has no bar.
        m_host->setPercentLine(QString::number(percent) + QStringLiteral("% completed"));
    }
    bool cancelled() const override { return *m_cancel; }

private:
    CdPackagerHost* m_host;
    const bool* m_cancel;
    qint64 m_total = 0;
};

// The image's progress: the bar only, stopped by the cancel flag.
class ImageProgress : public ProgressSink {
public:
    // Works like ZipProgress but writes no percent line.
    ImageProgress(CdPackagerHost* host, const bool* cancel) : m_host(host), m_cancel(cancel) {}
    void setTotal(qint64 total) override {
        m_total = total;
        if (ProgressSink* bar = m_host->progress())
            bar->setTotal(100);
    }
    void setPosition(qint64 position) override {
        if (ProgressSink* bar = m_host->progress())
            bar->setPosition(m_total > 0 ? int(position * 100 / m_total) : 0);
    }
    bool cancelled() const override { return *m_cancel; }

private:
    CdPackagerHost* m_host;
    const bool* m_cancel;
    qint64 m_total = 0;
};

// For example, "C:/CD" becomes "C:/CD/", so that file names can be appended directly.
QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

CdPackager::CdPackager(const CdPackagerContext& context, MessageBoxes* boxes, CdPackagerHost* host)
    : m_context(context), m_boxes(boxes), m_host(host) {
    // Without a host, an owned default host is used, so m_host is non-null from here on; later
    // code dereferences it without checks.
    if (!m_host) {
        m_defaultHost = std::make_unique<CdPackagerHost>();
        m_host = m_defaultHost.get();
    }
    // An empty version falls back to the running program's version.
    if (m_context.productVersion.isEmpty())
        m_context.productVersion = programProductVersion();
    m_engine = std::make_unique<TUpdateEngine>(m_context.engine);
    FormCreate();
}

CdPackager::~CdPackager() = default;

int CdPackager::box(const QString& text, int buttons, int defaultButton) {
    // Without message boxes each question returns its default: askCancel gets No, "create it?"
    // gets Yes and "not empty" gets No.
    if (!m_boxes)
        return defaultButton;
    // A box with only OK is shown as an error; any other box is shown as a confirmation.
    return m_boxes->Show(QStringLiteral("CD File Packager"), text,
                         buttons == mbOK ? MsgType::Error : MsgType::Confirmation, buttons, defaultButton);
}

void CdPackager::FormCreate() {
    m_sources.clear();
    const QString data = toNativeFolder(m_context.engine.dataSourcesDir);
    for (const InstallerSourceNode& node : installerSourceTree()) {
        CdSourceChoice choice;
        choice.node = node;
        // Group nodes, or an empty data sources folder, leave a source unavailable. A source
        // starts ticked exactly when its folder is found.
        if (!node.group && !data.isEmpty())
            choice.available = findInFolder(data, node.dataFolder).has_value();
        choice.ticked = choice.available;
        m_sources << choice;
    }
}

void CdPackager::setTicked(const QString& recordId, bool ticked) {
    // Group nodes are skipped. Every entry with the id is changed, and an unknown id changes
    // nothing.
    for (CdSourceChoice& c : m_sources)
        if (!c.node.group && c.node.recordId == recordId)
            c.ticked = ticked;
}

QString CdPackager::edtPathEnter(const QString& text) {
    // Empty input falls back to a folder on the desktop.
    if (!text.isEmpty())
        return text;
    return specialFolderPath(SpecialFolder::Desktop) + QStringLiteral("/Quelt Varnex CD");
}

QString CdPackager::autorunText(const QString& productVersion) {
    return QStringLiteral("[autorun]\r\nopen=Setup.exe\r\nicon=Setup.exe\r\nlabel=Quelt Varnex ") + productVersion +
           QStringLiteral("\r\n");
}

bool CdPackager::askCancel() {
    // Only a Yes cancels; any other answer leaves the run going and returns false.
    if (box(QStringLiteral("Cancel the packaging of the data files?"), mbYes | mbNo, mbNo) != mbYes)
        return false;
    Cancel();
    m_host->setNameLine(QStringLiteral("Canceling Packaging..."));
    m_host->setPercentLine(QStringLiteral("Please Wait..."));
    return true;
}

void CdPackager::Cancel() {
    // Sets both flags, so a download in progress in the engine can stop too.
    m_cancel = true;
    m_engine->Cancel();
}

bool CdPackager::fetchProgram(const QString& serverName, const QString& target) {
    TUpdateEngine& e = *m_engine;
    const QString work = toNativeFolder(m_context.engine.tempDir);
    QDir().mkpath(work);
    // The download is staged in the temp folder under the target's name, so a partial file never
    // reaches the CD folder. Leftovers from an earlier run are removed first.
    const QString staged = work + QFileInfo(target).fileName();
    const QString stagedSig = signatureFileName(staged);
    QFile::remove(staged);
    QFile::remove(stagedSig);
    // The .sig is fetched only after the program arrives, with cancel checked before each fetch;
    // only the program reports to the host's bar.
    const bool fetched = !m_cancel && e.FetchFile(e.location() + serverName, staged, m_host->progress()) && !m_cancel &&
                         e.FetchFile(e.location() + serverName + QStringLiteral(".sig"), stagedSig);
    if (!fetched || m_cancel) {
        QFile::remove(staged);
        QFile::remove(stagedSig);
        return false;
    }
    // A program on the CD carries a signature of the publisher's key, checked here once.
    return placeSignedProgram(staged, target, m_context.publicKeyHex);
}

CdPackager::Outcome CdPackager::btnOKClick(const QString& folderText) {
    // Per-run state is reset before the input is checked, so an early return leaves no stale image
    // path or success flags.
    m_cancel = false;
    m_setupOk = m_updaterOk = false;
    m_image.clear();
    const QString folder = withSlash(QDir::cleanPath(toNativePath(folderText)));
    if (folderText.trimmed().isEmpty())
        return Outcome::NotStarted;
    // If the folder is missing, the user is asked; a No or a failed mkpath ends with NotStarted.
    if (!QFileInfo(folder).isDir()) {
        if (box(QStringLiteral("The specified storage directory does not exist.\r\nWould you like to create it?"),
                mbYes | mbNo, mbYes) != mbYes)
            return Outcome::NotStarted;
        if (!QDir().mkpath(folder))
            return Outcome::NotStarted;
    }
    if (!IsFolderEmpty(folder) &&
        box(QStringLiteral("The specified storage directory is not empty.\r\nWould you like to continue?"),
            mbYes | mbNo, mbNo) != mbYes)
        return Outcome::NotStarted;

    m_working = true;
    m_host->showStatusPage();
    const QString catalogs = folder + QStringLiteral("Catalogs/");
    QDir().mkpath(catalogs);

    TUpdateEngine& e = *m_engine;
    e.BeginRun();
    e.ConfigureUpdateLocation();
    // Engine download progress goes to the host's bar, with the cancel flag as its stop test.
    // RestoreHttpHandlers undoes this after both downloads.
    e.http().onProgress = [this](qint64 received, qint64 total) {
        m_engine->acHTTPProgress3(
            m_host->progress(), [this] { return m_cancel; }, received, total);
    };
    m_host->setStatusLine(QStringLiteral("Downloading Executable Files..."));
    m_host->setNameLine(QStringLiteral("Downloading \"Setup.exe\""));
    m_setupOk = fetchProgram(QStringLiteral("tavro_installer.exe"), folder + QStringLiteral("Setup.exe"));
    // A failure is reported only when not cancelled, and the updater download still runs after
    // Setup fails.
    if (!m_setupOk && !m_cancel)
        box(QStringLiteral("Download Failed!  The Setup.exe was not downloaded."), mbOK, mbOK);
    m_host->setNameLine(QStringLiteral("Downloading \"TavroUpdater.exe\""));
    m_updaterOk = fetchProgram(QStringLiteral("tavroupdater.exe"), catalogs + QStringLiteral("TavroUpdater.exe"));
    if (!m_updaterOk && !m_cancel)
        box(QStringLiteral("Download Failed!  The TavroUpdater.exe was not downloaded."), mbOK, mbOK);
    e.RestoreHttpHandlers();

    // Packaging goes on when at least one program arrived and nothing was cancelled.
    if ((m_setupOk || m_updaterOk) && !m_cancel) {
        m_host->setCancelCaption(QStringLiteral("&Cancel packaging of files"));
        atomicWriteFile(folder + QStringLiteral("Autorun.inf"), toCp1252(autorunText(m_context.productVersion)));
        m_host->setStatusLine(QStringLiteral("Packaging Data Files"));
        for (const CdSourceChoice& c : m_sources)
            if (!c.node.group && c.ticked)
                PackageSourceFolder(folder, c.node.dataFolder);
        // The image is the folder path without its slash plus ".iso": "C:/CD/" gives "C:/CD.iso",
        // next to the folder. Only Failed is reported; m_image is set only on success.
        if (writeImage && !m_cancel) {
            const QString image = QDir::cleanPath(folder) + QStringLiteral(".iso");
            m_host->setStatusLine(QStringLiteral("Writing the CD image"));
            m_host->setNameLine(QFileInfo(image).fileName());
            ImageProgress progress(m_host, &m_cancel);
            const Result written = writeIsoImage(
                folder, image, isoVolumeId(QStringLiteral("QUELT_VARNEX_"), m_context.productVersion), &progress);
            if (written.ok())
                m_image = image;
            else if (written.status == Result::Status::Failed)
                box(QStringLiteral("The CD image was not written.\r\n\r\n") + written.error, mbOK, mbOK);
        }
    }
    m_working = false;
    // Cancelled whenever the flag was set during the run, even after files were written. Otherwise
    // the result is Done, even if both downloads failed.
    return m_cancel ? Outcome::Cancelled : Outcome::Done;
}

void CdPackager::PackageSourceFolder(const QString& cdFolder, const QString& sourceFolder) {
    if (m_cancel)
        return;
    const auto source = findInFolder(toNativeFolder(m_context.engine.dataSourcesDir), sourceFolder);
    // A source that is missing or is not a folder is skipped without a message.
    if (!source || !QFileInfo(*source).isDir())
        return;
    m_host->setNameLine(sourceFolder);
    QList<ZipFileMember> members;
    // Only *.KV files, in name order, without symlinks.
    const QFileInfoList files =
        QDir(*source).entryInfoList({QStringLiteral("*.KV")}, QDir::Files | QDir::NoSymLinks, QDir::Name);
    for (const QFileInfo& f : files)
        members << ZipFileMember{f.fileName(), f.absoluteFilePath(), true};
    // A source with no .KV files writes no zip; otherwise the zip is named after the source
    // folder, in Catalogs.
    if (!members.isEmpty()) {
        ZipProgress progress(m_host, &m_cancel);
        updateZipFromFiles(cdFolder + QStringLiteral("Catalogs/") + sourceFolder + QStringLiteral(".zip"), members,
                           &progress);
    }
    // Pauses through the host after each source.
    m_host->wait(10);
}

} // namespace vx::viewer
