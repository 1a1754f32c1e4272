// Row geometry, heights and widths, scroll ranges, colours and the drawing steps of the tree.
#include "catalog/dcTreeView.h"
#include "platform/ImageList.h"
#include "platform/Rounding.h"

#include <algorithm>

namespace vx {

namespace {

// RowTop returns this when the node is not among the rows it walks before the limit. Row tops
// found there start at 0 and only grow, so this value cannot be mistaken for one.
constexpr int kNoRow = -1000000000;

} // namespace

// A positive height is taken as the line height itself, never below 1. For example, Height 16
// gives 16 and Height -13 gives 13 + 2 = 15.
int TDCTreeMetrics::LineHeight(const TDCFont& font) const {
    // A negative height is the character height; the line adds the internal leading.
    return font.Height < 0 ? -font.Height + 2 : qMax(1, int(font.Height));
}

// Estimates the width from the font height alone, so every character has the same width: about six
// elevenths of the absolute height, rounded to the nearest pixel and at least 1. For example,
// height -13 gives (78 + 5) / 11 = 7 per character, so "abc" is 21 wide.
int TDCTreeMetrics::TextWidth(const TDCFont& font, const QString& text) const {
    const int h = font.Height < 0 ? -font.Height : font.Height;
    return int(text.size()) * qMax(1, (h * 6 + 5) / 11);
}

// With TextWidth's estimate, one character's width is the width of every character.
// EstimatedRowRight multiplies it by the caption length.
int TDCTreeMetrics::AverageCharWidth(const TDCFont& font) const {
    return TextWidth(font, QStringLiteral("x"));
}

// Looks first at the view's own metrics, then at the host's. A default-constructed static shared
// by every view is the last resort, so the returned reference always stays valid.
const TDCTreeMetrics& TDCCustomTreeView::Metrics() const {
    static const TDCTreeMetrics fallback;
    if (m_metrics)
        return *m_metrics;
    if (const TDCTreeMetrics* m = m_host->Metrics())
        return *m;
    return fallback;
}

// The tree follows the list: new images or sizes re-measure the rows, and a list that is freed
// is dropped instead of being drawn from.
void TDCCustomTreeView::linkImages(TImageList*& slot, TImageList* images) {
    // Giving the same list again neither registers twice nor measures the rows again.
    if (images == slot)
        return;
    // Unregisters with the slot's address, the same key the registration below uses.
    if (slot)
        slot->UnRegisterChanges(&slot);
    slot = images;
    if (images)
        images->RegisterChanges(&slot, [this, &slot](TImageList*, bool freed) {
            if (freed)
                slot = nullptr;
            if (!m_destroying)
                ImagesChanged();
        });
    // Also runs when the list is set to null, because the image or state column then shrinks to
    // zero width.
    ImagesChanged();
}

void TDCCustomTreeView::SetImages(TImageList* images) {
    linkImages(m_images, images);
}

void TDCCustomTreeView::SetStateImages(TImageList* images) {
    linkImages(m_stateImages, images);
}

// Bumping m_layoutGen makes widestKey() differ from the stored key, so the next WidestRow measures
// again. GetNext visits every node, collapsed ones included, because a collapsed row keeps stale
// cached heights and widths that would be used once it is expanded.
void TDCCustomTreeView::ImagesChanged() {
    ++m_layoutGen;
    for (TDCTreeNode* n = m_root->m_firstChild; n; n = n->GetNext())
        n->invalidateCaches();
    UpdateLayout();
    m_host->InvalidateAll();
}

// ---------------------------------------------------------------------------------------------
// Measuring

QStringList TDCCustomTreeView::NodeLines(TDCTreeNode* node) {
    return NodeLines(node, node->Text());
}

// The text comes by value, so replacing CRLF changes only this copy. Splitting keeps empty lines:
// "a\n" gives "a" and "".
QStringList TDCCustomTreeView::NodeLines(TDCTreeNode* node, QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (!WordWrap)
        return lines;
    const TDCTreeMetrics& m = Metrics();
    const TDCFont& font = node->GetFont();
    // The label starts after the indent, button, check, state and image columns.
    int left = (node->GetLevel() + (ShowRoot || node->GetLevel() > 0 ? 1 : 0)) * m_indent;
    if (m_checkBoxesType != ctNone && node->NodeType() != ntNone)
        left += m.CheckBoxWidth() + 4;
    if (m_stateImages && m_stateImages->IsValidIndex(node->StateIndex()))
        left += m_stateImages->Width();
    if (m_images)
        left += m_images->Width() + 3;
    // Never below 8, so a very narrow client still gives each wrapped piece some room.
    const int width = qMax(8, clientW() - left - 4);
    QStringList out;
    for (const QString& line : lines) {
        QString rest = line;
        // Greedy wrap. fit is the longest prefix that fits, but at least one character even when
        // that one does not fit. The break then goes at the last blank among the first fit + 1
        // characters, so a blank just after the fitting text still counts. The blank itself is
        // dropped. With 5 characters fitting, "hello world": fit is 5, the blank is at 5, "hello"
        // goes out and "world" is left. A blank at index 0 is ignored, and the cut falls at fit
        // instead.
        while (m.TextWidth(font, rest) > width && rest.size() > 1) {
            int fit = 1;
            while (fit < rest.size() && m.TextWidth(font, rest.left(fit + 1)) <= width)
                ++fit;
            const int blank = int(rest.left(fit + 1).lastIndexOf(QLatin1Char(' ')));
            const int cut = blank > 0 ? blank : fit;
            out << rest.left(cut);
            rest = rest.mid(blank > 0 ? cut + 1 : cut);
        }
        out << rest;
    }
    return out;
}

// A single-line row uses one line height rounded with roundUpToEven. A multi-line row uses the
// line count (after wrapping, if WordWrap is set) times the line height, with no rounding.
int TDCCustomTreeView::NodeTextHeight(TDCTreeNode* node) {
    const int line = Metrics().LineHeight(node->GetFont());
    if (!MultiLineNodes)
        return roundUpToEven(line);
    return int(NodeLines(node).size()) * line;
}

// Under WordWrap the cache is bypassed, because the number of wrapped lines depends on the client
// width, which the cache does not track. The height is the text height plus padding, at least the
// image height and at least 4.
int TDCCustomTreeView::NodeRowHeight(TDCTreeNode* node) {
    if (node->CacheValid(TDCTreeNode::cacheRowHeight) && !WordWrap)
        return node->CachedRowHeight();
    int h = roundUpToEven(NodeTextHeight(node) + 2) + 2;
    if (m_images)
        h = qMax(h, roundUpToEven(m_images->Height()));
    h = qMax(h, 4);
    node->SetCachedRowHeight(h);
    return h;
}

// Follows the same WordWrap bypass as NodeRowHeight. In multi-line mode the widest line counts;
// otherwise the whole caption is measured as one string.
int TDCCustomTreeView::NodeTextWidth(TDCTreeNode* node) {
    if (node->CacheValid(TDCTreeNode::cacheTextWidth) && !WordWrap)
        return node->CachedTextWidth();
    const TDCTreeMetrics& m = Metrics();
    const TDCFont& font = node->GetFont();
    int w = 0;
    if (MultiLineNodes) {
        for (const QString& line : NodeLines(node))
            w = qMax(w, m.TextWidth(font, line));
    } else {
        w = m.TextWidth(font, node->Text());
    }
    w = roundUpToEven(w + m.Overhang(font) + 2) + 2;
    // A width measured again that changed may have been the widest. A single-line row measured
    // for the first time only widens the range, which RowGeometry does.
    if (w != node->CachedTextWidth() && (MultiLineNodes || node->CachedTextWidth() != 0))
        ++m_measureGen;
    node->SetCachedTextWidth(w);
    return w;
}

// The box side is taken from the smaller of the row height and the column width minus 2. For
// example, row 16 with indent 19 gives min(16, 17) = 16, so 9; indent 10 gives 8, so 5. Every
// result is odd.
int TDCCustomTreeView::ButtonBoxSize(int rowHeight, int columnWidth) {
    const int s = qMin(rowHeight, columnWidth - 2);
    if (s < 5)
        return 3;
    if (s < 9)
        return 5;
    if (s < 14)
        return 7;
    return 9;
}

// Lays out the columns left to right from -m_hOffset: indent, button, check, state image, image,
// then label. A missing column keeps its x with width 0, which the painter tests with width() > 0.
// For example, at level 2 with indent 19, offset 0 and no check or images, the indent spans 0 to
// 38, the button 38 to 57, and the label starts at 57.
TDCRowGeometry TDCCustomTreeView::RowGeometry(TDCTreeNode* node, int top) {
    TDCRowGeometry g;
    g.node = node;
    g.top = top;
    g.height = NodeRowHeight(node);
    const int level = node->GetLevel();
    int x = -m_hOffset;
    g.indent = QRect(x, top, level * m_indent, g.height);
    x += level * m_indent;
    if (ShowRoot || level > 0) {
        g.button = QRect(x, top, m_indent, g.height);
        x += m_indent;
    } else {
        g.button = QRect(x, top, 0, g.height);
    }
    const TDCTreeMetrics& m = Metrics();
    if (m_checkBoxesType != ctNone && node->NodeType() != ntNone) {
        const int w = m.CheckBoxWidth() + 4;
        g.check = QRect(x, top, w, g.height);
        // The check box is centred in a column 4 wider than the box, and vertically in the row.
        g.checkBox = QRect(x + (w - m.CheckBoxWidth()) / 2, top + (g.height - m.CheckBoxHeight()) / 2,
                           m.CheckBoxWidth(), m.CheckBoxHeight());
        x += w;
    } else {
        g.check = QRect(x, top, 0, g.height);
    }
    if (m_stateImages && m_stateImages->IsValidIndex(node->StateIndex())) {
        g.state = QRect(x, top, m_stateImages->Width(), g.height);
        x += m_stateImages->Width();
    } else {
        g.state = QRect(x, top, 0, g.height);
    }
    if (m_images) {
        g.image = QRect(x, top, m_images->Width() + 3, g.height);
        x += m_images->Width() + 3;
    } else {
        g.image = QRect(x, top, 0, g.height);
    }
    // Must be read before NodeTextWidth, which sets this cache.
    const bool measured = node->CacheValid(TDCTreeNode::cacheTextWidth);
    g.label = QRect(x, top, NodeTextWidth(node), g.height);
    // A row shown for the first time may be wider than its guess: the range grows to reach its end.
    if (!measured && !MultiLineNodes && m_widestKey.layoutGen != 0 && widestKey() == m_widestKey)
        m_widest = qMax(m_widest, g.label.right() + 1 + m_hOffset);
    return g;
}

// guess keeps the per-character width and overhang of the last font seen, keyed by its address.
// Nodes that use the tree font all return the same reference, so a walk over them measures once.
// Multi-line rows and rows already measured take the exact geometry.
int TDCCustomTreeView::EstimatedRowRight(TDCTreeNode* node, WidthGuess& guess) {
    if (MultiLineNodes || node->CacheValid(TDCTreeNode::cacheTextWidth))
        return RowGeometry(node, 0).label.right() + 1 + m_hOffset;
    // The label's place as RowGeometry finds it, without measuring the text: shaping every
    // caption of a large tree to find the widest would take seconds.
    const int level = node->GetLevel();
    int x = level * m_indent;
    if (ShowRoot || level > 0)
        x += m_indent;
    const TDCTreeMetrics& m = Metrics();
    if (m_checkBoxesType != ctNone && node->NodeType() != ntNone)
        x += m.CheckBoxWidth() + 4;
    if (m_stateImages && m_stateImages->IsValidIndex(node->StateIndex()))
        x += m_stateImages->Width();
    if (m_images)
        x += m_images->Width() + 3;
    const TDCFont& font = node->GetFont();
    if (&font != guess.font) {
        guess.font = &font;
        guess.charWidth = m.AverageCharWidth(font);
        guess.overhang = m.Overhang(font);
    }
    // Mirrors NodeTextWidth's padding with an estimated text width. For example, 10 characters at
    // 7 each with no overhang give roundUpToEven(72) + 2.
    const int w = roundUpToEven(int(node->Text().size()) * guess.charWidth + guess.overhang + 2) + 2;
    return x + w;
}

// A negative limit means the client height. A row is included when its top is above the limit, so
// the last row may reach past it. Tops are counted from 0 at m_topItem.
std::vector<TDCRowGeometry> TDCCustomTreeView::VisibleRows(int limit) {
    std::vector<TDCRowGeometry> rows;
    if (limit < 0)
        limit = clientH();
    int top = 0;
    for (TDCTreeNode* n = m_topItem; n && top < limit; n = n->GetNextVisible()) {
        rows.push_back(RowGeometry(n, top));
        top += rows.back().height;
    }
    return rows;
}

// Walks heights only. Nodes above m_topItem, nodes inside collapsed parents and nodes past the
// limit all give kNoRow.
int TDCCustomTreeView::RowTop(TDCTreeNode* node, int limit) {
    if (limit < 0)
        limit = clientH();
    int top = 0;
    for (TDCTreeNode* n = m_topItem; n && top < limit; n = n->GetNextVisible()) {
        if (n == node)
            return top;
        top += NodeRowHeight(n);
    }
    return kNoRow;
}

// Holds every input that can move a row's right end. The client width counts only for wrapped
// multi-line rows, because only there does the line count depend on it.
TDCCustomTreeView::WidestKey TDCCustomTreeView::widestKey() const {
    return WidestKey{m_layoutGen,  m_items.m_rowStamp, m_items.m_stamp,
                     m_measureGen, m_indent,           MultiLineNodes && WordWrap ? clientW() : 0};
}

// A stored key whose layoutGen is 0 is never trusted. The walk starts at the first top-level node,
// not at m_topItem, so rows scrolled out of view still count.
int TDCCustomTreeView::WidestRow() {
    if (m_widestKey.layoutGen != 0 && widestKey() == m_widestKey)
        return m_widest;
    int widest = 0;
    WidthGuess guess;
    for (TDCTreeNode* n = m_root->m_firstChild; n; n = n->GetNextVisible())
        widest = qMax(widest, EstimatedRowRight(n, guess));
    m_widest = widest;
    m_widestKey = widestKey(); // after measuring: the widths taken now are in it
    return widest;
}

void TDCCustomTreeView::SetHorzOffset(int offset) {
    // With content 500 wide in a client 300 wide, the offset stays within 0 to 200. Content no
    // wider than the client allows only 0.
    const int maxOffset = qMax(0, WidestRow() - clientW());
    offset = qBound(0, offset, maxOffset);
    if (offset == m_hOffset)
        return;
    EndEditing(false);
    // A positive dx moves the content right, and a negative one moves it left.
    const int dx = m_hOffset - offset;
    m_hOffset = offset;
    m_host->Scrolled(dx, 0);
    m_host->LayoutChanged();
    afterScroll();
}

// After a scroll: the tip goes, and the band, the hot node and the drop target follow the mouse.
void TDCCustomTreeView::afterScroll() {
    // Hot tracking is skipped while dragging and in multi-line mode, and the tooltip is then
    // looked up again at the cursor.
    m_tipNode = nullptr;
    m_tipRect = QRect();
    m_host->HideToolTip();
    if (m_banding)
        bandUpdate(m_host->CursorPos());
    if (m_draggingOver)
        setDropTargetAt(m_dragPoint.x(), m_dragPoint.y());
    const QPoint cursor = m_host->CursorPos();
    if (HotTrack && !MultiLineNodes && !m_dragging)
        SetHotNode(GetNodeAt(cursor.x(), cursor.y()));
    UpdateToolTip(cursor.x(), cursor.y());
}

// The lowest row that may be the top row: from it on the rows fill the client area.
static TDCTreeNode* lastPageTop(TDCCustomTreeView& tree, int clientHeight) {
    // Walks up from the last visible row, adding heights until the next row would overflow. The
    // last row counts even when it is taller than the client on its own. With 20-pixel rows and a
    // 100-pixel client, the top is five rows from the end.
    TDCTreeNode* last = tree.Items().GetLastExpandedNode();
    if (!last)
        return nullptr;
    int used = tree.NodeRowHeight(last);
    TDCTreeNode* top = last;
    for (TDCTreeNode* p = last->GetPrevVisible(); p; p = p->GetPrevVisible()) {
        const int h = tree.NodeRowHeight(p);
        if (used + h > clientHeight)
            break;
        used += h;
        top = p;
    }
    return top;
}

TDCScrollInfo TDCCustomTreeView::ComputeScrollInfo() {
    TDCScrollInfo info;
    const int cw = clientW();
    const int ch = clientH();
    // With no rows or no height, the default info is returned and the offsets stay as they are.
    if (!m_topItem || ch <= 0)
        return info;
    // After a collapse or a resize, this pulls the top row back so that no empty space is left
    // below the last row.
    if (TDCTreeNode* lowest = lastPageTop(*this, ch))
        if (m_topItem->GetVisibleIndex() > lowest->GetVisibleIndex())
            m_topItem = lowest;
    const int width = WidestRow();
    info.horizontal = width > cw;
    // The horizontal range is in pixels, from 0 to width - 1, with one client width as the page.
    // The offset is clamped again here because the widest row may have shrunk.
    info.hMax = qMax(0, width - 1);
    info.hPage = cw;
    m_hOffset = qBound(0, m_hOffset, qMax(0, width - cw));
    info.hPos = m_hOffset;
    const int rows = m_items.VisibleRowCount();
    int fit = 0;
    int used = 0;
    bool overflow = false;
    // Counts the rows that fit fully from the top row. The vertical bar stays while scrolled down
    // (vPos > 0), even if the remaining rows now fit.
    for (TDCTreeNode* n = m_topItem; n; n = n->GetNextVisible()) {
        used += NodeRowHeight(n);
        if (used > ch) {
            overflow = true;
            break;
        }
        ++fit;
    }
    info.vPos = m_topItem->GetVisibleIndex();
    info.vertical = overflow || info.vPos > 0;
    info.vMax = qMax(0, rows - 1);
    info.vPage = qMax(1, fit);
    return info;
}

void TDCCustomTreeView::ScrollVertical(int rows) {
    // A positive count steps down but stops at lastPageTop, so the last page stays full. A
    // negative count steps up until the first row. Only one of the two loops runs. dy adds up the
    // pixel heights passed, negative when moving down. For example, moving down 3 rows from row 10
    // when the lowest top is row 11 moves 1 row.
    if (!m_topItem || rows == 0)
        return;
    TDCTreeNode* target = m_topItem;
    TDCTreeNode* lowest = lastPageTop(*this, clientH());
    const int lowestRow = lowest ? lowest->GetVisibleIndex() : 0;
    int dy = 0;
    for (int i = 0; i < rows && target && target->GetVisibleIndex() < lowestRow; ++i) {
        dy -= NodeRowHeight(target);
        target = target->GetNextVisible();
    }
    for (int i = 0; i > rows; --i) {
        TDCTreeNode* p = target->GetPrevVisible();
        if (!p)
            break;
        target = p;
        dy += NodeRowHeight(target);
    }
    // An unchanged top row causes no scroll, no layout change and no callbacks.
    if (!target || target == m_topItem)
        return;
    EndEditing(false);
    m_topItem = target;
    m_host->Scrolled(0, dy);
    m_host->LayoutChanged();
    afterScroll();
}

void TDCCustomTreeView::ScrollToRow(int row) {
    if (!m_topItem)
        return;
    const int rows = m_items.VisibleRowCount();
    if (rows == 0)
        return;
    // The row is clamped to the visible rows and turned into a relative scroll, so
    // ScrollVertical's last-page limit still applies.
    row = qBound(0, row, rows - 1);
    ScrollVertical(row - m_topItem->GetVisibleIndex());
}

// ---------------------------------------------------------------------------------------------
// Colours and painting

void TDCCustomTreeView::LabelColors(TDCTreeNode* node, TColor& background, TColor& text) {
    // An edit in progress counts as active, like focus. The order of the cases sets the priority:
    // a standard drop target first, then unselected rows (or a hidden selection when inactive),
    // then active and inactive selection. An unselected hot node keeps its own background but
    // takes ActiveSelectedColor for its text.
    const bool active = m_host->HasFocus() || m_editNode;
    if (node->DropTarget() && DropTargetKind == tkStandard) {
        background = ActiveSelectedColor;
        text = ActiveSelectedFontColor;
    } else if (!node->GetSelected() || (!active && m_hideSelection)) {
        background = node->Color();
        text = node == m_hot ? ActiveSelectedColor : node->GetFont().Color;
    } else if (active) {
        background = ActiveSelectedColor;
        text = ActiveSelectedFontColor;
    } else {
        background = InactiveSelectedColor;
        text = InactiveSelectedFontColor;
    }
}

// Builds a list of drawing steps instead of drawing, and the list is empty while updates are
// pending. Rows are walked from m_topItem until the client height or the bottom of the damage.
// Rows wholly above the damage still add to top, but give no steps. For each row the steps go in
// this order: row fill, ancestor lines, button, check, state image, image, label. The focus and
// band rectangles come after all rows.
std::vector<TDCPaintStep> TDCCustomTreeView::Paint(const QRect& damaged) {
    std::vector<TDCPaintStep> steps;
    if (m_updateCount > 0)
        return steps;
    const int cw = clientW();
    const int ch = clientH();
    auto add = [&](TDCPaintStep::Kind kind, const QRect& r, TColor color) -> TDCPaintStep& {
        steps.push_back(TDCPaintStep{kind, r, color});
        return steps.back();
    };
    auto line = [&](TDCPaintStep::Kind kind, int x1, int y1, int x2, int y2, TColor color) {
        // Drops segments whose end is before their start, such as a stub above a box that touches
        // the row top.
        if (x2 < x1 || y2 < y1)
            return;
        add(kind, QRect(QPoint(x1, y1), QPoint(x2, y2)), color).background = m_color;
    };
    const TDCTreeMetrics& m = Metrics();
    TDCTreeNode* first = m_root->m_firstChild;
    int top = 0;
    TDCTreeNode* focusNode = nullptr;
    QRect focusRect;
    for (TDCTreeNode* n = m_topItem; n && top < ch && top <= damaged.bottom(); n = n->GetNextVisible()) {
        const TDCRowGeometry g = RowGeometry(n, top);
        top += g.height;
        if (top <= damaged.top())
            continue;
        TColor bg = 0;
        TColor fg = 0;
        LabelColors(n, bg, fg);
        const bool marked = n->GetSelected() || (n->DropTarget() && DropTargetKind == tkStandard);
        const bool fullRow = RowSelect && RowSelectType == rtFull;
        // At least the client width, or wider when the damage reaches further right.
        const QRect rowRect(0, g.top, qMax(cw, damaged.right() + 1), g.height);
        add(TDCPaintStep::FillRect, rowRect, fullRow && marked ? bg : m_color).node = n;

        // Lines of the ancestors' columns.
        if (ShowLines) {
            // Draws a vertical line in each ancestor's button column when that ancestor has a
            // later sibling. The level counts down along with the ancestor. Without ShowRoot the
            // top-level column has no button column, so it gets no line.
            int level = n->GetLevel() - 1;
            for (TDCTreeNode* a = n->Parent(); a; a = a->Parent(), --level) {
                if (!a->GetNextSibling() || (level == 0 && !ShowRoot))
                    continue;
                const int x = g.indent.left() + level * m_indent + m_indent / 2;
                line(TDCPaintStep::DottedLine, x, g.top, x, g.top + g.height - 1, LinesColor);
            }
        }
        // Button column.
        if (g.button.width() > 0) {
            const int cx = g.button.left() + m_indent / 2;
            const int cy = g.top + g.height / 2;
            const int b = ButtonBoxSize(g.height, m_indent);
            const bool box = ShowButtons && n->HasChildren();
            // & ~1 rounds the box's offset from the row top down to even. With b = 9, row height
            // 19 gives 5, which becomes 4, and 18 gives 4.
            QRect boxRect(g.button.left() + (m_indent - b) / 2, g.top + (((g.height - b) / 2) & ~1), b, b);
            if (ShowLines) {
                // With a box, the lines stop one pixel short of its edges. Without one, they meet
                // at the centre point.
                const int upper = box ? boxRect.top() - 1 : cy;
                const int lower = box ? boxRect.bottom() + 1 : cy;
                const int right = box ? boxRect.right() + 1 : cx;
                // The very first top-level row has no line coming from above.
                if (n != first)
                    line(TDCPaintStep::DottedLine, cx, g.top, cx, upper, LinesColor);
                if (n->GetNextSibling())
                    line(TDCPaintStep::DottedLine, cx, lower, cx, g.top + g.height - 1, LinesColor);
                line(TDCPaintStep::DottedLine, right, cy, g.button.right(), cy, LinesColor);
            }
            if (box) {
                TDCPaintStep& s = add(TDCPaintStep::ButtonBox, boxRect, LinesColor);
                s.index = n->Expanded() ? 0 : 1;
                // The box side maps to extra as follows: 3 gives 1, 5 gives 3, and 7 or 9 give 5.
                s.extra = b < 5 ? 1 : b < 7 ? 3 : 5;
                s.background = m_color;
                s.node = n;
            }
        }
        if (g.check.width() > 0) {
            TDCPaintStep& s = add(TDCPaintStep::CheckBox, g.checkBox, m_color);
            s.index = n->State();
            s.extra = n->NodeType() == ntRadioButton ? 1 : 0;
            s.flag = FlatChecks;
            s.node = n;
        }
        if (g.state.width() > 0) {
            TDCPaintStep& s = add(TDCPaintStep::Image,
                                  QRect(g.state.left(), g.top + (g.height - m_stateImages->Height()) / 2,
                                        m_stateImages->Width(), m_stateImages->Height()),
                                  m_color);
            s.index = n->StateIndex();
            s.extra = 1;
            s.node = n;
        }
        if (m_images) {
            // These handlers run on every paint of every visible row while an image list is set.
            // They may change the index read just below.
            if (n->GetSelected()) {
                if (OnGetSelectedIndex)
                    OnGetSelectedIndex(this, n);
            } else if (OnGetImageIndex) {
                OnGetImageIndex(this, n);
            }
            const int index = n->GetSelected() ? n->SelectedIndex() : n->ImageIndex();
            const QRect r(g.image.left(), g.top + (g.height - m_images->Height()) / 2, m_images->Width(),
                          m_images->Height());
            // The image column is filled even when the index has no image.
            add(TDCPaintStep::FillRect, g.image, fullRow && marked ? bg : m_color);
            if (m_images->IsValidIndex(index)) {
                TDCPaintStep& s = add(TDCPaintStep::Image, r, n->Color());
                s.index = index;
                s.background = fullRow && marked ? bg : m_color;
                s.node = n;
                // An overlay is added only when the image it maps to is a valid index.
                if (n->OverlayIndex() >= 0 && m_images->IsValidIndex(m_images->OverlayImage(n->OverlayIndex()))) {
                    TDCPaintStep& o = add(TDCPaintStep::Overlay, r, n->Color());
                    o.index = n->OverlayIndex();
                    o.node = n;
                }
            }
        }
        if (IsLabelDrawn(n)) {
            add(TDCPaintStep::FillRect, g.label, bg).node = n;
            TDCPaintStep& s = add(TDCPaintStep::Text, g.label.adjusted(1, 1, -1, -1), fg);
            s.background = bg;
            s.text = MultiLineNodes ? NodeLines(n).join(QLatin1Char('\n')) : n->Text();
            s.node = n;
            // For the hot node under HotTrack, the flag is set and extra is the font ascent plus
            // 2.
            if (n == m_hot && HotTrack) {
                s.flag = true;
                s.extra = m.Ascent(n->GetFont()) + 2;
            }
        }
        if (n == m_focused) {
            focusNode = n;
            // The selection rectangle: the whole row only for a full row select, else the label.
            focusRect = fullRow ? QRect(0, g.top, cw, g.height) : g.label;
        }
        if (n->DropTarget() && DropTargetKind != tkStandard) {
            const QRect r = fullRow ? QRect(0, g.top, cw, g.height) : g.label;
            // An up target puts the line near the label's top, any other kind near its bottom,
            // with a 5-pixel tick at each end.
            const int y = DropTargetKind == tkUp ? r.top() + 1 : r.bottom() - 2;
            line(TDCPaintStep::SolidLine, r.left(), y, r.right(), y, fg);
            line(TDCPaintStep::SolidLine, r.left(), y - 2, r.left(), y + 2, fg);
            line(TDCPaintStep::SolidLine, r.right(), y - 2, r.right(), y + 2, fg);
        }
    }
    // Fills the damaged area below the last row with the control colour.
    if (top <= damaged.bottom())
        add(TDCPaintStep::FillRect, QRect(0, top, qMax(cw, damaged.right() + 1), damaged.bottom() + 1 - top), m_color);
    // Drawn only while the host has focus, and with RowSelect even when no label is drawn.
    if (focusNode && m_host->HasFocus() && (RowSelect || IsLabelDrawn(focusNode)))
        add(TDCPaintStep::FocusRect, focusRect, 0).node = focusNode;
    if (m_banding && m_bandDrawn) {
        // The band is kept in content coordinates, so it is shifted by the horizontal offset and
        // by the content y of the top row.
        const int topY = contentTopOfTopRow();
        add(TDCPaintStep::FocusRect, BandRect().translated(-m_hOffset, -topY), 0);
    }
    return steps;
}

} // namespace vx
