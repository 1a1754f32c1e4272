#pragma once
// The window "Quelt Varnex Uninstall", the main window of a start with "-uninstall": a text,
// "&Uninstall" and "&Cancel" over ViewerUninstall.
#include "viewer/update/ViewerUninstall.h"

#include <QDialog>

class QLabel;
class QPushButton;

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

class TUninstallForm : public QDialog {
    Q_OBJECT
public:
    TUninstallForm(const ViewerUninstallContext& context, MessageBoxes* boxes, QWidget* parent = nullptr);

    ViewerUninstall& uninstall() { return m_uninstall; }
    QLabel* lblText = nullptr;
    QPushButton* btnUninstall = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnUninstallClick();
    // Shown while the removal works (for the screenshot).
    void showWorking();

private:
    ViewerUninstall m_uninstall;
};

// The "-uninstall" start: shows the window; after an uninstall the removal script is started
// and the program is to end (exit code 0). Returns the program's exit code.
int RunViewerUninstall(const ViewerUninstallContext& context, MessageBoxes* boxes);

} // namespace vx::viewer
