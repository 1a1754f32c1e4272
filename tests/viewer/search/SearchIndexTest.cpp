// The index run over a generated catalogue: freshness, re-index and copy passes, stops, damaged
// and duplicate indexes, the photo and data-sheet rules; the stamp and the index file format.
#include "SearchFixture.h"

#include "Sanitizers.h"
#include "catalog/TreeStream.h"

#include "common/scUtils.h"
#include "platform/ZipArchive.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include <functional>

#include <sys/resource.h>

using namespace vx;
using namespace vx::viewer;
using vxtest::SearchCatalogue;

namespace {

struct Run {
    IndexRunResult result;
    int opened = 0;
};

// One run over a source's current manifest; stopAt names the status format that asks to stop.
IndexRunResult runOn(const SearchCatalogue& cat, const QString& folder, const QString& id, TQueltTree& tree,
                     const QString& stopAt = QString()) {
    // The stop flag is raised only when a status with the stopAt format is reported, so an empty
    // stopAt never stops the run; sleep is a no-op so the run does not pause.
    std::atomic<bool> stop{false};
    IndexRunHooks hooks;
    hooks.sleep = [](int) {};
    hooks.status = [&](const QString& format, int) {
        if (!stopAt.isEmpty() && format == stopAt)
            stop = true;
    };
    // The same snapshot feeds the run and the copy of its texts into the tree.
    const IndexSnapshot snap = cat.snapshot(folder, id, tree);
    IndexRunResult r = runIndex(snap, stop, hooks);
    applyIndexTexts(tree, snap, r);
    return r;
}

// Loaded trees have every Action cleared, so this counts the nodes that were given an index text.
int textsIn(const TQueltTree& tree) {
    int n = 0;
    for (TDCTreeNode* node = tree.Items().GetFirstNode(); node; node = node->GetNext())
        n += AsQuelt(node)->Action.isEmpty() ? 0 : 1;
    return n;
}

// Writes a zip holding exactly these members, with "06292012.1" as its comment.
void writePackage(const QString& path, const QList<ZipMember>& members) {
    ASSERT_TRUE(writeZipFile(path, members, "06292012.1"));
}

} // namespace

// The stamp is "MM DD, YYYY, HH:MM:SS" with every field zero-padded; milliseconds are dropped (999
// in the first row), year 987 becomes 0987, and value 0 is 30 December 1899.
TEST(IndexStamp, FormatAndIndexFileRoundTrip) {
    const TDateTime when = EncodeDateTime(2012, 1, 30, 14, 5, 9);
    EXPECT_EQ(formatIndexStamp(when), "01 30, 2012, 14:05:09");
    // The action is the stamp, a '|' and the lower-cased text; indexText returns what follows the
    // '|'.
    EXPECT_EQ(indexAction(formatIndexStamp(when), "Text"), "01 30, 2012, 14:05:09|text");
    EXPECT_EQ(indexText("01 30, 2012, 14:05:09|text"), "text");
    EXPECT_EQ(indexText(""), "");
    // Every field keeps its leading zeros and its place.
    const struct {
        TDateTime when;
        const char* stamp;
    } stamps[] = {
        {EncodeDateTime(2000, 12, 31, 23, 59, 59, 999), "12 31, 2000, 23:59:59"},
        {EncodeDateTime(2009, 2, 3, 0, 0, 0), "02 03, 2009, 00:00:00"},
        {EncodeDateTime(987, 7, 8, 6, 5, 4), "07 08, 0987, 06:05:04"},
        {0, "12 30, 1899, 00:00:00"},
    };
    for (const auto& c : stamps)
        EXPECT_EQ(formatIndexStamp(c.when), QString::fromLatin1(c.stamp));

    const QString path = vxtest::Sandbox::current()->path("idx/Worldwide Tessels.idx");
    TQueltTree tree;
    TQueltTreeNode* n = tree.AddChild(nullptr, "Doc");
    n->Record_ID = "42";
    n->Action = "01 30, 2012, 14:05:09|text";
    // The version passed to SaveToFile becomes the zip comment, and a one-node tree with an Action
    // survives save and load unchanged.
    ASSERT_TRUE(tree.SaveToFile(path, "1.0"));
    EXPECT_EQ(readZipComment(path), "1.0");
    TQueltTree back;
    ASSERT_TRUE(back.LoadFromFile(path).ok());
    ASSERT_EQ(back.GetCount(), 1);
    EXPECT_EQ(back.GetItem(0)->Action, "01 30, 2012, 14:05:09|text");
}

