/*
 * Turns one snapshot of the viewer's state into the enabled, visible and checked state of every
 * command and panel. It does so in a single pass with no memory between calls. A few derived flags
 * (live, local, document, print, zoom, update) feed most entries. Within compute, a later set for
 * the same id overwrites an earlier one.
 */
#include "CommandStates.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QStringList>

#include <initializer_list>

namespace vx::viewer {

namespace {

CommandState on(bool enabled) {
    CommandState c;
    c.enabled = enabled;
    return c;
}

CommandState shown(bool visible, bool enabled) {
    CommandState c;
    c.enabled = enabled;
    c.visible = visible;
    return c;
}

CommandState toggle(bool enabled, bool checked) {
    CommandState c;
    c.enabled = enabled;
    c.checked = checked;
    return c;
}

} // namespace

CommandStates compute(const ViewerState& s) {
    CommandStates out;
    const bool live = !s.interfaceDisabled;
    // Before the interface first comes on, the folder counts as ours.
    const bool local = s.localData.value_or(true);
    const bool prices = live && s.hasPrices;
    const bool document = live && !s.noDocumentShown;
    const bool print = document && s.print;
    const bool pdf = document && s.pdf;
    const bool zoom = live && !s.searchPageShown;
    // The update entry is shown only for local, non-network data that is not hidden. It is enabled
    // whenever the data folder exists, even while interfaceDisabled turns the other commands off.
    const bool updateShown = !s.networkData && !s.updatesHidden && local;
    // The update commands are not part of the interface: they follow the data folder alone.
    const bool update = !s.dataSourcesDirMissing && local;

    using enum CommandId;
    // Gives the same state to every id in the list; a later call for the same id replaces it.
    const auto set = [&out](std::initializer_list<CommandId> ids, const CommandState& state) {
        for (CommandId id : ids)
            out[id] = state;
    };
    set({DataSourceButton}, on(live && local));
    set({UpdateButton}, shown(updateShown, update));
    set({HistoryButton}, on(live && local && s.historyEnabled));
    set({PrintButton, FullScreen, PrintPreview, Print, PrintMenuPrint, PrintMenuPreview}, on(print));
    set({SaveAsPdf}, on(pdf));
    set({SearchButton}, toggle(live && local && !s.searchHeldByRun, s.searchPageShown));
    set({ZoomButton}, shown(s.photoPage, zoom));
    set({FindTextButton}, toggle(document && s.findButton, s.findBarShown));
    set({InternetPriceButton}, toggle(prices, s.priceWindowOpen));
    set({QuickQuoteButton, QuickQuote}, on(live));
    set({FavoritesButton}, toggle(live && local, s.favoritesOpen));

    set({DataSourceMenu, Copy, CollapseTree, ExpandTree, SelectPreviousHighlighted, SelectNextHighlighted,
         HighlightLastUpdate, ClearHighlighted, UpdateLogs},
        on(live));
    set({Preferences, UpdateSettings, Utilities}, on(!s.updateRunning));
    set({PrinterSetup}, on(live && !s.printerSetupWithdrawn));
    set({CopyHtml}, shown(s.copyHtmlShown, live));
    set({Search}, on(live && !s.searchHeldByRun));
    set({SaveImage}, shown(s.saveImageShown, live && s.saveImageEnabled));
    set({Zoom}, on(zoom));
    set({Favorites}, on(live && local));
    set({Find}, on(document && s.findItem));
    set({InternetPrice}, on(prices));
    // While a run shows, the item is its way to the run's status and keeps its state.
    if (!s.updateRunShown)
        set({CheckForUpdates}, shown(updateShown, update && !s.networkData));
    set({RebuildSearchIndex}, on(s.rebuildIndexAllowed));
    set({Popout}, on(s.popoutAllowed));
    set({ReturnToNormalView}, shown(s.fullScreen, s.fullScreen));

    // The divider is shown together with the update button but is enabled only for local data; the
    // separator stays enabled whenever it shows.
    out.updateDivider = shown(updateShown, local);
    out.checkForUpdatesSeparator = shown(updateShown, true);
    out.zoomChoices = on(s.photoPage);
    out.currentSource = on(!s.switchingSource);
    out.partialList = on(!s.updateRunning);
    out.mainMenus = shown(!s.fullScreen, true);
    // In full screen the main menus hide, while the Window menu can stay when windowMenuShown is
    // set.
    out.windowMenu = shown(!s.fullScreen || s.windowMenuShown, true);
    out.treePanel = on(live && local && !s.mainWindowBusy);
    out.lookupPanel = shown(live, true);
    out.selectUponOpening = toggle(true, s.selectUponOpening);
    out.expandUponOpening = toggle(s.expandUponOpeningEnabled, s.expandUponOpening);
    // Shown and enabled together.
    out.goToSelectUponOpening = shown(s.goToSelectUponOpeningShown, s.goToSelectUponOpeningShown);
    return out;
}

bool localDataSources(bool networkData, const QString& dataSourcesDir) {
    // Network data or an empty path is never local, and neither is a path that is not an existing
    // directory in native form.
    return !networkData && !dataSourcesDir.isEmpty() && QFileInfo(toNativePath(dataSourcesDir)).isDir();
}

} // namespace vx::viewer
