#pragma once
// The update settings dialog: the data sources and their order, where updates come from and the
// proxy, the schedule and the release candidates. The window shows the model's state and calls it.
#include "viewer/update/SettingsDialogHost.h"
#include "viewer/update/UpdateSettingsModel.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTimeEdit;
class QTimer;

namespace vx {
class TDCTreeWidget;
}

namespace vx::viewer {

class TUpdateSettingsForm : public QDialog {
    Q_OBJECT
public:
    TUpdateSettingsForm(UpdateSettingsModel& model, SettingsDialogHost* host = nullptr, QWidget* parent = nullptr);

    UpdateSettingsModel& model() { return m_model; }
    // Fills the controls from the model's values; the model's values from the controls.
    void showValues();
    void takeValues();
    // Hides "Connection Settings" and "Update Schedule" (network-stored data).
    void hideConnectionPages();
    // Step 6 of the driver: the proxy page with "User Defined Proxy:" and its prompt.
    void openOnProxyPage();
    // Selects the source at an absolute index of the list (the main window's position).
    void selectSource(int absoluteIndex);
    // FLargerFonts: the subscriptions dialog is scaled to 125 % too.
    bool largerFonts = false;

    QTabWidget* PageControl;
    TDCTreeWidget* Catalogs;
    QPushButton* btnModify;
    QPushButton* btnMoveUp;
    QPushButton* btnMoveDown;
    QRadioButton* rbInternet;
    QRadioButton* rbAlternate;
    QLineEdit* edtAlternate;
    QPushButton* btnBrowse;
    QRadioButton* rbAutoConfigure;
    QRadioButton* rbUserProxy;
    QLineEdit* edtServer;
    QLineEdit* edtPort;
    QPushButton* btnCredentials;
    QPushButton* btnTest;
    QTimeEdit* UpdateTime;
    QCheckBox* Weekdays[7];
    QLabel* LastUpdate;
    QCheckBox* cbPromptFirst;
    QCheckBox* cbReleaseCandidate;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // Handlers, as the dialog's controls call them.
    void CatalogsChange(TDCTreeNode* node);
    void btnModifyClick();
    void ModeClick();
    void ProxyClick();
    void btnBrowseClick();
    void AlternateExit();
    void btnTestClick();
    void btnAutoConfigureClick();
    void btnCredentialsClick();
    void btnOKClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeDataPage();
    QWidget* makeConnectionPage();
    QWidget* makeSchedulePage();
    QWidget* makeReleasePage();
    void updateEnables();
    void placeModifyButton();

    UpdateSettingsModel& m_model;
    SettingsDialogHost m_defaultHost;
    SettingsDialogHost* m_host;
    QTimer* m_blink;
    bool m_filling = false;
};

// "Update Settings..." of the main window (the driver): true when the dialog closed with OK.
// proxyPage: opened by the preferences' proxy question.
bool ShowUpdateSettings(QWidget* parent, const SettingsDialogInputs& inputs, SettingsDialogHost* host = nullptr,
                        bool proxyPage = false);

} // namespace vx::viewer
