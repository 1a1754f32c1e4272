/*
 * Hosts a tree in a scroll area: the tree decides what to draw and returns it as paint steps,
 * which this widget draws with QPainter, while mouse, key, wheel, focus and drag events go back to
 * the tree's handlers. It also serves the tree with text metrics from a font cache shared by all
 * trees, a line and a memo editor, a tool tip, timers and scroll bars. To avoid whole repaints, it
 * keeps the rows last shown split from their steps, and after a scroll or move repaints only rows
 * whose steps differ. m_syncing keeps scroll bar updates and scrolling from feeding back into each
 * other.
 */
#include "catalog/ui/dcTreeWidget.h"

#include "platform/ImageList.h"
#include "platform/ui/OpaqueScrollBar.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QHash>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStaticText>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

namespace vx {

// ---------------------------------------------------------------------------------------------
// Fonts, colours and metrics

QFont ToQFont(const TDCFont& f) {
    // Starts from the application font so that whatever the stored font leaves unset keeps its
    // value; the family is replaced unless empty or the one name excluded below.
    QFont font = QApplication::font();
    // The stored trees name Windows fonts; keep the family when it is installed.
    if (f.Name != QLatin1String("MS Sans Serif") && !f.Name.isEmpty())
        font.setFamily(f.Name);
    // A negative height is taken as the pixel size and a positive one as a cell height, of which
    // three quarters is used: Height -11 gives 11 pixels and Height 16 gives 12. Zero keeps the
    // application font's size, and either branch gives at least 1 pixel.
    if (f.Height < 0)
        font.setPixelSize(qMax(1, int(-f.Height)));
    else if (f.Height > 0)
        font.setPixelSize(qMax(1, int(f.Height) * 3 / 4)); // cell height: leave room for the leading
    // Each style bit maps to its own QFont flag, so any mix of bold, italic, underline and
    // strike-out carries over.
    font.setBold(f.Styles & TDCFont::fsBold);
    font.setItalic(f.Styles & TDCFont::fsItalic);
    font.setUnderline(f.Styles & TDCFont::fsUnderline);
    font.setStrikeOut(f.Styles & TDCFont::fsStrikeOut);
    if (f.Pitch == TDCFont::fpFixed)
        font.setFixedPitch(true);
    return font;
}

// A value whose top byte is 0xFF names a palette role by its low byte, so it follows the widget's
// palette, with unknown indices falling back to WindowText. Any other value is read as red in the
// low byte, green in the next and blue in the third, so 0x0000FF gives pure red and the top byte
// plays no part.
QColor ToQColor(TColor c, const QPalette& pal) {
    const quint32 v = quint32(c);
    if ((v >> 24) == 0xFF) {
        switch (v & 0xFF) {
        case 5:
            return pal.color(QPalette::Base);
        case 8:
            return pal.color(QPalette::Text);
        case 13:
            return pal.color(QPalette::Highlight);
        case 14:
            return pal.color(QPalette::HighlightedText);
        case 15:
            return pal.color(QPalette::Button);
        case 16:
            return pal.color(QPalette::Dark);
        case 18:
            return pal.color(QPalette::ButtonText);
        default:
            return pal.color(QPalette::WindowText);
        }
    }
    return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
}

namespace {

// Compares every field of two step lists in order; lists of different length are never equal. It
// tells whether a row would paint the same pixels as before.
bool sameSteps(const std::vector<TDCPaintStep>& a, const std::vector<TDCPaintStep>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TDCPaintStep& x, const TDCPaintStep& y) {
        return x.kind == y.kind && x.rect == y.rect && x.color == y.color && x.background == y.background &&
               x.index == y.index && x.extra == y.extra && x.flag == y.flag && x.node == y.node && x.text == y.text;
    });
}

// One cached font: the QFont, its metrics, its line height and a use count that decides which
// entry is evicted.
struct FontEntry {
    QFont font;
    QFontMetrics metrics;
    int lineHeight;
    quint64 uses;
    // Widths of the texts measured in this font so far. Catalogues repeat their captions, and
    // shaping one text costs microseconds: a first layout of a large tree measures each distinct
    // caption once. Emptied when full; when it was hardly asked twice for a text by then, the
    // captions are distinct and it rests for a while, since looking up and keeping them costs too.
    QHash<QString, int> widths;
    // Width lookups that found their text since the width cache was last emptied.
    qsizetype hits = 0;
    qsizetype resting = 0; // texts still to measure without the cache
    // Texts shaped for painting: a paint draws the captions of the rows in view, and shaping them
    // again at every paint was most of its time.
    QHash<QString, QStaticText> shaped;
};

// Width cache size at which it is emptied (65536 texts) and shaped-text cache size at which that
// is emptied (2048).
constexpr qsizetype kMaxCachedWidths = 1 << 16;
constexpr qsizetype kMaxShapedTexts = 2048;

// Entries are keyed by a hash of the font's fields, so fonts equal in all of them share one entry.
size_t fontKey(const TDCFont& f) {
    return qHashMulti(0, f.Name, f.Height, f.Styles, int(f.Pitch), f.Charset, f.Color);
}

// Program-wide cache of up to 20 fonts; the entry used least often makes room. It lives to the
// end of the process: font metrics must not be freed after the application's font engine.
FontEntry& fontEntry(const TDCFont& f) {
    // The last font asked for is remembered by address and by value: painting asks for the same
    // node font row after row, and a match skips hashing. Both are compared, since the object at
    // an address may have changed since.
    static QHash<size_t, FontEntry*>& cache = *new QHash<size_t, FontEntry*>;
    static const TDCFont* lastFont = nullptr;
    static TDCFont lastValue;
    static FontEntry* last = nullptr;
    if (last && lastFont == &f && lastValue == f) {
        ++last->uses;
        return *last;
    }
    const size_t key = fontKey(f);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // At 20 entries the one with the fewest uses is deleted; if it is the remembered last
        // entry, that shortcut is dropped so it cannot point at freed memory.
        if (cache.size() >= 20) {
            auto victim = cache.begin();
            for (auto i = cache.begin(); i != cache.end(); ++i)
                if (i.value()->uses < victim.value()->uses)
                    victim = i;
            if (last == victim.value())
                last = nullptr;
            delete victim.value();
            cache.erase(victim);
        }
        // The line height is read once here; LineHeight returns it without asking the metrics
        // again.
        const QFont font = ToQFont(f);
        QFontMetrics fm(font);
        it = cache.insert(key, new FontEntry{font, fm, fm.height(), 0, {}, 0, 0});
    }
    last = it.value();
    lastFont = &f;
    lastValue = f;
    ++last->uses;
    return *last;
}