// The action's text is the text lower-cased as QString does it, whatever the character and
// wherever it falls against the lowering's eight-character steps.
TEST(IndexStamp, ActionLowerCasesAsQString) {
    const QString stamp = "01 30, 2012, 14:05:09";
    QString every;
    // Every character from 0 to 255 in one string.
    for (char16_t c = 0; c < 256; ++c)
        every += QChar(c);
    // Starting offsets 0 to 8 shift each text against the eight-character steps, and the short
    // texts cover lengths below and just above eight.
    for (const QString& text : {every, every.mid(1), every.left(7), every.left(9), QString("ABC\u00D7\u00DE"),
                                QString("Caf\u00C9 \u2019Quote\u2019 \u0160KODA"), QString("\u0178"), QString()})
        for (int from = 0; from < 9 && from <= text.size(); ++from) {
            const QString part = text.mid(from);
            EXPECT_EQ(indexAction(stamp, part), stamp + '|' + part.toLower()) << from << " " << part.toStdString();
        }
}

TEST(IndexPath, CheckedJoinRefusesNamesThatAreNoPlainNames) {
    // The name gets ".idx" inside "Search Indexes" under the base folder; a backslash base still
    // ends in a '/'-separated file name.
    EXPECT_EQ(searchIndexPath("/app/", "Worldwide Tessels"), QString("/app/Search Indexes/Worldwide Tessels.idx"));
    EXPECT_EQ(searchIndexPath("C:\\app\\", "U.S. Tessels")->section('/', -1), "U.S. Tessels.idx");
    // Empty, "..", or any name with '/' or '\' gives no path at all.
    for (const char* bad : {"", "..", "../x", "a/b", "a\\b"})
        EXPECT_FALSE(searchIndexPath("/app/", QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(legacySearchIndexPath("/app/", "X")->section('/', -1), "X.dat");
}

// The Part's cases, one after the other on the same source where they build on each other.
TEST(IndexRun, CasesOfTheWorldwideSource) {
    // More than 50 packages are needed, since the stop case expects 11 opened before the stop and
    // the rest left for the next run.
    SearchCatalogue cat;
    const QString ww = vxtest::kWorldwide;
    auto tree = cat.loadTree(ww);
    const int packages = cat.packageCount(ww);
    ASSERT_GT(packages, 50);

    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString stopAt;
        std::function<void(const IndexRunResult&)> check;
    };
    int firstStopOpened = 0;
    // The file names of the first three document leaves, redated by the third case.
    const QStringList changed = [&] {
        QStringList names;
        for (TDCTreeNode* n = tree->Items().GetFirstNode(); n && names.size() < 3; n = n->GetNext())
            if (n->Parent() && n->GetCount() == 0 && !AsQuelt(n)->Filename.isEmpty())
                names << AsQuelt(n)->Filename;
        return names;
    }();
    // Cases run in this order on one tree and one index file; each starts from the files the
    // previous case left.
    const std::vector<Case> cases = {
        {"no index: created stale, every package indexed, saved current",
         [&] {
             ASSERT_FALSE(QFileInfo::exists(cat.index(ww)));
             cat.createIndex(ww, *tree);
             // A newly created index is not current, so the first run re-indexes everything.
             EXPECT_FALSE(indexIsCurrent(cat.index(ww), cat.manifest(ww)));
         },
         {},
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, packages);
             EXPECT_TRUE(r.saved && r.verified && !r.stopped);
             EXPECT_TRUE(indexIsCurrent(cat.index(ww), cat.manifest(ww)));
             TQueltTreeNode* doc = vxtest::firstDocument(*tree);
             // The check expects each document's text to contain its caption in lower case.
             EXPECT_TRUE(indexText(doc->Action).contains(doc->Text().toLower())) << doc->Action.left(200).toStdString();
             // kIndexStampLength characters of stamp come first, with no upper-case letters,
             // followed by '|'.
             EXPECT_EQ(doc->Action.mid(kIndexStampLength, 1), "|");
             EXPECT_EQ(doc->Action.left(kIndexStampLength), doc->Action.left(kIndexStampLength).toLower());
             // The stamp is the package's file date, as the next run compares it.
             EXPECT_EQ(doc->Action.left(kIndexStampLength),
                       formatIndexStamp(GetFileDate(cat.sourceDir(ww) + doc->Filename)));
         }},
        {"second run over the unchanged source opens no package",
         [&] { tree = cat.loadTree(ww); },
         {},
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, 0);
             EXPECT_FALSE(r.saved);
             EXPECT_TRUE(r.verified);
             EXPECT_EQ(textsIn(*tree), packages);
         }},
        {"a newer manifest with 3 changed packages opens those 3",
         [&] {
             // TDateTime counts days, so 0.5 dates the three packages twelve hours ago, different
             // from the stamps in the index.
             for (const QString& f : changed)
                 ASSERT_EQ(SetFileDate(cat.sourceDir(ww) + f, Now() - 0.5), 0);
             // Makes the index older than the manifest so the re-index pass runs and opens only
             // the three packages whose dates differ.
             ASSERT_TRUE(markIndexStale(cat.index(ww), cat.manifest(ww)));
         },
         {},
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, 3);
             EXPECT_TRUE(r.saved && r.verified);
             EXPECT_TRUE(indexIsCurrent(cat.index(ww), cat.manifest(ww)));
         }},
        {"a stop in the re-index pass saves the partial texts, dated stale",
         [&] {
             // Resets the index from the manifest so every package needs a text again before the
             // stop.
             ASSERT_TRUE(rebuildSearchIndexFile(cat.manifest(ww), cat.index(ww)));
             tree = cat.loadTree(ww);
         },
         IndexTexts::Updating,
         [&](const IndexRunResult& r) {
             // The request came with the first status, after 11 packages: no package after it.
             EXPECT_EQ(r.packagesOpened, 11);
             // Kept so the next case can expect exactly the packages not yet indexed.
             firstStopOpened = r.packagesOpened;
             EXPECT_TRUE(r.stopped && r.saved && !r.verified);
             EXPECT_FALSE(indexIsCurrent(cat.index(ww), cat.manifest(ww)));
             TQueltTree saved;
             ASSERT_TRUE(saved.LoadFromFile(cat.index(ww)).ok());
             EXPECT_EQ(textsIn(saved), 11);
         }},
        {"the next run continues where documents still differ",
         [&] { tree = cat.loadTree(ww); },
         {},
         [&](const IndexRunResult& r) {
             // Only the documents without a text in the saved partial index are opened.
             EXPECT_EQ(r.packagesOpened, packages - firstStopOpened);
             EXPECT_TRUE(r.verified);
         }},
        {"a stop in the copy pass leaves the texts unverified", [&] { tree = cat.loadTree(ww); }, IndexTexts::Verifying,
         [&](const IndexRunResult& r) {
             EXPECT_TRUE(r.stopped);
             EXPECT_FALSE(r.verified);
             EXPECT_FALSE(r.saved);
         }},
        {"a corrupt index is replaced by the manifest's copy and finds nothing",
         [&] {
             QFile f(cat.index(ww));
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             // Starts like a zip archive but is none, so loading fails.
             f.write("PK garbage that is no archive, long enough to be larger than nothing at all");
             f.close();
             tree = cat.loadTree(ww);
         },
         {},
         [&](const IndexRunResult& r) {
             EXPECT_TRUE(r.loadFailed);
             EXPECT_FALSE(r.verified);
             EXPECT_EQ(textsIn(*tree), 0);
             // The failed index is replaced byte for byte by the manifest, which holds no index
             // texts, and is left stale.
             EXPECT_EQ(vxtest::readFile(cat.index(ww)), vxtest::readFile(cat.manifest(ww)));
             EXPECT_FALSE(indexIsCurrent(cat.index(ww), cat.manifest(ww)));
         }},
        {"the run after the replacement indexes every package again",
         [&] { tree = cat.loadTree(ww); },
         {},
         [&](const IndexRunResult& r) {
             // The replaced index is stale and has no texts, so every package is opened again.
             EXPECT_EQ(r.packagesOpened, packages);
             EXPECT_TRUE(r.verified);
         }},
        {"package names in other letter case than the manifest's are found",
         [&] {
             // Each rename that succeeds adds 1; all packages must be renamed for the case to mean
             // anything.
             int renamed = 0;
             for (TDCTreeNode* n = tree->Items().GetFirstNode(); n; n = n->GetNext()) {
                 const QString name = AsQuelt(n)->Filename;
                 if (!name.isEmpty() && name != name.toUpper() && QFileInfo::exists(cat.sourceDir(ww) + name))
                     renamed += QFile::rename(cat.sourceDir(ww) + name, cat.sourceDir(ww) + name.toUpper());
             }
             ASSERT_EQ(renamed, packages);
             // Resetting the index makes every package needed, so each upper-case file must be
             // found from the manifest's mixed-case name.
             ASSERT_TRUE(rebuildSearchIndexFile(cat.manifest(ww), cat.index(ww)));
             tree = cat.loadTree(ww);
         },
         {},
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, packages);
             EXPECT_EQ(textsIn(*tree), packages);
             EXPECT_TRUE(r.verified);
         }},
    };
    // SCOPED_TRACE labels failures with the case; an ASSERT inside prepare returns only from that
    // lambda, so the fatal-failure check stops the test before running on a broken setup.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        if (testing::Test::HasFatalFailure())
            return;
        c.check(runOn(cat, ww, "2", *tree, c.stopAt));
    }
}

