#pragma once
// What only pop-out document windows do, without their windows: the area and the places of
// "Arrange Horizontally" / "Arrange Vertically", and the texts of their status bar.
#include "platform/DateTime.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace vx::viewer {

// Pop-outs carry this caption prefix; other windows find them by it.
inline const QString kPopoutCaptionPrefix = QStringLiteral("Quelt Varnex - ");

// The work area: monitor 0's; on monitor 1 from monitor 0's right edge to monitor 1's right
// edge with monitor 1's top and bottom; on a further monitor its own area.
QRect ArrangeWorkArea(const QList<QRect>& monitorAreas, int windowMonitor);
// The place of the pop-out at index (among the pop-outs) of count.
QRect ArrangeSlot(const QRect& area, int index, int count, bool horizontal);

// Status panel 4: "Today", "Yesterday", "Tomorrow", else "dddd - mmmm d^, yyyy".
QString StatusDateText(TDateTime date, TDateTime today);
// Hints of the status panels 0 to 4 (T the title in double quotes, E " Tessel" or " Data Sheet").
QString StatusPanelHint(int panel, const QString& title, const QString& sourceId);
// Width of status panel 0 while the document id shows.
int StatusFreePanelWidth(int windowWidth, bool largerFonts);

// The link menu of a pop-out's status bar: data sheets offer only the PDF address.
QStringList CopyUrlMenuItems(const QString& sourceId, const QString& title);
inline const QString kCopyHtmlUrl = QStringLiteral("Copy the HTML Internet URL");
inline const QString kCopyPdfUrl = QStringLiteral("Copy the PDF Internet URL");

} // namespace vx::viewer
