/*
 * Sets up the fixed-size, screen-centred uninstall window with its warning and wait texts, and
 * routes UninstallWindow's two hooks to a GatewayUninstall member. RunGatewayUninstall shows the
 * window modally and starts self-removal only when that member reports done.
 */
#include "Uninstall.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStyle>

namespace vx::gateway {

TUninstallForm::TUninstallForm(const GatewayUninstallContext& context, MessageBoxes* boxes, QWidget* parent)
    : UninstallWindow(QStringLiteral("Quelt Varnex Gateway Uninstall"),
                      QStringLiteral("Uninstalling the Quelt Varnex Gateway will \r\nremove all files and folders "
                                     "associated with the \r\ninstallation.  \r\n\r\nThe uninstall cannot be reversed "
                                     "and the data will \r\nbe removed from your system.  \r\n\r\nIf you have any "
                                     "files that you would like to keep, \r\nsave them to another location before "
                                     "continuing."),
                      QStringLiteral("Uninstalling the Quelt Varnex Gateway.\r\n\r\nPlease wait..."), parent),
      m_uninstall(context, boxes) {
    setFixedSize(418, 203);
    // alignedRect centres the 418 by 203 window in the primary screen's available area.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));
}

int RunGatewayUninstall(const GatewayUninstallContext& context, MessageBoxes* boxes) {
    TUninstallForm form(context, boxes);
    form.exec();
    // Cancel or closing without uninstalling skips self-removal; the exit code is 0 either way.
    if (form.uninstall().done())
        form.uninstall().startSelfRemoval();
    return 0;
}

} // namespace vx::gateway
