/*
 * Keeps one action and one toolbar button per command in arrays indexed by the command id, and
 * pushes computed enabled, visible and checked states onto the actions.
 */
#include "viewer/main/ui/CommandActions.h"

#include <QAction>

namespace vx::viewer {

void CommandActions::add(CommandId id, QAction* action) {
    m_actions[std::size_t(id)] = action;
}

void CommandActions::addButton(CommandId id, QToolButton* button) {
    m_buttons[std::size_t(id)] = button;
}

void CommandActions::apply(const CommandStates& states) const {
    for (std::size_t i = 0; i < m_actions.size(); ++i) {
        QAction* a = m_actions[i];
        const std::optional<CommandState>& state = states.commands[i];
        if (!a || !state)
            continue;
        a->setEnabled(state->enabled);
        a->setVisible(state->visible);
        // A checked value reaches only checkable actions; any other action keeps whatever check it
        // had.
        if (state->checked && a->isCheckable())
            a->setChecked(*state->checked);
    }
}

} // namespace vx::viewer
