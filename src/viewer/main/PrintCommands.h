#pragma once
// What the main window's print and PDF commands read and keep between runs, and the small
// translations they need, without a window: the PDF save folder ("PDF File Path"), the save
// dialog's filter list, the name a print or export is counted under, and which commands a page
// turns on.

#include <QList>
#include <QString>
#include <QStringList>

namespace vx::viewer {

// The save dialog's start folder: the folder of the last saved PDF when it still exists, else the
// documents folder (a setting that cannot be read counts as none).
QString pdfSaveFolder(const QString& documentsDir);
// Keeps the folder of a saved PDF for the next save.
void keepPdfFolder(const QString& chosenFile);

// "Label|*.a;*.b|..." as the toolkit's filter list: "Label (*.a *.b)".
QStringList saveDialogFilters(const QString& filter);

// The name a package's views, prints and exports are counted under: its file name without the
// extension.
QString usageName(const QString& packageFilename);

// The pages a print dialog asked for: all of them (1 to 9999), or its range when one was chosen
// (an end before the start prints to the last page).
struct PrintedPages {
    int from = 1, to = 9999;
};
PrintedPages printedPages(bool rangeChosen, int from, int to);

// What a page switches: print (with preview, PDF and full screen) and find (the Find Text
// button and "&Find...").
struct PageCommands {
    bool print = false, find = false;
};
// The print rule of a document page: print, preview, PDF and full screen follow it; find too,
// except in a pop-out, which has a find bar of its own.
PageCommands printRuleCommands(bool enabled, bool popout);
// The photo page: its print commands, never find.
PageCommands photoPageCommands(bool printCommands);

} // namespace vx::viewer
