#pragma once
// The script that removes an uninstalled program after it ended: a POSIX sh script in a private
// folder (mode 0700, unpredictable name) that waits for the uninstalling process to end (a bounded
// number of checks), removes the program file and the listed files beside it, the program folder
// only when it is empty, then itself and its folder. Every path is quoted for sh with single
// quotes, so no name can end a word or run a command. Started detached in its own session at the
// lowest priority with its output discarded.
#include <QString>
#include <QStringList>

namespace vx {

struct SelfRemovalOptions {
    QString programFile;   // removed once the process ended
    QStringList alsoFiles; // other files removed with it ("Error Log.txt")
    QString programFolder; // removed only when empty afterwards
    qint64 processId = 0;  // the uninstalling process
    int checks = 120;      // at most this many checks ...
    int intervalMs = 500;  // ... this far apart; then the script gives up and removes nothing
};

// 'text' with each ' written as '\''.
QString shellQuote(const QString& text);

// The script's text for a script at scriptPath inside its own folder.
QByteArray selfRemovalScriptText(const SelfRemovalOptions& options, const QString& scriptPath);

// Writes the script into a new private folder below the temporary folder; its path, empty on failure.
QString writeSelfRemovalScript(const SelfRemovalOptions& options, QString* error = nullptr);

// Starts the script: "setsid nice -n 19 sh SCRIPT", detached, output discarded.
bool startSelfRemovalScript(const QString& scriptPath);

} // namespace vx
