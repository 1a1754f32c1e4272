/*
 * Shared helpers for the photo page and the image window: the zoom label, the zoom cap, the
 * mapping of menu tags to zoom commands, and reading, choosing and storing the image window's
 * frame. An invalid rectangle from storedImageWindowFrame means nothing is stored, and it makes
 * imageWindowFrame centre a default-sized frame.
 */
#include "viewer/pages/PhotoView.h"

#include "viewer/pages/Log.h"
#include "viewer/pages/PageSettingNames.h"

#include "common/RegUtils.h"
#include "platform/LocaleSource.h"
#include "platform/Result.h"

#include <cmath>

namespace vx::viewer {

QString zoomText(double percent) {
    const LocaleValues loc = localeValues();
    // The value is rounded in absolute form and the sign is added back only for a non-zero result,
    // so -0.4 shows as "Zoom = 0%".
    const qint64 whole = qint64(std::llround(std::fabs(percent)));
    QString digits = QString::number(whole);
    // A separator goes in every three digits from the right: 1234567 becomes "1,234,567" when the
    // separator is a comma.
    for (int i = digits.size() - 3; i > 0; i -= 3)
        digits.insert(i, loc.thousandSeparator);
    if (percent < 0 && whole != 0)
        digits.prepend(QLatin1Char('-'));
    return QStringLiteral("Zoom = ") + digits + QLatin1Char('%');
}

double capPhotoZoom(double percent) {
    return percent > kPhotoMaxZoom ? kPhotoMaxZoom : percent;
}

ZoomItem zoomItemForTag(int tag) {
    switch (tag) {
    case 0:
        return {ZoomCommand::Fit, 0};
    case 1:
        return {ZoomCommand::FitHeight, 0};
    case 2:
        return {ZoomCommand::FitWidth, 0};
    case 3:
        return {ZoomCommand::Percent, 50};
    case 4:
        return {ZoomCommand::Percent, 100};
    case 5:
    case 6:
    case 7:
        // Tags 5 to 7 give (tag - 3) × 100, that is 200, 300 and 400 %.
        return {ZoomCommand::Percent, double(tag - 3) * 100};
    default:
        return {};
    }
}

QRect imageWindowFrame(const QRect& stored, const QRect& desktop, const QRect& mainWindow, const QSize& defaultSize) {
    // Only a frame lying wholly inside the desktop is kept. One that lies partly outside keeps its
    // size but is centred on the main window, or on the desktop when the main window's rect is
    // invalid.
    if (stored.isValid() && desktop.contains(stored))
        return stored;
    const QSize size = stored.isValid() ? stored.size() : defaultSize;
    QRect r(QPoint(0, 0), size);
    r.moveCenter(mainWindow.isValid() ? mainWindow.center() : desktop.center());
    return r;
}

QRect storedImageWindowFrame() {
    using namespace pagesettings;
    const QString section = kImageViewerSection;
    QRect frame;
    bestEffort(lcPages(), "reading the image window's place", [&] {
        // The presence of Left alone decides whether a frame is stored; a missing Top, Width or
        // Height then takes its default of 0, 800 or 600.
        if (!RegValueExists(section, kLeft.name))
            return;
        frame = QRect(ReadRegInteger(section, kLeft.name, kLeft.fallback),
                      ReadRegInteger(section, kTop.name, kTop.fallback),
                      ReadRegInteger(section, kWidth.name, kWidth.fallback),
                      ReadRegInteger(section, kHeight.name, kHeight.fallback));
    });
    return frame;
}

void storeImageWindowFrame(const QRect& frame) {
    using namespace pagesettings;
    const QString section = kImageViewerSection;
    bestEffort(lcPages(), "storing the image window's place", [&] {
        WriteRegInteger(section, kLeft.name, frame.left());
        WriteRegInteger(section, kTop.name, frame.top());
        WriteRegInteger(section, kHeight.name, frame.height());
        WriteRegInteger(section, kWidth.name, frame.width());
    });
}

} // namespace vx::viewer
