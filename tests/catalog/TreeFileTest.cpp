#include "Sandbox.h"
#include "StreamBytes.h"
#include "TreeTestSupport.h"
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "platform/LocaleSource.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

#include "Sanitizers.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

using namespace vx;
using vxtest::EventLog;
using vxtest::hex;
using vxtest::shortString;

namespace {

// Root "Data Sources" (bold group, expanded) with a checked child and a document.
void fillCatalogue(TQueltTree& tree) {
    TQueltTreeNode* group = tree.AddChild(nullptr, "Data Sources");
    TDCFont bold;
    bold.Charset = 1;
    bold.Color = -16777208;
    bold.Height = -11;
    bold.Name = "MS Sans Serif";
    bold.Pitch = TDCFont::fpVariable;
    bold.Styles = TDCFont::fsBold;
    group->SetFont(bold);
    group->Record_ID = "8";
    TQueltTreeNode* ww = tree.AddChild(group, "Worldwide");
    ww->SetNodeType(ntCheckBox);
    ww->SetState(cbChecked);
    ww->SetImageIndex(1);
    ww->SetSelectedIndex(1);
    ww->Record_ID = "2";
    ww->Version = 12;
    ww->Last_Modified = 40938.25;
    ww->Filename = QString("Worldwide Tessels") + QChar(0xAE);
    ww->Subscribe_To = true;
    ww->Signature = "123456";
    ww->Viewer_Version = 7;
    TQueltTreeNode* doc = tree.AddChild(ww, "");
    doc->Record_ID = "DOC1";
    group->Expand(false);
}

} // namespace

TEST(TreeFile, GoldenStreamsFromRealNodes) {
    TQueltTree empty;
    EXPECT_EQ(empty.SaveToStream(), hex("00010000 0000FE"));

    TDCTree plain;
    TDCTreeNode* n = plain.Items().AddChild(nullptr, "Welcome");
    n->SetNodeType(ntCheckBox);
    n->SetState(cbChecked);
    n->SetImageIndex(1);
    n->SetSelectedIndex(1);
    plain.Items().AddChild(nullptr, "");
    const QByteArray expected = hex("0001 02000000") + hex("00 00000000") + hex("04 01 01000000") + hex("05 03") +
                                shortString("ntCheckBox") + hex("09 01 01000000") + hex("0A 03") +
                                shortString("cbChecked") + hex("0C 0A") + shortString("Welcome") + hex("FE") +
                                hex("00 00000000 0C0A00 FE") + hex("FE");
    EXPECT_EQ(plain.SaveToStream(), expected);

    TQueltTree tree;
    fillCatalogue(tree);
    const QByteArray bytes = tree.SaveToStream();
    const QByteArray fontRecord =
        hex("02 07") + shortString("Charset") + hex("01 01000000") + shortString("Color") + hex("01 080000FF") +
        shortString("Height") + hex("01 F5FFFFFF") + shortString("Name") + hex("0A") + shortString("MS Sans Serif") +
        shortString("Pitch") + hex("03") + shortString("fpVariable") + shortString("Style") + hex("06") +
        shortString("fsBold") + hex("00") + hex("00") + hex("03 FF 01") + hex("07 FF 00");
    EXPECT_TRUE(bytes.contains(fontRecord));
    // The document's data block: Record_ID, then "0" for Version, ..., "0" Viewer_Version, "" Signature.
    EXPECT_TRUE(bytes.contains(hex("FE 04000000") + "DOC1" + hex("01000000") + "0" + hex("01000000") + "0"));
    EXPECT_TRUE(bytes.contains(hex("01000000") + "7" + hex("06000000") + "123456"));
}

// The stream is written straight from the nodes; the stream model writes the same bytes.
TEST(TreeFile, StreamFromNodesMatchesTheModelWriter) {
    TQueltTree tree;
    fillCatalogue(tree);
    TQueltTreeNode* odd = tree.AddChild(nullptr, QString(300, QLatin1Char('x')) + QChar(0x20AC));
    odd->SetAllowGrayed(true);
    odd->SetNodeType(ntRadioButton);
    odd->SetOverlayIndex(3);
    odd->SetStateIndex(2);
    odd->SetReadOnly(true);
    odd->SetColor(0x123456);
    odd->SetParentColor(false);
    odd->Action =
        QStringLiteral("emoji ") + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral(" and caf") + QChar(0xE9);
    odd->Discontinued = true;
    odd->Discontinued_Date = 41000.5;
    odd->Search_Match = true;
    TQueltTreeNode* grey = tree.AddChild(odd, "grey");
    grey->SetNodeType(ntCheckBox);
    grey->SetAllowGrayed(true);
    grey->SetState(cbGrayed);
    grey->SetFontColor(0x00FF00);
    EXPECT_EQ(tree.SaveToStream(), writeTreeStream(tree.ToTreeStream()));

    TDCTree plain;
    TDCTreeNode* n = plain.Items().AddChild(nullptr, "plain");
    plain.Items().AddChild(n, QString());
    n->Expand(false);
    EXPECT_EQ(plain.SaveToStream(), writeTreeStream(plain.ToTreeStream()));
}

