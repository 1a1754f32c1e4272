#pragma once
// The hint switch of a window: with hints off, no tool tip shows over the window's controls.
// The main window keeps its switch here so that dialogs can copy it when they are activated.
#include <QWidget>

namespace vx {

// Switches the tool tips of the window (and everything inside it) on or off.
void SetShowHint(QWidget* window, bool show);
// On unless switched off.
bool ShowHint(const QWidget* window);

// The main window's switch (on by default); the main window sets it with its own.
void SetMainFormShowHint(bool show);
bool MainFormShowHint();

} // namespace vx
