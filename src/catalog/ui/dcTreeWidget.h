#pragma once
// The window of the tree view control: a scroll area that feeds input into the tree core,
// executes its drawing steps, and hosts the in-place editors and the tool tip.
#include "catalog/dcTreeView.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <map>
#include <memory>

class QTimer;

namespace vx {

class TDCTreeWidget;

// Fonts of the stored trees as Qt fonts; system colours from the palette.
QFont ToQFont(const TDCFont& font);
QColor ToQColor(TColor color, const QPalette& palette);

// Text metrics on real fonts; line heights and text widths cached for up to 20 fonts, the least used
// replaced.
class TDCQtTreeMetrics : public TDCTreeMetrics {
public:
    int LineHeight(const TDCFont& font) const override;
    int Ascent(const TDCFont& font) const override;
    int TextWidth(const TDCFont& font, const QString& text) const override;
    int AverageCharWidth(const TDCFont& font) const override;
    int CheckBoxWidth() const override;
    int CheckBoxHeight() const override;
    int BorderWidth() const override { return 1; }
};

// The single-line editor of ordinary trees.
class TDCTreeSimpleEditor : public QLineEdit {
public:
    explicit TDCTreeSimpleEditor(TDCTreeWidget* tree);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TDCTreeWidget* m_tree;
};

// The multi-line editor of trees with MultiLineNodes; Ctrl+Enter is a line break.
class TDCTreeMemoEditor : public QPlainTextEdit {
public:
    explicit TDCTreeMemoEditor(TDCTreeWidget* tree);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TDCTreeWidget* m_tree;
};

// The tip over a clipped label; presses on it act on the tree at the same point.
class TDCTreeToolTip : public QLabel {
public:
    explicit TDCTreeToolTip(TDCTreeWidget* tree);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void forward(QMouseEvent* event);
    TDCTreeWidget* m_tree;
};

class TDCTreeWidget : public QAbstractScrollArea, public TDCTreeHost {
public:
    // Shows the given tree (not owned), or a tree of its own.
    explicit TDCTreeWidget(TDCCustomTreeView* tree = nullptr, QWidget* parent = nullptr);
    ~TDCTreeWidget() override;

    TDCCustomTreeView& Tree() const { return *m_tree; }
    // Flat scroll bars have no Qt counterpart: the style is kept and not applied.
    enum TScrollBarsStyle { ssRegular, ssFlat, ssHotTrack };
    TScrollBarsStyle ScrollBarsStyle = ssRegular;
    TDCTreeToolTip* ToolTipWindow() const { return m_tip; }
    QWidget* Editor() const;
    // Recomputes the scroll bars.
    void UpdateScrollBars();

    // TDCTreeHost
    bool HasWindow() const override { return true; }
    bool HasFocus() const override;
    void SetFocus() override;
    void InvalidateNode(TDCTreeNode* node) override;
    void InvalidateAll() override;
    void LayoutChanged() override;
    void StartTimer(int id, int milliseconds) override;
    void StopTimer(int id) override;
    int ClientHeight() const override;
    int ClientWidth() const override;
    int RowHeight(TDCTreeNode* node) const override;
    void ScrollLabelIntoView(TDCTreeNode* node) override;
    const TDCTreeMetrics* Metrics() const override { return &m_metrics; }
    void Scrolled(int dx, int dy) override;
    QPoint CursorPos() const override;
    int WheelScrollLines() const override;
    void ShowEditor(TDCTreeNode* node, const QRect& label, const QString& text, bool wordWrap) override;
    QString EditorText() const override;
    bool EditorModified() const override;
    void SetEditorText(const QString& text) override;
    void HideEditor(bool afterCurrentMessage) override;
    void ShowToolTip(const QRect& rect, const QString& text, const TDCFont& font) override;
    void HideToolTip() override;
    void BeginDrag(TDCTreeNode* node) override;
    void CancelDrag() override;
    void TreeDestroyed(TDCCustomTreeView* tree) override;

    // Executes drawing steps on a painter (also used to paint off screen).
    void PaintSteps(QPainter& painter, const std::vector<TDCPaintStep>& steps);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class TDCTreeSimpleEditor;
    friend class TDCTreeMemoEditor;
    void placeEditor();
    // Stops the timers and closes the editors and the tip.
    void dropTreeParts();
    void updateCursor(const QPoint& pos);

    // The rows as the window shows them once what is pending is painted. A move of the rows by
    // whole rows that the tree asks to repaint whole moves their pixels instead, and only the rows
    // that differ from what shows are painted again.
    struct ShownRow {
        int top = 0;
        int height = 0;
        TDCTreeNode* node = nullptr;
        std::vector<TDCPaintStep> steps; // from the row's top
    };
    bool rowsNow(std::vector<ShownRow>& rows);
    static bool splitRows(std::vector<TDCPaintStep> steps, std::vector<ShownRow>& rows);
    void repaintRows(bool moved);
    void rowsPainted(std::vector<TDCPaintStep> steps, const QRegion& region);
    std::vector<ShownRow> m_rows;
    bool m_rowsKnown = false;
    QSize m_rowsSize;
    int m_rowsOffset = 0;
    bool m_rowsScrolled = false; // Scrolled moved the pixels and the rows with them
    bool m_rowsCompared = false; // the whole repaint that follows a move is one already done
    QRegion m_pendingRows;       // asked to repaint since the last paint

    std::unique_ptr<TDCCustomTreeView> m_own;
    TDCCustomTreeView* m_tree;
    TDCQtTreeMetrics m_metrics;
    std::map<int, QTimer*> m_timers;
    TDCTreeSimpleEditor* m_simple = nullptr;
    TDCTreeMemoEditor* m_memo = nullptr;
    QWidget* m_editor = nullptr;
    QRect m_editLabel;
    TDCTreeToolTip* m_tip = nullptr;
    bool m_syncing = false;
};

} // namespace vx
