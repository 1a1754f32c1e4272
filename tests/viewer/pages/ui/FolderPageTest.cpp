// The folder page under the offscreen platform, over a generated catalogue and hand-made packages.
#include "PagesFixture.h"

#include "catalog/ui/dcTreeWidget.h"
#include "platform/ui/ImageView.h"
#include "viewer/pages/ui/TFM_Navigation.h"

#include "UserInput.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

using namespace vx;
using namespace vx::viewer;
using vxtest::RecordingHost;

namespace {

// Sends a synchronous enter event at local point (5, 5), with the window and global positions
// mapped from the same point, so the hover handlers have run by the time the call returns.
void enter(QWidget* w) {
    QEnterEvent e(QPointF(5, 5), w->mapTo(w->window(), QPointF(5, 5)), w->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w, &e);
}

// A plain Leave event, also sent synchronously; the hover code gets no position with it.
void leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The photo folder with the most children.
TQueltTreeNode* largestFolder(TQueltTree& tree) {
    // Walks every node of the tree in order and keeps the folder with the most children whose
    // first child names a photo; the strict comparison keeps the earlier folder on a tie, and
    // nullptr comes back when no folder qualifies.
    TQueltTreeNode* best = nullptr;
    for (int i = 0; i < tree.GetCount(); ++i) {
        TQueltTreeNode* n = tree.GetItem(i);
        if (n->GetCount() > 0 && (!best || n->GetCount() > best->GetCount()) &&
            isPhotoFilename(AsQuelt(n->GetFirstChild())->Filename))
            best = n;
    }
    return best;
}

// A folder of hand-made photo packages: children 0 to count-1 named ph_k_<i>.
struct HandFolder {
    RecordingHost host;
    TQueltTree tree;
    TQueltTreeNode* folder = nullptr;
    // thumbs, when given, is called once per child with both flags preset to true and may clear
    // either one to leave that thumbnail out of the package.
    HandFolder(int count, const std::function<void(int, bool&, bool&)>& thumbs = {}) {
        // The sandbox path "src/x" with its last character chopped ends in "src/", so
        // writePhotoPackage can append each stem directly to it.
        host.sourceDir = vxtest::Sandbox::current()->path("src/x").chopped(1);
        QDir().mkpath(host.sourceDir);
        TQueltTreeNode* root = tree.AddChild(nullptr, "Product Photos Home");
        folder = tree.AddChild(root, "Kestrin Notebooks &amp; Docks");
        for (int i = 0; i < count; ++i) {
            const QString stem = QString("ph_k_%1").arg(i);
            TQueltTreeNode* n = tree.AddChild(folder, QString("Kestrin %1 - Front").arg(i));
            n->Filename = stem + ".KV";
            // Image index 3 is the fourth icon RecordingHost adds, which the missing-thumbnail
            // test compares a button's picture against.
            n->SetImageIndex(3);
            bool with42 = true, with266 = true;
            if (thumbs)
                thumbs(i, with42, with266);
            // The hue steps by 37 degrees per child, so neighbouring packages differ in colour;
            // for example, child 10 gets (10 * 37) % 360 = 10.
            vxtest::writePhotoPackage(host.sourceDir, stem, QColor::fromHsv((i * 37) % 360, 200, 200), with42, with266);
        }
    }
};

} // namespace

TEST(FolderPage, LargestGeneratedPhotoFolderShowsThumbnailsAndPreview) {
    const QString data = vxtest::Sandbox::current()->path("data");
    catgen::Options o;
    o.documents = 600;
    o.photos = 240;
    o.textKb = 1;
    QString error;
    ASSERT_TRUE(catgen::generateDataFolder(data, o, nullptr, &error)) << error.toStdString();
    TQueltTree tree;
    ASSERT_TRUE(tree.LoadFromFile(data + "/Product Photos/Catalog.man").ok());
    TQueltTreeNode* folder = largestFolder(tree);
    ASSERT_NE(folder, nullptr);

    RecordingHost host;
    host.sourceDir = data + "/Product Photos/";
    // With transitions on, the preview slides in, which is why the test waits for the slide to end
    // before measuring the panel.
    host.transitions = true;
    TFM_Navigation page(&host, folder, host.sourceDir);
    page.resize(900, 700);
    // The buttons exist before any thumbnail is read.
    ASSERT_EQ(page.buttons().size(), folder->GetCount());
    // Before show nothing has been read, so every child is still pending.
    EXPECT_EQ(page.pendingThumbnails(), folder->GetCount());
    EXPECT_EQ(page.DocumentTitle->text(), folder->Text());
    page.Activate();
    // Activate reports to the host exactly once.
    EXPECT_EQ(host.folderActivations, 1);
    page.show();
    ASSERT_TRUE(vxtest::waitFor([&] { return page.pendingThumbnails() == 0; }));
    for (TFolderButton* b : page.buttons())
        EXPECT_TRUE(b->hasThumbnail()) << b->model().caption.toStdString();

    // Hover over the second button of the second row: the preview opens below it.
    TFolderButton* hovered = page.buttons()[3];
    enter(hovered);
    ASSERT_TRUE(vxtest::waitFor([&] { return page.BigThumbnailPanel->isVisible(); }));
    EXPECT_TRUE(page.previewBelow());
    EXPECT_TRUE(page.ImageEn1->hasImage());
    vxtest::waitMs(400); // the slide ends
    // The panel's left edge sits 2 pixels to the right of the hovered button, counted from the
    // scroll box's left edge.
    EXPECT_EQ(page.BigThumbnailPanel->pos().x(), page.ScrollBox->x() + hovered->x() + 2);
    vxtest::screenshot(&page, "folder-page.png");
    leave(hovered);
    // Leaving hides the panel at once, with no wait.
    EXPECT_FALSE(page.BigThumbnailPanel->isVisible());
}