// A manifest's own Action fields never reach the index: nodes whose package gives no text keep
// none, from an index that held texts and from one that held none.
TEST(IndexRun, TheManifestsOwnActionsStayOutOfTheIndex) {
    // Every manifest node, including those without a package, gets an Action, and the manifest is
    // saved back.
    SearchCatalogue cat;
    const QString ww = vxtest::kWorldwide;
    TQueltTree manifest;
    ASSERT_TRUE(manifest.LoadFromFile(cat.manifest(ww)).ok());
    int withoutPackage = 0;
    for (TDCTreeNode* n = manifest.Items().GetFirstNode(); n; n = n->GetNext()) {
        AsQuelt(n)->Action = "from the manifest";
        withoutPackage += AsQuelt(n)->Filename.isEmpty() ? 1 : 0;
    }
    // Nodes without a package are required, since they are the ones that could carry a manifest
    // text into the index.
    ASSERT_GT(withoutPackage, 0);
    ASSERT_TRUE(manifest.SaveToFile(cat.manifest(ww), "1.0"));
    // Counts the nodes in the saved index whose Action is still the manifest's text.
    const auto manifestTexts = [&] {
        TQueltTree saved;
        EXPECT_TRUE(saved.LoadFromFile(cat.index(ww)).ok());
        int n = 0;
        for (TDCTreeNode* node = saved.Items().GetFirstNode(); node; node = node->GetNext())
            n += AsQuelt(node)->Action == "from the manifest" ? 1 : 0;
        return n;
    };
    auto tree = cat.loadTree(ww);
    cat.createIndex(ww, *tree);
    EXPECT_TRUE(runOn(cat, ww, "2", *tree).saved);
    EXPECT_EQ(manifestTexts(), 0);
    // Again over the index with texts, the manifest newer.
    ASSERT_EQ(SetFileDate(cat.manifest(ww), Now()), 0);
    ASSERT_TRUE(markIndexStale(cat.index(ww), cat.manifest(ww)));
    runOn(cat, ww, "2", *tree);
    EXPECT_EQ(manifestTexts(), 0);
}

