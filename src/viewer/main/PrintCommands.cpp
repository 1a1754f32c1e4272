/*
 * Helpers for the print and PDF commands: the PDF folder kept in the settings store, the
 * save-dialog filters, the printed page range and which commands a page enables.
 */
#include "PrintCommands.h"

#include "viewer/main/Log.h"
#include "viewer/main/PrintPreparation.h"

#include "common/RegUtils.h"
#include "common/ViewerSettingNames.h"
#include "platform/Result.h"

#include <QFileInfo>

namespace vx::viewer {

namespace vs = viewersettings;

QString pdfSaveFolder(const QString& documentsDir) {
    QString stored;
    // A read that throws leaves stored empty, so pdfStartFolder then works from documentsDir
    // alone.
    bestEffort(lcViewer(), "reading the PDF folder",
               [&] { stored = ReadRegString(vs::kAppSection, vs::kPdfFilePath.name, QString()); });
    return pdfStartFolder(stored, documentsDir);
}

void keepPdfFolder(const QString& chosenFile) {
    WriteRegString(vs::kAppSection, vs::kPdfFilePath.name, pdfFolderToStore(chosenFile));
}

QStringList saveDialogFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // The filter is description|pattern pairs: "PDF|*.pdf;*.PDF" becomes "PDF (*.pdf *.PDF)", and
    // an odd trailing piece is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        out << parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                   QLatin1Char(')');
    return out;
}

PrintedPages printedPages(bool rangeChosen, int from, int to) {
    if (!rangeChosen || from <= 0)
        return {};
    // A to below from is open-ended, with 9999 as the last page; no chosen range, or a from of 0
    // or less, gives the default-constructed value.
    return {from, to >= from ? to : 9999};
}

PageCommands printRuleCommands(bool enabled, bool popout) {
    // In pop-outs the second flag is on even when enabled is false.
    return {enabled, enabled || popout};
}

PageCommands photoPageCommands(bool printCommands) {
    return {printCommands, false};
}

// The folder is dropped and only the last extension is removed, so "dir/a.b.zip" gives "a.b".
QString usageName(const QString& packageFilename) {
    return QFileInfo(packageFilename).completeBaseName();
}

} // namespace vx::viewer
