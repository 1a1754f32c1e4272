#pragma once
// The main window's commands, one action each, made once: a menu shows one as its item, the
// toolbar through a button whose default action it is, so that both switch together.
#include "viewer/main/CommandStates.h"

#include <array>

class QAction;
class QToolButton;

namespace vx::viewer {

class CommandActions {
public:
    // Keeps the command's action (made by the menu or the toolbar that shows it).
    void add(CommandId id, QAction* action);
    // Keeps the toolbar button that shows the command.
    void addButton(CommandId id, QToolButton* button);
    QAction* operator[](CommandId id) const { return m_actions[std::size_t(id)]; }
    // The button that shows the command; null for a menu item. For placing the command's menus
    // under it and its hints; its state is the action's.
    QToolButton* button(CommandId id) const { return m_buttons[std::size_t(id)]; }

    // The one place that switches the commands: each command takes its state, a command without
    // one keeps its own.
    void apply(const CommandStates& states) const;

private:
    std::array<QAction*, kCommandCount> m_actions{};
    std::array<QToolButton*, kCommandCount> m_buttons{};
};

} // namespace vx::viewer
