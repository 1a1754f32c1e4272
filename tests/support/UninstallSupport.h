#pragma once
// What an uninstall test looks at afterwards: the names in the user's desktop trash and the texts
// of the boxes shown.
#include "common/MessageBoxes.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QStringList>

namespace vxtest {

inline QStringList trashNames() {
    return QDir(vx::specialFolderPath(vx::SpecialFolder::AppData) + "/Trash/files")
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

inline QStringList shownTexts(const vx::RecordingMessageBoxes& boxes) {
    QStringList out;
    for (const auto& s : boxes.shown)
        out << s.text;
    return out;
}

} // namespace vxtest
