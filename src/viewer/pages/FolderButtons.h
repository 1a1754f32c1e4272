#pragma once
// What the folder page shows, without widgets: one button per child of a folder (caption, hint,
// photo or icon, thumbnail members, highlight), the two-column layout and where the preview of a
// photo button goes.
#include "catalog/QueltTree.h"

#include <QList>
#include <QPoint>
#include <QString>

namespace vx::viewer {

inline constexpr int kFolderButtonWidth = 276;
inline constexpr int kFolderButtonHeight = 54;
inline constexpr int kFolderCaptionLimit = 100;
inline constexpr int kPreviewSize = 276;

struct FolderButton {
    int tag = -1; // the child's absolute index in Tree
    QString caption, hint;
    int imageIndex = -1;
    bool photo = false;
    bool hasChildren = false;
    bool highlighted = false;
    QString package; // full path of the child's package (photos)
    QString thumb42; // member names of the thumbnails (photos)
    QString thumb266;
};

// A child is a product photo when its Filename, lower-cased, begins with "ph_".
bool isPhotoFilename(const QString& filename);
// "ph_x.KV" + "_42.jpg" -> "ph_x_42.jpg": the package name with suffix in place of its extension.
QString thumbnailMemberName(const QString& filename, const QString& suffix);
// A caption longer than the limit keeps its first 100 characters and gains "...".
QString folderButtonCaption(const QString& visibleText);
// The highlight look: the node's font in the highlight colour and bold.
bool hasHighlightLook(const TDCTreeNode& node, TColor highlightColor);

// One button per direct child of folder, in order. sourceDir ends with a separator (native path).
QList<FolderButton> folderButtons(const TQueltTreeNode& folder, const QString& sourceDir, TColor highlightColor);

struct FolderLayout {
    int margin = 0;
    int range = 0;        // height of the scrolled area
    QList<QPoint> places; // top-left of each button in the scrolled area
};

// Two columns: even buttons at the margin, odd ones a button width + 24 further; rows
// buttonHeight + 10 apart from 25 down. The range counts a lone last button's row.
FolderLayout layoutFolderButtons(int count, int scrollBoxWidth, int scrollBarWidth,
                                 int buttonWidth = kFolderButtonWidth, int buttonHeight = kFolderButtonHeight);

struct PreviewPlace {
    QPoint topLeft; // in the page's coordinates
    bool below = false;
};
// The preview beside a hovered button: above it, or below when it would reach the title bar.
// buttonTopLeft is the button's place in the visible part of the scroll box.
PreviewPlace previewPlace(const QPoint& scrollBoxTopLeft, const QPoint& buttonTopLeft, int buttonHeight,
                          int titleBarHeight, int previewHeight = kPreviewSize);

// The scroll position after a wheel turn of delta (eighths of a degree x 8, 120 a notch).
int wheelScrollPosition(int position, int delta, int maximum);

} // namespace vx::viewer
