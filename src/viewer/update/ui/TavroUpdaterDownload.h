#pragma once
// The window of the Help menu's "Get the latest version (TavroUpdater.exe)...": a status line, a
// bar and "Cancel Download" over UpdaterDownload, working once on its first activation.
#include "viewer/update/UpdaterDownload.h"

#include <QDialog>
#include <QTimer>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace vx {
class ProgressBarSink;
}

namespace vx::viewer {

class TTavroUpdaterDownloadForm : public QDialog, private UpdaterDownloadHost {
    Q_OBJECT
public:
    TTavroUpdaterDownloadForm(const UpdaterDownloadContext& context, MessageBoxes* boxes, QWidget* parent = nullptr);
    ~TTavroUpdaterDownloadForm() override;

    UpdaterDownload& download() { return *m_download; }
    // The main window ends the program when the updater started.
    std::function<void()> onEndProgram;
    // The Ctrl key as the procedure reads it (tests may replace it).
    std::function<bool()> ctrlState;
    UpdaterDownloadOutcome outcome() const { return m_outcome; }
    bool finished() const { return m_finished; }

    QLabel* StatusLabel = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* CancelDownloadBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Timer1Timer();
    void CancelDownloadBtnClick();
    // UpdaterDownloadHost
    bool ctrlHeld() const override;
    void setStatus(const QString& text) override;
    ProgressSink* progress() override;
    void setCancelEnabled(bool enabled) override;
    void setBusy(bool busy) override;
    void processMessages() override;
    void endProgram() override;

    std::unique_ptr<UpdaterDownload> m_download;
    std::unique_ptr<ProgressBarSink> m_sink;
    QTimer Timer1;
    bool m_activated = false;
    bool m_finished = false;
    UpdaterDownloadOutcome m_outcome = UpdaterDownloadOutcome::Closed;
};

// The menu command: one window at a time, not modal, centred on the main window; does nothing
// while an update runs (updateRunning). The window frees itself when it closes.
TTavroUpdaterDownloadForm* ShowUpdaterDownload(QWidget* mainWindow, const UpdaterDownloadContext& context,
                                               MessageBoxes* boxes, bool updateRunning,
                                               std::function<void()> endProgram);

} // namespace vx::viewer