// Text without line breaks, tabs or other control characters: those drawText lays out itself.
bool plainLine(const QString& text) {
    // Any character below U+0020, such as newline, tab or carriage return, rules out the shaped
    // path.
    return std::none_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20; });
}

// The text shaped once in the entry's font; emptied when full.
const QStaticText& shapedText(FontEntry& entry, const QString& text) {
    // Looked up by text alone, since the entry already fixes the font; at 2048 texts the whole
    // cache is dropped rather than a single text.
    auto it = entry.shaped.constFind(text);
    if (it != entry.shaped.constEnd())
        return it.value();
    if (entry.shaped.size() >= kMaxShapedTexts)
        entry.shaped.clear();
    QStaticText shaped(text);
    shaped.setTextFormat(Qt::PlainText);
    QTextOption option(Qt::AlignLeft | Qt::AlignVCenter);
    option.setWrapMode(QTextOption::NoWrap);
    shaped.setTextOption(option);
    // Laid out now, for an untransformed painter in the entry's font, ahead of the first
    // drawStaticText.
    shaped.prepare(QTransform(), entry.font);
    return entry.shaped.insert(text, shaped).value();
}

} // namespace

int TDCQtTreeMetrics::LineHeight(const TDCFont& font) const {
    return fontEntry(font).lineHeight;
}
int TDCQtTreeMetrics::Ascent(const TDCFont& font) const {
    return fontEntry(font).metrics.ascent();
}
int TDCQtTreeMetrics::TextWidth(const TDCFont& font, const QString& text) const {
    FontEntry& entry = fontEntry(font);
    // While resting, texts are measured without being looked up or stored, and each one counts the
    // rest down.
    if (entry.resting > 0) {
        --entry.resting;
        return entry.metrics.horizontalAdvance(text);
    }
    const auto known = entry.widths.constFind(text);
    if (known != entry.widths.constEnd()) {
        ++entry.hits;
        return known.value();
    }
    // A new text is measured, then stored unless the cache is full. When full, fewer hits than
    // stored texts means most captions were asked once, so the cache rests for 4 × 65536 = 262144
    // texts and this one is not stored; with 70000 hits it is just emptied and this text stored
    // anew.
    const int width = entry.metrics.horizontalAdvance(text);
    if (entry.widths.size() >= kMaxCachedWidths) {
        if (entry.hits < entry.widths.size())
            entry.resting = 4 * kMaxCachedWidths;
        entry.widths.clear();
        entry.hits = 0;
        if (entry.resting > 0)
            return width;
    }
    entry.widths.insert(text, width);
    return width;
}
int TDCQtTreeMetrics::AverageCharWidth(const TDCFont& font) const {
    return fontEntry(font).metrics.averageCharWidth();
}
// Check box size comes from the application style, not from the tree's fonts.
int TDCQtTreeMetrics::CheckBoxWidth() const {
    return QApplication::style()->pixelMetric(QStyle::PM_IndicatorWidth);
}
int TDCQtTreeMetrics::CheckBoxHeight() const {
    return QApplication::style()->pixelMetric(QStyle::PM_IndicatorHeight);
}

// ---------------------------------------------------------------------------------------------
// Editors and tool tip

TDCTreeSimpleEditor::TDCTreeSimpleEditor(TDCTreeWidget* tree) : QLineEdit(tree->viewport()), m_tree(tree) {
    // Frameless and hidden until ShowEditor places and shows it; as a child of the viewport its
    // geometry is in the same coordinates as the labels.
    setFrame(false);
    hide();
}

void TDCTreeSimpleEditor::keyPressEvent(QKeyEvent* event) {
    // Return or Enter accepts the edit and Escape cancels it, and neither reaches QLineEdit; any
    // other key edits the text, after which the editor is placed again to fit it.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_tree->Tree().EditorAccept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_tree->Tree().EditorCancel();
        return;
    }
    QLineEdit::keyPressEvent(event);
    m_tree->placeEditor(); // grows while typing
}

void TDCTreeSimpleEditor::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Only a visible editor during an edit reports lost focus, so focus leaving a hidden editor or
    // leaving outside an edit is not passed to the tree.
    if (isVisible() && m_tree->Tree().IsEditing())
        m_tree->Tree().EditorFocusLost();
}

TDCTreeMemoEditor::TDCTreeMemoEditor(TDCTreeWidget* tree) : QPlainTextEdit(tree->viewport()), m_tree(tree) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hide();
}

void TDCTreeMemoEditor::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Plain Enter accepts; Ctrl+Enter puts a line break into the text instead, and the editor
    // grows as it is placed again.
    if (enter && !(event->modifiers() & Qt::ControlModifier)) {
        m_tree->Tree().EditorAccept();
        return;
    }
    if (enter) {
        insertPlainText(QStringLiteral("\n"));
        m_tree->placeEditor();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_tree->Tree().EditorCancel();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
    m_tree->placeEditor();
}

void TDCTreeMemoEditor::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (isVisible() && m_tree->Tree().IsEditing())
        m_tree->Tree().EditorFocusLost();
}

TDCTreeToolTip::TDCTreeToolTip(TDCTreeWidget* tree)
    : QLabel(tree, Qt::ToolTip | Qt::FramelessWindowHint), m_tree(tree) {
    // Shown without taking focus, so the keyboard stays with the tree or its editor; it uses the
    // tool tip palette.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setMargin(0);
    setIndent(1);
    setAutoFillBackground(true);
    setPalette(QToolTip::palette());
    hide();
}