TEST(TreeFile, SaveAndLoadKeepEverything) {
    auto* sb = vxtest::Sandbox::current();
    TQueltTree tree;
    fillCatalogue(tree);
    setLocaleValues(LocaleValues::german());
    const QString path = sb->path("data/Catalogs.dat");
    ASSERT_TRUE(tree.SaveToFile(path, "1.0"));
    ZipReader z;
    ASSERT_TRUE(z.open(path));
    EXPECT_EQ(z.names(), QStringList{"Catalogs.dat"});
    EXPECT_EQ(z.comment(), "1.0");

    TQueltTree back;
    ASSERT_TRUE(back.LoadFromFile(path).ok());
    setLocaleValues(LocaleValues::english());
    ASSERT_EQ(back.GetCount(), 3);
    TQueltTreeNode* group = back.GetItem(0);
    TQueltTreeNode* ww = back.GetItem(1);
    EXPECT_EQ(group->Text(), "Data Sources");
    EXPECT_TRUE(group->Expanded());
    EXPECT_FALSE(group->ParentFont());
    EXPECT_EQ(group->GetFont().Styles, TDCFont::fsBold);
    EXPECT_EQ(ww->NodeType(), ntCheckBox);
    EXPECT_EQ(ww->State(), cbChecked);
    EXPECT_EQ(ww->Record(), tree.GetItem(1)->Record());
    EXPECT_DOUBLE_EQ(ww->Last_Modified, 40938.25);
    EXPECT_EQ(back.SaveToStream(), tree.SaveToStream());

    // Lower-case "pk" and a bare stream load too.
    const QString bare = sb->writeFile("data/bare.man", tree.SaveToStream());
    TQueltTree fromBare;
    EXPECT_TRUE(fromBare.LoadFromFile(bare).ok());
    EXPECT_EQ(fromBare.GetCount(), 3);
}

TEST(TreeFile, NodeWithChildrenCanAlwaysBeExpanded) {
    // A stream whose node says HasChildren False above a real child.
    TreeStreamNode child;
    child.properties = {{tpText, TreeValue::ofString("child")}};
    TreeStreamNode parent;
    parent.properties = {{tpHasChildren, TreeValue::ofBool(false)}, {tpText, TreeValue::ofString("parent")}};
    parent.children = {child};
    TreeStream stream;
    stream.nodes = {parent};

    TQueltTree tree;
    ASSERT_TRUE(tree.LoadFromStream(writeTreeStream(stream)).ok);
    EXPECT_TRUE(tree.Items().GetFirstNode()->HasChildren());
    const QByteArray saved = tree.SaveToStream();
    TQueltTree again;
    ASSERT_TRUE(again.LoadFromStream(saved).ok);
    EXPECT_TRUE(again.Items().GetFirstNode()->HasChildren());
    EXPECT_EQ(again.SaveToStream(), saved);
}

