#pragma once
// What the About box and the splash window show without their windows: the version labels from
// the program's version block, and where the splash goes on several monitors.
#include <QDate>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

namespace vx {
class TProjInfo;
}

namespace vx::viewer {

struct VersionLabels {
    QString product = QStringLiteral("Quelt Varnex");
    QString version;   // "Version " + product version
    QString release;   // "Release " + third part + ", Build " + fourth part
    QString buildDate; // the comment as a date, "mmmm d, yyyy"
    QString copyright; // the legal notice (About box only)
};
// Missing parts of the file version count as 0; a comment that is no English date gives
// March 8, 2010.
VersionLabels MakeVersionLabels(const TProjInfo& info);

// The splash (400 x 262) centred on the primary screen, moved right by one screen width when
// there are several monitors and the main window's saved left lies beyond the primary screen.
inline constexpr int kSplashWidth = 400;
inline constexpr int kSplashHeight = 262;
QPoint SplashPosition(const QRect& primary, int screenCount, int savedLeft);

} // namespace vx::viewer