TEST(FolderPage, MissingThumbnailsShowTheIconAndNoPreview) {
    // 0: both thumbnails, 1: no "_42.jpg", 2: no "_266.jpg".
    HandFolder f(3, [](int i, bool& with42, bool& with266) {
        with42 = i != 1;
        with266 = i != 2;
    });
    TFM_Navigation page(&f.host, f.folder, f.host.sourceDir);
    page.resize(800, 600);
    page.show();
    ASSERT_TRUE(vxtest::waitFor([&] { return page.pendingThumbnails() == 0; }));
    const QList<TFolderButton*>& b = page.buttons();
    EXPECT_TRUE(b[0]->hasThumbnail());
    // The small thumbnail is used as it is: 42 pixels wide, taken from the package's "_42.jpg".
    EXPECT_EQ(b[0]->picture().width(), 42);
    // Not the previous button's picture: the node's own icon.
    EXPECT_FALSE(b[1]->hasThumbnail());
    // Both images are converted to one pixel format, so the comparison covers pixels only; icon 3
    // is the image index every hand-made node is given.
    EXPECT_EQ(b[1]->picture().toImage(), f.host.icons.Image(3).convertToFormat(b[1]->picture().toImage().format()));
    // Button 2 lacks only the large thumbnail, so the button still shows the small one.
    EXPECT_TRUE(b[2]->hasThumbnail());

    // The preview of the first button, then the one without "_266.jpg": none, not the previous one.
    enter(b[0]);
    ASSERT_TRUE(vxtest::waitFor([&] { return page.BigThumbnailPanel->isVisible(); }));
    leave(b[0]);
    enter(b[2]);
    // The 500 ms wait gives a delayed preview time to appear before its absence is checked.
    vxtest::waitMs(500);
    EXPECT_FALSE(page.BigThumbnailPanel->isVisible());
    leave(b[2]);
}

TEST(FolderPage, PreviewAboveFromTheSixthRowAndWheelAndClick) {
    HandFolder f(12);
    TFM_Navigation page(&f.host, f.folder, f.host.sourceDir);
    // At this size twelve buttons fill six rows of two, so button 10 starts the sixth row.
    page.resize(800, 760);
    page.show();
    // Entities decoded, and "&" shown as it is (no shortcut marker).
    EXPECT_EQ(page.DocumentTitle->text(), "Kestrin Notebooks && Docks");
    const QList<TFolderButton*>& b = page.buttons();
    enter(b[0]);
    // The first row has room below it for the preview.
    EXPECT_TRUE(page.previewBelow());
    leave(b[0]);
    enter(b[10]); // sixth row
    EXPECT_FALSE(page.previewBelow());
    ASSERT_TRUE(vxtest::waitFor([&] { return page.BigThumbnailPanel->isVisible(); }));
    // The expected panel top is 276 + 2 pixels above the button's top in viewport coordinates,
    // shifted by the scroll box's own offset within the page.
    EXPECT_EQ(page.BigThumbnailPanel->y(),
              page.ScrollBox->y() + b[10]->mapTo(page.ScrollBox->viewport(), QPoint()).y() - 276 - 2);
    vxtest::screenshot(&page, "folder-page-preview-above.png");
    leave(b[10]);

    // A click selects the node of the button's absolute index.
    ASSERT_TRUE(vxtest::queueUserClick(b[4]));
    ASSERT_TRUE(vxtest::waitFor([&] { return !f.host.selected.isEmpty(); }));
    // The host receives the tree-wide absolute index of child 4, not the button index 4.
    EXPECT_EQ(f.host.selected, QList<int>{f.folder->GetItem(4)->GetAbsoluteIndex()});
}