// The photo source, and a list with no source selected: the run only loads and verifies.
TEST(IndexRun, PhotoSourceAndNoSourceOnlyVerify) {
    // The photo source with id "7", and the worldwide source with an empty id, are both only
    // loaded and verified: nothing opened, saved or given text.
    SearchCatalogue cat;
    for (const auto& [folder, id] : {std::pair<QString, QString>{vxtest::kPhotos, "7"}, {vxtest::kWorldwide, ""}}) {
        auto tree = cat.loadTree(folder);
        cat.createIndex(folder, *tree);
        const IndexRunResult r = runOn(cat, folder, id, *tree);
        EXPECT_TRUE(r.verified) << folder.toStdString();
        EXPECT_EQ(r.packagesOpened, 0);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(textsIn(*tree), 0);
    }
}

// Data-sheet packages give their text only from a ".idx" member; a package holding only HTML gets
// none.
TEST(IndexRun, DataSheetsReadOnlyTheIdxMemberUnchanged) {
    SearchCatalogue cat;
    const QString ds = vxtest::kDataSheets;
    auto tree = cat.loadTree(ds);
    // One package of the source replaced by one that holds only its HTML page.
    TQueltTreeNode* htmlOnly = vxtest::firstDocument(*tree);
    ASSERT_TRUE(htmlOnly);
    const QString stem = QFileInfo(htmlOnly->Filename).completeBaseName();
    // The first document's package is rewritten with only an HTML member named after it.
    writePackage(cat.sourceDir(ds) + htmlOnly->Filename, {{stem + ".html", "<html><b>only html</b></html>"}});
    cat.createIndex(ds, *tree);
    const IndexRunResult r = runOn(cat, ds, "9", *tree);
    EXPECT_TRUE(r.verified);
    EXPECT_TRUE(htmlOnly->Action.isEmpty());
    EXPECT_EQ(r.reindexed, cat.packageCount(ds) - 2); // the home page holds no ".idx" either
    // The ".idx" text is taken as it is: no HTML conversion.
    for (TDCTreeNode* n = tree->Items().GetFirstNode(); n; n = n->GetNext()) {
        auto* q = AsQuelt(n);
        if (q == htmlOnly || q->Action.isEmpty())
            continue;
        ZipReader zip;
        ASSERT_TRUE(zip.open(cat.sourceDir(ds) + q->Filename));
        const auto idx = zip.read(QFileInfo(q->Filename).completeBaseName() + ".idx");
        ASSERT_TRUE(idx);
        EXPECT_EQ(indexText(q->Action), QString::fromLatin1(*idx).toLower());
        break;
    }
    // Retried on the next run: the node still has no text, so it is opened again.
    const IndexRunResult again = runOn(cat, ds, "9", *tree);
    EXPECT_EQ(again.packagesOpened, 0); // the index is current now: no re-index pass
    ASSERT_TRUE(markIndexStale(cat.index(ds), cat.manifest(ds)));
    // With the index stale again, the two nodes without text (the HTML-only one and the home page)
    // are opened again.
    EXPECT_EQ(runOn(cat, ds, "9", *tree).packagesOpened, 2);
}

