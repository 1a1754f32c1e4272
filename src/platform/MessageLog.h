#pragma once
// The program's message handler: the vx.* categories' warnings (and their debug lines when the
// program's settings or QT_LOGGING_RULES ask) go to a log file of the program's log folder, so
// that a program started without a terminal keeps its traces. Every message still goes on to the
// handler that was there before (standard error), as without it.
//
// The file is bounded: once a line would take it over the bound it becomes "<name>.1" (one earlier
// file kept) and a new one starts. Lines that come before the folder is known wait in memory.
#include <QString>

namespace vx {

struct MessageLogFolder {
    QString folder;     // created when the first line is written; empty: no file
    bool debug = false; // the program's settings ask for the debug lines too
    qint64 maxBytes = 1 << 20;
};

// Installs the handler (once; a second call only changes the file name). fileName: "varnex.log".
void installMessageLog(const QString& fileName);
// Points the log at its folder and writes the lines that waited for it.
void setMessageLogFolder(const MessageLogFolder& folder);
// Puts the handler that was there before back and closes the file (tests).
void removeMessageLog();
// The file lines go to; empty before a folder is set.
QString messageLogPath();

// Whether logging rules in the QT_LOGGING_RULES form ("vx.update.debug=true;vx.*=false") turn on
// the debug lines of category.
bool rulesAskForDebug(const QString& rules, const QString& category);
// The text as the log keeps it: passwords of URLs ("scheme://user:secret@host") masked.
QString withoutCredentials(const QString& text);

} // namespace vx
