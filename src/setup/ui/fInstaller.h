#pragma once
// The installer's window "TfrmInstaller": nine pages over InstallerModel. The window shows the
// model's state and forwards its events by the handler names; an unattended run drives the same
// pages from a timer.
#include "setup/InstallerModel.h"
#include "setup/NewerInstaller.h"
#include "setup/SilentInstall.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QPlainTextEdit;

namespace vx {
class MessageBoxes;
}

namespace vx::setup {

class TfrmInstaller : public QDialog, public InstallerHost {
    Q_OBJECT
public:
    TfrmInstaller(InstallerContext context, MessageBoxes* boxes, QWidget* parent = nullptr);
    ~TfrmInstaller() override;

    InstallerModel& model() { return *m_model; }
    SilentInstallRun* silentRun() { return m_silent.get(); }
    // Waits go through here; tests shorten them (factor 0: no wait).
    double waitFactor = 1.0;
    // The check for a newer installer (interactive runs, once, after the first activation).
    NewerCheck newerCheck;
    bool newerCheckEnabled = true;
    // Exit code of the run: 0 installed (or nothing asked of an unattended run), 1 stopped.
    int exitCode() const;

    // InstallerHost.
    int message(const QString& text, MsgType type, int buttons, int defaultButton) override;
    void wait(int ms) override;
    void stateChanged() override { syncFromModel(); }
    void focus(const QString& control) override;
    void setProgress(int position, int maximum) override;
    void closeWindow() override;

    // Controls, by the names the handlers use.
    QStackedWidget* nbMain = nullptr;
    QPushButton *btnBack = nullptr, *btnNext = nullptr, *btnCancel = nullptr;
    QLabel* lblVersion = nullptr;
    QPlainTextEdit* memLicense = nullptr;
    QRadioButton *rdoAccept = nullptr, *rdoDoNotAccept = nullptr;
    QRadioButton *rdoViewer = nullptr, *rdoGateway = nullptr;
    QLineEdit *edtInstallPath = nullptr, *edtApplicationDataPath = nullptr, *edtDataPath = nullptr;
    QWidget* pnlSilentInstall = nullptr;
    QCheckBox* SilentInstallCB = nullptr;
    QLineEdit* edtSilentInstallPath = nullptr;
    QRadioButton *rdoInternet = nullptr, *rdoAlternate = nullptr;
    QWidget *pnlProxy = nullptr, *pnlAlternate = nullptr;
    QRadioButton *rdoAutoConfigure = nullptr, *rdoUserDefined = nullptr;
    QLineEdit *edtProxyServer = nullptr, *edtProxyPort = nullptr, *editAlternateStorageLocation = nullptr;
    QLabel *lblGatewayNote1 = nullptr, *lblGatewayNote2 = nullptr;
    QTreeWidget* Catalogs = nullptr;
    QPushButton* btnModify = nullptr;
    QLabel* lblRequired[3] = {};
    QLabel* lblAvailable[3] = {};
    QLineEdit* edtLocation = nullptr;
    QCheckBox *chkStartMenu = nullptr, *chkDesktop = nullptr, *chkQuickLaunch = nullptr;
    QLabel *lblInstallHeading = nullptr, *lblInstallSub = nullptr, *lblCopying = nullptr, *lblFile = nullptr,
           *lblProcess = nullptr;
    QProgressBar* pbInstall = nullptr;
    QLabel* lblNoData = nullptr;
    QCheckBox* chkLaunch = nullptr;

    void btnNextClick();
    void btnBackClick();
    void btnCancelClick();
    // The timers' handlers.
    void NewInstallerTimerTimer();
    void SilentInstallerTimerTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    QWidget* buildWelcome();
    QWidget* buildLicense();
    QWidget* buildInstallType();
    QWidget* buildDataRetrieval();
    QWidget* buildOptions();
    QWidget* buildLocation();
    QWidget* buildShortcuts();
    QWidget* buildInstalling();
    QWidget* buildFinished();
    void syncFromModel();
    void pageMaybeInstall();
    void runInstallation();
    int nodeIndex(QTreeWidgetItem* item) const;

    std::unique_ptr<InstallerModel> m_model;
    std::unique_ptr<SilentInstallRun> m_silent;
    MessageBoxes* m_boxes;
    QTimer* m_newInstallerTimer = nullptr;
    QTimer* m_silentTimer = nullptr;
    QList<QTreeWidgetItem*> m_items;
    bool m_activated = false;
    bool m_syncing = false;
    bool m_installStarted = false;
    bool m_installRunning = false;
    bool m_closing = false;
};

} // namespace vx::setup
