#pragma once
// The utility routines that need windows: text of a control, the folder browser and form scaling.
#include "common/scUtils.h"

class QWidget;

namespace vx {

QString GetControlText(const QWidget* control);
QString BrowseForFolder(const QString& title, const QString& startFolder, bool newFolderButton);
void ScaleForm(QWidget* form, int percent);

} // namespace vx