TEST(TreeFile, BadFilesLeaveTheTreeAsItWas) {
    auto* sb = vxtest::Sandbox::current();
    TQueltTree source;
    fillCatalogue(source);
    const QByteArray good = source.SaveToStream();
    const QByteArray zip = writeZipData({{"Catalog.man", good}}, "1.0");
    QByteArray crc = zip;
    const int dataAt = 30 + 11; // local header + name
    crc[dataAt + 3] = char(crc[dataAt + 3] ^ 0x5A);

    struct Case {
        const char* name;
        QByteArray bytes;
        TreeFileStatus status;
    } cases[] = {
        {"crc", crc, TreeFileStatus::ZipTestFailed},
        {"truncated zip", zip.left(zip.size() - 30), TreeFileStatus::ZipTestFailed},
        {"empty zip", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'), TreeFileStatus::ZipTestFailed},
        {"lower-case pk", "pk junk", TreeFileStatus::ZipTestFailed},
        {"unknown class", hex("0001 01000000") + shortString("TFooNode") + hex("00000000 FE FE"),
         TreeFileStatus::StreamError},
        {"bad type byte", hex("0001 01000000 00 00000000 0C 02 00 FE FE"), TreeFileStatus::StreamError},
        {"wrong value type", hex("0001 01000000 00 00000000 04 0A 0178 FE FE"), TreeFileStatus::StreamError},
        {"truncated stream", good.left(good.size() / 2), TreeFileStatus::StreamError},
    };
    for (const auto& c : cases) {
        TQueltTree tree;
        tree.AddChild(nullptr, "Keep me");
        const QString path = sb->writeFile(QString("bad/%1.man").arg(QString::fromUtf8(c.name)), c.bytes);
        EXPECT_EQ(tree.LoadFromFile(path).status, c.status) << c.name;
        ASSERT_EQ(tree.GetCount(), 1) << c.name;
        EXPECT_EQ(tree.GetItem(0)->Text(), "Keep me");
    }
    TQueltTree tree;
    EXPECT_EQ(tree.LoadFromFile(sb->root() + "/bad/none.man").status, TreeFileStatus::OpenFailed);
    // A stream of size 0 is an empty tree.
    tree.AddChild(nullptr, "x");
    EXPECT_TRUE(tree.LoadFromStream(QByteArray()).ok);
    EXPECT_EQ(tree.GetCount(), 0);
}

TEST(TreeFile, OnePassLoadsEndAsCheckedLoads) {
    // An empty tree without a window or load handlers is built as its stream is checked; a tree
    // with a handler has its stream checked whole first. Every prefix of a stream and every byte
    // changed must end the same both ways, and a bad stream must leave the first tree empty with
    // its node class.
    TQueltTree source;
    fillCatalogue(source);
    TQueltTreeNode* longText = source.AddChild(nullptr, "Long");
    longText->Action = QString(300, QChar(u'a')); // past the lengths a load keeps per text
    longText->Signature = "9";
    source.Items().AddChild(nullptr, "Plain"); // a node of the base class, without a record
    const QByteArray good = source.SaveToStream();

    auto compare = [](const QByteArray& bytes, const std::string& what) {
        TDCTree quiet;
        const TDCTreeNodeClass before = quiet.NodeClass();
        const TreeStreamResult r = quiet.LoadFromStream(bytes);
        TDCTree watched;
        watched.OnAfterInsert = [](TDCCustomTreeView*, TDCTreeNode*) {};
        const TreeStreamResult w = watched.LoadFromStream(bytes);
        EXPECT_EQ(r.ok, w.ok) << what;
        EXPECT_EQ(r.error, w.error) << what;
        EXPECT_EQ(quiet.SaveToStream(), watched.SaveToStream()) << what;
        EXPECT_EQ(quiet.NodeClass(), watched.NodeClass()) << what;
        if (!r.ok) {
            EXPECT_EQ(quiet.Items().GetCount(), 0) << what;
            EXPECT_EQ(quiet.NodeClass(), before) << what;
        }
        return r.ok;
    };
    ASSERT_TRUE(compare(good, "whole"));
    int failed = 0;
    for (qsizetype n = 0; n < good.size() - 1; ++n)
        failed += compare(good.left(n), "prefix " + std::to_string(n)) ? 0 : 1;
    EXPECT_EQ(failed, good.size() - 2); // the empty prefix is an empty tree
    for (qsizetype at = 0; at < good.size(); ++at) {
        QByteArray changed = good;
        changed[at] = char(changed[at] ^ 0xA5);
        compare(changed, "byte " + std::to_string(at));
    }
    // The loaded records are the saved ones, the long text included.
    TQueltTree back;
    ASSERT_TRUE(back.LoadFromStream(good).ok);
    ASSERT_EQ(back.GetCount(), source.GetCount());
    for (int i = 0; i < source.GetCount(); ++i) {
        const TQueltTreeNode* s = source.GetItem(i);
        const TQueltTreeNode* b = back.GetItem(i);
        ASSERT_EQ(s == nullptr, b == nullptr) << i;
        if (s) {
            EXPECT_EQ(b->Record(), s->Record()) << i;
        }
    }
}

TEST(TreeFile, ViewerTreeLoadsEndAsCheckedLoads) {
    // An empty tree with only the handlers of the Viewer's catalogue tree (selection and expansion)
    // is built as its stream is checked, unless the stream holds an expansion, which its handler
    // must hear of only from a stream checked whole. Both streams, every prefix of them and every
    // byte changed must end as in a tree whose handlers see every node (checked first): the same
    // nodes, the same error, the same events, and a bad stream leaves the tree empty and silent.
    TQueltTree source;
    fillCatalogue(source); // holds an expanded group
    const QByteArray expanded = source.SaveToStream();
    source.FullCollapse();
    const QByteArray collapsed = source.SaveToStream();
    ASSERT_NE(expanded, collapsed);

    auto load = [](TDCTree& tree, const QByteArray& bytes, QStringList& events) {
        tree.OnChanging = [&](TDCCustomTreeView*, TDCTreeNode* n, bool&) {
            events << "changing " + (n ? n->Text() : "-");
        };
        tree.OnChange = [&](TDCCustomTreeView*, TDCTreeNode* n) { events << "change " + (n ? n->Text() : "-"); };
        // Its Text record follows, as all records follow the children.
        tree.OnExpanded = [&](TDCCustomTreeView*, TDCTreeNode* n) {
            events << QString("expanded, children %1").arg(n->GetCount());
        };
        return tree.LoadFromStream(bytes);
    };
    auto compare = [&](const QByteArray& bytes, const std::string& what) {
        TDCTree viewer;
        QStringList viewerEvents;
        const TreeStreamResult r = load(viewer, bytes, viewerEvents);
        TDCTree checked;
        checked.OnAfterInsert = [](TDCCustomTreeView*, TDCTreeNode*) {};
        QStringList checkedEvents;
        const TreeStreamResult c = load(checked, bytes, checkedEvents);
        EXPECT_EQ(r.ok, c.ok) << what;
        EXPECT_EQ(r.error, c.error) << what;
        EXPECT_EQ(viewer.SaveToStream(), checked.SaveToStream()) << what;
        EXPECT_EQ(viewer.NodeClass(), checked.NodeClass()) << what;
        EXPECT_EQ(viewerEvents, checkedEvents) << what;
        if (!r.ok) {
            EXPECT_EQ(viewer.Items().GetCount(), 0) << what;
            EXPECT_TRUE(viewerEvents.isEmpty()) << what;
        }
        return viewerEvents;
    };
    EXPECT_EQ(compare(expanded, "expanded"), QStringList{"expanded, children 1"});
    EXPECT_TRUE(compare(collapsed, "collapsed").isEmpty());
    for (const QByteArray& good : {expanded, collapsed}) {
        for (qsizetype n = 0; n < good.size() - 1; ++n)
            compare(good.left(n), "prefix " + std::to_string(n));
        for (qsizetype at = 0; at < good.size(); ++at) {
            QByteArray changed = good;
            changed[at] = char(changed[at] ^ 0xA5);
            compare(changed, "byte " + std::to_string(at));
        }
    }
}

TEST(TreeFile, FailedSaveLeavesTheOldFile) {
    auto* sb = vxtest::Sandbox::current();
    TQueltTree tree;
    fillCatalogue(tree);
    const QString path = sb->path("ro/Catalog.man");
    ASSERT_TRUE(tree.SaveToFile(path, "1.0"));
    const QByteArray before = vxtest::readFile(path);
    // The target name is taken by a folder: the save fails and nothing else changes.
    QDir().mkpath(sb->root() + "/ro/Blocked.man");
    EXPECT_FALSE(tree.SaveToFile(sb->root() + "/ro/Blocked.man", "1.0"));
    tree.AddChild(nullptr, "more");
    EXPECT_FALSE(tree.SaveToFile(sb->root() + "/missing/Catalog.man", "1.0"));
    EXPECT_EQ(vxtest::readFile(path), before);

    // A save over the file itself that fails half-way (the disk is full, say) keeps the old file.
    for (int i = 0; i < 2000; ++i)
        tree.AddChild(nullptr, QString("Document %1 with a long enough name to need space").arg(i));
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(before.size() + 64);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = tree.SaveToFile(path, "1.0");
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved) << before.size() << " -> " << QFileInfo(path).size();
    EXPECT_EQ(vxtest::readFile(path), before);
    EXPECT_EQ(QDir(sb->root() + "/ro").entryList(QDir::Files | QDir::Hidden).size(), 1); // no temporary left
}

