/*
 * Shows a QMessageBox and translates between the program's button values and Qt's standard buttons
 * through one table, used in both directions.
 */
#include "WidgetMessageBoxes.h"

#include <QMessageBox>

namespace vx {

int WidgetMessageBoxes::Show(const QString& caption, const QString& text, MsgType type, int buttons,
                             int defaultButton) {
    static const struct {
        MsgButton ours;
        QMessageBox::StandardButton qt;
    } map[] = {{mbOK, QMessageBox::Ok},
               {mbCancel, QMessageBox::Cancel},
               {mbYes, QMessageBox::Yes},
               {mbNo, QMessageBox::No},
               {mbIgnore, QMessageBox::Ignore}};
    QMessageBox box(owner);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (type) {
    case MsgType::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case MsgType::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case MsgType::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case MsgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        break;
    }
    QMessageBox::StandardButtons standard;
    // buttons is tested bit by bit against each entry, so several buttons can be asked for at
    // once.
    for (const auto& m : map)
        if (buttons & m.ours)
            standard |= m.qt;
    box.setStandardButtons(standard);
    for (const auto& m : map)
        if (defaultButton == m.ours)
            box.setDefaultButton(m.qt);
    const int chosen = box.exec();
    for (const auto& m : map)
        if (chosen == m.qt)
            return m.ours;
    // A result that matches no entry returns the caller's default.
    return defaultButton;
}

} // namespace vx