TEST(FolderPage, ThreeHundredChildrenEachRowPlacedAndWheel) {
    RecordingHost host;
    TQueltTree tree;
    TQueltTreeNode* folder = tree.AddChild(nullptr, "Big");
    for (int i = 0; i < 300; ++i)
        tree.AddChild(folder, QString("Item %1").arg(i))->SetImageIndex(1);
    // An empty source folder gives no packages to read, so no thumbnail is left pending, as
    // checked below.
    TFM_Navigation page(&host, folder, QString());
    page.resize(800, 600);
    page.show();
    // 300 children at two per row make 150 rows of 64 pixels (54 plus a gap of 10) below a top
    // margin of 25: 150 * 64 + 25 = 9625.
    EXPECT_EQ(page.scrollRange(), (54 + 10) * 150 + 25);
    // The last pair, 298 and 299, share row 149 at 64 * 149 + 25 = 9561, with 298 on the left.
    EXPECT_EQ(page.buttons()[299]->y(), 64 * 149 + 25);
    EXPECT_EQ(page.buttons()[298]->y(), 64 * 149 + 25);
    EXPECT_LT(page.buttons()[298]->x(), page.buttons()[299]->x());
    EXPECT_EQ(page.pendingThumbnails(), 0);

    QScrollBar* bar = page.ScrollBox->verticalScrollBar();
    QWidget* viewport = page.ScrollBox->viewport();
    // A delta of -120, one notch down, moves the scroll bar to 600, which is 5 pixels per delta
    // unit.
    QWheelEvent down(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &down);
    EXPECT_EQ(bar->value(), 600);
    // 40 units up at 5 pixels each is 200, taking 600 back to 400.
    QWheelEvent up(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 40), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(bar->value(), 400);
}

TEST(FolderPage, HighlightLookFollowsTheNodes) {
    RecordingHost host;
    TQueltTree tree;
    TQueltTreeNode* folder = tree.AddChild(nullptr, "Folder");
    TQueltTreeNode* a = tree.AddChild(folder, "Marked");
    TQueltTreeNode* b = tree.AddChild(folder, "Plain");
    // Node a gets colour 128 and bold; ToQColor maps the same value through the page palette so
    // the two colours can be compared.
    TDCFont font = a->GetFont();
    font.Color = 128;
    font.Styles = TDCFont::fsBold;
    a->SetFont(font);
    // 98 letters plus " &amp;x" decode to 98 + 3 = 101 visible characters, one over the limit of
    // 100. The caption is therefore cut to the 98 letters and " &", and "..." is added, 103
    // characters in all, while the tooltip keeps the full decoded text.
    const QString caption101 = QString(98, 'k') + " &amp;x";
    tree.AddChild(folder, caption101);
    TFM_Navigation page(&host, folder, QString());
    page.resize(800, 600);
    page.show();
    const QList<TFolderButton*>& buttons = page.buttons();
    EXPECT_TRUE(buttons[0]->highlightLook());
    EXPECT_TRUE(buttons[0]->font().bold());
    EXPECT_EQ(buttons[0]->captionColour(), ToQColor(128, page.palette()));
    EXPECT_FALSE(buttons[1]->highlightLook());
    EXPECT_FALSE(buttons[1]->font().bold());
    // 101 visible characters: 100 and "...", the hint holds all.
    EXPECT_EQ(buttons[2]->model().caption, QString(98, 'k') + " &" + "...");
    // The button text doubles the ampersand, so it is drawn as a character and not taken as a
    // shortcut marker.
    EXPECT_EQ(buttons[2]->text(), QString(98, 'k') + " &&" + "...");
    EXPECT_EQ(buttons[2]->model().caption.size(), 103);
    EXPECT_EQ(buttons[2]->toolTip(), QString(98, 'k') + " &x");

    // The fonts are swapped on the nodes; the buttons change only once RefreshButtonHighlights
    // reads them again.
    b->SetFont(font);
    a->SetFont(TDCFont());
    page.RefreshButtonHighlights();
    EXPECT_FALSE(buttons[0]->highlightLook());
    EXPECT_FALSE(buttons[0]->font().bold());
    EXPECT_TRUE(buttons[1]->highlightLook());
    EXPECT_TRUE(buttons[1]->font().bold());
}

TEST(FolderPage, ScrollBoxTakesTheFocusOnEntryOnlyWhileAllowed) {
    HandFolder f(2);
    QWidget other;
    // The page is a child of other, so other owns it and deletes it.
    auto* page = new TFM_Navigation(&f.host, f.folder, f.host.sourceDir, &other);
    auto* edit = new QToolButton(&other);
    edit->setFocusPolicy(Qt::StrongFocus);
    other.resize(800, 600);
    page->resize(800, 560);
    other.show();
    other.activateWindow();
    // The focus checks need other to be the active window, so the test waits until it is.
    ASSERT_TRUE(vxtest::waitFor([&] { return QApplication::activeWindow() == &other; }));
    // The tool button holds the focus first, so any move of the focus onto the scroll box can be
    // seen.
    edit->setFocus();
    // A floating window is active (or the lookup box has the focus): the focus stays.
    f.host.hoverFocus = false;
    // With mayTakeHoverFocus answering false, entering the viewport leaves the focus on the tool
    // button.
    enter(page->ScrollBox->viewport());
    EXPECT_TRUE(edit->hasFocus());
    f.host.hoverFocus = true;
    // With it answering true, the same entry hands the focus to the scroll box.
    enter(page->ScrollBox->viewport());
    EXPECT_TRUE(page->ScrollBox->hasFocus());
}