// The tip covers the label it shows, so its mouse events are sent on to the viewport in viewport
// coordinates, and clicks or moves over the tip act on the row beneath.
void TDCTreeToolTip::forward(QMouseEvent* event) {
    QWidget* vp = m_tree->viewport();
    const QPointF local = vp->mapFromGlobal(event->globalPosition());
    QMouseEvent copy(event->type(), local, event->globalPosition(), event->button(), event->buttons(),
                     event->modifiers());
    QCoreApplication::sendEvent(vp, &copy);
}

void TDCTreeToolTip::mousePressEvent(QMouseEvent* event) {
    forward(event);
}
void TDCTreeToolTip::mouseReleaseEvent(QMouseEvent* event) {
    forward(event);
}
void TDCTreeToolTip::mouseDoubleClickEvent(QMouseEvent* event) {
    forward(event);
}
void TDCTreeToolTip::mouseMoveEvent(QMouseEvent* event) {
    forward(event);
}

// ---------------------------------------------------------------------------------------------
// The window

TDCTreeWidget::TDCTreeWidget(TDCCustomTreeView* tree, QWidget* parent) : QAbstractScrollArea(parent) {
    // Without a tree given, the widget makes and owns an empty TDCTree; a given tree is not freed
    // here.
    if (!tree) {
        m_own = std::make_unique<TDCTree>();
        tree = m_own.get();
    }
    m_tree = tree;
    // The tree knows its host before anything below asks it for layout or paints.
    m_tree->SetHost(this);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent); // painting covers every pixel
    viewport()->setAcceptDrops(true);
    setAcceptDrops(true);
    resize(121, 97);
    // Horizontal steps are 5 pixels; the vertical bar counts rows, as scrollContentsBy passes its
    // value to ScrollToRow.
    horizontalScrollBar()->setSingleStep(5);
    verticalScrollBar()->setSingleStep(1);
    keepScrollBarOpaque(verticalScrollBar());
    keepScrollBarOpaque(horizontalScrollBar());
    // The tip is made up front only when tool tips are on; ShowToolTip also makes it when first
    // needed.
    if (m_tree->ToolTips)
        m_tip = new TDCTreeToolTip(this);
    m_tree->UpdateLayout();
}

// Parts that call into the tree go first, then the tree loses its host, and only then is an owned
// tree freed.
TDCTreeWidget::~TDCTreeWidget() {
    dropTreeParts();
    m_tree->SetHost(nullptr);
    m_own.reset();
}

void TDCTreeWidget::dropTreeParts() {
    // Stopped timers no longer call TimerElapsed; the QTimer objects stay children of this widget.
    for (auto& [id, timer] : m_timers)
        timer->stop();
    // The editors and the tip talk to the tree: they go first.
    m_editor = nullptr;
    delete m_simple;
    delete m_memo;
    delete m_tip;
    m_simple = nullptr;
    m_memo = nullptr;
    m_tip = nullptr;
}

// The end of any other tree is ignored.
void TDCTreeWidget::TreeDestroyed(TDCCustomTreeView* tree) {
    if (tree != m_tree)
        return;
    // Whatever still reaches the window (its closing, focus leaving it, the editor going) meets an
    // empty tree of its own rather than freed memory.
    m_own = std::make_unique<TDCTree>();
    m_tree = m_own.get();
    m_tree->SetHost(this);
    // The new tree gets its host before the parts are dropped, and m_rowsKnown is cleared so the
    // next paint is whole.
    dropTreeParts();
    m_rowsKnown = false;
    viewport()->update();
}

QWidget* TDCTreeWidget::Editor() const {
    return m_editor;
}

bool TDCTreeWidget::HasFocus() const {
    // Focus counts as the tree's when it is on the scroll area, its viewport or the current
    // editor.
    return hasFocus() || viewport()->hasFocus() || (m_editor && m_editor->hasFocus());
}

void TDCTreeWidget::SetFocus() {
    setFocus(Qt::MouseFocusReason);
}

// The row's rectangle also goes into m_pendingRows, so a scroll before the paint moves the request
// along with the pixels. Clearing m_rowsCompared keeps a following InvalidateAll from being
// skipped.
void TDCTreeWidget::InvalidateNode(TDCTreeNode* node) {
    m_rowsCompared = false;
    const int top = m_tree->RowTop(node);
    if (top < -1000000)
        return;
    const QRect row(0, top, viewport()->width(), m_tree->NodeRowHeight(node));
    m_pendingRows += row;
    viewport()->update(row);
}

void TDCTreeWidget::InvalidateAll() {
    // Right after a move of the rows, the tree asks for the whole again: what differs is already
    // asked for, unless something changed since.
    if (std::exchange(m_rowsCompared, false) && m_rowsKnown) {
        // When the rows now match those repaintRows last compared, in count and in each top,
        // height, node and steps, the whole is not repainted; otherwise, or when something was
        // invalidated since, it is.
        std::vector<ShownRow> rows;
        if (rowsNow(rows) && rows.size() == m_rows.size() &&
            std::equal(rows.begin(), rows.end(), m_rows.begin(), [](const ShownRow& a, const ShownRow& b) {
                return a.top == b.top && a.height == b.height && a.node == b.node && sameSteps(a.steps, b.steps);
            }))
            return;
    }
    repaintRows(false);
}

void TDCTreeWidget::LayoutChanged() {
    // The frame follows BorderStyle and is set only when it changes.
    const QFrame::Shape border = m_tree->BorderStyle == bsNone ? QFrame::NoFrame : QFrame::StyledPanel;
    if (frameShape() != border)
        setFrameShape(border);
    UpdateScrollBars();
    repaintRows(true);
}

