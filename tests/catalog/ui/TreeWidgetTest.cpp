// The tree window under the offscreen platform: a few hundred nodes, clicks, typing, scrolling,
// a tool tip, an in-place edit and a screenshot in the build folder.
#include "catalog/ui/dcTreeWidget.h"
#include "platform/ImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <functional>

using namespace vx;

namespace {

// Sends one synthetic mouse event straight to the target with QApplication::sendEvent, so it is
// handled before this call returns. The global position comes from mapping the local point.
void mouse(QWidget* target, QEvent::Type type, QPoint pos, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // A press holds the button it reports. After a release, or during a move, no button is held,
    // so the held set is empty. A move also reports no button of its own.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), QPointF(target->mapToGlobal(pos)),
                  type == QEvent::MouseMove ? Qt::NoButton : button, buttons, mods);
    QApplication::sendEvent(target, &e);
}

// A click is a press and a release at the same point with the same modifiers. Nothing in between
// moves the pointer.
void click(QWidget* target, QPoint pos, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    mouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton, mods);
    mouse(target, QEvent::MouseButtonRelease, pos, Qt::LeftButton, mods);
}

// The press and the release go straight to the target rather than to the focus widget. The text
// carries the typed character, which type-ahead and the editors read.
void key(QWidget* target, int code, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, code, mods, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, mods, text);
    QApplication::sendEvent(target, &release);
}

// Draws a 16 by 16 icon, the size of the fixture's image list. It is transparent except for a 12
// by 12 square inset by 2 pixels, so icons of different colours differ in their pixels.
QImage squareImage(QColor c) {
    QImage img(16, 16, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.fillRect(2, 2, 12, 12, c);
    return img;
}

// Builds a shown tree window holding 30 groups of 9 children each, 300 nodes in all, sized 260 by
// 220 with only the first group expanded. The tests look rows up by text with find and click them
// at the points labelOf gives.
struct WidgetFixture {
    TDCTreeWidget widget;
    // The reference is bound from widget, which is declared just above it and so is constructed
    // first.
    TDCCustomTreeView& tree = widget.Tree();
    TImageList images{16, 16};
    WidgetFixture() {
        images.Add(squareImage(Qt::darkYellow));
        images.Add(squareImage(Qt::darkBlue));
        // The tree is given the address of images, so the icons it draws come from this list; the
        // last test case relies on this by refilling the list.
        tree.SetImages(&images);
        tree.SetCheckBoxesType(ctCustom);
        TDCTreeNodes& items = tree.Items();
        // All 300 AddChild calls are made between BeginUpdate and EndUpdate, as one bracketed
        // update.
        items.BeginUpdate();
        for (int i = 0; i < 30; ++i) {
            // The group number is padded to two digits, so i = 1 gives "Group 01", the exact text
            // the tests pass to find.
            TDCTreeNode* group = items.AddChild(nullptr, QStringLiteral("Group %1").arg(i, 2, 10, QLatin1Char('0')));
            for (int j = 0; j < 9; ++j) {
                // Only the fifth child of each group, j = 4, gets the long "Notebook" label that
                // the tool tip checks need. Each node shows image 1, both normally and when
                // selected, and the third child, j = 2, becomes a check box.
                TDCTreeNode* n = items.AddChild(
                    group,
                    j == 4
                        ? QStringLiteral("Notebook %1-%2 with a description far too long for the window").arg(i).arg(j)
                        : QStringLiteral("Item %1-%2").arg(i).arg(j));
                n->SetImageIndex(1);
                n->SetSelectedIndex(1);
                if (j == 2)
                    n->SetNodeType(ntCheckBox);
            }
        }
        items.EndUpdate();
        // With only Group 00 open, 39 rows are visible: the 30 groups plus Group 00's 9 children.
        items.GetFirstNode()->Expand(false);
        widget.resize(260, 220);
        widget.show();
        widget.activateWindow();
        widget.setFocus();
        // Lets the show, focus and layout events run before any test acts on the window.
        QCoreApplication::processEvents();
    }
    // Returns the centre of the node's label rectangle, taken at the node's current row top, in
    // viewport coordinates.
    QPoint labelOf(TDCTreeNode* n) { return tree.RowGeometry(n, tree.RowTop(n)).label.center(); }
    // Walks the nodes with GetNext from the first one and returns the first exact match of the
    // text, or nullptr if none matches.
    TDCTreeNode* find(const QString& text) {
        for (TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == text)
                return n;
        return nullptr;
    }
};

} // namespace

