#pragma once

namespace vx::viewer {

// The main window's switches of its tree handlers, shared with its parts: a change the program
// makes itself (a load, a selection) runs with the handlers off.
struct TreeHandlers {
    bool& catalogsEvents; // events of Catalogs attached
    bool& treeEvents;     // change, changing and key events of Tree attached
    bool& treeMouse;      // mouse-press event of Tree attached
    bool& programmatic;   // a selection the program makes itself
    bool& repeatedChange; // set by every change of either tree, cleared by a mouse press
};

// The switches themselves, held ahead of every part that is handed them.
struct TreeSwitches {
    bool catalogsEvents = true;
    bool treeEvents = true;
    bool treeMouse = true;
    bool programmatic = false;
    bool repeatedChange = false;

    TreeHandlers handlers() {
        return TreeHandlers{catalogsEvents, treeEvents, treeMouse, programmatic, repeatedChange};
    }
};

} // namespace vx::viewer