bool TDCTreeWidget::rowsNow(std::vector<ShownRow>& rows) {
    rows.clear();
    // While the tree is updating or the widget is hidden the shown rows cannot be compared, and
    // false sends callers to a whole repaint.
    if (m_tree->IsUpdating() || !isVisible())
        return false;
    const int widest = m_tree->WidestRow();
    // The steps are only collected here; nothing is drawn.
    std::vector<TDCPaintStep> steps = m_tree->Paint(viewport()->rect());
    // Rows measured for the first time may be wider than their guess (as after a paint).
    if (m_tree->WidestRow() != widest)
        QMetaObject::invokeMethod(
            this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
    return splitRows(std::move(steps), rows);
}

// Splits one paint's steps into rows, each row's steps moved to coordinates relative to its top. A
// new row starts at a fill at the left edge when there is no row yet, when its node differs, or
// when it lies below the current row. A step outside its row, or a focus frame with no row of its
// node, fails the split, and callers then treat what shows as unknown.
bool TDCTreeWidget::splitRows(std::vector<TDCPaintStep> steps, std::vector<ShownRow>& rows) {
    rows.clear();
    for (TDCPaintStep& s : steps) {
        ShownRow* row = rows.empty() ? nullptr : &rows.back();
        if (s.kind == TDCPaintStep::FocusRect) {
            // The focus frame goes with its row; a band crosses rows.
            auto it =
                std::find_if(rows.begin(), rows.end(), [&s](const ShownRow& r) { return s.node && r.node == s.node; });
            if (it == rows.end())
                return false;
            row = &*it;
        } else if (s.kind == TDCPaintStep::FillRect && s.rect.left() == 0 &&
                   (!row || (s.node && s.node != row->node) || s.rect.top() >= row->top + row->height)) {
            // A row's first step fills it whole; so does the fill below the last row.
            rows.push_back({s.rect.top(), s.rect.height(), s.node, {}});
            row = &rows.back();
        }
        // bottom() is top + height - 1, so a step reaching exactly to the row's end fits: a row at
        // top 40 and height 18 takes steps with bottom up to 57.
        if (!row || s.rect.top() < row->top || s.rect.bottom() >= row->top + row->height)
            return false;
        // Relative tops let a row that only moved compare equal to its earlier steps.
        s.rect.translate(0, -row->top);
        row->steps.push_back(std::move(s));
    }
    return true;
}

// Asks for a repaint of only the shown rows whose steps changed; any doubt falls back to
// repainting the whole viewport.
void TDCTreeWidget::repaintRows(bool moved) {
    m_rowsCompared = false;
    // Only a move of the rows is compared with what shows: a new font or pictures are not in the
    // steps, and the tree repaints them whole.
    const bool candidate = m_rowsKnown && !m_rows.empty() && m_rowsSize == viewport()->size() &&
                           m_rowsOffset == m_tree->HorzOffset() && !(m_editor && m_editor->isVisible()) &&
                           !(m_tip && m_tip->isVisible()) &&
                           ((moved && m_tree->GetTopItem() != m_rows.front().node) || m_rowsScrolled);
    m_rowsScrolled = false;
    std::vector<ShownRow> rows;
    if (!candidate || !rowsNow(rows) || rows.empty()) {
        // Painted whole, the rows are known again from that paint.
        m_rowsKnown = false;
        viewport()->update();
        return;
    }
    if (moved) {
        // The top row now, or the top row before, found at another place: the rows between
        // moved with it. Dotted lines keep their pixels only over an even distance.
        const auto same = [](const ShownRow& a, const ShownRow& b) {
            return a.node && a.node == b.node && a.height == b.height && sameSteps(a.steps, b.steps);
        };
        // dy is how far the old rows moved: the new top row found among the old ones, else the old
        // top row found among the new. Old rows at 0, 18 and 36 whose third is the new top row at
        // 0 give dy = -36; a dy of -17, or of a viewport height or more, is not used.
        int dy = 0;
        for (const ShownRow& r : m_rows)
            if (same(r, rows.front())) {
                dy = rows.front().top - r.top;
                break;
            }
        if (dy == 0)
            for (const ShownRow& r : rows)
                if (same(r, m_rows.front())) {
                    dy = r.top - m_rows.front().top;
                    break;
                }
        if (dy != 0 && dy % 2 == 0 && qAbs(dy) < viewport()->height()) {
            // Pixels and pending requests shift by dy, and the old rows' tops with them, so the
            // comparison below sees them where they now show.
            viewport()->scroll(0, dy);
            viewport()->update(m_pendingRows.translated(0, dy));
            for (ShownRow& r : m_rows)
                r.top += dy;
        }
    }
    const int width = viewport()->width();
    // Both lists are sorted by top, so one pass with j walks them together; a row counts as
    // unchanged only when an old row sits at the same top with the same height, node and steps.
    size_t j = 0;
    for (const ShownRow& r : rows) {
        while (j < m_rows.size() && m_rows[j].top < r.top)
            ++j;
        const bool same = j < m_rows.size() && m_rows[j].top == r.top && m_rows[j].height == r.height &&
                          m_rows[j].node == r.node && sameSteps(m_rows[j].steps, r.steps);
        if (!same) {
            m_pendingRows += QRect(0, r.top, width, r.height);
            viewport()->update(QRect(0, r.top, width, r.height));
        }
    }
    // The rows compared become the known ones, and m_rowsCompared lets the InvalidateAll that
    // follows a move skip its whole repaint.
    m_rows = std::move(rows);
    m_rowsCompared = moved;
}

// Records what a paint drew. A paint over the whole viewport replaces the known rows and the size
// and offset they hold for; a partial paint only updates rows known at the same size and offset,
// dropping old rows the region touches and adding new rows wholly inside it, sorted by top.
void TDCTreeWidget::rowsPainted(std::vector<TDCPaintStep> steps, const QRegion& region) {
    std::vector<ShownRow> painted;
    if (!splitRows(std::move(steps), painted)) {
        m_rowsKnown = false;
        return;
    }
    const int width = viewport()->width();
    const auto rect = [width](const ShownRow& r) { return QRect(0, r.top, width, r.height); };
    if ((QRegion(viewport()->rect()) - region).isEmpty()) {
        m_rows = std::move(painted);
        m_rowsKnown = true;
        m_rowsSize = viewport()->size();
        m_rowsOffset = m_tree->HorzOffset();
        return;
    }
    if (!m_rowsKnown || m_rowsSize != viewport()->size() || m_rowsOffset != m_tree->HorzOffset())
        return;
    // Rows painted whole show as painted; rows painted in part are no longer known.
    std::erase_if(m_rows, [&](const ShownRow& r) { return region.intersects(rect(r)); });
    for (ShownRow& r : painted)
        if ((QRegion(rect(r)) - region).isEmpty())
            m_rows.push_back(std::move(r));
    std::sort(m_rows.begin(), m_rows.end(), [](const ShownRow& a, const ShownRow& b) { return a.top < b.top; });
}

void TDCTreeWidget::UpdateScrollBars() {
    // Setting a bar's value calls scrollContentsBy, and m_syncing keeps that from driving the tree
    // back while the bars are being set from it.
    if (m_syncing)
        return;
    m_syncing = true;
    const TDCScrollInfo info = m_tree->ComputeScrollInfo();
    QScrollBar* v = verticalScrollBar();
    // The vertical range lets the last page end at vMax: vMax 99 and vPage 20 give 0..80. The
    // horizontal range works likewise in pixels, with a page step 5 pixels less than the page and
    // at least 1; a bar the tree does not want gets range 0.
    v->setRange(0, info.vertical ? qMax(0, info.vMax - info.vPage + 1) : 0);
    v->setPageStep(info.vPage);
    v->setValue(info.vPos);
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, info.horizontal ? qMax(0, info.hMax + 1 - info.hPage) : 0);
    h->setPageStep(qMax(1, info.hPage - 5));
    h->setValue(info.hPos);
    m_syncing = false;
}

