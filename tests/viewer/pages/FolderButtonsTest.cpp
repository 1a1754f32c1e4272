// The folder page without widgets: button list, two-column layout, preview placement, wheel.
#include "viewer/pages/FolderButtons.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

TEST(FolderLayout, Table) {
    struct Case {
        int count, width, bar;
        int margin, range;
    };
    // Two columns need 2 x 276 + 24 = 576 pixels beside the scroll bar.
    const Case cases[] = {
        {0, 800, 16, 104, 25},
        {1, 800, 16, 104, 64 + 25},
        {5, 800, 16, 104, 64 * 3 + 25},
        {300, 800, 16, 104, 64 * 150 + 25},
        {300, 900, 16, 154, 64 * 150 + 25},
        {4, 500, 16, 0, 64 * 2 + 25}, // too narrow for two columns: margin 0, never below
        {2, 593, 16, 0, 64 + 25},
    };
    // Margin is half of what the width leaves after the bar and two columns: (800 - 16 - 576) / 2
    // = 104, (900 - 16 - 576) / 2 = 154, and 593 leaves 1, which halves to 0; range is 64 per row
    // of two plus 25, so 5 buttons give 3 rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        const FolderLayout l = layoutFolderButtons(c.count, c.width, c.bar);
        EXPECT_EQ(l.margin, c.margin);
        EXPECT_EQ(l.range, c.range);
        ASSERT_EQ(l.places.size(), c.count);
        for (int i = 0; i < c.count; ++i) {
            // Odd indices sit in the right column, 300 to the right of the left one, so each pair
            // shares a row.
            EXPECT_EQ(l.places[i].x(), i % 2 ? c.margin + 276 + 24 : c.margin);
            EXPECT_EQ(l.places[i].y(), 64 * (i / 2) + 25);
        }
    }
    // The fifth button stands alone in the left column of the third row.
    const FolderLayout five = layoutFolderButtons(5, 800, 16);
    EXPECT_EQ(five.places[4], QPoint(104, 64 * 2 + 25));
    // Every row of a large folder has its own place (no row laid over another).
    const FolderLayout big = layoutFolderButtons(667, 800, 16);
    // 667 buttons fill 334 rows, the last holding index 666 alone.
    EXPECT_EQ(big.places[666].y(), 64 * 333 + 25);
    EXPECT_EQ(big.range, 64 * 334 + 25);
}

TEST(FolderButtons, ListOfChildren) {
    TQueltTree tree;
    TQueltTreeNode* root = tree.AddChild(nullptr, "Photos &amp; more");
    TQueltTreeNode* folder = tree.AddChild(root, "Folder");
    const QString long101 = QString(100, 'x') + "y";
    TQueltTreeNode* a = tree.AddChild(folder, long101);
    a->Filename = "doc_1.KV";
    a->SetImageIndex(7);
    TQueltTreeNode* b = tree.AddChild(folder, "Kestrin &quot;Pro&quot; &amp; <b>Dock</b>");
    b->Filename = "PH_Kestrin_1.KV";
    TQueltTreeNode* c = tree.AddChild(folder, "Marked");
    c->Filename = "doc_2.KV";
    TDCFont font = c->GetFont();
    font.Color = 128;
    font.Styles = TDCFont::fsBold;
    c->SetFont(font);
    TQueltTreeNode* d = tree.AddChild(folder, "Red but plain");
    d->SetFontColor(128);
    TQueltTreeNode* sub = tree.AddChild(folder, "Sub folder");
    tree.AddChild(sub, "inner");

    // Only the five direct children become buttons; the grandchild under Sub folder does not.
    const QList<FolderButton> buttons = folderButtons(*folder, "/data/Product Photos/", 128);
    ASSERT_EQ(buttons.size(), 5);
    // A caption over 100 characters is cut to 100 plus an ellipsis, with the full caption kept as
    // the hint.
    EXPECT_EQ(buttons[0].caption, QString(100, 'x') + "...");
    EXPECT_EQ(buttons[0].hint, long101);
    EXPECT_EQ(buttons[0].tag, a->GetAbsoluteIndex());
    EXPECT_EQ(buttons[0].imageIndex, 7);
    EXPECT_FALSE(buttons[0].photo);

    // Entities are decoded and tags removed from the caption.
    EXPECT_EQ(buttons[1].caption, "Kestrin \"Pro\" & Dock");
    EXPECT_EQ(buttons[1].hint, buttons[1].caption);
    EXPECT_TRUE(buttons[1].photo);
    // A photo button takes its package path from the folder path and file name, and its two
    // thumbnail member names from the file stem.
    EXPECT_EQ(buttons[1].package, "/data/Product Photos/PH_Kestrin_1.KV");
    EXPECT_EQ(buttons[1].thumb42, "PH_Kestrin_1_42.jpg");
    EXPECT_EQ(buttons[1].thumb266, "PH_Kestrin_1_266.jpg");
    EXPECT_EQ(buttons[1].tag, b->GetAbsoluteIndex());

    // Highlighting needs both the given colour 128 and bold; the fourth button has the colour
    // alone and is not highlighted.
    EXPECT_TRUE(buttons[2].highlighted);
    EXPECT_FALSE(buttons[3].highlighted);
    EXPECT_FALSE(buttons[0].highlighted);
    EXPECT_TRUE(buttons[4].hasChildren);
    EXPECT_EQ(buttons[4].tag, sub->GetAbsoluteIndex());
}

