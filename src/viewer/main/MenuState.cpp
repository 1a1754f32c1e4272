/*
 * Builds the main window's command states as lists of captions for the window to switch on or off,
 * and tests whether the data-sources folder is local.
 */
#include "MenuState.h"

#include "platform/Paths.h"

#include <QFileInfo>

namespace vx::viewer {

InterfaceState disabledInterface() {
    InterfaceState s;
    // This is a single switch with enabled false; captions are kept exactly as written,
    // accelerator marks included, so "&Copy" and "&Print" stand beside "Print".
    s.switches = {{{"Data Source", "History", "Print", "PDF", "Search", "Zoom", "Find Text", "Internet Price",
                    "Quick Quote", "Full Screen", "Favorites"},
                   {"Data Source",
                    "Copy HTML Text",
                    "&Copy",
                    "Search...",
                    "Completely Collapse the Tree",
                    "Completely Expand the Tree",
                    "Select Previous Highlighted Item",
                    "Select Next Highlighted Item",
                    "Highlight Last Update Items",
                    "Clear Highlighted Items",
                    "Save &As PDF...",
                    "Save Image as...",
                    "Printer Setup...",
                    "Print Preview...",
                    "&Print",
                    "Print",
                    "Zoom",
                    "Favorites",
                    "Full Screen",
                    "&Find...",
                    "Internet Price",
                    "Quick Quote",
                    "Last 10 Update Log Files"},
                   false}};
    return s;
}

InterfaceState enabledInterface(bool local) {
    InterfaceState s;
    // The tree panel and the update commands follow local; the lookup box shows in both cases.
    s.treePanelEnabled = local;
    s.lookupShown = true;
    s.updateShown = local;
    // With local false, the favourites, data-source, update, history and search buttons and "Check
    // for Updates" go off. The third switch keeps viewing commands such as Zoom, Copy and Find on
    // in both cases.
    s.switches = {
        {{"Favorites"}, {"Favorites", "Check for Updates"}, local},
        {{"Data Source", "Update", "History", "Search"}, {}, local},
        {{"Quick Quote", "Zoom"},
         {"Quick Quote", "Zoom", "Last 10 Update Log Files", "Data Source", "&Copy", "Copy HTML Text", "Search...",
          "&Find...", "Completely Collapse the Tree", "Completely Expand the Tree", "Select Previous Highlighted Item",
          "Select Next Highlighted Item", "Highlight Last Update Items", "Clear Highlighted Items"},
         true},
    };
    return s;
}

QStringList updateRunItems() {
    return {"Preferences...", "Update Settings...", "Utilities"};
}

bool localDataSources(bool networkData, const QString& dataSourcesDir) {
    // Local means no network data, a non-empty folder setting, and a directory at its native path;
    // an empty setting gives false without touching the file system.
    return !networkData && !dataSourcesDir.isEmpty() && QFileInfo(toNativePath(dataSourcesDir)).isDir();
}

} // namespace vx::viewer
