/*
 * Builds the uninstall window over a ViewerUninstall. The base UninstallWindow supplies the texts
 * and buttons, and the overrides let it ask whether removal is done and start the removal.
 * RunViewerUninstall shows the window modally.
 */
#include "Uninstall.h"

namespace vx::viewer {

TUninstallForm::TUninstallForm(const ViewerUninstallContext& context, MessageBoxes* boxes, QWidget* parent)
    : UninstallWindow(QStringLiteral("Quelt Varnex Uninstall"),
                      QStringLiteral("Uninstalling the Quelt Varnex will remove all \r\nfiles and folders associated "
                                     "with the installation.  \r\n\r\nThe uninstall cannot be reversed and the data "
                                     "will \r\nbe removed from your system.  \r\n\r\nIf you have any files that you "
                                     "would like to keep, \r\nsave them to another location before continuing."),
                      QStringLiteral("Uninstalling the Quelt Varnex.\r\n\r\nPlease wait..."), parent),
      m_uninstall(context, boxes) {}

int RunViewerUninstall(const ViewerUninstallContext& context, MessageBoxes* boxes) {
    TUninstallForm form(context, boxes);
    form.exec();
    // Self-removal starts only after the window has closed, and only if the uninstall finished. A
    // cancelled run also returns 0.
    if (form.uninstall().done())
        form.uninstall().startSelfRemoval();
    return 0;
}

} // namespace vx::viewer