TEST(FolderButtons, PhotoNamesAndThumbnailMembers) {
    // The ph_ prefix is matched without regard to case and only at the start of the name.
    EXPECT_TRUE(isPhotoFilename("ph_x.KV"));
    EXPECT_TRUE(isPhotoFilename("Ph_X.kv"));
    EXPECT_FALSE(isPhotoFilename("graph_x.KV"));
    EXPECT_FALSE(isPhotoFilename(""));
    EXPECT_EQ(thumbnailMemberName("ph_x.KV", "_42.jpg"), "ph_x_42.jpg");
    // Only the last extension is replaced, and a name without one just gets the suffix.
    EXPECT_EQ(thumbnailMemberName("ph_a.b.KV", "_266.jpg"), "ph_a.b_266.jpg");
    EXPECT_EQ(thumbnailMemberName("ph_noext", "_42.jpg"), "ph_noext_42.jpg");
}

TEST(FolderButtons, PackageNamesThatLeaveTheSourceFolderGetNoPackage) {
    TQueltTree tree;
    TQueltTreeNode* folder = tree.AddChild(nullptr, "Folder");
    // A name with parent-folder steps still counts as a photo, but its package path stays empty.
    tree.AddChild(folder, "bad")->Filename = "ph_../../etc/x.KV";
    const QList<FolderButton> buttons = folderButtons(*folder, "/data/", 128);
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_TRUE(buttons[0].photo);
    EXPECT_TRUE(buttons[0].package.isEmpty());
}

TEST(FolderPreview, AboveOrBelowTheButton) {
    const QPoint box(0, 26);
    // Top row (25): the preview would reach the title bar, so it goes below.
    PreviewPlace p = previewPlace(box, QPoint(104, 25), 54, 26);
    EXPECT_TRUE(p.below);
    EXPECT_EQ(p.topLeft, QPoint(106, 26 + 25 + 54 + 2));
    // Sixth row (64 x 5 + 25 = 345): above.
    p = previewPlace(box, QPoint(404, 345), 54, 26);
    EXPECT_FALSE(p.below);
    EXPECT_EQ(p.topLeft, QPoint(406, 26 + 345 - 276 - 2));
    // Scrolled so the sixth row shows at the top: below again.
    p = previewPlace(box, QPoint(404, 345 - 320), 54, 26);
    EXPECT_TRUE(p.below);
}

TEST(FolderPreview, WheelMovesFiveTimesTheDelta) {
    // The position moves against the wheel by five times its delta, 1000 - 5 x 120 = 400, and is
    // clamped to 0 and the given maximum.
    EXPECT_EQ(wheelScrollPosition(1000, 120, 5000), 400);
    EXPECT_EQ(wheelScrollPosition(1000, -120, 5000), 1600);
    EXPECT_EQ(wheelScrollPosition(100, 120, 5000), 0);
    EXPECT_EQ(wheelScrollPosition(4900, -120, 5000), 5000);
}
