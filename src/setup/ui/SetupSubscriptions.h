#pragma once
// "Configure..." of a source in the installer: the file-subscription dialog in the Gateway's
// variant over the source's work file.
#include "catalog/QueltTree.h"

#include <QString>

class QWidget;

namespace vx::setup {

// Loads the work file, shows the dialog centred over parent and, on OK, writes the ticks back into
// the work file (comment "1.0") and the retired-products choice into the source node. False when
// the file does not load, is not saved, or the dialog is cancelled.
bool ConfigureSetupSource(QWidget* parent, const QString& workFile, TQueltTreeNode& source);

} // namespace vx::setup
