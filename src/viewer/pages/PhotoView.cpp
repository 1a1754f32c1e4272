#include "viewer/pages/PhotoView.h"

#include "common/RegUtils.h"
#include "platform/LocaleSource.h"

#include <cmath>

namespace vx::viewer {

namespace {
const QString kSection = QStringLiteral("Image Viewer");
}

QString zoomText(double percent) {
    const LocaleValues loc = localeValues();
    const qint64 whole = qint64(std::llround(std::fabs(percent)));
    QString digits = QString::number(whole);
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
        return {ZoomCommand::Percent, double(tag - 3) * 100};
    default:
        return {};
    }
}

QRect imageWindowFrame(const QRect& stored, const QRect& desktop, const QRect& mainWindow, const QSize& defaultSize) {
    if (stored.isValid() && desktop.contains(stored))
        return stored;
    const QSize size = stored.isValid() ? stored.size() : defaultSize;
    QRect r(QPoint(0, 0), size);
    r.moveCenter(mainWindow.isValid() ? mainWindow.center() : desktop.center());
    return r;
}

QRect storedImageWindowFrame() {
    try {
        if (!RegValueExists(kSection, QStringLiteral("Left")))
            return QRect();
        return QRect(ReadRegInteger(kSection, QStringLiteral("Left"), 0),
                     ReadRegInteger(kSection, QStringLiteral("Top"), 0),
                     ReadRegInteger(kSection, QStringLiteral("Width"), 800),
                     ReadRegInteger(kSection, QStringLiteral("Height"), 600));
    } catch (...) {
        return QRect();
    }
}

void storeImageWindowFrame(const QRect& frame) {
    try {
        WriteRegInteger(kSection, QStringLiteral("Left"), frame.left());
        WriteRegInteger(kSection, QStringLiteral("Top"), frame.top());
        WriteRegInteger(kSection, QStringLiteral("Height"), frame.height());
        WriteRegInteger(kSection, QStringLiteral("Width"), frame.width());
    } catch (...) {
    }
}

} // namespace vx::viewer
