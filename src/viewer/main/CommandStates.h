#pragma once
// The state of every toolbar button and menu item of the main window, computed in one place from
// what the window and its session are doing. The window writes ViewerState as things happen and
// applies what compute() returns; nothing else switches a command.
#include <QString>

#include <array>
#include <cstddef>
#include <optional>

namespace vx::viewer {

// What the commands follow.
struct ViewerState {
    // The interface is off (no data access, a discontinued catalogue): everything that needs the
    // catalogue goes off.
    bool interfaceDisabled = false;
    // "Printer Setup..." does not come back when the interface does.
    bool printerSetupWithdrawn = false;
    // The main window's own parts are off while an update run places the installed sources.
    bool mainWindowBusy = false;
    // Set when the interface came on: the data-sources folder is ours and exists. Unset until then.
    std::optional<bool> localData;
    bool networkData = false;           // the data is kept on the network: no update commands
    bool updatesHidden = false;         // the update settings were left with the data stored on the network
    bool dataSourcesDirMissing = false; // the last data-source list found no folder
    bool updateRunning = false;         // a run keeps its settings, the utilities and the partial list
    bool updateRunShown = false;        // "Check for Updates" reads "View Update Status..." meanwhile
    bool searchHeldByRun = false;       // a run keeps the search closed
    bool hasPrices = false;             // prices loaded (none before the first load, none during a rebuild)
    bool historyEnabled = false;        // the History button has somewhere to go

    // The page's commands: print, preview and full screen; PDF (off on the changes tab); Find
    // Text; "&Find..." (its own writers: the source switch and the interface coming on).
    bool print = false, pdf = false, findButton = false, findItem = false;
    // A load failed and left the page empty: nothing to print, save or find in.
    bool noDocumentShown = false;
    bool photoPage = false;        // the Zoom button shows
    bool searchPageShown = false;  // the search page is the one that shows
    bool saveImageShown = false;   // "Save Image as...", with the photo page
    bool saveImageEnabled = false; //
    bool copyHtmlShown = false;    // "Copy HTML Text": a selection in the document view
    bool popoutAllowed = true;     // the Window menu's pop-out command
    bool rebuildIndexAllowed = false;
    bool switchingSource = false; // the current-source button waits for the catalogue

    // Windows and bars the buttons stay down for.
    bool findBarShown = false, priceWindowOpen = false, favoritesOpen = false;

    // Full screen: only "Return to Normal View" stays on the menu bar; a pop-out opened then
    // brings the Window menu back.
    bool fullScreen = false, windowMenuShown = false;

    // The tree's pop-up menu, as read when it opened.
    bool expandUponOpening = false, expandUponOpeningEnabled = true, selectUponOpening = false;
    bool goToSelectUponOpeningShown = false;
};

struct CommandState {
    bool enabled = true;
    bool visible = true;
    std::optional<bool> checked; // unset: not a toggle
};

// The commands of the main window whose state follows ViewerState: each is one action, shown by
// its menu item, its toolbar button or both. A button and an item that act or look differently
// are two commands.
enum class CommandId {
    // The toolbar's buttons.
    DataSourceButton,
    UpdateButton,
    HistoryButton,
    PrintButton, // drops the print menu down
    SaveAsPdf,   // "Save &As PDF..." and the PDF button
    SearchButton,
    ZoomButton, // drops the zoom menu down
    FindTextButton,
    InternetPriceButton,
    QuickQuoteButton,
    FullScreen, // the menu item and the button
    FavoritesButton,
    HelpButton,
    // The menus' items.
    DataSourceMenu,
    Copy,
    CopyHtml,
    Find,
    Search,
    CollapseTree,
    ExpandTree,
    SelectPreviousHighlighted,
    SelectNextHighlighted,
    HighlightLastUpdate,
    ClearHighlighted,
    Zoom,
    Favorites,
    InternetPrice,
    QuickQuote,
    CheckForUpdates,
    UpdateLogs,
    UpdateSettings,
    Preferences,
    RebuildSearchIndex,
    Utilities,
    SaveImage,
    PrinterSetup,
    PrintPreview,
    Print,
    PrintMenuPrint, // the print menu's "Print" and "Print Preview..."
    PrintMenuPreview,
    Popout,
    ReturnToNormalView,
    // Commands that keep their own state.
    RunDiagnostics,
    WhatsNew,
    About,
};
inline constexpr int kCommandCount = int(CommandId::About) + 1;

struct CommandStates {
    // By command; a command left unset keeps its state.
    std::array<std::optional<CommandState>, kCommandCount> commands;
    std::optional<CommandState>& operator[](CommandId id) { return commands[std::size_t(id)]; }
    const std::optional<CommandState>& operator[](CommandId id) const { return commands[std::size_t(id)]; }
    // Commands without an action of their own.
    CommandState updateDivider, checkForUpdatesSeparator, zoomChoices, currentSource, partialList;
    CommandState mainMenus, windowMenu;
    // Panels that go with the commands: the tree panel (off while busy) and the lookup panel.
    CommandState treePanel, lookupPanel;
    CommandState selectUponOpening, expandUponOpening, goToSelectUponOpening;
};

CommandStates compute(const ViewerState& state);

// The data-sources folder is ours (not on the network) and exists.
bool localDataSources(bool networkData, const QString& dataSourcesDir);
// The Search button is down while the search page is the page that shows.
inline bool searchButtonChecked(bool searchPageExists, bool searchPageShown) {
    return searchPageExists && searchPageShown;
}

} // namespace vx::viewer