// The ".IDX" member differs in case from the package name and is still found.
TEST(IndexRun, DataSheetCaptionInATesselSourceReadsIdxThroughTheHtmlConversion) {
    const QString path = vxtest::Sandbox::current()->path("pkg/X_div.KV");
    writePackage(path, {{"X_div.html", "<p>page</p>"}, {"x_DIV.IDX", "<b>Sheet</b> &amp; text"}});
    // Depending on the flags, the call returns the ".idx" member through the HTML conversion (tags
    // removed, "&amp;" decoded), the HTML page's text, or the ".idx" member raw; a missing package
    // gives nothing.
    EXPECT_EQ(readIndexText(path, "X_div.KV", false, true), QString("Sheet & text"));
    EXPECT_EQ(readIndexText(path, "X_div.KV", false, false)->trimmed(), QString("page"));
    EXPECT_EQ(readIndexText(path, "X_div.KV", true, false), QString("<b>Sheet</b> &amp; text"));
    EXPECT_FALSE(readIndexText(path + ".missing", "X_div.KV", false, false));
}

// A small package whose member unpacks to far more text than a document holds: the index takes
// the start of it and the run stays small.
TEST(IndexRun, AHugeMemberGivesOnlyTheStartOfItsText) {
    const QString path = vxtest::Sandbox::current()->path("pkg/Big_div.KV");
    const QByteArray line = "<p>server rack cooling</p>\r\n";
    struct Case {
        const char* name;
        qint64 memberBytes;
    };
    // Both sizes give a text of exactly kIndexTextLength: one whose member is read whole but whose
    // text is longer, and one whose member is larger than the read cap.
    for (const Case& c : {Case{"text beyond the cap, member read whole", kIndexMemberBytes * 3 / 4},
                          Case{"member beyond the cap", kIndexMemberBytes * 4}}) {
        SCOPED_TRACE(c.name);
        QByteArray html = "<html><body><p>first words</p>";
        // Repeated lines compress well, so the package stays below 1 MiB however large the member.
        html += line.repeated(int(c.memberBytes / line.size()));
        writePackage(path, {{"Big_div.html", html}});
        ASSERT_LT(QFileInfo(path).size(), 1024 * 1024);
        const auto text = readIndexText(path, "Big_div.KV", false, false);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->size(), kIndexTextLength);
        EXPECT_TRUE(text->trimmed().startsWith("first words"));
        EXPECT_TRUE(text->contains("server rack cooling"));
    }
    // A member within both caps is read whole.
    writePackage(path, {{"Big_div.html", "<p>first words</p>" + line.repeated(1000)}});
    // 1000 lines stay within both caps, so every one is kept.
    EXPECT_EQ(readIndexText(path, "Big_div.KV", false, false)->count("server rack cooling"), 1000);
}