TEST(TreeWidget, ClickTypeScrollToolTipAndScreenshot) {
    WidgetFixture f;
    QWidget* vp = f.widget.viewport();
    // 30 groups, each with 9 children, make 30 × (1 + 9) = 300 nodes.
    ASSERT_EQ(f.tree.Items().GetCount(), 300);
    // A row must be at least as high as the 16 pixel icons.
    EXPECT_GE(f.tree.NodeRowHeight(f.tree.Items().GetFirstNode()), 16);

    // Click a row: it becomes the selection.
    TDCTreeNode* item2 = f.find("Item 0-2");
    TDCTreeNode* item1 = f.find("Item 0-1");
    click(vp, f.labelOf(item1));
    EXPECT_EQ(f.tree.GetSelected(), item1);
    // A click on the check box toggles it without selecting.
    const TDCRowGeometry g = f.tree.RowGeometry(item2, f.tree.RowTop(item2));
    click(vp, g.checkBox.center());
    EXPECT_EQ(item2->State(), cbChecked);
    EXPECT_EQ(f.tree.GetSelected(), item1);
    // A click on the button expands.
    TDCTreeNode* group1 = f.find("Group 01");
    const TDCRowGeometry gb = f.tree.RowGeometry(group1, f.tree.RowTop(group1));
    // Group 01 starts collapsed, so a click on its button must open it.
    click(vp, gb.button.center());
    EXPECT_TRUE(group1->Expanded());

    // Keys and type-ahead.
    key(&f.widget, Qt::Key_Down);
    // Down moves from Item 0-1 to the next visible row, Item 0-2.
    EXPECT_EQ(f.tree.GetSelected(), item2);
    key(&f.widget, Qt::Key_G, "g");
    key(&f.widget, Qt::Key_R, "r");
    // Lowercase "gr" typed after Item 0-2 must land on "Group 01", the first following row that
    // begins with those letters regardless of case.
    EXPECT_EQ(f.tree.GetSelected()->Text(), "Group 01");
    key(&f.widget, Qt::Key_Left);
    // Left on the selected, expanded group folds it again, which leaves 39 visible rows once more.
    EXPECT_FALSE(group1->Expanded());

    // Scrolling through the scroll bar and the wheel moves the top row.
    QScrollBar* bar = f.widget.verticalScrollBar();
    // 39 rows of at least 16 pixels, at least 624 pixels, cannot fit in a 220 pixel window, so
    // there is a range to scroll.
    EXPECT_GT(bar->maximum(), 0);
    bar->setValue(5);
    // The scroll bar counts in rows: a value of 5 puts the row at visible index 5 on top.
    EXPECT_EQ(f.tree.GetTopItem()->GetVisibleIndex(), 5);
    // A delta of -120 is one wheel notch downward. It must move both the top row and the bar by
    // wheelScrollLines rows.
    QWheelEvent wheel(QPointF(20, 20), QPointF(vp->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &wheel);
    EXPECT_EQ(f.tree.GetTopItem()->GetVisibleIndex(), 5 + QApplication::wheelScrollLines());
    EXPECT_EQ(bar->value(), 5 + QApplication::wheelScrollLines());
    // Back to the top, so that Notebook 0-4, at visible index 5, lies inside the window for the
    // tip checks below.
    bar->setValue(0);

    // A clipped label shows its full text in the tip; a label that fits does not.
    TDCTreeNode* longNode = f.find("Notebook 0-4 with a description far too long for the window");
    ASSERT_NE(longNode, nullptr);
    mouse(vp, QEvent::MouseMove, f.labelOf(item1));
    EXPECT_FALSE(f.widget.ToolTipWindow()->isVisible());
    // A point 10 pixels right of and 5 below the label's top-left corner is still over the long
    // label, inside the part the window shows.
    const QPoint longPoint = f.tree.RowGeometry(longNode, f.tree.RowTop(longNode)).label.topLeft() + QPoint(10, 5);
    mouse(vp, QEvent::MouseMove, longPoint);
    ASSERT_TRUE(f.widget.ToolTipWindow()->isVisible());
    EXPECT_EQ(f.widget.ToolTipWindow()->text(), longNode->Text());

    // Screenshot with the tip drawn in.
    QPixmap shot = f.widget.grab();
    {
        // grab() paints only the tree window, not the separate tip window, so the tip is painted
        // over the shot at its position mapped from global into widget coordinates.
        QPainter p(&shot);
        const QPoint at = f.widget.mapFromGlobal(f.widget.ToolTipWindow()->pos());
        p.drawPixmap(at, f.widget.ToolTipWindow()->grab());
    }
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/tree_widget.png");
    EXPECT_TRUE(shot.save(path));
    // Loading the file back checks that a readable image was written, not only that save reported
    // success.
    EXPECT_FALSE(QImage(path).isNull());

    // A press on the tip acts on the tree at the same point.
    mouse(f.widget.ToolTipWindow(), QEvent::MouseButtonPress,
          f.widget.ToolTipWindow()->mapFromGlobal(vp->mapToGlobal(longPoint)));
    mouse(f.widget.ToolTipWindow(), QEvent::MouseButtonRelease,
          f.widget.ToolTipWindow()->mapFromGlobal(vp->mapToGlobal(longPoint)));
    // The press and the release sent to the tip, at the tip-local point above longPoint, must
    // select longNode as a click on the tree would.
    EXPECT_EQ(f.tree.GetSelected(), longNode);
}

// Widths come from a cache per font: every font gets its own, also for a text measured before.
// However the rows came to move (the pixels moved with them and only the rows that differ painted
// again, or all painted again), the window shows what a fresh paint of the tree shows.
TEST(TreeWidget, RowsThatMoveShowAsAFreshPaint) {
    // Each case pairs a name, printed when its check fails, with an action run on a fresh fixture.
    struct Case {
        const char* name;
        std::function<void(WidgetFixture&)> act;
    };
    // Opens Group 01 up to Group (groups - 1), since the fixture already opened Group 00; for
    // example groups = 3 opens Group 01 and Group 02.
    const auto expanded = [](WidgetFixture& f, int groups) {
        for (int i = 1; i < groups; ++i)
            f.find(QStringLiteral("Group %1").arg(i, 2, 10, QLatin1Char('0')))->Expand(false);
        QCoreApplication::processEvents();
    };
    const Case cases[] = {
        {"the selection walks down past the bottom",
         [](WidgetFixture& f) {
             // 16 Down presses from the first row. Events are processed after presses 0, 3, 6, 9,
             // 12 and 15, so some moves are painted alone and others are painted together.
             f.tree.SetSelected(f.tree.Items().GetFirstNode());
             for (int i = 0; i < 16; ++i) {
                 key(&f.widget, Qt::Key_Down);
                 if (i % 3 == 0)
                     QCoreApplication::processEvents();
             }
         }},
        {"the selection set by the program, one row below the window each time",
         [&](WidgetFixture& f) {
             // With Groups 00 to 02 open, Item 1-i sits at visible index 11 + i (Group 00, its 9
             // items, then Group 01). Each selection is painted before the next one.
             expanded(f, 3);
             for (int i = 0; i < 9; ++i) {
                 f.tree.SetSelected(f.find(QStringLiteral("Item 1-%1").arg(i)));
                 QCoreApplication::processEvents();
             }
         }},
        {"the selection walks up past the top",
         [](WidgetFixture& f) {
             // Group 05 is at visible index 14 and on top, so four Up presses reach Group 01 at
             // index 10, above the first row the window shows.
             f.tree.SetSelected(f.find("Group 05"));
             f.tree.SetTopItem(f.find("Group 05"));
             QCoreApplication::processEvents();
             for (int i = 0; i < 4; ++i)
                 key(&f.widget, Qt::Key_Up);
         }},
        {"a page down and the wheel",
         [](WidgetFixture& f) {
             key(&f.widget, Qt::Key_PageDown);
             QCoreApplication::processEvents();
             QWidget* vp = f.widget.viewport();
             QWheelEvent wheel(QPointF(20, 20), QPointF(vp->mapToGlobal(QPoint(20, 20))), QPoint(), QPoint(0, -120),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
             QApplication::sendEvent(vp, &wheel);
         }},
        {"the top row's group collapsed after a move",
         [](WidgetFixture& f) {
             // Group 03 is selected and Group 00 is folded with no event processing in between, so
             // the move and the loss of nine rows above it are pending together.
             f.tree.SetSelected(f.find("Item 0-8"));
             QCoreApplication::processEvents();
             f.tree.SetSelected(f.find("Group 03"));
             f.tree.Items().GetFirstNode()->Collapse(false);
         }},
        {"the top row deleted after a move",
         [](WidgetFixture& f) {
             f.tree.SetSelected(f.find("Group 06"));
             QCoreApplication::processEvents();
             // The top row is removed right after the move, before the move is painted.
             f.tree.GetTopItem()->Delete();
         }},
        {"a bold font right after a move",
         [](WidgetFixture& f) {
             f.tree.SetSelected(f.find("Group 09"));
             TDCFont bold = f.tree.Items().GetFirstNode()->GetFont();
             bold.Styles = TDCFont::fsBold;
             // A bold font set on the tree changes every row's text width while the move is still
             // pending.
             f.tree.SetFont(bold);
         }},
        {"new pictures right after a move",
         [](WidgetFixture& f) {
             f.tree.SetSelected(f.find("Group 12"));
             // The list the tree points to is refilled in place with new colours, which changes
             // the icon pixels of every row.
             f.images.Clear();
             f.images.Add(squareImage(Qt::red));
             f.images.Add(squareImage(Qt::darkGreen));
         }},
    };
    // Every case starts from its own fixture, so no case sees what an earlier one left.
    for (const Case& c : cases) {
        WidgetFixture f;
        QCoreApplication::processEvents();
        c.act(f);
        // Three rounds of event processing let repaints queued by the action, and by those
        // repaints, run before the window is read.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QWidget* vp = f.widget.viewport();
        // grab() renders the viewport afresh, while grabWindow reads what the window shows. The
        // window image is cut to the viewport's rectangle and converted to the fresh image's
        // format, so the two compare in one format.
        const QImage fresh = vp->grab().toImage();
        const QImage shown = f.widget.screen()
                                 ->grabWindow(f.widget.winId())
                                 .copy(QRect(vp->mapTo(&f.widget, QPoint(0, 0)), vp->size()))
                                 .toImage()
                                 .convertToFormat(fresh.format());
        EXPECT_TRUE(shown == fresh) << c.name;
    }
}

// Each font is measured twice over the same texts, the empty one included. The second round reads
// widths that are already cached, and they must still equal QFontMetrics for that exact font.
TEST(TreeWidget, TextWidthsPerFont) {
    TDCQtTreeMetrics metrics;
    TDCFont plain;
    TDCFont bold = plain;
    bold.Styles = TDCFont::fsBold;
    TDCFont large = plain;
    large.Height = -20;
    const QStringList texts{"", "Item 0-1", "Notebook 0-4 with a description far too long for the window", "WWW iii"};
    for (int round = 0; round < 2; ++round)
        for (const TDCFont& font : {plain, bold, large})
            for (const QString& text : texts)
                EXPECT_EQ(metrics.TextWidth(font, text), QFontMetrics(ToQFont(font)).horizontalAdvance(text))
                    << text.toStdString() << " at " << font.Height << " style " << int(font.Styles);
}

// A caption wider than its guess (the average character width) widens the horizontal range once
// it has been drawn, so that the scroll bar reaches its end.
TEST(TreeWidget, ScrollRangeReachesTheEndOfACaptionOnceDrawn) {
    TDCTreeWidget widget;
    TDCCustomTreeView& tree = widget.Tree();
    // Sixty wide letters make a caption much wider than a guess based on the average character
    // width.
    TDCTreeNode* wide = tree.Items().AddChild(nullptr, QString(60, u'W'));
    tree.Items().AddChild(nullptr, QStringLiteral("short"));
    widget.resize(200, 120);
    widget.show();
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QScrollBar* h = widget.horizontalScrollBar();
    const int viewport = widget.viewport()->width();
    // WidestRow is in content coordinates: the label's right edge in the viewport plus the
    // horizontal offset.
    EXPECT_EQ(tree.WidestRow(), tree.RowGeometry(wide, 0).label.right() + 1 + tree.HorzOffset());
    // The range stops where the widest row's right edge meets the viewport's right edge.
    EXPECT_EQ(h->maximum(), tree.WidestRow() - viewport);
    h->setValue(h->maximum());
    // For example, with WidestRow 700 and a 196 pixel viewport, the maximum is 504, and at 504 the
    // label's right edge + 1 lands on 700 - 504 = 196.
    EXPECT_EQ(tree.RowGeometry(wide, 0).label.right() + 1, viewport);
}

// A caption is drawn where drawing the text into its rectangle puts it, in every font and row
// height, when it fits and when it is cut at the rectangle, on the first paint and on later ones.
TEST(TreeWidget, CaptionsAreDrawnWhereTheTextDrawingPutsThem) {
    TDCTreeWidget widget;
    TDCTreeNode* node = widget.Tree().Items().AddChild(nullptr, QStringLiteral("Node"));
    TDCFont plain = node->GetFont();
    TDCFont bold = plain;
    bold.Styles = TDCFont::fsBold;
    TDCFont large = plain;
    large.Height = -21;
    TDCFont italic = plain;
    italic.Styles = TDCFont::fsItalic;
    const QStringList texts{QStringLiteral("Document 17 in folder 3"), QStringLiteral("WWW iii jjj ggg"),
                            QStringLiteral("Notebook 0-4 with a description far too long for the row"),
                            QStringLiteral("Signs & letters: \u00e9\u00fc \u2013 \u00ae"), QStringLiteral("A\ttab")};
    for (const TDCFont& font : {plain, bold, large, italic}) {
        node->SetFont(font);
        const QFont qfont = ToQFont(font);
        for (const QString& text : texts) {
            const int width = QFontMetrics(qfont).horizontalAdvance(text);
            for (const int height : {16, 17, 18, 25})
                for (const int cut : {0, 40}) {
                    TDCPaintStep step;
                    step.kind = TDCPaintStep::Text;
                    // The rectangle starts at (5, 3). With cut 0 it is 2 pixels wider than the
                    // text, so the text fits; with cut 40 it is 38 pixels narrower, so the text is
                    // clipped.
                    step.rect = QRect(5, 3, width + 2 - cut, height);
                    step.text = text;
                    step.node = node;
                    // The image is 200 pixels wider than the text, enough room for the rectangle
                    // whichever cut is used.
                    QImage reference(200 + width, 40, QImage::Format_ARGB32_Premultiplied);
                    reference.fill(Qt::white);
                    {
                        QPainter p(&reference);
                        p.setFont(qfont);
                        p.setPen(Qt::black);
                        p.setClipRect(step.rect);
                        // The reference is QPainter's own left-aligned, vertically centred
                        // single-line drawing, clipped to the step's rectangle.
                        p.drawText(step.rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
                    }
                    // The same step is painted twice on fresh images, and both the first paint and
                    // the later one must match the reference pixel for pixel.
                    for (int paint = 0; paint < 2; ++paint) {
                        QImage drawn(reference.size(), reference.format());
                        drawn.fill(Qt::white);
                        QPainter p(&drawn);
                        widget.PaintSteps(p, {step});
                        p.end();
                        EXPECT_TRUE(drawn == reference)
                            << text.toStdString() << " in " << qfont.toString().toStdString() << ", height " << height
                            << ", cut " << cut << ", paint " << paint;
                    }
                }
        }
    }
}

TEST(TreeWidget, InPlaceEditor) {
    WidgetFixture f;
    // A read-only tree refuses to edit until the OnEditing handler sets allow, which EditText then
    // honours.
    f.tree.SetReadOnly(true);
    TDCTreeNode* node = f.find("Item 0-3");
    EXPECT_FALSE(f.tree.EditText(node));
    f.tree.OnEditing = [](TDCCustomTreeView*, TDCTreeNode*, bool& allow) { allow = true; };
    ASSERT_TRUE(f.tree.EditText(node));
    auto* editor = qobject_cast<QLineEdit*>(f.widget.Editor());
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->text(), "Item 0-3");
    // The editor opens holding the whole text, already selected, so End is pressed first to append
    // instead of replacing it.
    EXPECT_EQ(editor->selectedText(), "Item 0-3");
    key(editor, Qt::Key_End);
    key(editor, Qt::Key_X, "x");
    key(editor, Qt::Key_Return);
    EXPECT_FALSE(f.tree.IsEditing());
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(node->Text(), "Item 0-3x");
    // Esc keeps the old text.
    ASSERT_TRUE(f.tree.EditText(node));
    // Keys go to the editor pointer taken during the first edit, so this step relies on the same
    // line edit showing the second edit too.
    key(editor, Qt::Key_Y, "y");
    key(editor, Qt::Key_Escape);
    EXPECT_EQ(node->Text(), "Item 0-3x");
    // The memo editor of multi-line trees: Ctrl+Enter breaks the line, Enter accepts.
    f.tree.MultiLineNodes = true;
    ASSERT_TRUE(f.tree.EditText(node));
    auto* memo = qobject_cast<QPlainTextEdit*>(f.widget.Editor());
    ASSERT_NE(memo, nullptr);
    // Ctrl+End moves to the end of the text and Ctrl+Return inserts a line break. Only the plain
    // Return accepts the edit.
    key(memo, Qt::Key_End, QString(), Qt::ControlModifier);
    key(memo, Qt::Key_Return, QString(), Qt::ControlModifier);
    key(memo, Qt::Key_Z, "z");
    key(memo, Qt::Key_Return);
    EXPECT_EQ(node->Text(), "Item 0-3x\nz");
}

TEST(TreeWidget, MemoEditorOfAWrappedTreeIsAsHighAsTheWrappedLabel) {
    WidgetFixture f;
    f.tree.SetReadOnly(false);
    f.tree.MultiLineNodes = true;
    f.tree.WordWrap = true;
    // The fifth child of Group 00, the long "Notebook 0-4" node.
    TDCTreeNode* node = f.tree.Items().GetFirstNode()->GetItem(4);
    // One hard line break; at this width the label wraps to many more lines.
    node->SetText("A notebook whose description is far too long for the narrow window it is shown in, so the "
                  "tree wraps it\nover several lines");
    QCoreApplication::processEvents();
    const int wrapped = int(f.tree.NodeLines(node).size());
    ASSERT_GE(wrapped, 5);
    ASSERT_TRUE(f.tree.EditText(node));
    auto* memo = qobject_cast<QPlainTextEdit*>(f.widget.Editor());
    ASSERT_NE(memo, nullptr);
    const int line = QFontMetrics(memo->font()).height();
    // Its lines plus one, unless the client area is lower than that.
    const int want = qMin(line * (wrapped + 1) + 2, f.widget.viewport()->height());
    // The editor starts at its row's top, so it cannot be expected to reach lower than the
    // viewport's bottom edge.
    EXPECT_GE(memo->height(), qMin(want, f.widget.viewport()->height() - memo->y()));
    EXPECT_GT(memo->height(), line * 3 + 2);
    f.tree.EndEdit(true);
}

TEST(TreeWidget, EditorClassBorderAndMouseEnterLeave) {
    WidgetFixture f;
    f.tree.SetReadOnly(false);
    TDCTreeNode* node = f.tree.Items().GetFirstNode()->GetItem(3);
    TDCTreeNode* asked = nullptr;
    // The handler receives the node being edited and the default class, ecSimpleEditor. Changing
    // the class to ecMemoEditor must yield a QPlainTextEdit.
    f.tree.OnGetEditorClass = [&](TDCCustomTreeView*, TDCTreeNode* n, TDCEditorClass& cls) {
        asked = n;
        EXPECT_EQ(cls, ecSimpleEditor);
        cls = ecMemoEditor;
    };
    ASSERT_TRUE(f.tree.EditText(node));
    EXPECT_EQ(asked, node);
    EXPECT_NE(qobject_cast<QPlainTextEdit*>(f.widget.Editor()), nullptr);
    f.tree.EndEdit(true);

    EXPECT_EQ(f.tree.BorderStyle, bsSingle);
    EXPECT_NE(f.widget.frameShape(), QFrame::NoFrame);
    f.tree.BorderStyle = bsNone;
    // Changing BorderStyle alone is not checked; UpdateLayout is called before the frame is
    // expected to disappear.
    f.tree.UpdateLayout();
    EXPECT_EQ(f.widget.frameShape(), QFrame::NoFrame);

    QStringList events;
    f.tree.OnMouseEnter = [&](TDCCustomTreeView*) { events << "enter"; };
    f.tree.OnMouseLeave = [&](TDCCustomTreeView*) { events << "leave"; };
    // Enter and Leave are sent to the tree window itself, and each must reach its handler once, in
    // the order sent.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&f.widget, &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&f.widget, &leave);
    EXPECT_EQ(events, (QStringList{"enter", "leave"}));
}

namespace {

// A window keeping its tree as a member, as the programs' windows do: the member goes before
// QWidget's destructor closes the window and deletes the tree window.
class TreeOwner : public QWidget {
public:
    // Members are destroyed before QWidget's destructor deletes the child windows, so tree is gone
    // before view is.
    TDCTree tree;
    TDCTreeWidget* view;
    TreeOwner() {
        // The view is created as a child of this window and shows the member tree instead of one
        // of its own.
        view = new TDCTreeWidget(&tree, this);
        for (int i = 0; i < 20; ++i)
            tree.Items().AddChild(nullptr, QStringLiteral("Item %1").arg(i));
        resize(200, 150);
        view->resize(200, 150);
    }
};

} // namespace

TEST(TreeWidget, OutlivesTheTreeItShows) {
    // Ended while the tree window has the focus: it loses it after its tree is gone.
    {
        auto* owner = new TreeOwner;
        owner->show();
        owner->activateWindow();
        owner->view->setFocus();
        QCoreApplication::processEvents();
        ASSERT_TRUE(owner->view->hasFocus());
        // Deleting the owner while the view holds the focus must not fail, even though the view
        // loses the focus only after tree is gone.
        delete owner;
    }
    // The tree deleted under an open editor: the window closes it and shows an empty tree of its own.
    auto* tree = new TDCTree;
    TDCTreeWidget widget(tree);
    TDCTreeNode* node = tree->Items().AddChild(nullptr, "Item");
    tree->SetReadOnly(false);
    widget.resize(200, 150);
    widget.show();
    widget.activateWindow();
    widget.setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(tree->EditText(node));
    ASSERT_NE(widget.Editor(), nullptr);
    // The tree is deleted while its editor is open, without ending the edit first.
    delete tree;
    EXPECT_EQ(widget.Editor(), nullptr);
    EXPECT_NE(&widget.Tree(), tree);
    EXPECT_EQ(widget.Tree().Items().GetCount(), 0);
    // The replacement tree is empty, and its host is this window.
    EXPECT_EQ(widget.Tree().Host(), &widget);
    widget.clearFocus();
    EXPECT_FALSE(widget.grab().isNull());
}
