// The old-entry lookups, the Gateway's package decision by comment and its unchanged-manifest test
// on small hand-made manifests.
#include "update/ManifestDecisions.h"
#include "update/UpdateRunFiles.h"

#include "catalog/PackageComment.h"
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vx;

namespace {

TQueltTreeNode* add(TQueltTree& tree, TDCTreeNode* parent, const QString& text, const QString& id, int version = 1) {
    TQueltTreeNode* n = tree.AddChild(parent, text);
    n->Record_ID = id;
    n->Version = version;
    // The filename comes from the id ("7" gives "7.KV") and the date is fixed at 4 May 2009, so
    // two Manifests built alike save to the same stream.
    n->Filename = id + ".KV";
    n->Last_Modified = EncodeDate(2009, 5, 4);
    return n;
}

// Two folders holding the same item, one of them twice.
struct Manifest {
    TQueltTree tree;
    TQueltTreeNode *servers, *storage, *first, *second, *other;
    explicit Manifest(int version = 1) {
        // Node registration is done before any node is added.
        RegisterQueltTreeNode();
        servers = add(tree, nullptr, "Servers", "100");
        // Three nodes share Record_ID "7": two under parent id 100 with versions v and v+1, and
        // one under parent id 200 with v+2.
        first = add(tree, servers, "R1", "7", version);
        second = add(tree, servers, "R1 again", "7", version + 1);
        storage = add(tree, nullptr, "Storage", "200");
        other = add(tree, storage, "R1 in storage", "7", version + 2);
    }
};

} // namespace

TEST(ManifestDecisions, OldEntryIsTheFirstInTreeOrderUnderAParentOfTheSameId) {
    Manifest old;
    const RecordIndex index = indexByRecordId(old.tree);
    Manifest fresh;
    // Although old.second has the same text as fresh.second, the lookup returns old.first, the
    // first node with id 7 under a parent with id 100; text plays no part.
    EXPECT_EQ(findOldEntry(index, fresh.second), old.first);
    EXPECT_EQ(findOldEntry(index, fresh.other), old.other);
    // Id 7 under a parent with id 300 has no old entry, since the parent id must match too.
    TQueltTreeNode* elsewhere = add(fresh.tree, add(fresh.tree, nullptr, "Racks", "300"), "R1 in racks", "7");
    EXPECT_EQ(findOldEntry(index, elsewhere), nullptr);
    EXPECT_EQ(findOldEntry(index, add(fresh.tree, fresh.servers, "New", "8")), nullptr);
}

TEST(ManifestDecisions, ViewerDecisionVisitsEveryOldEntryInTreeOrder) {
    Manifest old(1); // versions 1, 2 and 3 in tree order
    const RecordIndex index = indexByRecordId(old.tree);
    const TDateTime recent = EncodeDate(2009, 5, 4);
    struct Case {
        int version;
        std::optional<TDateTime> written;
        bool download;
        QString action;
    } cases[] = {
        {4, recent, true, "File Version Update - from 3 to 4 "},
        {3, recent, true, "File Version Update - from 2 to 3 "},
        {1, recent, false, ""},
        {1, EncodeDate(2009, 5, 2), true, "File on disk is out of date"},
        {4, std::nullopt, true, "New File - Version 4 "},
    };
    for (const Case& c : cases) {
        Manifest fresh;
        TQueltTreeNode& item = *fresh.first;
        item.Version = c.version;
        decideViewerPackage(item, c.written, index);
        EXPECT_EQ(item.Download, c.download) << c.version;
        EXPECT_EQ(item.Action, c.action) << c.version;
    }
}

TEST(ManifestDecisions, GatewayManifestUnchangedApartFromTheDecisions) {
    struct Case {
        const char* what;
        std::function<void(Manifest& fresh, Manifest& installed)> change;
        bool fetchesAny;
        bool unchanged;
        // The cases show that Download and Action set on the installed tree do not count as a
        // change, while an Action set on the fresh tree still counts as unchanged but is not told
        // quickly.
        bool quickly; // told without streaming the fresh manifest on its own
    } cases[] = {
        {"the same", [](Manifest&, Manifest&) {}, false, true, true},
        {"something to fetch", [](Manifest&, Manifest&) {}, true, false, false},
        {"installed with the decisions of its run",
         [](Manifest&, Manifest& installed) {
             installed.first->Download = true;
             installed.first->Action = "New File - Version 1 ";
         },
         false, true, true},
        {"fetched with a status text",
         [](Manifest& fresh, Manifest&) { fresh.other->Action = "File on disk is out of date"; }, false, true, false},
        {"a version rose", [](Manifest& fresh, Manifest&) { fresh.second->Version = 9; }, false, false, false},
        {"a version rose, installed with decisions",
         [](Manifest& fresh, Manifest& installed) {
             fresh.second->Version = 9;
             installed.second->Download = true;
             installed.second->Action = "New File - Version 1 ";
         },
         false, false, false},
        {"a subscription went",
         [](Manifest& fresh, Manifest&) { fresh.other->Subscribe_To = !fresh.other->Subscribe_To; }, false, false,
         false},
        {"an item more", [](Manifest& fresh, Manifest&) { add(fresh.tree, fresh.storage, "New", "8"); }, false, false,
         false},
    };
    for (const Case& c : cases) {
        Manifest fresh, installed;
        c.change(fresh, installed);
        // Both streams are taken before the call, so the checks after it show whether either
        // function left a trace in the trees.
        const QByteArray freshStream = fresh.tree.SaveToStream();
        const QByteArray installedStream = installed.tree.SaveToStream();
        EXPECT_EQ(gatewayManifestUnchanged(fresh.tree, freshStream, installed.tree, installedStream, c.fetchesAny),
                  c.unchanged)
            << c.what;
        // The trees keep their decisions.
        EXPECT_EQ(fresh.tree.SaveToStream(), freshStream) << c.what;
        EXPECT_EQ(installed.tree.SaveToStream(), installedStream) << c.what;
        // The quick form gets no fresh stream, which is why the "fetched with a status text" case
        // is unchanged yet not quick.
        EXPECT_EQ(gatewayManifestUnchangedQuickly(fresh.tree, installed.tree, installedStream, c.fetchesAny), c.quickly)
            << c.what;
        EXPECT_EQ(fresh.tree.SaveToStream(), freshStream) << c.what;
        EXPECT_EQ(installed.tree.SaveToStream(), installedStream) << c.what;
    }
    Manifest fresh, installed;
    // An empty installed stream is never taken as unchanged, even for identical trees with nothing
    // to fetch.
    EXPECT_FALSE(gatewayManifestUnchanged(fresh.tree, fresh.tree.SaveToStream(), installed.tree, QByteArray(), false));
}