void TDCTreeWidget::StartTimer(int id, int milliseconds) {
    // One QTimer per id, made on first use and connected once; starting again restarts it with the
    // new interval.
    QTimer*& timer = m_timers[id];
    if (!timer) {
        timer = new QTimer(this);
        QObject::connect(timer, &QTimer::timeout, this, [this, id] { m_tree->TimerElapsed(id); });
    }
    timer->start(milliseconds);
}

void TDCTreeWidget::StopTimer(int id) {
    auto it = m_timers.find(id);
    if (it != m_timers.end() && it->second)
        it->second->stop();
}

int TDCTreeWidget::ClientHeight() const {
    return viewport()->height();
}
int TDCTreeWidget::ClientWidth() const {
    return viewport()->width();
}
int TDCTreeWidget::RowHeight(TDCTreeNode* node) const {
    return m_tree->NodeRowHeight(node);
}

// Scrolls sideways so the label shows: a label starting left of the client area, or wider than it,
// is brought to the left edge, and one ending past the right edge to end at it. A label at left
// -30 lowers the offset by 30; one with right = cw + 9 raises it by 10.
void TDCTreeWidget::ScrollLabelIntoView(TDCTreeNode* node) {
    const TDCRowGeometry g = m_tree->RowGeometry(node, 0);
    const int cw = ClientWidth();
    const int offset = m_tree->HorzOffset();
    if (g.label.left() < 0 || g.label.width() > cw)
        m_tree->SetHorzOffset(offset + g.label.left());
    else if (g.label.right() >= cw)
        m_tree->SetHorzOffset(offset + g.label.right() - cw + 1);
}

void TDCTreeWidget::Scrolled(int dx, int dy) {
    m_rowsCompared = false;
    // A move of a whole viewport or more leaves nothing to reuse, so the whole is repainted and
    // the known rows dropped.
    if (qAbs(dy) >= viewport()->height() || qAbs(dx) >= viewport()->width()) {
        viewport()->update();
        m_rowsKnown = false;
    } else {
        viewport()->scroll(dx, dy);
        // Pending requests move with the pixels, so a row asked for before the scroll is still
        // painted at its new place.
        viewport()->update(m_pendingRows.translated(dx, dy));
        m_pendingRows.translate(dx, dy);
        // The rows move with their pixels; a sideways move changes every row's steps.
        for (ShownRow& r : m_rows)
            r.top += dy;
        // Only even vertical moves keep the known rows, since dotted lines are phased by the sum
        // of x and y; an odd or sideways scroll drops them.
        m_rowsScrolled = dx == 0 && dy % 2 == 0;
        m_rowsKnown = m_rowsKnown && m_rowsScrolled;
    }
    // The editor and its label rectangle follow the scroll so that placeEditor keeps them over the
    // node.
    if (m_editor && m_editor->isVisible())
        m_editor->move(m_editor->pos() + QPoint(dx, dy));
    m_editLabel.translate(dx, dy);
}

QPoint TDCTreeWidget::CursorPos() const {
    return viewport()->mapFromGlobal(QCursor::pos());
}

int TDCTreeWidget::WheelScrollLines() const {
    return QApplication::wheelScrollLines();
}

