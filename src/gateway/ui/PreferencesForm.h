#pragma once
// The Gateway's settings window: five pages over GatewaySettingsModel (data groups with their
// subscriptions and the data folder, connection and service, schedule, location, notification).
#include "gateway/GatewaySettingsModel.h"

#include <QDialog>

#include <array>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace vx {
class TDCTreeWidget;
class TProxyForm;
class MessageBoxes;
} // namespace vx

namespace vx::gateway {

class GatewayDriver;
class GatewaySession;

class TPreferencesForm : public QDialog {
    Q_OBJECT
public:
    TPreferencesForm(GatewaySettingsModel& model, QWidget* parent = nullptr);

    GatewaySettingsModel& model() { return m_model; }

    QTabWidget* pcMain;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    // "Data Groups"
    TDCTreeWidget* Catalogs;
    QPushButton* btnModify;
    QLineEdit* DataStorageDirectory;
    QToolButton* browseForDataStorageDirectory;
    QMenu* DataStoragePopupMenu;
    // "Connection Settings"
    QRadioButton* rdoAutoConfigProxy;
    QRadioButton* rdoManuallyConfigureProxy;
    QLineEdit* edtProxyServer;
    QLineEdit* edtProxyPort;
    QPushButton* btnTestConnection;
    QPushButton* CredentialsBtn;
    QCheckBox* RunAsAService;
    // "Update Schedule"
    std::array<QCheckBox*, 7> dayBoxes{};
    std::array<QFrame*, 7> dayPanels{};
    QTimeEdit* dtpUpdateAtOrAfter;
    QLabel* lblLastUpdatePerformed;
    // "Statistical Information"
    QLineEdit* edit_Location;
    QPushButton* btn_Verify;
    QLabel* Status;
    // "Notification"
    QCheckBox* TurnOnNotificationsCB;
    QRadioButton* EachUpdateRB;
    QRadioButton* OnlyOnErrorsRB;
    QLineEdit *edit_SMTPHost, *edit_SMTPPort, *edit_UserName, *edit_Password, *edit_From, *edit_To, *edit_CAFile;
    QPushButton* SendTestMessageBtn;

    // The subscription dialog of "Configure..." (tests answer it); default: the real one.
    GatewaySettingsModel::SubscriptionDialog subscriptionDialog;
    // The credentials dialog of "User Name and Password..." (tests answer it); default: the real one.
    std::function<std::optional<ProxyCredentials>(const ProxyCredentials&)> credentialsDialog;
    // Whether Ctrl is held when "Verify" is clicked (tests set it).
    std::function<bool()> ctrlHeld;

    void FormActivate();
    void pcMainChange();
    void CatalogsMouseDown(TDCTreeNode* node);
    void CatalogsChange(TDCTreeNode* node);
    void CatalogsCheckClick(TDCTreeNode* node);
    void btnModifyClick();
    void DataStorageDirectoryExit();
    void browseForDataStorageDirectoryClick();
    void DataStoragePopupMenuPopup();
    void UpdateProxyControls();
    void rdoAutoConfigProxyClick();
    void btnTestConnectionClick();
    void CredentialsBtnClick();
    void RunAsAServiceClick();
    void btn_VerifyClick();
    void ShowLocationState();
    void edit_SMTPPortExit();
    void SendTestMessageBtnClick();
    void btnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* makeDataPage();
    QWidget* makeConnectionPage();
    QWidget* makeSchedulePage();
    QWidget* makeLocationPage();
    QWidget* makeNotificationPage();
    void showValues();
    void takeValues();
    int message(const QString& text, MsgType type, int buttons = mbOK);

    GatewaySettingsModel& m_model;
    bool m_filling = false;
    bool m_activated = false;
};

// "&Settings...": the whole driver (the schedule held, the dialog, what OK stores, the schedule
// running again). prepare: called with the window before it shows (tests drive it there).
// True when OK stored the settings.
bool OpenGatewaySettings(GatewaySession& session, GatewayDriver* driver, MessageBoxes& messages,
                         QWidget* parent = nullptr, const std::function<void(TPreferencesForm&)>& prepare = {});

// The Gateway's proxy credentials dialog: "OK" and "Cancel".
std::function<std::optional<ProxyCredentials>(const ProxyCredentials&)> GatewayProxyPrompt(QWidget* parent = nullptr);

} // namespace vx::gateway
