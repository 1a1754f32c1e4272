#pragma once

namespace vx::viewer {

// The main window's switches of its tree handlers, held by the window and shared with its parts: a
// change the program makes itself (a load, a selection) runs with the handlers off.
struct TreeHandlers {
    bool& catalogsEvents; // events of Catalogs attached
    bool& treeEvents;     // change, changing and key events of Tree attached
    bool& treeMouse;      // mouse-press event of Tree attached
    bool& programmatic;   // a selection the program makes itself
    bool& repeatedChange; // set by every change of either tree, cleared by a mouse press
};

} // namespace vx::viewer