TEST(TreeFile, LoadEventsAndClassRules) {
    TQueltTree source;
    TQueltTreeNode* parent = source.AddChild(nullptr, "P");
    source.AddChild(parent, "C1");
    source.AddChild(parent, "C2");
    parent->Expand(false);
    parent->GetItem(0)->SetNodeType(ntCheckBox);
    parent->GetItem(0)->SetState(cbChecked);
    const QByteArray bytes = source.SaveToStream();

    TDCTree tree;
    tree.Items().AddChild(nullptr, "Old");
    tree.SetSelected(tree.Items().GetItem(0));
    EventLog log(tree);
    QStringList inserted;
    tree.OnAfterInsert = [&](TDCCustomTreeView*, TDCTreeNode* n) {
        inserted << QString("insert(parent=%1)").arg(n->Parent() ? n->Parent()->Text() : "-");
    };
    ASSERT_TRUE(tree.LoadFromStream(bytes).ok);
    QStringList events = log.take();
    events.removeIf([](const QString& e) { return e.startsWith("selectionchanged:"); });
    // Clearing first: the selection goes (with its events), then every node is deleted.
    ASSERT_GE(events.size(), 3) << events.join(" ").toStdString();
    SCOPED_TRACE(events.join(" ").toStdString());
    EXPECT_EQ(events[0], "changing:-");
    EXPECT_EQ(events[1], "change:-");
    EXPECT_EQ(events[2], "deletion:Old");
    // Each node is created before its children; texts come after the children.
    EXPECT_EQ(inserted, QStringList({"insert(parent=-)", "insert(parent=)", "insert(parent=)"}));
    EXPECT_TRUE(events.contains("statechanged:"));
    EXPECT_TRUE(events.contains("expanding:"));
    EXPECT_EQ(tree.Items().GetItem(0)->Text(), "P");
    // The class read stays the tree's node class.
    EXPECT_NE(AsQuelt(tree.Items().AddChild(nullptr, "later")), nullptr);

    // On a tree that shows check boxes everywhere, plain nodes come in as check boxes.
    TDCTree checks;
    checks.SetCheckBoxesType(ctAll);
    ASSERT_TRUE(checks.LoadFromStream(bytes).ok);
    EXPECT_EQ(checks.Items().GetItem(0)->NodeType(), ntCheckBox);
}

