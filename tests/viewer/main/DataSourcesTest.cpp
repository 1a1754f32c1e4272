// The data-source list (load, repair, prune, default list), the subscription prune of a catalogue,
// the highlight store and the per-source id lists.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "catalog/stored/StoredFiles.h"
#include "platform/DateTime.h"
#include "platform/ZipArchive.h"
#include "viewer/main/DataSourceList.h"
#include "viewer/search/SearchEngine.h"

#include <QImage>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace vx;
using namespace vx::viewer;

namespace {

struct Src {
    const char* id;
    const char* caption;
    bool checked;
};

// A list of groups, each with its sources: {"G:1:Tessels", "2:Worldwide", ...}; "-" unchecked.
void buildList(TQueltTree& t, const QStringList& rows) {
    // group starts null, so source rows before any "G:" row become top-level nodes.
    TQueltTreeNode* group = nullptr;
    for (const QString& s : rows) {
        // "G:8:DS" splits into "G", "8", "DS": the group gets id 8 and caption DS at the root.
        if (s.startsWith("G:")) {
            const QStringList p = s.split(':');
            group = t.AddChild(nullptr, p[2]);
            group->Record_ID = p[1];
            continue;
        }
        // The leading "-" is removed before splitting, so "-9:DS" gives id 9, caption DS,
        // unchecked.
        const bool unchecked = s.startsWith('-');
        const QStringList p = QString(s).remove(0, unchecked ? 1 : 0).split(':');
        TQueltTreeNode* n = t.AddChild(group, p[1]);
        n->Record_ID = p[0];
        // "2:A" gets the file name "A Folder\\".
        n->Filename = p[1] + " Folder\\";
        n->SetNodeType(ntCheckBox);
        n->SetChecked(!unchecked);
    }
}

// Each node in flat order as one dot per level and its id: group 1 with source 2 gives "1", ".2".
QStringList shape(const TQueltTree& t) {
    QStringList out;
    for (int i = 0; i < t.GetCount(); ++i) {
        const TQueltTreeNode* n = t.GetItem(i);
        out << QString(n->GetLevel(), '.') + n->Record_ID;
    }
    return out;
}

} // namespace

