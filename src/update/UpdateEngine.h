#pragma once
// The update engine the Viewer's and the Gateway's update runs share: the update location, the
// fetch of one file (HTTP or a copy from the gateway share) with its checks and retries, the
// bytes counter, the cancel flag, the proxy challenge and the marks in the run's log tree.
// It knows no window: the caller hands in folders, settings, a progress sink and the log tree.
// Local paths the engine takes (destinations, staged names, final paths) are native: the caller
// made them so once (toNativeFolder, checkedJoin); the engine converts none of them again.
// Sources are server paths or, in the share mode, share paths in the system's form.
#include "UpdateHttp.h"
#include "UpdateSettings.h"
#include "platform/Progress.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace vx {

class TDCTreeNode;
class TQueltTree;

// Where the two programs' rules differ.
struct UpdateProfile {
    enum class Program { Viewer, Gateway };
    Program program = Program::Viewer;
    // Viewer: attempt n waits retryWaitMs * n before it starts. Gateway: every retry is followed
    // by a wait of retryWaitMs, a successful one too.
    int retryWaitMs = 1000;
    int retries = 3;
    QString agent = QStringLiteral("Quelt Varnex");
    // Consecutive files that reach no server (refused, host unavailable, connect time-out) after
    // which the run stops fetching; a file counts once, whatever its retries.
    int maxConnectionFailures = 5;
    // Consecutive files that got no byte at all before their time-out ran out (a frozen server
    // still takes connections) after which the run stops fetching.
    int maxSilentFiles = 3;
    // The most a package fetched through a file may grow to when its manifest gives no size.
    qint64 maxPackageBytes = qint64(1) << 30;

    bool gateway() const { return program == Program::Gateway; }
    static UpdateProfile viewer() { return UpdateProfile{}; }
    // Internet mode only, its base from "Update" "Internet Path"; ".tavro" judged by its
    // [Application] section alone; a cleared mark goes back to plain text.
    static UpdateProfile gatewayProfile() {
        UpdateProfile p;
        p.program = Program::Gateway;
        p.agent = QStringLiteral("Quelt Varnex Gateway");
        return p;
    }
};

// Waits ms with the event loop running, or less when stop() turns true.
using Waiter = std::function<void(int ms, const std::function<bool()>& stop)>;
void pumpingWait(int ms, const std::function<bool()>& stop);

struct UpdateContext {
    QString dataSourcesDir; // FDataSourcesDir, either path form, trailing separator
    QString tempDir;        // FTempDir
    QString appDataDir;     // FAppDataDir
    QString updateBaseUrl;  // FUpdateBaseURL: "http://" + host + "/products/tessels/tavro_catalogs/"
    UpdateSettings* settings = nullptr;
    QString ownVersion; // the program's own file version; empty: its version block
};

// The file version in the running program's version block ("" when it has none).
QString programFileVersion();
// The product version there ("" when it has none).
QString programProductVersion();

// Log tree colours (the font colour of a node, as the tree file stores it: $00BBGGRR).
constexpr qint32 kLogActiveColor = 0x2C2C2C;
constexpr qint32 kLogErrorColor = 0x4080FF;
constexpr qint32 kLogSilverColor = 0xC0C0C0;
constexpr int kLogErrorImage = 4;

// The error texts appended to a log node's status.
extern const QString kErrConnectionLost;    // "  (Error - Connection Lost!)"
extern const QString kErrHostUnavailable;   // "  (Error - Host Unavailable!)"
extern const QString kErrConnectionTimeout; // "  (Error - Connection Timeout!)"
extern const QString kErrSourceMissing;     // "  (Error - Unable to copy file. Source File Missing!"
extern const QString kErrCopyFailed;        // "  (Error - Unable to copy file!"
extern const QString kErrNotFetched;        // a file the run no longer fetched: the server is gone
extern const QString kErrNotAnswered;       // a file the run no longer fetched: the server does not answer
QString httpErrorText(int status);          // "  (Error - HTTP Error #" + n + ")"
// A file that could not be written on this computer: "  (Error - " + the system's message + ")".
QString localWriteErrorText(const QString& systemMessage);

// A fetched or copied file larger than its bound: "  (Error - File too large, more than N bytes!)".
QString tooLargeErrorText(qint64 limit);

// The most a fetched or copied data-source list or manifest may hold: the largest real ones are a
// few MB, and the tree reader reads no file above this whole.
constexpr qint64 kMaxTreeFileBytes = qint64(64) << 20;
// The most an information file may hold (real ones are a few KB).
constexpr qint64 kMaxInfoFileBytes = qint64(1) << 20;

