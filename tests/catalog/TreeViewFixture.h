#pragma once
// The tree view on a fake window with fixed text metrics, real row heights, an editor and a tool
// tip: the fixture of the layout, paint and input tests.
#include "TreeTestSupport.h"

#include "catalog/dcTreeView.h"
#include "platform/ImageList.h"

#include <Qt>

#include <map>

namespace vxtest {

using namespace vx;

// A 13-pixel line and 6 pixels per character.
class FixedMetrics : public TDCTreeMetrics {
public:
    int LineHeight(const TDCFont&) const override { return 13; }
    int TextWidth(const TDCFont&, const QString& text) const override { return 6 * int(text.size()); }
};

// The fake window with real row heights, a client width, an editor and a tool tip.
class LayoutHost : public vxtest::FakeTreeHost {
public:
    explicit LayoutHost(TDCCustomTreeView& t) : tree(t) { clientHeight = 100; }
    int RowHeight(TDCTreeNode* n) const override { return tree.NodeRowHeight(n); }
    int ClientWidth() const override { return clientWidth; }
    const TDCTreeMetrics* Metrics() const override { return &metrics; }
    QPoint CursorPos() const override { return cursor; }
    void ShowEditor(TDCTreeNode* n, const QRect&, const QString& text, bool) override {
        editorShown = true;
        editorText = text;
        editorModified = false;
        editorNode = n;
    }
    QString EditorText() const override { return editorText; }
    bool EditorModified() const override { return editorModified; }
    void SetEditorText(const QString& t) override { editorText = t; }
    void HideEditor(bool) override { editorShown = false; }
    void ShowToolTip(const QRect& r, const QString& text, const TDCFont&) override {
        tipShown = true;
        tipText = text;
        tipRect = r;
    }
    void HideToolTip() override { tipShown = false; }
    void BeginDrag(TDCTreeNode* n) override { dragStarted = n; }
    void CancelDrag() override { ++dragsCancelled; }
    void StartTimer(int id, int ms) override {
        timers[id] = now + ms;
        intervals[id] = ms;
    }
    // A timer repeats at its interval until it is stopped.
    qint64 repeatAfter(int id) const override { return qMax(1, intervals.at(id)); }
    void type(QString text) {
        editorText = text;
        editorModified = true;
    }

    TDCCustomTreeView& tree;
    FixedMetrics metrics;
    int clientWidth = 200;
    QPoint cursor{-1, -1};
    bool editorShown = false;
    QString editorText;
    bool editorModified = false;
    TDCTreeNode* editorNode = nullptr;
    bool tipShown = false;
    QString tipText;
    QRect tipRect;
    TDCTreeNode* dragStarted = nullptr;
    int dragsCancelled = 0;
    std::map<int, int> intervals;
};

// A (a1, a2), B, C (c1), D: 18-pixel rows with Indent 19.
struct Fixture {
    TDCTree tree;
    LayoutHost host{tree};
    TDCTreeNode *A, *a1, *a2, *B, *C, *c1, *D;
    Fixture() {
        tree.SetHost(&host);
        tree.SetClock([this] { return host.now; });
        TDCTreeNodes& items = tree.Items();
        A = items.AddChild(nullptr, "A");
        a1 = items.AddChild(A, "a1");
        a2 = items.AddChild(A, "a2");
        B = items.AddChild(nullptr, "B");
        C = items.AddChild(nullptr, "C");
        c1 = items.AddChild(C, "c1");
        D = items.AddChild(nullptr, "D");
        A->Expand(false);
    }
    ~Fixture() { tree.SetHost(nullptr); }
    TDCTreeNode* node(const QString& name) {
        for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == name)
                return n;
        return nullptr;
    }
    // Centre of a row's label.
    QPoint label(TDCTreeNode* n) {
        const TDCRowGeometry g = tree.RowGeometry(n, tree.RowTop(n));
        return g.label.center();
    }
    void click(TDCTreeNode* n, TShiftState shift = 0) {
        const QPoint p = label(n);
        tree.MouseDown(mbLeft, shift, p.x(), p.y());
        tree.MouseUp(mbLeft, shift, p.x(), p.y());
    }
};

} // namespace vxtest
