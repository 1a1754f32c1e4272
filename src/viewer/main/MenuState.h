#pragma once
// Which toolbar buttons and menu items of the main window are on, shown or checked when: the
// interface switched off (no data access, a discontinued catalogue) and on again, data kept on
// the network, an update run and the search page. The window applies what these return.
#include <QString>
#include <QStringList>

#include <optional>

namespace vx::viewer {

// Buttons and menu items by caption, switched on or off together.
struct CommandSwitch {
    QStringList buttons;
    QStringList items;
    bool enabled = false;
};

// The window's state for DisableInterface and EnableInterface.
struct InterfaceState {
    bool treePanelEnabled = false;
    bool lookupShown = false;
    // "Update" (button and divider) and "Check for Updates" (item and its separator); unset:
    // left as they are.
    std::optional<bool> updateShown;
    // Applied in order: a caption in a later switch wins.
    QList<CommandSwitch> switches;
};

// Everything that needs the catalogue goes off.
InterfaceState disabledInterface();
// local: the data-sources folder is ours and exists; what needs it follows.
InterfaceState enabledInterface(bool local);
// The data-sources folder is ours (not on the network) and exists.
bool localDataSources(bool networkData, const QString& dataSourcesDir);

// Data kept on the network: the update commands are neither shown nor on.
inline bool updateCommandsShown(bool networkData) {
    return !networkData;
}

// During an update run.
QStringList updateRunItems();
// The Search button follows the run and stays off while the interface is off.
inline bool searchButtonEnabled(bool enabled, bool interfaceDisabled) {
    return enabled && !interfaceDisabled;
}
// The tree panel is off while the main window is busy or the interface off.
inline bool treePanelEnabled(bool busy, bool interfaceDisabled) {
    return !busy && !interfaceDisabled;
}
// The Search button is down while the search page is the page that shows.
inline bool searchButtonChecked(bool searchPageExists, bool searchPageShown) {
    return searchPageExists && searchPageShown;
}
// "Internet Price" goes on when a price list loaded and the interface is on.
inline bool internetPriceEnabled(bool hasPrices, bool interfaceDisabled) {
    return hasPrices && !interfaceDisabled;
}

} // namespace vx::viewer
