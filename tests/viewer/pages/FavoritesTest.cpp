// The favourites list of a source: the stored "id,id," value, raw ids kept, equal captions kept
// apart by their ids, add, remove, move, and the floating window's placement.
#include "viewer/pages/Favorites.h"

#include "catalog/QueltTree.h"

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// Home > Notebooks > {Kestrin 14 (id a), Kestrin 14 (id b), Dock (id c)}
struct Tree {
    TQueltTree tree;
    Tree() {
        TQueltTreeNode* home = tree.AddChild(nullptr, "Home");
        home->Record_ID = "h";
        TQueltTreeNode* folder = tree.AddChild(home, "Notebooks");
        folder->Record_ID = "f";
        // The first two children share a caption and differ only by id.
        for (auto [caption, id] : {std::pair{"Kestrin 14", "a"}, {"Kestrin 14", "b"}, {"Dock", "c"}})
            tree.AddChild(folder, QString::fromUtf8(caption))->Record_ID = QString::fromUtf8(id);
    }
    // Scans every node of the tree in order and returns null when no node has the id.
    TQueltTreeNode* byId(const QString& id) {
        for (int i = 0; i < tree.GetCount(); ++i)
            if (tree.GetItem(i)->Record_ID == id)
                return tree.GetItem(i);
        return nullptr;
    }
};

} // namespace

TEST(FavoritesTest, StoredValueLoadsAndStoresBackWithRawIdsKept) {
    Tree t;
    FavoritesList list;
    // The stored value is ids each followed by a comma; captions come out in stored order and
    // storing writes the same text back.
    list.Load("c,a,", t.tree);
    EXPECT_EQ(list.captions(), (QStringList{"Dock", "Kestrin 14"}));
    EXPECT_EQ(list.StoredText(), "c,a,");

    // An id the pruned tree lacks shows raw and survives the next store.
    list.Load("c,gone-42,b,", t.tree);
    // The unknown id is listed under its raw text and flagged as not found.
    EXPECT_EQ(list.captions(), (QStringList{"Dock", "gone-42", "Kestrin 14"}));
    EXPECT_FALSE(list.entries()[1].found);
    list.Add(t.byId("a"));
    EXPECT_EQ(list.StoredText(), "c,gone-42,b,a,");

    // An empty value, a lone comma or commas with a trailing line break all load as an empty list
    // that stores as empty text.
    for (const char* empty : {"", ",", ",,\r\n"}) {
        list.Load(QString::fromUtf8(empty), t.tree);
        EXPECT_TRUE(list.isEmpty()) << empty;
        EXPECT_EQ(list.StoredText(), "");
    }
}

TEST(FavoritesTest, EqualCaptionsActOnTheChosenId) {
    Tree t;
    FavoritesList list;
    // Add appends a new id and returns its index, or returns the existing index for an id already
    // listed.
    EXPECT_EQ(list.Add(t.byId("b")), 0);
    EXPECT_EQ(list.Add(t.byId("a")), 1); // same caption, another document
    EXPECT_EQ(list.Add(t.byId("b")), 0); // already listed
    EXPECT_EQ(FavoritesList::NodeOf(list.entries()[0], t.tree), t.byId("b"));
    EXPECT_EQ(FavoritesList::NodeOf(list.entries()[1], t.tree), t.byId("a"));
    // Remove returns 0 while an entry remains and -1 once the list is empty; a null node is also
    // refused with -1.
    EXPECT_EQ(list.Remove(0), 0);
    EXPECT_EQ(list.StoredText(), "a,");
    EXPECT_EQ(list.Remove(0), -1);
    EXPECT_EQ(list.Add(nullptr), -1);
}

TEST(FavoritesTest, MoveTakesThePlaceOfTheTargetLine) {
    Tree t;
    FavoritesList list;
    list.Load("a,b,c,", t.tree);
    EXPECT_EQ(list.Move(0, 2), 2);
    EXPECT_EQ(list.StoredText(), "b,c,a,");
    EXPECT_EQ(list.Move(2, 99), 2); // dropped below the last line
    EXPECT_EQ(list.Move(2, 0), 0);
    EXPECT_EQ(list.StoredText(), "a,b,c,");
    // A trailing backslash is stripped from the source name.
    EXPECT_EQ(FavoritesSourceName("US\\"), "US");
}

TEST(FavoritesTest, PlacementKeepsTheWindowOnTheMainWindowsMonitor) {
    const QPoint under(300, 120);
    struct Case {
        const char* name;
        FavoritesPlacementInput in;
        QRect expected;
    } cases[] = {
        {"defaults", {{}, {}, {}, {}, under, QRect(0, 0, 1920, 1080)}, QRect(300, 120, 425, 175)},
        {"too small", {10, 20, 100, 50, under, QRect(0, 0, 1920, 1080)}, QRect(10, 20, 425, 175)},
        {"beyond the right", {1800, 20, 500, 200, under, QRect(0, 0, 1920, 1080)}, QRect(1420, 20, 500, 200)},
        {"below the bottom", {10, 1000, 500, 200, under, QRect(0, 0, 1920, 1080)}, QRect(10, 880, 500, 200)},
        {"negative", {-50, -5, 500, 200, under, QRect(0, 0, 1920, 1080)}, QRect(300, 120, 500, 200)},
        {"second monitor", {3700, 20, 500, 200, under, QRect(1920, 0, 1920, 1080)}, QRect(3340, 20, 500, 200)},
        {"left of the second",
         {100, 20, 500, 200, QPoint(2300, 120), QRect(1920, 0, 1920, 1080)},
         QRect(2300, 20, 500, 200)},
    };
    // Empty input takes the point under the main window and a 425 by 175 size, and smaller sizes
    // are raised to that; a window past the monitor's right or bottom is pulled back to end at
    // that edge, e.g. 3840 - 500 = 3340; a coordinate before the monitor's left or top is taken
    // from the point under the main window.
    for (const Case& c : cases)
        EXPECT_EQ(FavoritesPlacement(c.in), c.expected) << c.name;
}
