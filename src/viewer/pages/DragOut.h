#pragma once
// Dragging the selected document out as a file, the status bar's hints and link menu, the copied
// web addresses and the copied shortcut, without the main window.
#include "viewer/pages/DocumentRules.h"

#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

namespace vx {
class ZipReader;
}

namespace vx::viewer {

// A drag starts once the pointer is more than 15 pixels (in x or y) from the press.
inline bool DragOutStarts(const QPoint& press, const QPoint& now) {
    return std::abs(now.x() - press.x()) > 15 || std::abs(now.y() - press.y()) > 15;
}

// The dragged file's name: caption + extension with "\", "/", ":" and ";" (and control
// characters) as "-".
QString DragFileName(const QString& caption, const QString& extension);

// A photo: the package's member by the base name of the primary file, written into the work
// folder under the caption's name. The file, or nothing.
std::optional<QString> PreparePhotoDrag(const ZipReader& package, const QString& primaryFilename,
                                        const QString& caption, const QString& workFolder);

// The outcome of the silent PDF export.
struct DragExport {
    bool ok = false;
    bool cancelled = false;
};
// A document: an older file of that name is deleted, the export writes the new one; the file is
// offered only when the export completed (not cut short, no error) and the file is there.
std::optional<QString> PrepareDocumentDrag(const QString& caption, const QString& workFolder,
                                           const std::function<DragExport(const QString& path)>& exportPdf);

// The kind of source by the selected data source's id: "7" photos, "9" data sheets, else tessels.
enum class SourceKind { Tessels, Photos, DataSheets };
SourceKind SourceKindOf(const QString& sourceId);
// The hint of a status-bar panel (0 to 4) for the selected node's caption.
QString StatusBarHint(int panel, SourceKind kind, const QString& caption);
// The panel under x: boundaries are the running sums of the widths, each plus 1; -1 past the last.
int StatusPanelAt(int x, const QList<int>& widths);
// The link menu's items by source kind and caption.
QList<WebAddressKind> LinkMenuItems(SourceKind kind, const QString& caption);
QString LinkMenuCaption(WebAddressKind kind);

// "Copy Shortcut": quoted program path, the source's code (" -US -", ...) and the item's id.
QString ShortcutText(const QString& programPath, const QString& sourceId, const QString& recordId);

} // namespace vx::viewer
