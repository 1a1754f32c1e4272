#pragma once
// The window "Quelt Varnex Gateway Uninstall", the main window of a start with
// "-uninstall_gateway": the warning text, "&Uninstall" and "&Cancel" over GatewayUninstall.
#include "common/ui/UninstallWindow.h"
#include "gateway/GatewayUninstall.h"

namespace vx {
class MessageBoxes;
}

namespace vx::gateway {

class TUninstallForm : public UninstallWindow {
    Q_OBJECT
public:
    TUninstallForm(const GatewayUninstallContext& context, MessageBoxes* boxes, QWidget* parent = nullptr);

    GatewayUninstall& uninstall() { return m_uninstall; }

protected:
    bool removalDone() const override { return m_uninstall.done(); }
    void removeInstallation() override { m_uninstall.btnUninstallClick(); }

private:
    GatewayUninstall m_uninstall;
};

// The "-uninstall_gateway" start: shows the window; after an uninstall the removal script is
// started and the program is to end. Returns the program's exit code.
int RunGatewayUninstall(const GatewayUninstallContext& context, MessageBoxes* boxes);

} // namespace vx::gateway
