/*
 * Builds the About box's version labels from the version block and places the splash window.
 * Neither function needs a window.
 */
#include "viewer/main/AboutInfo.h"

#include "common/VersionInfo.h"
#include "common/scUtils.h"
#include "platform/DateTime.h"

namespace vx::viewer {

VersionLabels MakeVersionLabels(const TProjInfo& info) {
    VersionLabels labels;
    labels.version = QStringLiteral("Version ") + info.ProductVersion();
    const QStringList parts = info.FileVersion().split(QLatin1Char('.'));
    // A missing or blank part of the file version becomes "0": "1.2" gives "Release 0, Build 0",
    // and " 3 " is trimmed to "3".
    auto part = [&parts](int i) {
        const QString p = i < parts.size() ? parts[i].trimmed() : QString();
        return p.isEmpty() ? QStringLiteral("0") : p;
    };
    labels.release = QStringLiteral("Release ") + part(2) + QStringLiteral(", Build ") + part(3);
    labels.buildDate =
        FormatDateText(QStringLiteral("mmmm d, yyyy"), true, ParseLongDate(info.Comments(), EncodeDate(2010, 3, 8)));
    labels.copyright = info.LegalCopyright();
    return labels;
}

// On a 1920 x 1080 primary screen at the origin, the splash goes to (760, 409). With two screens
// and a saved left of 2000, x becomes 2680. The test compares against the primary screen's width,
// not its right edge.
QPoint SplashPosition(const QRect& primary, int screenCount, int savedLeft) {
    QPoint at(primary.left() + (primary.width() - kSplashWidth) / 2,
              primary.top() + (primary.height() - kSplashHeight) / 2);
    if (screenCount > 1 && savedLeft > primary.width())
        at.rx() += primary.width();
    return at;
}

} // namespace vx::viewer
