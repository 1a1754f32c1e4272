#pragma once
// The main window's parts, owned together: the form makes them all, then connects them.
#include "viewer/main/ui/TreeHandlers.h"

#include <memory>

namespace vx::viewer {

class MainCommands;
class MainHistory;
class MainLayout;
class MainLookup;
class MainPageHost;
class MainPageRoad;
class MainPopouts;
class MainPrint;
class MainQuotes;
class MainSearch;
class MainSettings;
class MainSide;
class MainSources;
class MainTrees;
class MainUpdate;

// Members go in the reverse of the order they must go in (the last one goes first).
struct MainParts {
    MainParts();
    ~MainParts();
    MainParts(const MainParts&) = delete;
    MainParts& operator=(const MainParts&) = delete;

    // The switches of the tree handlers outlive every part they are handed to.
    TreeSwitches treeSwitches;
    // The pages' makers outlive the parts that make pages.
    std::unique_ptr<MainPageRoad> pageRoad;
    // The trees' handlers go after every part that changes a tree; they leave the trees as they go.
    std::unique_ptr<MainTrees> trees;
    // What the pages, pop-outs and side windows ask of the window.
    std::unique_ptr<MainPageHost> pageHost;
    // History and the tree's collapse and expand.
    std::unique_ptr<MainHistory> history;
    // Update settings, preferences, diagnostics.
    std::unique_ptr<MainSettings> settings;
    // Lookup by name.
    std::unique_ptr<MainLookup> lookup;
    // Data sources.
    std::unique_ptr<MainSources> sources;
    // Layout, toolbar, full screen.
    std::unique_ptr<MainLayout> mainLayout;
    // Print, preview, PDF.
    std::unique_ptr<MainPrint> print;
    // Favourites, help, highlights, status bar, About and What's New. The side goes before the
    // window's child windows: their last calls then do nothing.
    std::unique_ptr<MainSide> side;
    // Pop-outs and floating windows, and the quote windows (prices and quotes, the notice panel
    // over the tree): they report their end to the window, so they go while it is whole.
    std::unique_ptr<MainPopouts> popouts;
    std::unique_ptr<MainQuotes> quotes;
    // The update run.
    std::unique_ptr<MainUpdate> updateRun;
    // The search page holds its controller, whose worker is joined before the trees go.
    std::unique_ptr<MainSearch> search;
    // Application events and commands: the application's event hook calls into the window and
    // its parts, so it goes first.
    std::unique_ptr<MainCommands> commands;
};

} // namespace vx::viewer
