#include "CommandStates.h"

#include "WindowMenuBook.h"

#include "platform/Paths.h"

#include <QFileInfo>
#include <QStringList>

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
    const bool updateShown = !s.networkData && !s.updatesHidden && local;
    // The update commands are not part of the interface: they follow the data folder alone.
    const bool update = !s.dataSourcesDirMissing && local;

    auto& b = out.buttons;
    b.insert(QStringLiteral("Data Source"), on(live && local));
    b.insert(QStringLiteral("Update"), shown(updateShown, update));
    b.insert(QStringLiteral("History"), on(live && local && s.historyEnabled));
    b.insert(QStringLiteral("Print"), on(print));
    b.insert(QStringLiteral("PDF"), on(pdf));
    b.insert(QStringLiteral("Search"), toggle(live && local && !s.searchHeldByRun, s.searchPageShown));
    b.insert(QStringLiteral("Zoom"), shown(s.photoPage, zoom));
    b.insert(QStringLiteral("Find Text"), toggle(document && s.findButton, s.findBarShown));
    b.insert(QStringLiteral("Internet Price"), toggle(prices, s.priceWindowOpen));
    b.insert(QStringLiteral("Quick Quote"), on(live));
    b.insert(QStringLiteral("Full Screen"), on(print));
    b.insert(QStringLiteral("Favorites"), toggle(live && local, s.favoritesOpen));

    auto& i = out.items;
    for (const char* caption :
         {"Data Source", "&Copy", "Completely Collapse the Tree", "Completely Expand the Tree",
          "Select Previous Highlighted Item", "Select Next Highlighted Item", "Highlight Last Update Items",
          "Clear Highlighted Items", "Last 10 Update Log Files", "Quick Quote"})
        i.insert(QLatin1String(caption), on(live));
    for (const char* caption : {"Print Preview...", "&Print", "Print", "Full Screen"})
        i.insert(QLatin1String(caption), on(print));
    for (const char* caption : {"Preferences...", "Update Settings...", "Utilities"})
        i.insert(QLatin1String(caption), on(!s.updateRunning));
    i.insert(QStringLiteral("Printer Setup..."), on(live && !s.printerSetupWithdrawn));
    i.insert(QStringLiteral("Copy HTML Text"), shown(s.copyHtmlShown, live));
    i.insert(QStringLiteral("Search..."), on(live && !s.searchHeldByRun));
    i.insert(QStringLiteral("Save &As PDF..."), on(pdf));
    i.insert(QStringLiteral("Save Image as..."), shown(s.saveImageShown, live && s.saveImageEnabled));
    i.insert(QStringLiteral("Zoom"), on(zoom));
    i.insert(QStringLiteral("Favorites"), on(live && local));
    i.insert(QStringLiteral("&Find..."), on(document && s.findItem));
    i.insert(QStringLiteral("Internet Price"), on(prices));
    i.insert(QStringLiteral("Check for Updates"), shown(updateShown, update && !s.networkData));
    i.insert(QStringLiteral("Rebuild Search Index..."), on(s.rebuildIndexAllowed));
    i.insert(kPopoutCommandCaption, on(s.popoutAllowed));
    i.insert(QStringLiteral("Return to Normal View"), shown(s.fullScreen, s.fullScreen));

    out.updateDivider = shown(updateShown, local);
    out.checkForUpdatesSeparator = shown(updateShown, true);
    out.zoomChoices = on(s.photoPage);
    out.currentSource = on(!s.switchingSource);
    out.partialList = on(!s.updateRunning);
    out.mainMenus = shown(!s.fullScreen, true);
    out.windowMenu = shown(!s.fullScreen || s.windowMenuShown, true);
    out.treePanel = on(live && local && !s.mainWindowBusy);
    out.lookupPanel = shown(live, true);
    out.selectUponOpening = toggle(true, s.selectUponOpening);
    out.expandUponOpening = toggle(s.expandUponOpeningEnabled, s.expandUponOpening);
    out.goToSelectUponOpening = shown(s.goToSelectUponOpeningShown, s.goToSelectUponOpeningShown);
    return out;
}

bool localDataSources(bool networkData, const QString& dataSourcesDir) {
    return !networkData && !dataSourcesDir.isEmpty() && QFileInfo(toNativePath(dataSourcesDir)).isDir();
}

} // namespace vx::viewer