void TDCTreeWidget::ShowEditor(TDCTreeNode* node, const QRect& label, const QString& text, bool wordWrap) {
    // The editor kind comes from the tree, and each kind is made once and reused. Its text is set
    // and selected, and its modified flag cleared so EditorModified reports only changes made
    // afterwards.
    if (m_tree->EditorClass() == ecMemoEditor) {
        if (!m_memo)
            m_memo = new TDCTreeMemoEditor(this);
        m_memo->setLineWrapMode(wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        m_memo->setPlainText(text);
        m_memo->document()->setModified(false);
        m_memo->selectAll();
        m_editor = m_memo;
    } else {
        if (!m_simple)
            m_simple = new TDCTreeSimpleEditor(this);
        m_simple->setText(text);
        m_simple->setModified(false);
        m_simple->selectAll();
        m_editor = m_simple;
    }
    // Font from the edited node, colours from the tree's active selection colours resolved against
    // the widget palette.
    m_editor->setFont(ToQFont(node->GetFont()));
    QPalette pal = m_editor->palette();
    pal.setColor(QPalette::Base, ToQColor(m_tree->ActiveSelectedColor, palette()));
    pal.setColor(QPalette::Text, ToQColor(m_tree->ActiveSelectedFontColor, palette()));
    m_editor->setPalette(pal);
    // The label rectangle is kept for placeEditor, which runs again while typing and on resize.
    m_editLabel = label;
    placeEditor();
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
}

// One line high (the memo: its lines as the tree wraps them, plus one), as wide as the text plus
// the borders, the widest character and 2 pixels; centred on the label and kept inside the
// client area.
void TDCTreeWidget::placeEditor() {
    if (!m_editor)
        return;
    // For a line editor with text of advance 20, maxWidth 10 and font height 14 over a label 30
    // wide and 20 high: width 20 + 2 + 10 + 2 = 34, height 14 + 2 = 16, so the editor is 34×16,
    // moved down by (20 - 16) / 2 = 2 pixels.
    const QFontMetrics fm(m_editor->font());
    const QString text = EditorText();
    const bool memo = m_editor == m_memo;
    TDCTreeNode* node = m_tree->EditingNode();
    // The memo measures the lines as the tree breaks them for the node; the line editor splits on
    // newlines only.
    const QStringList split = memo && node ? m_tree->NodeLines(node, text) : text.split(QLatin1Char('\n'));
    const int lines = memo ? int(split.size()) + 1 : 1;
    int width = 0;
    for (const QString& line : split)
        width = qMax(width, fm.horizontalAdvance(line));
    width += 2 * 1 + fm.maxWidth() + 2;
    int height = fm.height() * lines + 2;
    QRect r(m_editLabel.left(), m_editLabel.top(), qMax(width, m_editLabel.width()), height);
    if (height < m_editLabel.height())
        r.moveTop(m_editLabel.top() + (m_editLabel.height() - height) / 2);
    const QRect client = viewport()->rect();
    r = r.intersected(client.adjusted(0, 0, 0, 0));
    // When clipping leaves nothing, as for a label outside the client area, a box at the label's
    // corner at least 8 pixels wide is clipped instead.
    if (r.isEmpty())
        r = QRect(m_editLabel.topLeft(), QSize(qMax(8, width), height)).intersected(client);
    m_editor->setGeometry(r);
}

QString TDCTreeWidget::EditorText() const {
    if (m_editor && m_editor == m_simple)
        return m_simple->text();
    if (m_editor && m_editor == m_memo)
        return m_memo->toPlainText();
    return QString();
}

bool TDCTreeWidget::EditorModified() const {
    if (m_editor && m_editor == m_simple)
        return m_simple->isModified();
    if (m_editor && m_editor == m_memo)
        return m_memo->document()->isModified();
    return false;
}

// Text set by code marks the editor modified, so it counts as a change when the edit ends; the
// memo's cursor goes to the end.
void TDCTreeWidget::SetEditorText(const QString& text) {
    if (m_editor == m_simple) {
        m_simple->setText(text);
        m_simple->setModified(true);
    } else if (m_editor == m_memo) {
        m_memo->setPlainText(text);
        m_memo->moveCursor(QTextCursor::End);
        m_memo->document()->setModified(true);
    }
}

// With afterCurrentMessage the hide waits for the event loop, and the editor as context object
// drops the call if the editor is deleted first.
void TDCTreeWidget::HideEditor(bool afterCurrentMessage) {
    QWidget* editor = m_editor;
    if (!editor)
        return;
    if (afterCurrentMessage)
        QTimer::singleShot(0, editor, [editor] { editor->hide(); });
    else
        editor->hide();
}

void TDCTreeWidget::ShowToolTip(const QRect& rect, const QString& text, const TDCFont& font) {
    // Nothing shows while tool tips are off, even when a tip exists.
    if (!m_tree->ToolTips)
        return;
    if (!m_tip)
        m_tip = new TDCTreeToolTip(this);
    m_tip->setFont(ToQFont(font));
    m_tip->setText(text);
    // The tip is as wide as the row rectangle, or as the text plus 6 pixels when that is wider,
    // and sits 1 pixel up and left in screen coordinates with 2 more pixels of height, so its
    // 1-pixel box frames the label.
    const int width = qMax(rect.width(), QFontMetrics(m_tip->font()).horizontalAdvance(text) + 6);
    m_tip->setGeometry(QRect(viewport()->mapToGlobal(rect.topLeft()) - QPoint(1, 1), QSize(width, rect.height() + 2)));
    m_tip->show();
    m_tip->raise();
}

void TDCTreeWidget::HideToolTip() {
    if (m_tip)
        m_tip->hide();
}

void TDCTreeWidget::BeginDrag(TDCTreeNode* node) {
    // The mime data carries the node's text and the pixmap is the node's image when its index is
    // valid; exec runs its own event loop until the drop or cancel, after which the tree leaves
    // its drag mode.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(node->Text());
    drag->setMimeData(mime);
    if (TImageList* images = m_tree->Images(); images && images->IsValidIndex(node->ImageIndex()))
        drag->setPixmap(QPixmap::fromImage(images->Image(node->ImageIndex())));
    drag->exec(Qt::CopyAction | Qt::MoveAction);
    m_tree->CancelMode();
}

void TDCTreeWidget::CancelDrag() {
    // Cancels only a drag the tree reports as running.
    if (m_tree->IsDragging())
        QDrag::cancel();
}

// ---------------------------------------------------------------------------------------------
// Painting

void TDCTreeWidget::PaintSteps(QPainter& p, const std::vector<TDCPaintStep>& steps) {
    // Draws the steps in the order given, later ones over earlier, with colours resolved against
    // the widget palette.
    const QPalette pal = palette();
    QPen dotted;
    dotted.setWidth(1);
    dotted.setDashPattern({1.0, 1.0});
    dotted.setCapStyle(Qt::FlatCap);
    for (const TDCPaintStep& s : steps) {
        switch (s.kind) {
        case TDCPaintStep::FillRect:
            p.fillRect(s.rect, ToQColor(s.color, pal));
            break;
        case TDCPaintStep::DottedLine: {
            const QColor c = ToQColor(s.color, pal);
            // Every other pixel, counted from the content origin so that lines of rows meet.
            if (s.rect.width() == 1) {
                // Pixels go where x + y is even: a vertical line at x 5 from y 10 starts at y 11,
                // since 15 is odd, then 13 and 15. Lines of separate steps and rows so join in one
                // pattern, which is why scrolls are reused only over even distances.
                for (int y = s.rect.top() + ((s.rect.top() + s.rect.left()) & 1); y <= s.rect.bottom(); y += 2)
                    p.fillRect(s.rect.left(), y, 1, 1, c);
            } else {
                for (int x = s.rect.left() + ((s.rect.top() + s.rect.left()) & 1); x <= s.rect.right(); x += 2)
                    p.fillRect(x, s.rect.top(), 1, 1, c);
            }
            break;
        }
        case TDCPaintStep::SolidLine:
            p.fillRect(s.rect, ToQColor(s.color, pal));
            break;
        case TDCPaintStep::ButtonBox: {
            const QColor c = ToQColor(s.color, pal);
            p.fillRect(s.rect, ToQColor(s.background, pal));
            p.setPen(c);
            p.drawRect(s.rect.adjusted(0, 0, -1, -1));
            // The bar across the centre is extra pixels long, and a nonzero index adds the upright
            // bar: a 9×9 box at 0,0 with extra 5 has centre 4,4 and a bar from x 2 to 6.
            const QPoint centre(s.rect.left() + s.rect.width() / 2, s.rect.top() + s.rect.height() / 2);
            p.fillRect(centre.x() - s.extra / 2, centre.y(), s.extra, 1, c);
            if (s.index)
                p.fillRect(centre.x(), centre.y() - s.extra / 2, 1, s.extra, c);
            break;
        }
        case TDCPaintStep::CheckBox: {
            QStyleOptionButton opt;
            opt.initFrom(this);
            opt.rect = s.rect;
            opt.state = QStyle::State_Enabled;
            // cbGrayed shows as the third state for a check box and as off for a radio button; a
            // false flag adds State_Raised.
            if (s.index == cbChecked)
                opt.state |= QStyle::State_On;
            else if (s.index == cbGrayed)
                opt.state |= s.extra ? QStyle::State_Off : QStyle::State_NoChange;
            else
                opt.state |= QStyle::State_Off;
            if (!s.flag)
                opt.state |= QStyle::State_Raised;
            style()->drawPrimitive(s.extra ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &opt, &p,
                                   this);
            break;
        }
        case TDCPaintStep::Image: {
            // extra picks the state image list over the node images; without a list nothing is
            // drawn.
            TImageList* list = s.extra ? m_tree->StateImages() : m_tree->Images();
            if (list)
                list->Draw(p, s.rect.left(), s.rect.top(), s.index);
            break;
        }
        case TDCPaintStep::Overlay:
            if (TImageList* list = m_tree->Images())
                list->DrawOverlay(p, s.rect.left(), s.rect.top(), s.index);
            break;
        case TDCPaintStep::Text: {
            // Steps of a node draw in its cached font, others in the widget font.
            FontEntry* entry = s.node ? &fontEntry(s.node->GetFont()) : nullptr;
            const QFont font = entry ? entry->font : this->font();
            p.setFont(font);
            p.setPen(ToQColor(s.color, pal));
            // A one-line caption that fits is drawn from its shaped form, placed as drawText centres it.
            const QStaticText* shaped =
                entry && !m_tree->MultiLineNodes && plainLine(s.text) ? &shapedText(*entry, s.text) : nullptr;
            // The shaped form is used only when it fits the step's rectangle both ways; otherwise
            // drawText lays the text out, clipped to the rectangle.
            if (shaped && shaped->size().width() <= s.rect.width() && shaped->size().height() <= s.rect.height()) {
                p.drawStaticText(QPointF(s.rect.left(), s.rect.top() + (s.rect.height() - shaped->size().height()) / 2),
                                 *shaped);
            } else {
                // Multi-line texts come already broken into lines.
                const int flags = Qt::AlignLeft | Qt::AlignVCenter | (m_tree->MultiLineNodes ? 0 : Qt::TextSingleLine);
                p.save();
                p.setClipRect(s.rect);
                p.drawText(s.rect, flags, s.text);
                p.restore();
            }
            // flag underlines the text with a 1-pixel line extra pixels below the centred text's
            // top, as long as the text plus 1 but never past the rectangle.
            if (s.flag) {
                const int textHeight = QFontMetrics(font).height();
                const int y = s.rect.top() + (s.rect.height() - textHeight) / 2 + s.extra;
                const int width = qMin(s.rect.width(), QFontMetrics(font).horizontalAdvance(s.text) + 1);
                p.fillRect(s.rect.left(), y, width, 1, ToQColor(s.color, pal));
            }
            break;
        }
        case TDCPaintStep::FocusRect: {
            QStyleOptionFocusRect opt;
            opt.initFrom(this);
            opt.rect = s.rect;
            opt.backgroundColor = pal.color(QPalette::Base);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &p, this);
            // Some styles draw nothing for a plain widget: make the dotted frame certain.
            p.setPen(dotted);
            p.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(s.rect.adjusted(0, 0, -1, -1));
            break;
        }
        }
    }
}