TEST(TreeFile, ClaimedCountsCostNothingBeforeTheNodesArrive) {
    // Tree files that pass the zip test but whose levels claim as many nodes as the bytes left
    // could hold; the nodes never come. Each must fail as a damaged stream in 1 GB of address
    // space, however many levels claim.
    auto level = [](qint32 count) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((quint32(count) >> (8 * i)) & 0xFF);
        return b;
    };
    const qint64 padding = 96LL * 1024 * 1024;
    QByteArray flat = hex("0001") + level(qint32(padding / 6));
    QByteArray nested = hex("0001");
    for (int i = 0; i < 200; ++i)
        nested += level(qint32((2 * 1024 * 1024) / 6)) + hex("00");
    struct Case {
        const char* name;
        QByteArray stream;
    } cases[] = {{"top level", flat + QByteArray(padding, '\0')},
                 {"every level", nested + QByteArray(2 * 1024 * 1024, '\0')}};
    auto* sb = vxtest::Sandbox::current();
    for (const Case& c : cases) {
        const QString path = sb->path(QString("data/%1.man").arg(QLatin1String(c.name)));
        ASSERT_TRUE(writeTreeFileBytes(path, c.stream, "1.0")) << c.name;
        EXPECT_LT(QFileInfo(path).size(), 512 * 1024) << c.name;
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!vxtest::limitAddressSpace(1024LL * 1024 * 1024, 0, 15))
                _exit(10);
            try {
                QByteArray bytes;
                // A claim that the stream's size shows to be false may be refused before the read.
                const TreeFileResult read = readTreeFileBytes(path, bytes);
                if (!read.ok() && read.status != TreeFileStatus::StreamError)
                    _exit(11);
                TreeStream model;
                if (read.ok() && readTreeStream(bytes, model).ok)
                    _exit(12);
                bytes.clear();
                TQueltTree tree;
                tree.AddChild(nullptr, "kept");
                const TreeFileResult r = tree.LoadFromFile(path);
                _exit(r.status == TreeFileStatus::StreamError && tree.GetCount() == 1 ? 0 : 13);
            } catch (...) {
                _exit(14);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << c.name << ": killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
    }
}