TEST(IndexRun, DuplicateRecordIdInTheIndexFirstWins) {
    SearchCatalogue cat;
    const QString ww = vxtest::kWorldwide;
    auto tree = cat.loadTree(ww);
    TQueltTreeNode* doc = vxtest::firstDocument(*tree);
    // A current index holding the document's id twice.
    TQueltTree index;
    // Both entries carry the package's real file date in their stamps, so neither would be
    // replaced by a re-read.
    for (const char* text : {"first", "second"}) {
        TQueltTreeNode* n = index.AddChild(nullptr, "dup");
        n->Record_ID = doc->Record_ID;
        n->Action =
            indexAction(formatIndexStamp(GetFileDate(cat.sourceDir(ww) + doc->Filename)), QString::fromUtf8(text));
    }
    // Larger than the manifest, so that the run keeps it current.
    QString padding;
    // Random letters compress poorly, so 200,000 of them make the saved index larger than the
    // manifest.
    for (int i = 0; i < 200000; ++i)
        padding += QChar('a' + QRandomGenerator::global()->bounded(26));
    index.AddChild(nullptr, "padding")->Action = padding;
    QDir().mkpath(QFileInfo(cat.index(ww)).absolutePath());
    ASSERT_TRUE(index.SaveToFile(cat.index(ww), "1.0"));
    ASSERT_GT(GetFileSize64(cat.index(ww)), GetFileSize64(cat.manifest(ww)));
    const IndexRunResult r = runOn(cat, ww, "2", *tree);
    EXPECT_TRUE(r.verified);
    EXPECT_EQ(r.packagesOpened, 0);
    // No package was opened and the document took the first of the two entries.
    EXPECT_EQ(indexText(doc->Action), "first");
}

// A verified run on the worldwide source first fills its tree, so any text leaking into the U.S.
// tree would come from there.
TEST(IndexRun, CorruptIndexOfTheNextSourceShowsNoneOfThePreviousTexts) {
    SearchCatalogue cat;
    auto ww = cat.loadTree(vxtest::kWorldwide);
    cat.createIndex(vxtest::kWorldwide, *ww);
    ASSERT_TRUE(runOn(cat, vxtest::kWorldwide, "2", *ww).verified);
    ASSERT_GT(textsIn(*ww), 0);

    // The regional sources share ids; the next source's index does not load.
    auto us = cat.loadTree(vxtest::kUS);
    QDir().mkpath(QFileInfo(cat.index(vxtest::kUS)).absolutePath());
    // 4096 'x' bytes are not a loadable index.
    vxtest::Sandbox::current()->writeFile(QString("appdata/Search Indexes/") + vxtest::kUS + ".idx",
                                          QByteArray(4096, 'x'));
    const IndexRunResult r = runOn(cat, vxtest::kUS, "3", *us);
    EXPECT_TRUE(r.loadFailed);
    // The failed load gives the U.S. tree no texts, though the two sources share ids.
    EXPECT_EQ(textsIn(*us), 0);
}

