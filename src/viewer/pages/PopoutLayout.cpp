/*
 * Layout and text rules for pop-out document windows, without any window. ArrangeWorkArea picks
 * the rectangle the pop-outs share, and ArrangeSlot splits that rectangle evenly among count of
 * them. The remaining functions give the status bar's date text, panel hints, free panel width and
 * copy-link menu.
 */
#include "viewer/pages/PopoutLayout.h"

#include "common/scUtils.h"

#include <cmath>

namespace vx::viewer {

QRect ArrangeWorkArea(const QList<QRect>& monitorAreas, int windowMonitor) {
    if (monitorAreas.isEmpty())
        return {};
    const QRect m0 = monitorAreas.first();
    if (windowMonitor == 1 && monitorAreas.size() > 1) {
        const QRect m1 = monitorAreas.at(1);
        // Example: monitor 0 spanning x 0..1919 and monitor 1 spanning 1920..3839 give left 1920
        // and right 3839, with monitor 1's top and bottom.
        return QRect(QPoint(m0.right() + 1, m1.top()), QPoint(m1.right(), m1.bottom()));
    }
    // A negative index or one past the list falls back to monitor 0.
    if (windowMonitor > 1 && windowMonitor < monitorAreas.size())
        return monitorAreas.at(windowMonitor);
    return m0;
}

QRect ArrangeSlot(const QRect& area, int index, int count, bool horizontal) {
    if (count <= 0)
        return area;
    if (horizontal) {
        // Integer division leaves the remainder unused: a width of 1000 split three ways gives
        // slots 333 wide at 0, 333 and 666.
        const int w = area.width() / count;
        return {area.left() + index * w, area.top(), w, area.height()};
    }
    const int h = area.height() / count;
    return {area.left(), area.top() + index * h, area.width(), h};
}

QString StatusDateText(TDateTime date, TDateTime today) {
    // Only the whole-day parts are compared, so the time of day does not matter.
    const double day = std::floor(date);
    const double now = std::floor(today);
    if (day == now)
        return QStringLiteral("Today");
    if (day == now - 1)
        return QStringLiteral("Yesterday");
    if (day == now + 1)
        return QStringLiteral("Tomorrow");
    return FormatDateText(QStringLiteral("dddd - mmmm d^, yyyy"), true, date);
}

QString StatusPanelHint(int panel, const QString& title, const QString& sourceId) {
    const QString t = u'"' + title + u'"';
    const QString e = sourceId == QLatin1String("9") ? QStringLiteral(" Data Sheet") : QStringLiteral(" Tessel");
    switch (panel) {
    case 1:
        return QStringLiteral("| Quelt Varnex Website Links");
    case 2:
        return QStringLiteral("| Varnex ID Number for the ") + t + e;
    case 3:
        return QStringLiteral("| Version Number for the ") + t + e;
    case 4:
        return QStringLiteral("| Date that the ") + t + e + QStringLiteral(" was last modified");
    default:
        return {};
    }
}

int StatusFreePanelWidth(int windowWidth, bool largerFonts) {
    // A 1000-pixel window gives 525 with larger fonts and 625 without.
    return windowWidth - 475 + (largerFonts ? 0 : 100);
}

QStringList CopyUrlMenuItems(const QString& sourceId, const QString& title) {
    // A data sheet is recognised by source id "9" or by "Data Sheet" anywhere in the title,
    // ignoring case.
    if (sourceId == QLatin1String("9") || title.contains(QLatin1String("Data Sheet"), Qt::CaseInsensitive))
        return {kCopyPdfUrl};
    return {kCopyHtmlUrl, kCopyPdfUrl};
}

} // namespace vx::viewer
