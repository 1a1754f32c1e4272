#pragma once
// The window "Quelt Varnex Uninstall", the main window of a start with "-uninstall": a text,
// "&Uninstall" and "&Cancel" over ViewerUninstall.
#include "common/ui/UninstallWindow.h"
#include "viewer/update/ViewerUninstall.h"

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

class TUninstallForm : public UninstallWindow {
    Q_OBJECT
public:
    TUninstallForm(const ViewerUninstallContext& context, MessageBoxes* boxes, QWidget* parent = nullptr);

    ViewerUninstall& uninstall() { return m_uninstall; }

protected:
    bool removalDone() const override { return m_uninstall.done(); }
    void removeInstallation() override { m_uninstall.btnUninstallClick(); }

private:
    ViewerUninstall m_uninstall;
};

// The "-uninstall" start: shows the window; after an uninstall the removal script is started
// and the program is to end (exit code 0). Returns the program's exit code.
int RunViewerUninstall(const ViewerUninstallContext& context, MessageBoxes* boxes);

} // namespace vx::viewer