// True when a path is in the file system's form (no "\"): what the engine asserts of the local
// paths it is given.
bool isNativePath(const QString& path);

// The second half of FetchPackage: prepares a fetched package's bytes and moves them under the
// staged name in one step, by way of the download path. Touches no engine, so it may run on
// another thread while the engine fetches the next package.
// writeError receives the system's message when the bytes cannot be written (a full disk).
bool PlaceFetchedPackage(QByteArray bytes, const QString& download, const QString& staged,
                         const std::function<bool(QByteArray&)>& prepare = {}, QString* writeError = nullptr);
// The check of a fetched file by the lower-cased extension of its source name. A list or
// manifest is checked by loading it; given a tree, the check loads it there.
bool CheckFetchedFile(const QString& path, const QString& sourceName,
                      UpdateProfile::Program program = UpdateProfile::Program::Viewer, TQueltTree* loaded = nullptr);
// The same check of a list or manifest from its bytes held in memory.
bool CheckFetchedTreeData(const QByteArray& bytes, TQueltTree* loaded = nullptr);

// The URL form of a server path: lower case, "\" to "/", blanks to "_", and "%", "#" and "?"
// inside the path percent-encoded so that a name cannot end the path or start a query.
QString FormUpdateUrl(const QString& source);

// The server time of a clock reply: its first line, a day number with "." as decimal point, read
// the locale's way; 0 when it is not a number.
double ParseServerTime(const QByteArray& reply);

class TUpdateEngine : public QObject {
    Q_OBJECT
public:
    explicit TUpdateEngine(const UpdateContext& context, const UpdateProfile& profile = UpdateProfile::viewer(),
                           QObject* parent = nullptr);
    ~TUpdateEngine() override;

    const UpdateContext& context() const { return m_context; }
    const UpdateProfile& profile() const { return m_profile; }
    THttpClient& http() { return *m_http; }

    // Start of a run: bytes counter 0, cancel flag and credentials-tried flag cleared, no server folder.
    void BeginRun();

    // The update location (the Gateway: "Update" "Internet Path", lower-cased) and the proxy.
    void ConfigureUpdateLocation();
    QString location() const { return m_location; }
    bool internetMode() const { return m_internet; }
    void setLocation(const QString& location, bool internet);
    QString currentServerFolder() const { return m_serverFolder; }
    void setCurrentServerFolder(const QString& folder) { m_serverFolder = folder; }