// The cases show the repaired order: group 8 with source 9 right after the first group's sources
// and before group 6. 41000 is the Last_Modified given to an added source 9.
TEST(DataSourceList, RepairTable) {
    struct Case {
        const char* name;
        QStringList list;
        QStringList after;
        bool changed;
    } cases[] = {
        {"in place",
         {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:8:DS", "9:DS", "G:6:P", "7:P"},
         {"1", ".2", ".3", ".4", ".5", "8", ".9", "6", ".7"},
         false},
        {"photos before sheets: up one place",
         {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:6:P", "7:P", "G:8:DS", "9:DS"},
         {"1", ".2", ".3", ".4", ".5", "8", ".9", "6", ".7"},
         true},
        {"no source 9: added under 8",
         {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:8:DS", "G:6:P", "7:P"},
         {"1", ".2", ".3", ".4", ".5", "8", ".9", "6", ".7"},
         true},
        {"9 elsewhere: the empty group takes it",
         {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:8:DS", "G:6:P", "7:P", "9:DS"},
         {"1", ".2", ".3", ".4", ".5", "8", ".9", "6", ".7"},
         true},
        {"group above its place stays", {"G:8:DS", "9:DS", "G:1:T", "2:A"}, {"8", ".9", "1", ".2"}, false},
    };
    for (const Case& c : cases) {
        TQueltTree t;
        buildList(t, c.list);
        // Repair returns true only when it changed the tree.
        EXPECT_EQ(repairDataSourceList(t, 41000), c.changed) << c.name;
        EXPECT_EQ(shape(t), c.after) << c.name;
    }
    // Two groups further down move one place per load.
    TQueltTree t;
    // Group 8 starts at flat index 9 behind groups 6 and 10; the first repair moves it above group
    // 10 to index 7, the second above group 6 to index 5, and the third finds nothing to move.
    buildList(t, {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:6:P", "7:P", "G:10:X", "11:X", "G:8:DS", "9:DS"});
    repairDataSourceList(t, 41000);
    EXPECT_EQ(t.GetItem(7)->Record_ID, "8");
    repairDataSourceList(t, 41000);
    EXPECT_EQ(t.GetItem(5)->Record_ID, "8");
    EXPECT_FALSE(repairDataSourceList(t, 41000));
}

TEST(DataSourceList, AddedSourceNineCarriesItsRecord) {
    TQueltTree t;
    buildList(t, {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:8:DS", "G:6:P", "7:P"});
    // The added source sits at flat index 6, right under group 8 at index 5.
    ASSERT_TRUE(repairDataSourceList(t, 41234));
    const TQueltTreeNode* nine = t.GetItem(6);
    // The new node gets the fixed caption, a file name of caption plus backslash, version 1, the
    // passed date 41234, discontinued with date 36161, a check box and no font styles.
    EXPECT_EQ(nine->Text(), "Worldwide Product Data Sheets");
    EXPECT_EQ(nine->Filename, "Worldwide Product Data Sheets\\");
    EXPECT_EQ(nine->Version, 1);
    EXPECT_EQ(nine->Last_Modified, 41234);
    EXPECT_TRUE(nine->Discontinued);
    EXPECT_EQ(nine->Discontinued_Date, 36161);
    EXPECT_EQ(nine->NodeType(), ntCheckBox);
    EXPECT_EQ(nine->GetFont().Styles, 0);
}

TEST(DataSourceList, PruneDropsUncheckedAndEmptiedGroups) {
    TQueltTree t;
    buildList(t, {"G:1:T", "2:A", "-3:B", "G:8:DS", "-9:DS", "G:6:P", "7:P"});
    // Unchecked 3 goes; 9 goes too, and group 8, left empty, goes with it.
    pruneUncheckedSources(t);
    EXPECT_EQ(shape(t), (QStringList{"1", ".2", "6", ".7"}));
}

class DataSourceFolder : public ::testing::Test {
protected:
    // Creates "data/" in the current sandbox; the tests write their lists and packages there.
    void SetUp() override {
        dir = vxtest::Sandbox::current()->path("data/");
        QDir().mkpath(dir);
    }
    QString dir;
};

TEST_F(DataSourceFolder, LoadSavesRepairsAndKeepsUsersList) {
    TQueltTree t;
    buildList(t, {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:6:P", "7:P", "G:8:DS", "-9:DS"});
    // The saved list has group 6 before 8 and source 9 unchecked, so it needs repair.
    ASSERT_TRUE(t.SaveToFile(dir + "Catalogs.dat", "1.0"));
    TQueltTree list;
    const DataSourceListLoad r = loadDataSourceList(list, dir, storedCatalogFile(), 41000);
    EXPECT_FALSE(r.deletedBroken);
    EXPECT_FALSE(r.wroteDefault);
    // The unchecked sheets source and its group are gone from the list, not from the file.
    EXPECT_EQ(shape(list), (QStringList{"1", ".2", ".3", ".4", ".5", "6", ".7"}));
    // A list written without group fonts shows its groups bold all the same.
    EXPECT_TRUE(list.GetItem(0)->GetFont().Styles & TDCFont::fsBold);
    EXPECT_TRUE(list.GetItem(5)->GetFont().Styles & TDCFont::fsBold);
    EXPECT_FALSE(list.GetItem(1)->GetFont().Styles & TDCFont::fsBold);
    // The file on disk holds the repaired order and all nine nodes, the unchecked one too.
    TQueltTree saved;
    ASSERT_TRUE(saved.LoadFromFile(dir + "Catalogs.dat").ok());
    EXPECT_EQ(saved.GetItem(5)->Record_ID, "8");
    EXPECT_EQ(saved.GetCount(), 9);
}

TEST_F(DataSourceFolder, UnreadableListGivesTheDefaultWithManifestsChecked) {
    // A file that begins like a zip but is none is expected deleted as broken and replaced with
    // the default list.
    ASSERT_TRUE(vxtest::Sandbox::current()->writeFile("data/Catalogs.DAT", "PK not really a zip").size() > 0);
    // An empty manifest in "U.S. Tessels" makes that source checked in the default list.
    QDir().mkpath(dir + "U.S. Tessels");
    QFile man(dir + "U.S. Tessels/catalog.MAN");
    ASSERT_TRUE(man.open(QIODevice::WriteOnly));
    man.close();
    TQueltTree list;
    const DataSourceListLoad r = loadDataSourceList(list, dir, storedCatalogFile(), 41000);
    EXPECT_TRUE(r.deletedBroken);
    EXPECT_TRUE(r.wroteDefault);
    EXPECT_FALSE(r.defaultFailed);
    ASSERT_EQ(list.GetCount(), 9);
    EXPECT_EQ(shape(list), (QStringList{"1", ".2", ".3", ".4", ".5", "8", ".9", "6", ".7"}));
    EXPECT_EQ(list.GetItem(0)->Text(), "Tessels");
    EXPECT_TRUE(list.GetItem(0)->GetFont().Styles & TDCFont::fsBold);
    EXPECT_EQ(list.GetItem(1)->Filename, "Worldwide Tessels\\");
    EXPECT_EQ(list.GetItem(1)->Last_Modified, 40032);
    EXPECT_FALSE(list.GetItem(1)->GetChecked());
    EXPECT_TRUE(list.GetItem(2)->GetChecked()); // "U.S." holds a manifest
    // The stored file names its entry as the original did; the checks are saved over it.
    ZipReader zip;
    ASSERT_TRUE(zip.openData(storedCatalogFile()));
    EXPECT_EQ(zip.names(), QStringList{"Stored Catalogs.DAT"});
    // Reloading from disk shows the check was saved.
    TQueltTree again;
    ASSERT_TRUE(again.LoadFromFile(dir + "Catalogs.DAT").ok());
    EXPECT_TRUE(again.GetItem(2)->GetChecked());
}

TEST_F(DataSourceFolder, MissingFolderAndFailedDefault) {
    TQueltTree list;
    // A missing folder is reported; empty default bytes give defaultFailed and leave the list
    // empty.
    EXPECT_TRUE(loadDataSourceList(list, dir + "nowhere/", storedCatalogFile(), 41000).dataSourcesDirMissing);
    EXPECT_TRUE(loadDataSourceList(list, dir, QByteArray(), 41000).defaultFailed);
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(DataSourceFolder, FailedSaveOfARepairedListKeepsTheFile) {
    // The loader runs as an unprivileged user in a child; a negative result means there is no such
    // user, and the test skips.
    if (vxtest::runUnprivileged([] { return 0; }) < 0)
        GTEST_SKIP() << "no unprivileged user";
    TQueltTree t;
    buildList(t, {"G:1:T", "2:A", "3:B", "4:C", "5:D", "G:6:P", "7:P", "G:8:DS", "9:DS"});
    ASSERT_TRUE(t.SaveToFile(dir + "Catalogs.dat", "1.0"));
    const QByteArray before = vxtest::readFile(dir + "Catalogs.dat");
    // The file and folder are made readable but not writable by others, so the child can read the
    // list but cannot save its repair.
    vxtest::Sandbox::current()->openToOthers();
    QFile(dir + "Catalogs.dat").setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadOther);
    QFile(dir).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther |
                              QFileDevice::ExeOther);
    const QString folder = dir;
    const int code = vxtest::runUnprivileged([folder] {
        TQueltTree list;
        const DataSourceListLoad r = loadDataSourceList(list, folder, QByteArray("x"), 41000);
        // The child passes only if the save failed, the file was not treated as broken and the
        // list still holds nine nodes.
        return r.repairSaveFailed && !r.deletedBroken && list.GetCount() == 9 ? 0 : 1;
    });
    QFile(dir).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(code, 0);
    // The list on disk is byte for byte as before.
    EXPECT_EQ(vxtest::readFile(dir + "Catalogs.dat"), before);
}

TEST(IdLists, WholeIds) {
    // Ids match whole: "12" is not found in "5,112\r\n7", and an empty id is not found in an empty
    // list.
    EXPECT_TRUE(containsId("5,112\r\n7", "112"));
    EXPECT_FALSE(containsId("5,112\r\n7", "12"));
    EXPECT_FALSE(containsId("", ""));
    // splitIds trims spaces and drops blank entries between commas and line breaks.
    EXPECT_EQ(splitIds(" 1, 2\r\n\r\n3 "), (QStringList{"1", "2", "3"}));
    struct Case {
        const char* list;
        QStringList remove;
        const char* after;
    } removes[] = {
        {"112,5", {"12"}, "112,5"}, {"12,112,5", {"12"}, "112,5"}, {"5,12", {"12", "40"}, "5"}, {"12", {"12"}, ""}};
    for (const Case& c : removes)
        EXPECT_EQ(removeIds(QString::fromUtf8(c.list), c.remove), QString::fromUtf8(c.after)) << c.list;
    // The id, then the extras, are appended if absent: "" gives "40,4,1"; "4" already holds 4, so
    // "4,40,1"; "112" does not hold "12".
    EXPECT_EQ(addExpandedIds("", "40", {"4", "1"}), "40,4,1");
    EXPECT_EQ(addExpandedIds("4", "40", {"4", "1"}), "4,40,1");
    EXPECT_EQ(addExpandedIds("112", "12", {}), "112,12");
    EXPECT_EQ(tidyIdList(",1,,2,"), "1,2,"); // a short list keeps its trailing comma
    // Empty entries go; this longer list loses its trailing comma too.
    EXPECT_EQ(tidyIdList(",10,,20,30,"), "10,20,30");
    EXPECT_EQ(tidyIdList(","), "");
}

namespace {

// Root folder "1" (home page first), folder "10" with documents "101" (unsubscribed) and "102",
// folder "20" whose only document "201" is unsubscribed, document "12".
void buildCatalogue(TQueltTree& t) {
    // Primary_Filename swaps ".KV" for ".html", so the folders, with no file, have no primary
    // file.
    const auto add = [&](TQueltTreeNode* parent, const QString& id, const QString& caption, const QString& file,
                         bool subscribed) {
        TQueltTreeNode* n = t.AddChild(parent, caption);
        n->Record_ID = id;
        n->Filename = file;
        n->Primary_Filename = QString(file).replace(".KV", ".html");
        n->Subscribe_To = subscribed;
        return n;
    };
    add(nullptr, "1", "Home", "home.KV", true);
    TQueltTreeNode* f10 = add(nullptr, "10", "Servers \u2013 Racks", "", true);
    add(f10, "101", "Old \u2014 one", "old.KV", false);
    add(f10, "102", "New", "new.KV", true);
    TQueltTreeNode* f20 = add(nullptr, "20", "Gone", "", true);
    add(f20, "201", "Gone doc", "shared.KV", false);
    add(nullptr, "12", "Twelve", "shared.kv", true);
    // An unsubscribed node whose file is a path out of the folder, not a plain name.
    add(nullptr, "13", "Escape", "../outside.KV", false);
}

} // namespace

TEST_F(DataSourceFolder, CataloguePrune) {
    const QString src = dir + "Worldwide Tessels/";
    // "SHARED.KV" differs in case from "12"'s "shared.kv"; outside.KV lies one level above the
    // source folder.
    for (const char* f : {"home.KV", "old.KV", "new.KV", "SHARED.KV"})
        vxtest::Sandbox::current()->writeFile("data/Worldwide Tessels/" + QString::fromUtf8(f), "x");
    vxtest::Sandbox::current()->writeFile("data/outside.KV", "x");
    TQueltTree t;
    buildCatalogue(t);
    CataloguePruneOptions o;
    o.sourceDir = src;
    o.deletePackages = true;
    o.highlightText = "102\r\n1";
    const CataloguePruneResult r = pruneCatalogue(t, o);
    EXPECT_TRUE(r.partial);
    // 101 is unsubscribed, 20 goes with its unsubscribed 201, and 13 goes; folder 10 stays because
    // 102 remains. Unsubscribed nodes make the result partial.
    EXPECT_EQ(shape(t), (QStringList{"1", "10", ".102", "12"}));
    // Only old.KV is deleted: SHARED.KV is still named by "12" in another case, and the path of 13
    // is no plain name.
    EXPECT_FALSE(QFileInfo::exists(src + "old.KV"));
    EXPECT_TRUE(QFileInfo::exists(src + "SHARED.KV")); // still named by "12"
    EXPECT_TRUE(QFileInfo::exists(src + "new.KV"));
    EXPECT_TRUE(QFileInfo::exists(dir + "outside.KV")); // not a plain name
    EXPECT_EQ(r.deletedFiles.size(), 1);
    // The en dash in "Servers – Racks" becomes a hyphen.
    EXPECT_EQ(t.GetItem(1)->Text(), "Servers - Racks");
    // "102" and its folder are highlighted; "12" is not matched by the "1" or "102" of the store.
    EXPECT_TRUE(t.GetItem(2)->Search_Match);
    EXPECT_TRUE(t.GetItem(2)->GetFont().Styles & TDCFont::fsBold);
    // No colour is set in the options, and highlighted nodes get colour 128.
    EXPECT_EQ(t.GetItem(2)->GetFont().Color, 128);
    // Folder 10 is bold as the parent of a highlighted node, but is no match itself.
    EXPECT_TRUE(t.GetItem(1)->GetFont().Styles & TDCFont::fsBold);
    EXPECT_FALSE(t.GetItem(1)->Search_Match);
    EXPECT_FALSE(t.GetItem(3)->Search_Match);
    EXPECT_TRUE(t.GetItem(0)->Search_Match);
    // The store is written anew from the matched nodes in tree order: "1", then "102".
    EXPECT_EQ(highlightStoreText(t), "1\r\n102");
}

namespace {

// The prune's literal steps: rows from the last to the first, each looked up by its index.
bool prunedByIndex(TQueltTree& t, const CataloguePruneOptions& o) {
    bool partial = false;
    // Walking from the last index down, a deletion at i shifts no index below i, and the children
    // it takes were already visited. A folder whose children all went has a count of 0 when
    // reached, so it goes too.
    for (int i = t.GetCount() - 1; i >= 0; --i) {
        TQueltTreeNode* n = t.GetItem(i);
        // Any unsubscribed node makes the prune partial, whether or not it is deleted.
        if (!n->Subscribe_To)
            partial = true;
        if (n->Subscribe_To && (!n->Primary_Filename.isEmpty() || n->HasChildren() || n->GetCount() > 0))
            continue;
        n->Delete();
    }
    const QStringList ids = splitIds(o.highlightText);
    // The second pass swaps en and em dashes for hyphens and marks nodes whose id is in the store,
    // if highlighting is on.
    for (int i = t.GetCount() - 1; i >= 0; --i) {
        TQueltTreeNode* n = t.GetItem(i);
        QString caption = n->Text();
        if (caption.contains(QChar(0x2013)) || caption.contains(QChar(0x2014)))
            n->SetText(caption.replace(QChar(0x2013), '-').replace(QChar(0x2014), '-'));
        if (o.doHighlight && !n->Record_ID.isEmpty() && ids.contains(n->Record_ID))
            markHighlighted(n, o.highlightColor);
    }
    return partial;
}

// A manifest of n nodes in a seeded shape: parents drawn from the last few nodes (depth), about
// one in `unsubscribed` not subscribed, folders without primary files, empty folders, dashes.
void buildManifest(TQueltTree& t, quint32 seed, int n, int unsubscribed) {
    // Seeded, so the two trees of a case built with the same seed have the same shape.
    QRandomGenerator rng(seed);
    std::vector<TQueltTreeNode*> nodes;
    for (int k = 0; k < n; ++k) {
        // The first node, and one in four after it, goes to the root; the rest go under one of the
        // last six or fewer nodes.
        TQueltTreeNode* parent = nodes.empty() || rng.bounded(4) == 0
                                     ? nullptr
                                     : nodes[nodes.size() - 1 - rng.bounded(int(std::min<size_t>(nodes.size(), 6)))];
        // One in five gets an en dash; of the rest, one in five an em dash.
        const QString dash = rng.bounded(5) == 0   ? QString(QChar(0x2013))
                             : rng.bounded(5) == 0 ? QString(QChar(0x2014))
                                                   : "";
        TQueltTreeNode* node = t.AddChild(parent, QString("Item %1 %2 x").arg(k).arg(dash));
        node->Record_ID = QString::number(k);
        node->Filename = QString("p%1.KV").arg(k);
        if (rng.bounded(2) == 0)
            node->Primary_Filename = QString("p%1.html").arg(k);
        // With unsubscribed 1, bounded(1) is always 0, so nothing is subscribed; with 2 about half
        // are, with 8 about seven in eight.
        node->Subscribe_To = rng.bounded(unsubscribed) != 0;
        // One in ten is flagged as having children without any, which keeps it if it is
        // subscribed.
        if (rng.bounded(10) == 0)
            node->SetHasChildren(true);
        nodes.push_back(node);
    }
}

} // namespace

// pruneCatalogue must match the reference steps in partial, the order of deletions, the saved
// bytes and where the selection ends.
TEST(CataloguePrune, LeavesTheTreeAsTheRowByRowStepsDo) {
    struct Case {
        const char* name;
        std::function<void(TQueltTree&)> build;
    } cases[] = {
        {"the small catalogue", buildCatalogue},
        {"flat, nothing subscribed",
         [](TQueltTree& t) {
             for (int k = 0; k < 3000; ++k) {
                 TQueltTreeNode* n = t.AddChild(nullptr, QString("Item %1").arg(k));
                 n->Record_ID = QString::number(k);
             }
         }},
        {"one folder of unsubscribed leaves",
         [](TQueltTree& t) {
             // Every seventh leaf is subscribed, but none has a primary file.
             TQueltTreeNode* folder = t.AddChild(nullptr, "Folder");
             folder->Subscribe_To = true;
             for (int k = 0; k < 3000; ++k)
                 t.AddChild(folder, QString("Item %1").arg(k))->Subscribe_To = k % 7 == 0;
         }},
        {"a deep chain whose leaf goes",
         [](TQueltTree& t) {
             // A 200-level chain with no primary files: the leaf goes, and each parent, once
             // empty, goes as the walk moves up.
             TQueltTreeNode* p = nullptr;
             for (int k = 0; k < 200; ++k) {
                 p = t.AddChild(p, QString("Level %1").arg(k));
                 p->Subscribe_To = true;
             }
         }},
        {"mixed, mostly subscribed", [](TQueltTree& t) { buildManifest(t, 1, 2000, 8); }},
        {"mixed, half subscribed", [](TQueltTree& t) { buildManifest(t, 2, 2000, 2); }},
        {"mixed, seldom subscribed", [](TQueltTree& t) { buildManifest(t, 3, 2000, 1); }},
        {"mixed, small", [](TQueltTree& t) { buildManifest(t, 4, 40, 3); }},
    };
    for (const Case& c : cases) {
        for (const bool inUpdate : {false, true}) {
            // Before the trees: their destruction reports deletions too.
            QStringList expectedDeleted;
            QStringList deleted;
            TQueltTree expected;
            TQueltTree pruned;
            c.build(expected);
            c.build(pruned);
            // The selection moves as nodes go; the deletions are seen in the same order.
            if (expected.GetCount() > 2) {
                expected.SetSelected(expected.GetItem(expected.GetCount() / 2));
                pruned.SetSelected(pruned.GetItem(pruned.GetCount() / 2));
            }
            expected.OnDeletion = [&](TDCCustomTreeView*, TDCTreeNode* n) { expectedDeleted << n->Text(); };
            pruned.OnDeletion = [&](TDCCustomTreeView*, TDCTreeNode* n) { deleted << n->Text(); };
            CataloguePruneOptions o;
            o.highlightText = "3\r\n17\r\n250\r\n1999";
            bool expectedPartial = false;
            CataloguePruneResult r;
            {
                std::optional<TTreeUpdate> a;
                std::optional<TTreeUpdate> b;
                if (inUpdate) {
                    a.emplace(expected.Items());
                    b.emplace(pruned.Items());
                }
                expectedPartial = prunedByIndex(expected, o);
                r = pruneCatalogue(pruned, o);
            }
            EXPECT_EQ(r.partial, expectedPartial) << c.name;
            EXPECT_EQ(deleted, expectedDeleted) << c.name;
            EXPECT_EQ(pruned.SaveToStream(), expected.SaveToStream()) << c.name << (inUpdate ? " in an update" : "");
            EXPECT_EQ(pruned.GetSelected() ? pruned.GetSelected()->Text() : QString(),
                      expected.GetSelected() ? expected.GetSelected()->Text() : QString())
                << c.name;
        }
    }
}

TEST_F(DataSourceFolder, PruneDeletesOnlyPackagesThatExistInAnyLetterCase) {
    // Many dropped items whose packages were never fetched, two that were.
    const QString src = dir + "Many/";
    // "P7.kv" differs in case from the node's "p7.KV", yet it is expected deleted.
    vxtest::Sandbox::current()->writeFile("data/Many/P7.kv", "x");
    vxtest::Sandbox::current()->writeFile("data/Many/p9.KV", "x");
    vxtest::Sandbox::current()->writeFile("data/Many/keep.KV", "x");
    TQueltTree t;
    for (int k = 0; k < 2000; ++k) {
        TQueltTreeNode* n = t.AddChild(nullptr, QString("Item %1").arg(k));
        n->Filename = QString("p%1.KV").arg(k);
    }
    TQueltTreeNode* kept = t.AddChild(nullptr, "Kept");
    kept->Filename = "keep.KV";
    kept->Primary_Filename = "keep.html";
    kept->Subscribe_To = true;
    CataloguePruneOptions o;
    o.sourceDir = src;
    o.deletePackages = true;
    // The 2000 items have no primary file and go; only the subscribed "Kept" with its primary file
    // stays.
    const CataloguePruneResult r = pruneCatalogue(t, o);
    EXPECT_EQ(t.GetCount(), 1);
    QStringList deleted;
    for (const QString& f : r.deletedFiles)
        deleted << QFileInfo(f).fileName();
    deleted.sort();
    EXPECT_EQ(deleted, (QStringList{"P7.kv", "p9.KV"}));
    // Only keep.KV is left in the folder.
    EXPECT_EQ(QDir(src).entryList(QDir::Files), QStringList{"keep.KV"});
}

TEST_F(DataSourceFolder, NetworkDataKeepsPackages) {
    vxtest::Sandbox::current()->writeFile("data/W/old.KV", "x");
    TQueltTree t;
    buildCatalogue(t);
    CataloguePruneOptions o;
    o.sourceDir = dir + "W/";
    // With deletePackages off no file goes, and the result is still partial.
    o.deletePackages = false;
    const CataloguePruneResult r = pruneCatalogue(t, o);
    EXPECT_TRUE(r.partial);
    EXPECT_TRUE(r.deletedFiles.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(dir + "W/old.KV"));
}

TEST(StoredFiles, HeaderFooterTemplates) {
    ZipReader zip;
    // The stored zip opens from memory with these five entries.
    ASSERT_TRUE(zip.openData(storedHeaderFooterZip())) << qPrintable(zip.errorString());
    EXPECT_EQ(zip.names(),
              (QStringList{"Footer.html", "Header.html", "Help Footer.html", "Help Header.html", "QueltLogo.gif"}));
    EXPECT_TRUE(zip.test());
    // A missing entry reads as empty, so every needle check for it fails.
    const QByteArray header = zip.read("Header.html").value_or("");
    for (const char* needle : {"Tessels", "[title]", "[Section]", "Futura Md BT, Futura Md, "})
        EXPECT_TRUE(header.contains(needle)) << needle;
    const QByteArray footer = zip.read("Footer.html").value_or("");
    for (const char* needle : {"QueltLogo.gif", "[id]", "[division]", "Version [version]", "[date]",
                               "Page <kvPageNumber/>", "Futura Lt BT, Futura Lt, "})
        EXPECT_TRUE(footer.contains(needle)) << needle;
    const QString folder = vxtest::Sandbox::current()->path("hf/");
    // extractAll writes the entries into the sandbox folder.
    EXPECT_TRUE(zip.extractAll(folder)) << qPrintable(zip.errorString());
    EXPECT_TRUE(QFileInfo::exists(folder + "QueltLogo.gif"));
}