// The stamp list beside the index: a run that wants no texts decides from it without reading the
// index's texts; new texts wait beside the index, which stays a complete index for any reader of
// it alone; an index written by another writer, or a damaged list, means the index is read whole.
TEST(IndexRun, StampListLeavesTheTextsInTheIndexUntilWanted) {
    SearchCatalogue cat;
    const QString ww = vxtest::kWorldwide;
    auto tree = cat.loadTree(ww);
    const int packages = cat.packageCount(ww);
    // The stamp list sits next to the index with the ".stamps" extension.
    const QString stamps = cat.appData + "Search Indexes/" + ww + ".stamps";
    TQueltTreeNode* doc = vxtest::firstDocument(*tree);
    ASSERT_TRUE(doc);
    const QString docId = doc->Record_ID, docFile = doc->Filename;
    // Each run starts from a freshly loaded tree with no texts, so what the tree holds afterwards
    // comes only from this run.
    const auto runWanting = [&](bool wantTexts) {
        tree = cat.loadTree(ww);
        std::atomic<bool> stop{false};
        IndexRunHooks hooks;
        hooks.sleep = [](int) {};
        IndexSnapshot snap = cat.snapshot(ww, "2", *tree);
        snap.wantTexts = wantTexts;
        const IndexRunResult r = runIndex(snap, stop, hooks);
        applyIndexTexts(*tree, snap, r);
        return r;
    };
    const auto textOf = [&](const TQueltTree& t) {
        for (TDCTreeNode* n = t.Items().GetFirstNode(); n; n = n->GetNext())
            if (AsQuelt(n)->Record_ID == docId)
                return indexText(AsQuelt(n)->Action);
        return QString();
    };
    // The manifest newer than the index, as an update run leaves it (an hour ahead: whatever
    // the clock's steps, the index written now is older).
    const auto manifestNewer = [&] { ASSERT_EQ(SetFileDate(cat.manifest(ww), Now() + 1.0 / 24), 0); };
    // The package of doc with a new text.
    const auto changeDoc = [&](const QByteArray& html, TDateTime when) {
        // The package is replaced by one holding only an HTML page with the new text, dated
        // `when`, and the manifest is made newer so the run checks it.
        writePackage(cat.sourceDir(ww) + docFile, {{QFileInfo(docFile).completeBaseName() + ".html", html}});
        ASSERT_EQ(SetFileDate(cat.sourceDir(ww) + docFile, when), 0);
        manifestNewer();
    };
    // The index as the first run wrote it; later cases compare against it to show the index was
    // not rewritten.
    QByteArray indexBytes;

    struct Case {
        const char* name;
        std::function<void()> prepare;
        bool wantTexts;
        std::function<void(const IndexRunResult&)> check;
    };
    const std::vector<Case> cases = {
        {"the first run writes the index whole and its list", [&] { cat.createIndex(ww, *tree); }, true,
         [&](const IndexRunResult& r) {
             EXPECT_TRUE(r.saved && r.verified && !r.textsDeferred);
             EXPECT_EQ(textsIn(*tree), packages);
             EXPECT_TRUE(QFileInfo::exists(stamps));
             indexBytes = vxtest::readFile(cat.index(ww));
         }},
        {"unchanged, no texts wanted: verified from the list, no text copied", [] {}, false,
         [&](const IndexRunResult& r) {
             // The texts were not wanted, so the reloaded tree stays empty while the run still
             // verifies.
             EXPECT_TRUE(r.verified && r.textsDeferred && !r.saved && !r.loadFailed);
             EXPECT_EQ(r.packagesOpened, 0);
             EXPECT_EQ(textsIn(*tree), 0);
         }},
        {"unchanged, manifest newer: every stamp checked, none opened", [&] { manifestNewer(); }, false,
         [&](const IndexRunResult& r) {
             EXPECT_TRUE(r.verified && r.textsDeferred);
             EXPECT_EQ(r.packagesOpened, 0);
             // Every stamp was checked against its package, and the index bytes are the same as
             // after the first run.
             EXPECT_EQ(vxtest::readFile(cat.index(ww)), indexBytes);
         }},
        {"one package changed: its text goes beside the index, which is not written",
         [&] { changeDoc("<html><body>orbital coffee grinder</body></html>", Now() - 0.25); }, false,
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, 1);
             EXPECT_TRUE(r.verified && r.textsDeferred && !r.saved);
             EXPECT_EQ(vxtest::readFile(cat.index(ww)), indexBytes);
         }},
        {"the texts wanted: the index's texts with the new one", [] {}, true,
         [&](const IndexRunResult& r) {
             // The text waiting beside the index is used, so no package is opened and the tree
             // gets every text, including the new one.
             EXPECT_EQ(r.packagesOpened, 0);
             EXPECT_TRUE(r.verified && !r.textsDeferred);
             EXPECT_EQ(textsIn(*tree), packages);
             EXPECT_EQ(textOf(*tree).trimmed(), "orbital coffee grinder");
         }},
        {"the index alone (no list) still gives the new text: that package is read again",
         [&] { ASSERT_TRUE(QFile::remove(stamps)); }, true,
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, 1);
             EXPECT_TRUE(r.saved && r.verified);
             EXPECT_EQ(textOf(*tree).trimmed(), "orbital coffee grinder");
             EXPECT_TRUE(QFileInfo::exists(stamps));
         }},
        {"a change, then the texts wanted: the index is written whole with the new text",
         [&] { changeDoc("<html><body>second grinder</body></html>", Now() - 0.75); }, true,
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, 1);
             EXPECT_TRUE(r.saved && !r.textsDeferred);
             TQueltTree saved;
             ASSERT_TRUE(saved.LoadFromFile(cat.index(ww)).ok());
             EXPECT_EQ(textOf(saved).trimmed(), "second grinder");
         }},
        {"an index written by another writer voids the list: read whole",
         [&] {
             // The doc's Action keeps its stamp and '|' but gets another text, written without the
             // list being updated.
             TQueltTree other;
             ASSERT_TRUE(other.LoadFromFile(cat.index(ww)).ok());
             for (TDCTreeNode* n = other.Items().GetFirstNode(); n; n = n->GetNext())
                 if (AsQuelt(n)->Record_ID == docId)
                     AsQuelt(n)->Action = AsQuelt(n)->Action.left(kIndexStampLength + 1) + "written elsewhere";
             ASSERT_TRUE(other.SaveToFile(cat.index(ww), "1.0"));
         },
         false,
         [&](const IndexRunResult& r) {
             EXPECT_TRUE(r.verified && !r.textsDeferred);
             EXPECT_EQ(textOf(*tree), "written elsewhere");
         }},
        {"a damaged list is no list",
         [&] {
             // Cutting the list to half its size damages it.
             QFile f(stamps);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.resize(f.size() / 2));
         },
         false,
         [&](const IndexRunResult& r) {
             EXPECT_TRUE(r.verified && !r.textsDeferred);
             EXPECT_EQ(textOf(*tree), "written elsewhere");
         }},
        {"many packages changed: the index is written whole though no text is wanted",
         [&] {
             // Every package with a file is redated, so all of them differ from the index.
             for (TDCTreeNode* n = tree->Items().GetFirstNode(); n; n = n->GetNext()) {
                 const QString package = cat.sourceDir(ww) + AsQuelt(n)->Filename;
                 if (!AsQuelt(n)->Filename.isEmpty() && QFileInfo::exists(package)) {
                     ASSERT_EQ(SetFileDate(package, Now() - 0.5), 0);
                 }
             }
             manifestNewer();
         },
         false,
         [&](const IndexRunResult& r) {
             EXPECT_EQ(r.packagesOpened, packages);
             EXPECT_TRUE(r.saved && r.verified && !r.textsDeferred);
             EXPECT_EQ(textsIn(*tree), packages);
         }},
    };
    // More than 64 packages are needed, the count the check at the end relies on.
    ASSERT_GT(packages, 64);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        if (testing::Test::HasFatalFailure())
            return;
        c.check(runWanting(c.wantTexts));
    }
}