// Each paint clears the pending requests and m_rowsCompared, since what was asked for is drawn
// now.
void TDCTreeWidget::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    m_pendingRows = QRegion();
    m_rowsCompared = false;
    if (m_tree->IsUpdating()) {
        m_rowsKnown = false; // what shows is not known
        return;              // only validates the window
    }
    const int widest = m_tree->WidestRow();
    std::vector<TDCPaintStep> steps = m_tree->Paint(event->rect());
    PaintSteps(p, steps);
    // The steps just painted update the known rows for the painted region.
    rowsPainted(std::move(steps), event->region());
    // Rows drawn for the first time are measured, and one may be wider than its guess: the
    // scroll range then grows to its end, after this paint.
    if (m_tree->WidestRow() != widest)
        QMetaObject::invokeMethod(
            this, [this] { UpdateScrollBars(); }, Qt::QueuedConnection);
}

void TDCTreeWidget::resizeEvent(QResizeEvent* event) {
    // The known rows hold only for the size they were painted at.
    m_rowsKnown = false;
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    placeEditor();
}

bool TDCTreeWidget::viewportEvent(QEvent* event) {
    return QAbstractScrollArea::viewportEvent(event);
}

// The bars have already moved: their values drive the tree, row first and then horizontal offset,
// and the bars are then set back from the tree so they show where it settled.
void TDCTreeWidget::scrollContentsBy(int, int) {
    if (m_syncing)
        return;
    m_syncing = true;
    const int row = verticalScrollBar()->value();
    const int offset = horizontalScrollBar()->value();
    m_syncing = false;
    m_tree->ScrollToRow(row);
    m_tree->SetHorzOffset(offset);
    UpdateScrollBars();
}

