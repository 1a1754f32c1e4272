#pragma once
// The updater window's work without the window: asks release or release candidate, compares the
// served version with the program's, fetches (or copies from the gateway share) the updater with
// its ".sig" into the work folder, places it in the application data folder only complete and
// verified, and starts it with "-silent". Questions go through MessageBoxes; the rest of the
// window through UpdaterDownloadHost.
#include "update/UpdateEngine.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

class UpdaterDownloadHost {
public:
    virtual ~UpdaterDownloadHost() = default;
    virtual bool ctrlHeld() const { return false; }
    virtual void setStatus(const QString& text) { (void)text; }
    // The window's bar; its text is the status label's during the transfer.
    virtual ProgressSink* progress() { return nullptr; }
    virtual void setCancelEnabled(bool enabled) { (void)enabled; }
    virtual void setBusy(bool busy) { (void)busy; }
    virtual void processMessages() {}
    virtual bool startProgram(const QString& path, const QStringList& arguments);
    // The user chose to run the updater and it started: the program ends so it can be replaced.
    virtual void endProgram() {}
};

struct UpdaterDownloadContext {
    UpdateContext engine;         // folders, update base, settings, own version
    QString releaseCandidateBase; // empty: "http://" + the build's release-candidate host + "/quelt/release_candidate/"
    QString publicKeyHex;         // empty: the built-in key
};

enum class UpdaterDownloadOutcome {
    Closed,      // Cancel on the first question
    UpToDate,    // the served version is the program's own
    Declined,    // no downgrade, or the updater was not run
    Cancelled,   // "The download was cancelled"
    Failed,      // nothing placed
    Started,     // started; the program ends
    StartFailed, // placed but it did not start; the program stays open
};

extern const QString kUpdaterUnreachableText; // "Unable to connect to the update server.\r\n\r\n..."

class UpdaterDownload {
public:
    UpdaterDownload(const UpdaterDownloadContext& context, MessageBoxes* boxes, UpdaterDownloadHost* host = nullptr);
    ~UpdaterDownload();
    UpdaterDownload(const UpdaterDownload&) = delete;
    UpdaterDownload& operator=(const UpdaterDownload&) = delete;

    TUpdateEngine& engine() { return *m_engine; }
    // The whole procedure, once.
    UpdaterDownloadOutcome Timer1Timer();
    // Sets the cancelled flag and ends the transfer in progress.
    void CancelDownloadBtnClick();
    bool cancelled() const { return m_cancelled; }
    // The base the procedure chose (the update base or the release-candidate folder).
    QString base() const { return m_base; }

    static QString defaultReleaseCandidateBase();

private:
    UpdaterDownloadOutcome run();
    UpdaterDownloadOutcome downloadPath(const QString& name, bool candidate);
    UpdaterDownloadOutcome copyPath();
    UpdaterDownloadOutcome offerToRun(const QString& savedText);
    bool fetchToFile(const QString& url, const QString& destination);
    int box(const QString& text, int type, int buttons, int defaultButton);

    UpdaterDownloadContext m_context;
    MessageBoxes* m_boxes;
    UpdaterDownloadHost* m_host;
    std::unique_ptr<UpdaterDownloadHost> m_defaultHost;
    std::unique_ptr<TUpdateEngine> m_engine;
    QString m_base;
    bool m_cancelled = false;
    bool m_unreachable = false;
};

} // namespace vx::viewer
