#pragma once
// The preferences dialog: display, behaviour, error reports, storage folders and the location.
// The window shows the model's state and calls it; the controls that act at once reach the main
// window through the host.
#include "viewer/update/PreferencesModel.h"
#include "viewer/update/SettingsDialogHost.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace vx::viewer {

class TPreferencesForm : public QDialog {
    Q_OBJECT
public:
    TPreferencesForm(PreferencesModel& model, QWidget* parent = nullptr);
    void setHost(SettingsDialogHost* host) { m_host = host; }

    PreferencesModel& model() { return m_model; }
    void showValues();
    void takeValues();
    // Activation: the location prompt in Internet mode without a location; the statistics page
    // hidden in alternate-location mode.
    void activate(bool internetMode);

    // The geocoding service (empty host: no request is sent).
    QString geocoderHost;
    QString geocoderKey;

    QTabWidget* PageControl;
    // Visual
    QCheckBox* cbExtendedBorders;
    QRadioButton* rbWindowsDrawing;
    QRadioButton* rbSkin;
    QCheckBox* cbReflection;
    QCheckBox* cbCaptions;
    QRadioButton* rbAutoSize;
    QRadioButton* rbFixedSize;
    QSpinBox* edtImageSize;
    QComboBox* cbHighlightColor;
    QCheckBox* cbHighlightUpdated;
    QCheckBox* cbKeepHighlighted;
    QCheckBox* cbPopupHints;
    QCheckBox* cbLargeFonts;
    QCheckBox* cbTransitions;
    // Behaviour
    QCheckBox* cbAutoIncrement;
    QCheckBox* cbLogErrors;
    QComboBox* cbSendingOption;
    QLineEdit* edtSmtpHost;
    QLineEdit* edtSmtpPort;
    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QLineEdit* edtFrom;
    QCheckBox* cbForceArial;
    QSlider* tbThreshold;
    QCheckBox* cbSplash;
    // Folders
    QLineEdit* edtAppDir;
    QLineEdit* edtAppFilesDir;
    QLineEdit* edtDataDir;
    QPushButton* btnBrowseAppFiles;
    QPushButton* btnBrowseData;
    QToolButton* btnAppFilesStatus;
    QToolButton* btnDataStatus;
    // Statistics
    QLineEdit* edtLocation;
    QPushButton* btn_Verify;
    QLabel* lblStatus;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    void btn_VerifyClick();
    void AppFilesExit();
    void DataExit();
    void btnOKClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* makeVisualPage();
    QWidget* makeBehaviourPage();
    QWidget* makeFolderPage();
    QWidget* makeStatisticsPage();
    QWidget* folderRow(QLineEdit*& edit, QPushButton** browse, QToolButton** status, const QString& title);
    void updateEnables();
    void updateStatusButtons();
    void showLocation();
    void toolbarChanged();

    PreferencesModel& m_model;
    SettingsDialogHost* m_host = nullptr;
    bool m_filling = false;
};

// "Preferences..." of the main window (the driver): whether the dialog closed with OK and the
// values the program takes back. page: the page to open on (the main window's Tag).
PreferencesOutcome ShowPreferences(QWidget* parent, const SettingsDialogInputs& inputs,
                                   SettingsDialogHost* host = nullptr, int page = 0);

} // namespace vx::viewer
