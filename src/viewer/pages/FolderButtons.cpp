/*
 * Turns the children of a catalogue folder into button descriptions without widgets, and works out
 * where those buttons and a hover preview go. folderButtons walks the direct children once, in
 * sibling order, and uses the small helpers for each child's caption, photo test, thumbnail member
 * names and highlight test. layoutFolderButtons needs only a count, so it places any list of that
 * length. previewPlace and wheelScrollPosition are separate calculations on coordinates and scroll
 * values, and no state is kept between calls.
 */
#include "viewer/pages/FolderButtons.h"

#include "common/scUtils.h"

#include <QFileInfo>

#include <algorithm>

namespace vx::viewer {

bool isPhotoFilename(const QString& filename) {
    return filename.toLower().startsWith(QLatin1String("ph_"));
}

QString thumbnailMemberName(const QString& filename, const QString& suffix) {
    const int dot = filename.lastIndexOf(QLatin1Char('.'));
    const int slash = std::max(filename.lastIndexOf(QLatin1Char('\\')), filename.lastIndexOf(QLatin1Char('/')));
    // A dot counts as the extension only when it comes after the last separator, so a dotted
    // folder name is kept whole. For example, "ph_x.KV" with "_42.jpg" gives dot 4 and slash -1,
    // which yields "ph_x_42.jpg".
    const QString stem = dot > slash ? filename.left(dot) : filename;
    return stem.mid(slash + 1) + suffix;
}

QString folderButtonCaption(const QString& visibleText) {
    if (visibleText.size() <= kFolderCaptionLimit)
        return visibleText;
    // Text of exactly 100 characters is kept as it is; 150 characters become the first 100 plus
    // "...", which is 103 in all.
    return visibleText.left(kFolderCaptionLimit) + QStringLiteral("...");
}

bool hasHighlightLook(const TDCTreeNode& node, TColor highlightColor) {
    const TDCFont& font = node.GetFont();
    // Colour alone is not enough: the font must also be bold.
    return font.Color == highlightColor && (font.Styles & TDCFont::fsBold);
}

QList<FolderButton> folderButtons(const TQueltTreeNode& folder, const QString& sourceDir, TColor highlightColor) {
    QList<FolderButton> buttons;
    buttons.reserve(folder.GetCount());
    for (TDCTreeNode* child = folder.GetFirstChild(); child; child = child->GetNextSibling()) {
        FolderButton b;
        b.tag = child->GetAbsoluteIndex();
        // The hint keeps the full visible text, and the caption is cut from it.
        b.hint = HtmlVisibleText(child->Text());
        b.caption = folderButtonCaption(b.hint);
        b.imageIndex = child->ImageIndex();
        // True when the node reports children or already holds child nodes.
        b.hasChildren = child->HasChildren() || child->GetCount() > 0;
        b.highlighted = hasHighlightLook(*child, highlightColor);
        if (const TQueltTreeNode* q = AsQuelt(child); q && isPhotoFilename(q->Filename)) {
            b.photo = true;
            // Only a plain file name may name a package inside the source folder.
            const QString name = q->Filename;
            // A photo whose name holds a separator or is ".." stays a photo, but it gets no
            // package or thumbnail names.
            if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String("..")) {
                b.package = sourceDir + name;
                b.thumb42 = thumbnailMemberName(name, QStringLiteral("_42.jpg"));
                b.thumb266 = thumbnailMemberName(name, QStringLiteral("_266.jpg"));
            }
        }
        buttons << b;
    }
    return buttons;
}

FolderLayout layoutFolderButtons(int count, int scrollBoxWidth, int scrollBarWidth, int buttonWidth, int buttonHeight) {
    FolderLayout l;
    // This rounds up, so 5 buttons need 3 rows.
    const int rows = (count + 1) / 2;
    const int pitch = buttonHeight + 10;
    // With the default height the pitch is 64, so 5 buttons give a range of 64 * 3 + 25 = 217.
    l.range = pitch * rows + 25;
    // This centres both columns and their 24-pixel gap in the width beside the scroll bar. For
    // example, (700 - 17 - 576) / 2 = 53; a narrow box gives 0.
    l.margin = std::max(0, (scrollBoxWidth - scrollBarWidth - (2 * buttonWidth + 24)) / 2);
    l.places.reserve(count);
    for (int i = 0; i < count; ++i) {
        const int left = i % 2 == 0 ? l.margin : l.margin + buttonWidth + 24;
        // Button 3 goes in the right column of row 1, at margin + 300 across and 89 down by
        // default.
        l.places << QPoint(left, pitch * (i / 2) + 25);
    }
    return l;
}

PreviewPlace previewPlace(const QPoint& scrollBoxTopLeft, const QPoint& buttonTopLeft, int buttonHeight,
                          int titleBarHeight, int previewHeight) {
    PreviewPlace p;
    const int left = scrollBoxTopLeft.x() + buttonTopLeft.x() + 2;
    // For example, a button at 200 with a 276-high preview would start at -76, above the title
    // bar, so the preview goes below.
    p.below = buttonTopLeft.y() - previewHeight < titleBarHeight;
    const int top = p.below ? scrollBoxTopLeft.y() + buttonTopLeft.y() + buttonHeight + 2
                            : scrollBoxTopLeft.y() + buttonTopLeft.y() - previewHeight - 2;
    p.topLeft = QPoint(left, top);
    return p;
}

int wheelScrollPosition(int position, int delta, int maximum) {
    // One notch of 120 moves 600 up. The result is clamped to the range from 0 to the maximum, and
    // a negative maximum gives 0.
    return std::clamp(position - delta * 5, 0, std::max(0, maximum));
}

} // namespace vx::viewer