// ---------------------------------------------------------------------------------------------
// Input

namespace {

// Maps Qt modifiers and held buttons to the tree's shift-state bits; key events pass modifiers
// only.
TShiftState shiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons = Qt::NoButton) {
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

// Only left, right and middle map to a tree button; false makes the callers drop events of other
// buttons.
bool buttonOf(Qt::MouseButton b, TMouseButton& out) {
    if (b == Qt::LeftButton)
        out = mbLeft;
    else if (b == Qt::RightButton)
        out = mbRight;
    else if (b == Qt::MiddleButton)
        out = mbMiddle;
    else
        return false;
    return true;
}

} // namespace

void TDCTreeWidget::mousePressEvent(QMouseEvent* event) {
    TMouseButton b;
    if (!buttonOf(event->button(), b))
        return;
    const QPoint pos = event->position().toPoint();
    // Positions are in viewport coordinates, the same as the tree's paint steps.
    m_tree->MouseDown(b, shiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
}

void TDCTreeWidget::mouseReleaseEvent(QMouseEvent* event) {
    TMouseButton b;
    if (!buttonOf(event->button(), b))
        return;
    const QPoint pos = event->position().toPoint();
    m_tree->MouseUp(b, shiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
}

// A double click of any other button is handled as one more press.
void TDCTreeWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        m_tree->DoubleClick(pos.x(), pos.y());
    else
        mousePressEvent(event);
}

void TDCTreeWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    m_tree->MouseMove(shiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
    updateCursor(pos);
}

void TDCTreeWidget::updateCursor(const QPoint& pos) {
    // The hand cursor shows over a node only with HotTrack on and single-line nodes.
    if (m_tree->HotTrack && !m_tree->MultiLineNodes && m_tree->GetNodeAt(pos.x(), pos.y()))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void TDCTreeWidget::wheelEvent(QWheelEvent* event) {
    // The raw vertical delta goes to the tree, and the event is accepted so the scroll area does
    // not scroll as well.
    m_tree->MouseWheel(event->angleDelta().y());
    event->accept();
}

void TDCTreeWidget::keyPressEvent(QKeyEvent* event) {
    const TShiftState shift = shiftOf(event->modifiers());
    // The tree sees the key first; an unhandled key that yields text, without Ctrl or Alt, goes to
    // KeyPress as its first character, and anything else to the scroll area's own handling.
    bool handled = m_tree->KeyDown(event->key(), shift);
    if (!handled && !event->text().isEmpty() && !(shift & (ssCtrl | ssAlt))) {
        m_tree->KeyPress(event->text().at(0));
        handled = true;
    }
    if (!handled)
        QAbstractScrollArea::keyPressEvent(event);
}

void TDCTreeWidget::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    m_tree->FocusIn();
    // The whole viewport is repainted so the tree can draw its focused look.
    viewport()->update();
}

void TDCTreeWidget::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    m_tree->FocusOut();
    viewport()->update();
}

void TDCTreeWidget::enterEvent(QEnterEvent* event) {
    QAbstractScrollArea::enterEvent(event);
    // The handler is optional and gets the tree as sender.
    if (m_tree->OnMouseEnter)
        m_tree->OnMouseEnter(m_tree);
}

void TDCTreeWidget::leaveEvent(QEvent* event) {
    QAbstractScrollArea::leaveEvent(event);
    if (m_tree->OnMouseLeave)
        m_tree->OnMouseLeave(m_tree);
    // Entering the tip is not leaving the tree.
    if (m_tip && m_tip->isVisible() && m_tip->geometry().contains(QCursor::pos()))
        return;
    m_tree->MouseLeave();
}

void TDCTreeWidget::dragEnterEvent(QDragEnterEvent* event) {
    const QPoint pos = event->position().toPoint();
    // accept starts false, so without an OnDragOver handler nothing is accepted.
    bool accept = false;
    m_tree->DragEnter(pos.x(), pos.y());
    if (m_tree->OnDragOver)
        m_tree->OnDragOver(m_tree, pos.x(), pos.y(), accept);
    event->setAccepted(true); // keep receiving moves; acceptance is per move
    if (!accept)
        event->setDropAction(Qt::IgnoreAction);
}

void TDCTreeWidget::dragMoveEvent(QDragMoveEvent* event) {
    const QPoint pos = event->position().toPoint();
    bool accept = false;
    m_tree->DragMove(pos.x(), pos.y());
    if (m_tree->OnDragOver)
        m_tree->OnDragOver(m_tree, pos.x(), pos.y(), accept);
    // Each move is accepted or refused by the handler's answer for that position.
    event->setAccepted(accept);
}

void TDCTreeWidget::dragLeaveEvent(QDragLeaveEvent*) {
    m_tree->DragLeave();
}

void TDCTreeWidget::dropEvent(QDropEvent* event) {
    const QPoint pos = event->position().toPoint();
    m_tree->DragDrop(pos.x(), pos.y());
    // The proposed action is accepted once the tree has handled the drop.
    event->acceptProposedAction();
}

} // namespace vx
