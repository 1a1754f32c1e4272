#pragma once
// The window of an uninstaller: a picture, the warning text, "&Uninstall" and "&Cancel". A press
// of "&Uninstall" shows the working text, waits half a second, and runs the removal under the
// hourglass once; the window then closes as accepted. The program's own window supplies the texts
// and the removal.
#include <QDialog>

class QLabel;
class QPushButton;

namespace vx {

class UninstallWindow : public QDialog {
    Q_OBJECT
public:
    // Texts as the system writes them; CR LF line breaks are taken as line breaks.
    UninstallWindow(const QString& caption, const QString& text, const QString& workingText, QWidget* parent = nullptr);

    QLabel* lblText = nullptr;
    QPushButton* btnUninstall = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnUninstallClick();
    // Shown while the removal works (also for the screenshot).
    void showWorking();

protected:
    virtual bool removalDone() const = 0;
    virtual void removeInstallation() = 0;

private:
    QString m_workingText;
};

} // namespace vx
