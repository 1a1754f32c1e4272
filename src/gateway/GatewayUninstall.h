#pragma once
// The removal of a gateway installation without its window: the systemd user unit is stopped,
// disabled and removed first (it would start a missing program at every boot), the data folder
// goes to the desktop trash when the user agrees, the application data folder when it is empty or
// holds the logs on a local disk, the settings key keeps only "ID", the uninstall entry and the
// "Quelt Varnex Gateway.desktop" shortcuts go, and a script removes the program once it ended.
#include "GatewaySettings.h"

#include "common/UninstallSteps.h"
#include "platform/Result.h"

#include <QString>
#include <QStringList>

namespace vx {
class MessageBoxes;
}

namespace vx::gateway {

extern const QString kGatewayShortcutFileName; // "Quelt Varnex Gateway.desktop"
// The start of the message when the service could not be removed; the error follows.
extern const QString kServiceNotRemovedText;

struct GatewayUninstallContext : UninstallContext {
    QString serviceName; // empty: the Gateway's unit
};

class GatewayUninstall {
public:
    GatewayUninstall(const GatewayUninstallContext& context, MessageBoxes* boxes);

    // The removal up to the shortcuts (once; a second call does nothing).
    void btnUninstallClick();
    // Writes and starts the removal script (the program and its folder's "Error Log.txt"); its
    // path, empty when it could not be started.
    QString startSelfRemoval();

    // What the removal did, for the window and the tests.
    QStringList trashed() const { return m_trashed; }
    QStringList removedShortcuts() const { return m_shortcuts; }
    Result serviceRemoval() const { return m_service; }
    bool done() const { return m_done; }

private:
    void removeService();
    void removeDataFolder(const QString& value);
    void removeApplicationData(const QString& value);
    void information(const QString& text);

    GatewayUninstallContext m_context;
    MessageBoxes* m_boxes;
    GatewaySettings m_settings;
    QStringList m_trashed;
    QStringList m_shortcuts;
    Result m_service = Result::success();
    bool m_done = false;
};

} // namespace vx::gateway
