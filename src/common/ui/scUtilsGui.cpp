// The utility routines that need windows.
#include "common/ui/scUtilsGui.h"

#include "platform/Paths.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace vx {

// Tries the text-bearing widget types in turn and returns the first match's text. Other widgets
// give their window title, and null gives an empty string.
QString GetControlText(const QWidget* control) {
    if (!control)
        return QString();
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    if (auto* e = qobject_cast<const QTextEdit*>(control))
        return e->toPlainText();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(control))
        return e->toPlainText();
    if (auto* c = qobject_cast<const QComboBox*>(control))
        return c->currentText();
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    return control->windowTitle();
}

QString BrowseForFolder(const QString& title, const QString& startFolder, bool newFolderButton) {
    QFileDialog dialog(QApplication::activeWindow(), title, toNativePath(startFolder));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // Without the new-folder button the dialog is read-only, so no folder can be created from it.
    dialog.setOption(QFileDialog::ReadOnly, !newFolderButton);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    // Returns the chosen path in the system's form, cut to at most 260 characters; cancelling
    // returns an empty string.
    return toSystemPath(dialog.selectedFiles().first()).left(260);
}

// Scales a form's font and size by percent; it does nothing for a null form or a percent of zero
// or less.
void ScaleForm(QWidget* form, int percent) {
    if (!form || percent <= 0)
        return;
    QFont f = form->font();
    f.setFamily(QStringLiteral("Arial"));
    // Point sizes scale as fractions, but pixel sizes use integer division, so 13 pixels at 150
    // percent give 19.
    if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * percent / 100.0);
    else if (f.pixelSize() > 0)
        f.setPixelSize(f.pixelSize() * percent / 100);
    form->setFont(f);
    // This is integer arithmetic: a 301-pixel width at 50 percent gives 150.
    form->resize(form->width() * percent / 100, form->height() * percent / 100);
}

} // namespace vx