TEST(TreeFile, LargeStreamsClaimingMoreThanTheyHoldAreRefusedBeforeTheyInflate) {
    auto int32 = [](qint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
        return b;
    };
    const QByteArray filler(20 * 1024 * 1024, '\0');
    // One node whose text fills the stream: large, and loads as before.
    TreeStream big;
    big.nodes.emplace_back();
    TreeProperty text;
    text.index = 12;
    text.value = TreeValue::ofString(QString(17 * 1024 * 1024, QLatin1Char('t')));
    big.nodes.back().properties.push_back(text);
    // Near-empty catalogue nodes, deflated to about 1/300: far more stream than such a file holds.
    QByteArray emptyNodes = hex("0001") + int32(530'000);
    {
        const QByteArray node =
            QByteArray("\x0eTQueltTreeNode", 15) + int32(0) + hex("0C0A00FE") + QByteArray(56, '\0');
        emptyNodes.reserve(emptyNodes.size() + 530'000 * node.size() + 1);
        for (int i = 0; i < 530'000; ++i)
            emptyNodes += node;
        emptyNodes += hex("FE");
    }
    struct Case {
        const char* name;
        QByteArray stream;
        TreeFileStatus status;
        const char* error;
    } cases[] = {
        {"more than any stream holds", hex("0001") + int32(6'000'000) + filler + filler, TreeFileStatus::StreamError,
         "Too many nodes"},
        {"80 million nodes", hex("0001") + int32(80'000'000) + filler, TreeFileStatus::StreamError,
         "Stream read error"},
        {"more than its size holds", hex("0001") + int32(4'000'000) + filler, TreeFileStatus::StreamError,
         "Stream read error"},
        {"a negative count", hex("0001") + int32(-1) + filler, TreeFileStatus::StreamError, "Stream read error"},
        // A count one level down is judged as fast as one at the top.
        {"a first child claiming more than any stream holds",
         hex("0001") + int32(1) + hex("00") + int32(2'000'000) + filler, TreeFileStatus::StreamError, "Too many nodes"},
        {"a first child claiming more than its size holds",
         hex("0001") + int32(1) + hex("00") + int32(4'000'000) + filler, TreeFileStatus::StreamError,
         "Stream read error"},
        {"a stream far larger than its file holds", emptyNodes, TreeFileStatus::StreamError, "Stream too large"},
        {"a large sound stream", writeTreeStream(big), TreeFileStatus::Ok, ""},
    };
    auto* sb = vxtest::Sandbox::current();
    for (const Case& c : cases) {
        const QString path = sb->path(QString("data/%1.man").arg(QLatin1String(c.name)));
        ASSERT_TRUE(writeTreeFileBytes(path, c.stream, "1.0")) << c.name;
        QByteArray bytes;
        const TreeFileResult fromFile = readTreeFileBytes(path, bytes);
        EXPECT_EQ(fromFile.status, c.status) << c.name;
        EXPECT_EQ(fromFile.error, QLatin1String(c.error)) << c.name;
        const TreeFileResult fromMemory = readTreeDataBytes(vxtest::readFile(path), bytes);
        EXPECT_EQ(fromMemory.status, c.status) << c.name;
        EXPECT_EQ(fromMemory.error, QLatin1String(c.error)) << c.name;
        if (c.status == TreeFileStatus::Ok) {
            EXPECT_EQ(bytes, c.stream);
        }
        TQueltTree tree;
        EXPECT_EQ(tree.LoadFromFile(path).status,
                  c.status == TreeFileStatus::Ok ? TreeFileStatus::Ok : TreeFileStatus::StreamError)
            << c.name;
    }

    // A large entry whose start does not inflate is no stream to judge: the archive is damaged.
    const QString path = sb->path("data/damaged start.man");
    ASSERT_TRUE(writeTreeFileBytes(path, hex("0001") + int32(80'000'000) + filler, "1.0"));
    QByteArray file = vxtest::readFile(path);
    const int nameLength = quint8(file[26]) | quint8(file[27]) << 8;
    const int extraLength = quint8(file[28]) | quint8(file[29]) << 8;
    file[30 + nameLength + extraLength] = char(0xFF); // a final block of the reserved type
    sb->writeFile("data/damaged start.man", file);
    QByteArray bytes;
    EXPECT_EQ(readTreeFileBytes(path, bytes).status, TreeFileStatus::ZipTestFailed);
    EXPECT_EQ(readTreeDataBytes(file, bytes).status, TreeFileStatus::ZipTestFailed);
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(QueltTreeNode, AssignAndDefaults) {
    TQueltTree tree;
    fillCatalogue(tree);
    TQueltTreeNode* fresh = tree.AddChild(nullptr, "new");
    EXPECT_EQ(fresh->Version, 0);
    EXPECT_EQ(fresh->Record(), QueltRecord());
    fresh->Assign(*tree.GetItem(1));
    EXPECT_EQ(fresh->Record(), tree.GetItem(1)->Record());
    EXPECT_EQ(fresh->Signature, "123456");
    // From a plain node only the plain part is copied.
    TDCTree plain;
    TDCTreeNode* p = plain.Items().AddChild(nullptr, "plain");
    fresh->Assign(*p);
    EXPECT_EQ(fresh->Text(), "plain");
    EXPECT_EQ(fresh->Signature, "123456");

    // The data block through the node's own stream operations.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    tree.GetItem(1)->WriteData(buf);
    buf.seek(0);
    TQueltTreeNode* other = tree.AddChild(nullptr, "other");
    other->ReadData(buf);
    EXPECT_EQ(other->Record(), tree.GetItem(1)->Record());
}

TEST(TreeFile, ZipWrappingAndBareStreams) {
    auto* sb = vxtest::Sandbox::current();
    TreeStream t;
    TreeStreamNode n;
    n.properties = {{tpText, TreeValue::ofString("Retired")}};
    t.nodes.push_back(n);
    const QByteArray stream = writeTreeStream(t);
    const QString path = sb->path("data/Canada.man");
    ASSERT_TRUE(writeTreeFileBytes(path, stream, "1.0"));
    ZipReader z;
    ASSERT_TRUE(z.open(path));
    EXPECT_EQ(z.names(), QStringList{"Canada.man"});
    EXPECT_EQ(z.comment(), "1.0");
    EXPECT_FALSE(z.entries()[0].stored);
    QByteArray read;
    ASSERT_TRUE(readTreeFileBytes(path, read).ok());
    EXPECT_EQ(read, stream);

    // "pk" in lower case still means zip: this one fails the archive test.
    const QString lower = sb->writeFile("data/lower.man", "pk\x03\x04 broken");
    EXPECT_EQ(readTreeFileBytes(lower, read).status, TreeFileStatus::ZipTestFailed);
    const QString bare = sb->writeFile("data/bare.man", stream);
    ASSERT_TRUE(readTreeFileBytes(bare, read).ok());
    EXPECT_EQ(read, stream);
    EXPECT_EQ(readTreeFileBytes(sb->root() + "/data/none.man", read).status, TreeFileStatus::OpenFailed);
}

// Tree files travel to other programs (installers, mirrors, support staff's zip tools): the
// hand-written archive must pass other readers' tests, with its entry name and comment.
TEST(TreeFile, OtherZipReadersAcceptTheFile) {
    auto* sb = vxtest::Sandbox::current();
    TQueltTree tree;
    fillCatalogue(tree);
    for (int i = 0; i < 300; ++i)
        tree.AddChild(tree.GetItem(1), QStringLiteral("Document %1").arg(i))->Record_ID = QString::number(i);
    const QString path = sb->path("data/Catalog.man");
    ASSERT_TRUE(tree.SaveToFile(path, "1.0"));

    struct Reader {
        const char* program;
        QStringList args;
        const char* expected; // in the output
    } readers[] = {
        {"unzip", {"-t", path}, "No errors detected"},
        {"python3",
         {"-c",
          "import sys, zipfile\n"
          "z = zipfile.ZipFile(sys.argv[1])\n"
          "assert z.testzip() is None and z.comment == b'1.0'\n"
          "print(z.namelist(), len(z.read('Catalog.man')))",
          path},
         "['Catalog.man']"},
    };
    for (const Reader& r : readers) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(r.program));
        if (program.isEmpty()) {
            ADD_FAILURE() << r.program << " is missing";
            continue;
        }
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, r.args);
        ASSERT_TRUE(p.waitForFinished(30000)) << r.program;
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_EQ(p.exitCode(), 0) << r.program << ": " << out.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(r.expected))) << r.program << ": " << out.toStdString();
        EXPECT_TRUE(out.contains(QString::number(tree.SaveToStream().size())) || r.program != QByteArray("python3"))
            << out.toStdString();
    }
}