    // One file by the current mode, with checks and retries.
    bool FetchFile(const QString& source, const QString& destination, ProgressSink* label = nullptr);
    // While a tree is set, a list or manifest the fetch checks by loading it is loaded there, so
    // that the caller need not read the file again; checkedTreeLoaded() says whether the last
    // fetch left it loaded (the share mode copies without loading).
    void setCheckedTree(TQueltTree* tree) {
        m_checkedTree = tree;
        m_checkedTreeLoaded = false;
    }
    bool checkedTreeLoaded() const { return m_checkedTreeLoaded; }
    // A list or manifest fetched as FetchFile fetches it and loaded into tree: by its check where
    // that loads it, else from the file. False when the fetch failed; *loaded says whether tree
    // holds the file.
    bool FetchTreeFile(const QString& source, const QString& destination, TQueltTree& tree, bool* loaded);
    // FetchTreeFile over HTTP without the file, for a run that writes what it keeps itself: the
    // tree loaded from the bytes alone. Nothing when the mode is the share or the file is too
    // large to hold (*viaFile set: FetchTreeFile must take it); else whether it was fetched and
    // loaded.
    std::optional<bool> FetchTreeData(const QString& source, TQueltTree& tree, bool* viaFile);
    // The same for any small file: check judges the fetched bytes (and keeps what it needs of
    // them), discard drops what a failed attempt left.
    std::optional<bool> FetchCheckedData(const QString& source, const std::function<bool(const QByteArray&)>& check,
                                         const std::function<void()>& discard, bool* viaFile);
    // A package (".kv") fetched as FetchFile fetches it (checks, retries, marks), then prepared
    // (prepare may change its bytes; false fails it) and moved under its staged name in one step,
    // by way of the download path in the temporary folder. Held in memory up to a size limit.
    // maxBytes bounds the transfer through a file (the manifest's size of the package); 0 or less:
    // the profile's maximum.
    bool FetchPackage(const QString& source, const QString& download, const QString& staged,
                      ProgressSink* label = nullptr, const std::function<bool(QByteArray&)>& prepare = {},
                      qint64 maxBytes = 0);
    // The fetch and check of FetchPackage alone, over HTTP: the package's bytes, or nothing. When
    // it is no package, the mode is the share, or it is too large to hold, viaFile is set and
    // FetchPackage must take it. Untested: the archive test is left to the caller (a run's placer
    // tests on its worker while the next package is in transfer, and fetches again tested when
    // the test fails).
    std::optional<QByteArray> FetchPackageData(const QString& source, ProgressSink* label, bool* viaFile,
                                               bool tested = true);
    // One HTTP attempt and the check of the fetched file.
    bool DownloadCheckedFile(const QString& source, const QString& destination, ProgressSink* label = nullptr);
    // The block copy of the share mode and the updater download.
    bool CopyFileWithProgress(const QString& source, const QString& destination, ProgressSink* label = nullptr);
    // The error text of the last fetch that failed: the log's text for its cause, the check's
    // failure when the file arrived but failed its check.
    QString lastFailure() const;
    // The run stopped fetching: maxConnectionFailures files in a row reached no server, or
    // maxSilentFiles files in a row got no answer. Every later fetch fails at once; lastFailure()
    // then names the cause.
    bool serverUnreachable() const { return m_unreachable; }
    // It stopped because the server took connections but did not answer.
    bool serverSilent() const { return m_silent; }
    // The last fetch was refused here (too large, or not writable on this computer): its text, or
    // empty. Such a failure is told at the item even where other failures are not.
    QString lastRefusal() const { return m_lastRefusal; }
    // The bound of a fetched or copied file by its name: a list or manifest, the information file,
    // anything else the profile's maximum.
    qint64 fileBound(const QString& source) const;
    // The system's message of the first file of the run that could not be written on this
    // computer (a full disk); empty when none. Such a run failed.
    QString localWriteError() const { return m_runWriteError; }
    void NoteLocalWriteError(const QString& systemMessage);
    // A client configured as the run's (agent, proxy, time-out, the stored proxy credentials) whose
    // failures mark no log node and count toward no connection failure: for the statistics.
    std::unique_ptr<THttpClient> sideClient();
    // A component (help, price list, dictionary): fetched into the temporary folder, then moved
    // over finalPath in one step, so that nobody ever sees a partial file there.
    bool FetchAndPlace(const QString& serverName, const QString& finalPath, ProgressSink* label = nullptr);
    // The manifest of one source straight into its folder (not staged).
    bool FetchSourceManifest(const QString& localFolder);

    // Cancel: set by the log window's button; ends the transfer in progress and every wait.
    void Cancel();
    bool cancelled() const { return m_cancel; }
    qint64 bytesTransferred() const { return m_bytes; }
    bool proxyCredentialsTried() const { return m_proxyCredentialsTried; }

    // Run outcomes kept for the driver.
    bool listChanged = false;
    bool updaterFetched = false;

    // The log: the tree of the log window (null: no log window) and the node the download
    // step reached last (null before the download step).
    void setLog(TQueltTree* log) { m_log = log; }
    TQueltTree* log() const { return m_log; }
    void setLogVisible(bool visible) { m_logVisible = visible; }
    bool logVisible() const { return m_logVisible; }
    void setCurrentNode(TDCTreeNode* node) { m_currentNode = node; }
    TDCTreeNode* currentNode() const { return m_currentNode; }
    // The log window's status label (progress texts of transfers).
    void setLogStatus(ProgressSink* sink) { m_logStatus = sink; }
    // Appends an error text to the current node and marks it failed.
    void MarkCurrentNode(const QString& errorText);

    // Named points of the work reported to an observer (around each download; the run adds its own).
    std::function<void(const QString& point)> checkpoint;
    void Checkpoint(const QString& point) {
        if (checkpoint)
            checkpoint(point);
    }
    // The own version: the context's, or the program's version block.
    QString ownVersion() const;

    // Waits with the event loop running; a cancel ends the wait.
    void setWaiter(Waiter waiter) { m_waiter = std::move(waiter); }
    void Wait(int ms);
    // Lets the window's messages run (replaceable for tests).
    void ProcessMessages();

