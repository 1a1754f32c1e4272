// The page decisions of the main window that need no window: what a refused change of the tree's
// selection does instead, finding a node by id, what the PDF commands keep between runs, which
// commands a page turns on, and the layout setting read when the full-screen view ends.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "common/RegUtils.h"
#include "viewer/main/PrintCommands.h"
#include "viewer/main/TreeSelection.h"
#include "viewer/main/WindowLayout.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

// plain relies on the struct's defaults. It allows the change where the all-false "disabled" does
// not, so those defaults are not all false. Only the plain click lets the selection change. Ctrl
// pops out a document from source "3", is refused for source "7", and does nothing on a folder.
// Alt on a folder opens its address, while both keys together or no node do nothing.
TEST(TreeChanging, DecisionTable) {
    const QString base = "http://www.example.com/products/tessels/tavro_catalogs/";
    TQueltTree t;
    TQueltTreeNode* folder = t.AddChild(nullptr, "Servers");
    folder->Record_ID = "F12";
    TQueltTreeNode* doc = t.AddChild(folder, "Srv 100");
    doc->Record_ID = "1";
    doc->Filename = "Srv_100.KV";
    const TreeChangingState plain{}, ctrl{true, false, false, true}, alt{false, true, false, true},
        loading{false, false, true, true}, disabled{false, false, false, false}, both{true, true, false, true};
    struct Case {
        const char* name;
        TreeChangingState state;
        const TQueltTreeNode* node;
        QString source;
        bool allow;
        TreeChangingAction action;
    } cases[] = {
        {"a plain click", plain, doc, "3", true, TreeChangingAction::None},
        {"while a page loads", loading, doc, "3", false, TreeChangingAction::None},
        {"page container off", disabled, doc, "3", false, TreeChangingAction::None},
        {"ctrl on a Tessel", ctrl, doc, "3", false, TreeChangingAction::Popout},
        {"ctrl on a photo", ctrl, doc, "7", false, TreeChangingAction::PopoutRefused},
        {"ctrl on a folder", ctrl, folder, "3", false, TreeChangingAction::None},
        {"alt on a folder", alt, folder, "3", false, TreeChangingAction::OpenAddress},
        {"ctrl and alt", both, folder, "3", false, TreeChangingAction::None},
        {"no node", ctrl, nullptr, "3", false, TreeChangingAction::None},
    };
    for (const Case& c : cases) {
        const TreeChangingDecision d = decideTreeChanging(c.state, c.node, c.source, base);
        EXPECT_EQ(d.allow, c.allow) << c.name;
        EXPECT_EQ(d.action, c.action) << c.name;
    }
    // For source "3" the folder address takes the base's host, a fixed page path and the record id
    // lower-cased as anchor, so F12 becomes #f12.
    EXPECT_EQ(decideTreeChanging(alt, folder, "3", base).address,
              "http://www.example.com/products/tessels/north_america/north_america.html#f12");
}

// The case-sensitive default finds b's exact "ab1" and passes over a's "Ab1". Ignoring case finds
// a first, so the parent is visited before its child. "ab" matches nothing, since ids are compared
// whole.
TEST(TreeChanging, FindsTheFirstRecordById) {
    TQueltTree t;
    TQueltTreeNode* a = t.AddChild(nullptr, "a");
    a->Record_ID = "Ab1";
    TQueltTreeNode* b = t.AddChild(a, "b");
    b->Record_ID = "ab1";
    EXPECT_EQ(findRecord(t, "ab1"), b);
    EXPECT_EQ(findRecord(t, "ab1", Qt::CaseInsensitive), a);
    EXPECT_EQ(findRecord(t, "ab"), nullptr);
}

// The documents folder is returned until keepPdfFolder stores the folder of a saved file. Once
// that folder is deleted, the result falls back to documents again.
TEST(PrintCommands, PdfFolderIsKeptAndFallsBackToTheDocuments) {
    auto& box = *vxtest::Sandbox::current();
    const QString documents = box.path("docs/");
    const QString saved = box.path("pdfs/");
    QDir().mkpath(documents);
    QDir().mkpath(saved);
    EXPECT_EQ(pdfSaveFolder(documents), documents);
    keepPdfFolder(saved + "Tessel.pdf");
    EXPECT_EQ(pdfSaveFolder(documents), saved);
    QDir(saved).removeRecursively();
    EXPECT_EQ(pdfSaveFolder(documents), documents);
    // A value of another type cannot be read: the documents folder.
    WriteRegBool("App Settings", "PDF File Path", true);
    EXPECT_EQ(pdfSaveFolder(documents), documents);
}

// Filters alternate description and pattern, split on "|", and ";" between patterns becomes a
// space. A trailing description with no pattern is dropped. usageName strips only the last
// extension.
TEST(PrintCommands, DialogFiltersAndUsageNames) {
    EXPECT_EQ(saveDialogFilters("PDF Files|*.PDF"), QStringList{"PDF Files (*.PDF)"});
    EXPECT_EQ(saveDialogFilters("Pictures|*.jpg;*.png|All|*.*|dangling"),
              (QStringList{"Pictures (*.jpg *.png)", "All (*.*)"}));
    EXPECT_EQ(usageName("Srv_100.v2.KV"), "Srv_100.v2");
    EXPECT_EQ(usageName("Plain"), "Plain");
}

// Print follows the first argument of printRuleCommands, and find is on when printing or in a
// pop-out. Photo pages follow their argument for print but never turn on find.
TEST(PrintCommands, PageRulesSwitchPrintAndFind) {
    struct Case {
        const char* name;
        PageCommands commands;
        bool print, find;
    } cases[] = {
        {"document page", printRuleCommands(true, false), true, true},
        {"nothing to print", printRuleCommands(false, false), false, false},
        {"pop-out: its own find bar", printRuleCommands(false, true), false, true},
        {"photo page", photoPageCommands(true), true, false},
        {"photo page without print", photoPageCommands(false), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.commands.print, c.print) << c.name;
        EXPECT_EQ(c.commands.find, c.find) << c.name;
    }
}

// With no range, or a start below 1, the pages run from 1 to 9999. An end before the start, as in
// 4 to 2, also runs from the start to 9999, while 5 to 5 stays one page.
TEST(PrintCommands, PrintedPagesOfTheDialog) {
    struct Case {
        bool range;
        int from, to, wantFrom, wantTo;
    } cases[] = {
        {false, 2, 3, 1, 9999}, {true, 2, 3, 2, 3}, {true, 0, 3, 1, 9999}, {true, 4, 2, 4, 9999}, {true, 5, 5, 5, 5}};
    for (const Case& c : cases) {
        const PrintedPages p = printedPages(c.range, c.from, c.to);
        EXPECT_EQ(p.from, c.wantFrom) << c.range << " " << c.from << "-" << c.to;
        EXPECT_EQ(p.to, c.wantTo) << c.range << " " << c.from << "-" << c.to;
    }
}

// With no stored value the setting is on, and a stored false turns it off.
TEST(WindowLayout, ExtendedBordersAreOnUnlessSwitchedOff) {
    EXPECT_TRUE(extendedBordersSetting());
    WriteRegBool("App Settings", "Extended Borders", false);
    EXPECT_FALSE(extendedBordersSetting());
    // A value of another type cannot be read: on.
    WriteRegString("App Settings", "Extended Borders", "no");
    EXPECT_TRUE(extendedBordersSetting());
}
