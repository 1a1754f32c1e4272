/*
 * Runs the removal steps in a fixed order: the service first, then the data and application data
 * folders named in the settings, then the uninstall entry, the settings key and the shortcuts.
 * What went to the trash, which shortcuts were removed and the service result are kept for the
 * caller. Messages go through the optional MessageBoxes; without them the data folder is never
 * trashed, since the answer then counts as No.
 */
#include "GatewayUninstall.h"

#include "GatewaySession.h"

#include "common/MessageBoxes.h"
#include "common/UninstallEntry.h"
#include "common/scUtils.h"
#include "gateway/Log.h"
#include "platform/Paths.h"
#include "platform/Result.h"
#include "platform/ServiceControl.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace vx::gateway {

const QString kGatewayShortcutFileName = QStringLiteral("Quelt Varnex Gateway.desktop");
const QString kServiceNotRemovedText = QStringLiteral("The Quelt Varnex Gateway service could not be removed: ");

GatewayUninstall::GatewayUninstall(const GatewayUninstallContext& context, MessageBoxes* boxes)
    : m_context(context), m_boxes(boxes) {
    // The context's defaults are filled before the service name falls back to the Gateway's unit
    // name.
    m_context.fillDefaults();
    if (m_context.serviceName.isEmpty())
        m_context.serviceName = QString::fromLatin1(kGatewayServiceName);
}

void GatewayUninstall::information(const QString& text) {
    if (m_boxes)
        m_boxes->Show(kGatewayCaption, text, MsgType::Information, mbOK, mbOK);
}

void GatewayUninstall::removeService() {
    ServiceControl control(
        ServiceUnit{m_context.serviceName, QString::fromLatin1(kGatewayServiceDescription), m_context.programFile});
    // With no installed unit, m_service keeps its success result.
    if (!control.installed())
        return;
    // A unit that is not running cannot be stopped; its removal below still decides.
    logIfFailed(lcGateway(), "stopping the service", control.stop());
    // Only the removal's result is kept and shown; a failed stop is only logged.
    m_service = control.uninstall();
    if (!m_service.ok() && m_boxes)
        m_boxes->Show(kGatewayCaption, kServiceNotRemovedText + m_service.error, MsgType::Error, mbOK, mbOK);
}

void GatewayUninstall::removeDataFolder(const QString& value) {
    if (value.isEmpty())
        return;
    const QString folder = uninstallFolder(value);
    if (!QFileInfo(folder).isDir())
        return;
    const QString damaged =
        QStringLiteral("The Catalog data located at the path below, may be corrupt and was not removed.\r\n\r\n") +
        folder;
    // The folder must hold Catalogs.dat and pass removableFolder against the home directory before
    // the user is even asked.
    if (!findInFolder(folder, QStringLiteral("Catalogs.dat")) || !removableFolder(folder, m_context.homeDir)) {
        information(damaged);
        return;
    }
    const int answer =
        m_boxes ? m_boxes->Show(kGatewayCaption, QStringLiteral("Remove all catalog data to the Recycle Bin?"),
                                MsgType::Confirmation, mbYes | mbNo, mbNo)
                : mbNo;
    // The folder is recorded only when the move to the trash succeeded.
    if (answer == mbYes && DeleteToRecycleBin(folder))
        m_trashed << folder;
}

void GatewayUninstall::removeApplicationData(const QString& value) {
    if (value.isEmpty())
        return;
    const QString folder = uninstallFolder(value);
    if (!QFileInfo(folder).isDir())
        return;
    // An empty folder simply goes.
    if (QDir().rmdir(folder))
        return;
    const QString damaged =
        QStringLiteral("The application data located at the path below, may be corrupt and was not removed.\r\n\r\n") +
        folder;
    // A non-empty folder goes only when it has a Logs subfolder, passes removableFolder and is not
    // on a network folder; no question is asked.
    if (!QFileInfo(folder + QStringLiteral("/Logs")).isDir() || !removableFolder(folder, m_context.homeDir)) {
        information(damaged);
        return;
    }
    if (onNetworkFolder(m_context, folder)) {
        information(
            QStringLiteral("Varnex Gateway application data is located on a network drive and was not removed."));
        return;
    }
    if (DeleteToRecycleBin(folder))
        m_trashed << folder;
}

void GatewayUninstall::btnUninstallClick() {
    if (m_done)
        return;
    // Set before any step, so a second click does nothing even when this one stopped partway.
    m_done = true;
    removeService();
    // Both folders and the ID are read before the settings section is deleted below.
    const QString root;
    QString data, appData, id;
    bestEffort(lcGateway(), "reading the folders to remove", [&] {
        data = m_settings.readString(root, QStringLiteral("Data Sources Directory"), QString());
        appData = m_settings.readString(root, QStringLiteral("Application Data Directory"), QString());
        id = m_settings.readString(root, QStringLiteral("ID"), QString());
    });
    removeDataFolder(data);
    removeApplicationData(appData);

    // The settings section is then emptied, and only a non-empty ID is written back.
    DeleteUninstallEntry(HKEY_LOCAL_MACHINE, kGatewayUninstallKey);
    bestEffort(lcGateway(), "removing the settings key", [&] {
        m_settings.reg().DeleteSection(root);
        if (!id.isEmpty())
            m_settings.writeString(root, QStringLiteral("ID"), id);
    });
    m_shortcuts = RemoveProgramLinks(m_context.shortcutFolders, kGatewayShortcutFileName);
}

QString GatewayUninstall::startSelfRemoval() {
    // The removal script also takes the error log file that sits next to the program.
    const QString folder = QFileInfo(m_context.programFile).absolutePath();
    return startProgramRemoval(m_context, {folder + QLatin1Char('/') + kErrorLogName});
}

} // namespace vx::gateway