    // The HTTP client's handlers. The usual ones are bound from the start; other steps bind the
    // others for a while (the updater download, the installation-CD packager, the remote-assistance
    // request, the location check) and then call RestoreHttpHandlers().
    void acHTTPProgress(qint64 received, qint64 total);
    // The updater download window's label and bar.
    void acHTTPProgress2(ProgressSink* window, qint64 received, qint64 total);
    // The packager's label and bar; a set cancel flag of the packager ends the transfer.
    void acHTTPProgress3(ProgressSink* packager, const std::function<bool()>& cancelled, qint64 received, qint64 total);
    void acHTTPHostUnreachable();
    void acHTTPHostUnreachable2();
    // Keeps the reply's whole text in FHttpReplyText.
    void acHTTPDone(const HttpResult& reply);
    // Reads the server time from the reply's first line into serverTime.
    void acHTTPDTDone(const HttpResult& reply);
    void setHostUnreachableHandler(std::function<void()> handler) { m_hostUnreachable = std::move(handler); }
    void RestoreHttpHandlers();
    QString FHttpReplyText;
    double serverTime = 0;
    // The host's message box (the engine opens no window); without one nothing is shown.
    std::function<void(const QString& text)> showMessage;

    // Asks for proxy credentials: gets the stored credentials (deciphered), returns the entered
    // ones on "Save", nothing on "Cancel". Windows set the proxy dialog (ProxyFormPrompt); empty:
    // nobody is asked and a refused transfer fails with the proxy error.
    std::function<std::optional<ProxyCredentials>(const ProxyCredentials& stored)> credentialsPrompt;
    // The stored proxy credentials, deciphered.
    ProxyCredentials storedProxyCredentials() const;

    // Path of a name from a server list inside a folder: nothing for unsafe names.
    static std::optional<QString> JoinServerName(const QString& folder, const QString& name);

private:
    void onHttpError(HttpEvent event, int status);
    std::optional<ProxyCredentials> onProxyChallenge(const ProxyCredentials& refused);
    bool guardedDownload(const QString& url, const QString& destination, ProgressSink* label);
    // The profile's retries around one attempt; discard drops what a failed attempt left; giveUp
    // ends the retries early.
    bool withRetries(const std::function<bool()>& attempt, const std::function<void()>& discard,
                     const std::function<bool()>& giveUp = {});
    bool copyFromShare(const QString& source, const QString& destination, ProgressSink* label);
    bool copyOpened(QFile& in, const QString& destination, ProgressSink* label, QString* writeError = nullptr);
    // A file above its bound: the cause noted and told.
    void refusedTooLarge(qint64 limit);
    // Notes a local write failure as the file's cause and marks the current node.
    void localWriteFailed(const QString& systemMessage);
    // One attempt of a transfer; one that reached a server ends a run of connection failures.
    bool countedAttempt(const std::function<bool()>& attempt);
    // Around the attempts of one file: the file counts once toward the connection failures.
    void beginCountedFile();
    void endCountedFile();
    bool notRetriedWhileGone() const;
    void clearCurrentNodeError();

    UpdateContext m_context;
    QString m_tempDir; // the context's, native, with a trailing "/"
    mutable QString m_ownVersion;
    UpdateProfile m_profile;
    THttpClient* m_http;
    QString m_location;
    bool m_internet = true;
    QString m_serverFolder;
    bool m_cancel = false;
    qint64 m_bytes = 0;
    QString m_lastError;
    int m_connectionFailures = 0;
    bool m_attemptUnreached = false;
    bool m_fileReached = false;
    bool m_fileUnreached = false;
    bool m_unreachable = false;
    bool m_silent = false;
    int m_silentFiles = 0; // files in a row that got no answer before their time-out
    bool m_attemptSilent = false;
    bool m_fileAnswered = false; // an attempt of the current file got an answer
    bool m_fileSilent = false;   // an attempt of the current file timed out without one
    QString m_lastRefusal;
    qint64 m_fileLimit = -1;     // the bound of the transfer through a file in progress
    bool m_packageLimit = false; // that bound is a package's: exceeding it fails the file's check
    bool m_fileTooLarge = false;
    bool m_localWriteFailed = false; // the last attempt could not write here: no retry helps
    QString m_runWriteError;
    TQueltTree* m_checkedTree = nullptr;
    bool m_checkedTreeLoaded = false;
    bool m_proxyCredentialsTried = false;
    TQueltTree* m_log = nullptr;
    bool m_logVisible = false;
    TDCTreeNode* m_currentNode = nullptr;
    ProgressSink* m_logStatus = nullptr;
    Waiter m_waiter;
    std::function<void()> m_hostUnreachable;
};

} // namespace vx