TEST(ManifestDecisions, RecordIndexKeepsIdsApartAcrossLengths) {
    // Short ids are hashed packed, long ones as Qt hashes them; both find exactly their own nodes.
    RegisterQueltTreeNode();
    // The ids cover the empty id, "7" against "7" plus a NUL, "70", both cases of "A", and lengths
    // of 7, 8 and 12.
    const QString ids[] = {"", "7", QString("7") + QChar(0), "70", "A", "a", "1234567", "12345678", "123456789012"};
    TQueltTree tree;
    for (const QString& id : ids)
        add(tree, nullptr, "Item " + id, id);
    const RecordIndex index = indexByRecordId(tree);
    for (const QString& id : ids) {
        const QList<TDCTreeNode*> found = index.values(id);
        // Each id finds one node, so no two of these ids share a key, including the pair that
        // differs by a trailing NUL.
        ASSERT_EQ(found.size(), 1) << qPrintable(id);
        EXPECT_EQ(recordId(found.first()), id);
        // The copy has its own storage, so equal keys and equal hashes with seed 42 must come from
        // the characters, not from where they are stored.
        const QString copy(id.constData(), id.size()); // equal text, other storage
        EXPECT_TRUE(TextKey(copy) == TextKey(id));
        EXPECT_EQ(qHash(TextKey(copy), 42), qHash(TextKey(id), 42));
    }
    // "77" is absent even though "7" and "70" are both present.
    EXPECT_FALSE(index.contains(QStringLiteral("77")));
}

TEST(ManifestDecisions, GatewayPackageFetchedWhenItsCommentIsNotTheOldEntrys) {
    // The installed package's comment against the old entry's date and version (the item no
    // newer): only a comment unlike "mmddyyyy.version" fetches it again. Rows share
    // dates and follow one another, as a manifest's items do.
    RegisterQueltTreeNode();
    struct Case {
        const char* what;
        TDateTime date;
        int version;
        QString comment;
        bool fetched;
    };
    const TDateTime may4 = EncodeDate(2009, 5, 4);
    const TDateTime dec31 = EncodeDate(1999, 12, 31);
    const Case cases[] = {
        {"same", may4, 1, "05042009.1", false},
        {"same, version of two digits", may4, 12, "05042009.12", false},
        {"version differs", may4, 1, "05042009.2", true},
        {"version longer", may4, 1, "05042009.10", true},
        {"version shorter", may4, 12, "05042009.1", true},
        {"day differs", may4, 1, "05052009.1", true},
        {"no dot", may4, 1, "050420091", true},
        {"empty", may4, 1, "", true},
        {"other date, same", dec31, 3, "12311999.3", false},
        {"other date, old entry's first date", dec31, 3, "05042009.3", true},
        {"first date again", may4, 0, "05042009.0", false},
        {"negative version", may4, -2, "05042009.-2", false},
        {"negative version, other sign", may4, -2, "05042009.2", true},
        {"largest version", may4, 2147483647, "05042009.2147483647", false},
        {"time of day does not count", may4 + 0.5, 1, "05042009.1", false},
    };
    for (const Case& c : cases) {
        TQueltTree tree;
        TQueltTreeNode* item = add(tree, nullptr, "Item", "7", 1);
        // The old entry shares id 7 but sits apart from the item; its date and version give the
        // expected comment, for example 4 May 2009 and version 12 give "05042009.12".
        TQueltTreeNode* old = add(tree, nullptr, "Old", "7", c.version);
        old->Version = c.version;
        old->Last_Modified = c.date;
        item->Version = c.version; // never newer than the old entry's
        item->Download = false;
        decideGatewayPackage(*item, true, old, [&] { return c.comment; });
        EXPECT_EQ(item->Download, c.fetched) << c.what;
        // The loop also checks that the item is fetched exactly when the comment differs from
        // packageCommentText's output for the old entry's date and version, so the table doubles
        // as a test of that format.
        EXPECT_EQ(packageCommentText(c.date, c.version) == c.comment, !c.fetched) << c.what;
    }
}