// Trees are read by the plain in-memory reader where it can; a file of another zip writer that it
// does not take (zip64 fields, a data descriptor, several entries) is read by libzip, from disk
// and from memory alike, and a damaged one fails either way.
TEST(TreeFile, ZipsOfOtherWritersLoadFromFileAndFromMemory) {
    auto* sb = vxtest::Sandbox::current();
    TQueltTree tree;
    fillCatalogue(tree);
    const QByteArray stream = tree.SaveToStream();
    const QString streamPath = sb->writeFile("other/stream.bin", stream);
    const QString python = QStandardPaths::findExecutable("python3");
    ASSERT_FALSE(python.isEmpty()) << "python3 is missing";
    struct Case {
        const char* name;
        const char* script; // writes sys.argv[2] holding sys.argv[1]'s bytes as the first entry
    } cases[] = {
        {"zip64", "import sys, zipfile\n"
                  "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED)\n"
                  "with z.open('Catalog.man', 'w', force_zip64=True) as f: f.write(open(sys.argv[1], 'rb').read())\n"
                  "z.close()\n"},
        {"stored, two entries", "import sys, zipfile\n"
                                "z = zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_STORED)\n"
                                "z.writestr('Catalog.man', open(sys.argv[1], 'rb').read())\n"
                                "z.writestr('notes.txt', b'kept beside the tree')\n"
                                "z.close()\n"},
        {"streamed", "import sys, zipfile\n"
                     "class Pipe:\n"
                     "    def __init__(s, f): s.f, s.n = f, 0\n"
                     "    def write(s, b): s.n += len(b); return s.f.write(b)\n"
                     "    def tell(s): raise OSError('not seekable')\n"
                     "    def flush(s): s.f.flush()\n"
                     "z = zipfile.ZipFile(Pipe(open(sys.argv[2], 'wb')), 'w', zipfile.ZIP_DEFLATED)\n"
                     "z.writestr('Catalog.man', open(sys.argv[1], 'rb').read())\n"
                     "z.close()\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = sb->path(QStringLiteral("other/%1.man").arg(QString::fromUtf8(c.name)));
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(python, {"-c", QString::fromUtf8(c.script), streamPath, path});
        ASSERT_TRUE(p.waitForFinished(30000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
        QByteArray read;
        ASSERT_TRUE(readTreeFileBytes(path, read).ok());
        EXPECT_EQ(read, stream);
        const QByteArray file = vxtest::readFile(path);
        ASSERT_TRUE(readTreeDataBytes(file, read).ok());
        EXPECT_EQ(read, stream);
        // The tree's bytes damaged in place.
        QByteArray damaged = file;
        const qsizetype at = damaged.indexOf("Catalog.man") + 11 + 40;
        damaged[at] = char(damaged[at] ^ 0x5A);
        EXPECT_EQ(readTreeDataBytes(damaged, read).status, TreeFileStatus::ZipTestFailed);
        EXPECT_TRUE(read.isEmpty());
        const QString damagedPath =
            sb->writeFile(QStringLiteral("other/damaged %1.man").arg(QString::fromUtf8(c.name)), damaged);
        EXPECT_EQ(readTreeFileBytes(damagedPath, read).status, TreeFileStatus::ZipTestFailed);
    }
}

// A tree takes at most kTreeMaxNodes nodes: a stream of more is refused before it costs the
// memory of its nodes, and the tree keeps what it had. What the program saves it reads back, also
// a tree at the cap whose stream deflates far more than the reader allows a file to (it is then
// stored undeflated).
TEST(TreeFile, ATreeTakesAtMostTheNodeCapAndReadsBackWhatItSaves) {
    auto int32 = [](qint32 v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char((quint32(v) >> (8 * i)) & 0xFF);
        return b;
    };
    auto* sb = vxtest::Sandbox::current();
    const QByteArray emptyNode =
        QByteArray("\x0eTQueltTreeNode", 15) + int32(0) + hex("0C0A00FE") + QByteArray(56, '\0');
    for (const qint64 nodes : {kTreeMaxNodes, kTreeMaxNodes + 1}) {
        QByteArray stream = hex("0001") + int32(qint32(nodes));
        stream.reserve(stream.size() + nodes * emptyNode.size() + 1);
        for (qint64 i = 0; i < nodes; ++i)
            stream += emptyNode;
        stream += hex("FE");
        const QString path = sb->path(QString("data/padded%1.man").arg(nodes));
        ASSERT_TRUE(writeTreeFileBytes(path, stream, "1.0"));
        TQueltTree tree;
        tree.AddChild(nullptr, "kept");
        const TreeFileResult r = tree.LoadFromFile(path);
        if (nodes <= kTreeMaxNodes) {
            EXPECT_TRUE(r.ok()) << r.error.toStdString();
            EXPECT_EQ(tree.GetCount(), nodes);
        } else {
            EXPECT_EQ(r.status, TreeFileStatus::StreamError);
            EXPECT_EQ(r.error, "Too many nodes");
            ASSERT_EQ(tree.GetCount(), 1);
            EXPECT_EQ(tree.Items().GetFirstNode()->Text(), "kept");
        }
    }

    // At the cap, every node with the same long caption: some 56 MB of stream that deflates to
    // well under a sixty-fourth.
    TQueltTree wide;
    const QString caption(200, QLatin1Char('x'));
    wide.Items().BeginUpdate();
    for (qint64 i = 0; i < kTreeMaxNodes; ++i)
        wide.AddChild(nullptr, caption);
    wide.Items().EndUpdate();
    const QString path = sb->path("data/wide.man");
    QString error;
    ASSERT_TRUE(wide.SaveToFile(path, "1.0", &error)) << error.toStdString();
    const QByteArray written = wide.SaveToStream();
    ASSERT_GT(written.size(), 32 * 1024 * 1024);
    QByteArray bytes;
    const TreeFileResult read = readTreeFileBytes(path, bytes);
    ASSERT_TRUE(read.ok()) << read.error.toStdString();
    EXPECT_EQ(bytes, written);
    ZipReader zip;
    ASSERT_TRUE(zip.open(path));
    ASSERT_EQ(zip.count(), 1);
    EXPECT_EQ(zip.names().value(0), "wide.man");
    EXPECT_EQ(zip.comment(), "1.0");
    TQueltTree back;
    ASSERT_TRUE(back.LoadFromFile(path).ok());
    EXPECT_EQ(back.GetCount(), kTreeMaxNodes);
    EXPECT_EQ(back.Items().GetFirstNode()->Text(), caption);
    // A tree that deflates as usual stays deflated.
    TQueltTree small;
    small.AddChild(nullptr, caption);
    ASSERT_TRUE(small.SaveToFile(sb->path("data/small.man"), "1.0"));
    EXPECT_LT(QFileInfo(sb->path("data/small.man")).size(), 400);
}
