#pragma once
// The removal of the per-user installation of the Viewer without its window: the data folders go
// to the desktop trash (kept, each with its message, when they look damaged, lie on the network
// or are not the program's own), the settings key keeps only "ID", the uninstall entry and the
// "Quelt Varnex.desktop" shortcuts go, and a script removes the program once it ended.
#include "common/UninstallSteps.h"

#include <QString>
#include <QStringList>

namespace vx {
class MessageBoxes;
}

namespace vx::viewer {

struct ViewerUninstallContext : UninstallContext {
    QString documentsDir; // empty: the user's documents folder
};

extern const QString kShortcutFileName; // "Quelt Varnex.desktop"

class ViewerUninstall {
public:
    ViewerUninstall(const ViewerUninstallContext& context, MessageBoxes* boxes);

    // The removal up to the shortcuts (once; a second call does nothing).
    void btnUninstallClick();
    // Writes and starts the removal script; its path, empty when it could not be started.
    QString startSelfRemoval();

    // What the removal did, for the window and the tests.
    QStringList trashed() const { return m_trashed; }
    QStringList removedShortcuts() const { return m_shortcuts; }
    bool done() const { return m_done; }

private:
    void removeDataFolder(const QString& folder, bool intact, const QString& damagedText, const QString& networkText);
    void information(const QString& text);

    ViewerUninstallContext m_context;
    MessageBoxes* m_boxes;
    QStringList m_trashed;
    QStringList m_shortcuts;
    bool m_done = false;
};

} // namespace vx::viewer