// A manifest padded with empty nodes up to what a tree takes, with an incompressible member: the
// index run (the program that holds a catalogue in the most trees) stays within a bounded memory,
// and reads back the index it wrote, so later runs do not rebuild it. Our tree writer makes it.
TEST(IndexRun, APaddedManifestAtTheNodeCapRunsInBoundedMemoryAndReadsItsIndexBack) {
    // Only 30 documents, so nearly all nodes in the manifest are the padding.
    SearchCatalogue cat(30);
    const QString ww = vxtest::kWorldwide;
    {
        TQueltTree manifest;
        ASSERT_TRUE(manifest.LoadFromFile(cat.manifest(ww)).ok());
        // Bulk additions are made between BeginUpdate and EndUpdate.
        manifest.Items().BeginUpdate();
        while (manifest.GetCount() < kTreeMaxNodes - 1)
            manifest.AddChild(nullptr, QString());
        QString noise(1'200'000, Qt::Uninitialized);
        auto* random = QRandomGenerator::global();
        for (QChar& c : noise) {
            // bounded's upper end is exclusive, so v is from 0x20 to 0xDE; values from 0x7F move
            // up by 0x21, so 0x7F becomes 0xA0 and the results cover 0x20–0x7E and 0xA0–0xFF.
            const int v = int(random->bounded(0x20, 0x100 - 0x21));
            c = QChar(v < 0x7F ? v : v + 0x21); // printable, 0x80-0x9F left out
        }
        // The last node, bringing the count to kTreeMaxNodes, carries the 1,200,000-character
        // noise as its Action.
        manifest.AddChild(nullptr, QString())->Action = noise;
        manifest.Items().EndUpdate();
        ASSERT_EQ(manifest.GetCount(), kTreeMaxNodes);
        ASSERT_TRUE(manifest.SaveToFile(cat.manifest(ww), "1.0"));
    }
    // `kvsearch index` twice, as a start and the next start run it: the index written by the
    // first is read back by the second, and neither holds more than the bound.
    for (int run = 0; run < 2; ++run) {
        QProcess kvsearch;
        // Runs the search program's index command on the sandbox's application data and data
        // folders for source id "2"; the second run must read back the index the first one wrote.
        kvsearch.start(KVSEARCH_PROGRAM, {"index", cat.appData, cat.data, "2"});
        ASSERT_TRUE(kvsearch.waitForFinished(120000));
        const QString out = QString::fromUtf8(kvsearch.readAllStandardOutput());
        EXPECT_EQ(kvsearch.exitCode(), 0) << run << out.toStdString();
        EXPECT_FALSE(out.contains("did not load")) << run << out.toStdString();
    }
#ifndef VX_TEST_ASAN
    // RUSAGE_CHILDREN gives the largest resident size among the finished child processes, in
    // kilobytes on Linux, so the bound is 300 MiB; it is not checked in address-sanitizer builds.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 300 * 1024) << "KB at the most of a kvsearch run";
#endif
    // The index read back in this process too.
    TQueltTree index;
    // This process also loads the index the program wrote, with every node of the padded manifest.
    EXPECT_TRUE(index.LoadFromFile(cat.index(ww)).ok());
    EXPECT_EQ(index.GetCount(), kTreeMaxNodes);
}
