// The Gateway's run against a generated catalogue on the loopback update server.
#include "GatewayTestSupport.h"

#include "catalog/PackageComment.h"
#include "common/KVCipher.h"
#include "platform/DateTime.h"
#include "platform/FileKey.h"
#include "update/LogNodes.h"
#include "update/UpdateEngine.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <functional>

using namespace vxtest;

namespace {

// Fixture for whole update runs. It can snapshot the installed manifests to show whether a run
// left them alone, and it can edit a served manifest before a run.
class GatewayRunTest : public GatewayFixture {
protected:
    // Each source's installed manifest and the data-source list: inode and a hash of the bytes.
    QList<QPair<quint64, size_t>> manifests() const {
        // An entry pairs the inode with a hash of the bytes. A file that was replaced, not just
        // one whose bytes changed, can then show as different.
        QList<QPair<quint64, size_t>> files;
        // The empty id stands for Catalogs.dat in the data folder. The other six are the sources'
        // installed Catalog.man files.
        for (const char* id : {"2", "3", "4", "5", "7", "9", ""}) {
            const QString path = *id ? sourceFolder(id) + "/Catalog.man" : m_data + "/Catalogs.dat";
            struct stat info {};
            // A failed stat reports which id failed. The zero-initialised info still gives an
            // entry, with inode 0.
            EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << id;
            files << qMakePair(quint64(info.st_ino), qHash(readFile(path)));
        }
        return files;
    }
    // Loads the served manifest of a source, lets change() edit it and serves it again.
    bool changeServedManifest(const char* id, const std::function<void(vx::TQueltTree&)>& change) const {
        vx::TQueltTree served;
        const QString path = servedFolder(id) + "/catalog.man";
        if (!served.LoadFromFile(path).ok())
            return false;
        change(served);
        return served.SaveToFile(path, "1.0");
    }
};

// The plain information file has an "[Application" section header, as plainInfo in the last test
// shows. A non-empty file without that text counts as enciphered. An empty file counts as not
// enciphered.
bool isEnciphered(const QString& path) {
    const QByteArray bytes = readFile(path);
    return !bytes.isEmpty() && !bytes.contains("[Application");
}

// Expected log of a first run into an empty mirror with sources 3 and 9 subscribed. Each line
// shows the node's text, its indentation by level, the bracketed status, the {state} and the
// #number. Build versions appear as V.
const char* const kGoldenEmptyMirrorLog =
    " Update started on Monday, July 9th, 2012 at 10:30 am [0.06 MB of data transferred in this update.] {active} #7\n"
    "  Quelt Varnex Updater version V [Varnex Updater - Version V] {active} #8\n"
    "  Quelt Varnex Help version V [Varnex Help Document was missing.  Downloaded Version V] {active} #9\n"
    "  Internet Price List Updated [Internet Priice List file was missing.  Downloaded Version 500] {active} #6\n"
    "  U.S. Tessels {active}\n"
    "    U.S. Home [New File - Version 2 ] {active} #1\n"
    "    Servers {active} #0\n"
    "      Stratel Servers {active} #0\n"
    "        Stratel 3260 G2 Server [New File - Version 2 ] {active} #1\n"
    "        Stratel 910 G3 Server [New File - Version 2 ] {active} #1\n"
    "      Halvor Servers {active} #0\n"
    "        Halvor 7410 X Server [New File - Version 1 ] {active} #1\n"
    "    Storage {active} #0\n"
    "      Quindar Storage Arrays {active} #0\n"
    "        Quindar 6420 G2 Storage Array [New File - Version 3 ] {active} #1\n"
    "        Quindar 8250 G3 Storage Array [New File - Version 4 ] {active} #1\n"
    "  Worldwide Product Data Sheets {active}\n"
    "    Worldwide Product Data Sheets Home [New File - Version 2 ] {active} #1\n"
    "    Servers {active} #0\n"
    "      Stratel Servers {active} #0\n"
    "        Stratel 3260 G2 Server (Data Sheet) [New File - Version 2 ] {active} #1\n"
    "        Stratel 910 G3 Server (Data Sheet) [New File - Version 2 ] {active} #1\n"
    "    Accessories {active} #0\n"
    "      Nesso Docking Stations {active} #0\n"
    "        Nesso 9020 G2 Docking Station (Data Sheet) [New File - Version 1 ] {active} #1\n"
    " Update completed on Monday, July 9th, 2012 at 10:31 am [0.06 MB of data transferred in this update.] #7\n";

// An empty mirror gets every package of the two subscribed sources, the data-source list, the
// information file and each component. It installs them with nothing left staged and saves the
// run's log.
TEST_F(GatewayRunTest, EmptyMirrorReceivesEverySubscribedPackageAndEveryComponent) {
    emptyMirror();
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 31, 0)); });
    // Only sources 3 and 9 are subscribed. This gives the two sources in the golden log and leaves
    // source 2 with no folder.
    runOnce([](vx::gateway::GatewayUpdateRun& run) { subscribeOnly(run, {"3", "9"}); });
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    // The component versions are this build's.
    EXPECT_EQ(QString(m_logText).replace(VARNEX_FILE_VERSION, "V").toStdString(), kGoldenEmptyMirrorLog);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
    // Every package carries a plain-text index member; names follow the source's letter case.
    int packages = 0;
    // Walks every .KV under the data folder. Files directly in "data", such as IPL.KV and
    // Tavro_Help.KV, are skipped, so only source packages are counted.
    QDirIterator it(m_data, {"*.KV"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString folder = QFileInfo(path).dir().dirName();
        if (folder == "data")
            continue;
        ++packages;
        const QString name = it.fileName();
        const QString base = name.left(name.size() - 3);
        EXPECT_TRUE(name.endsWith(".KV")) << path.toStdString();
        // The two listed folders keep package names in upper case, and the others in lower case.
        // For example, "item12_na.KV" in U.S. Tessels has its base "item12_na" in lower case. Only
        // the ".KV" extension is in upper case in both.
        const bool upper = folder == "Worldwide Product Data Sheets" || folder == "Product Photos";
        EXPECT_EQ(base, upper ? base.toUpper() : base.toLower()) << path.toStdString();
        vx::ZipReader zip;
        ASSERT_TRUE(zip.open(path));
        // The index member is always named from the base in lower case, whatever case the package
        // name has.
        EXPECT_TRUE(zip.contains(base.toLower() + ".idx")) << path.toStdString();
    }
    // Ten leaves carry "[New File" in the golden log: six under U.S. Tessels and four under the
    // data sheets.
    EXPECT_EQ(packages, 10);
    for (const char* name : {"Catalogs.dat", "Info.Tavro", "IPL.KV", "Tavro_Help.KV", "american.adm",
                             "TavroUpdater.exe", "TavroUpdater.exe.sig"})
        EXPECT_TRUE(QFileInfo(m_data + "/" + QLatin1String(name)).isFile()) << name;
    EXPECT_TRUE(isEnciphered(m_data + "/Info.Tavro"));
    // The updater is checked against the test public key, not only for being present.
    EXPECT_EQ(
        vx::verifyFileSignature(m_data + "/TavroUpdater.exe", QString::fromLatin1(testKeyFile("varnex-sign.pub"))),
        vx::SignatureCheck::Valid);
    EXPECT_TRUE(QFileInfo(sourceFolder("3") + "/Catalog.man").isFile());
    EXPECT_TRUE(QFileInfo(sourceFolder("9") + "/Catalog.man").isFile());
    EXPECT_FALSE(QFileInfo::exists(sourceFolder("2")));
    // The log was saved under the run's start.
    EXPECT_TRUE(QFileInfo(vx::UpdateLogsFolder(context().engine.appDataDir) + "/" +
                          vx::UpdateLogFileName(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0)))
                    .isFile());
}

// With a mirror that matches the server, a run fetches the list, the information file and one
// manifest per source, and no package. Repeating it leaves the manifests and the information file
// untouched on disk.
TEST_F(GatewayRunTest, NothingChangedRequestsNoPackage) {
    installMirror();
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(packageRequests(), 0);
    // Six sources, each reported current.
    EXPECT_EQ(m_logText.count("All subscribed to files are current!"), 6) << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount("*/catalogs.dat"), 1);
    EXPECT_EQ(m_server.requestCount("*/info.tavro"), 1);
    EXPECT_EQ(m_server.requestCount("*/catalog.man"), 6);
    // Every request went out in lower case.
    for (const vx::RequestRecord& r : m_server.requests()) {
        if (r.method == "GET") {
            EXPECT_EQ(r.path, r.path.toLower());
        }
    }

    // Another run with nothing new finds the installed manifests holding the trees it would stage:
    // they stay as they are, not written again, and so does the information file.
    const auto before = manifests();
    const vx::FileKey info = vx::fileKey(m_data + "/Info.Tavro");
    ASSERT_TRUE(info.valid());
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(m_logText.count("All subscribed to files are current!"), 6) << m_logText.toStdString();
    EXPECT_EQ(manifests(), before);
    // Comparing the file key shows the information file was not written again, not only that its
    // text matches.
    EXPECT_EQ(vx::fileKey(m_data + "/Info.Tavro"), info);
    EXPECT_TRUE(isEnciphered(m_data + "/Info.Tavro"));
}

// A second run against an unchanged server is watched at every checkpoint. No source folder may
// ever hold a staged Catalog.~man.
TEST_F(GatewayRunTest, AManifestWithNothingNewIsNeverWrittenIntoItsSourceFolder) {
    // Viewers copy from the source folders while a run goes on: a fetched manifest that changes
    // nothing is only compared, so no staged copy of it appears there at any point of the run.
    installMirror();
    // After this run, the installed manifests match what the next run would stage, so the next
    // fetches change nothing.
    runOnce(); // the manifests take this Gateway's decisions
    const auto before = manifests();
    QStringList seen;
    int manifestFetches = 0;
    runOnce([&](vx::gateway::GatewayUpdateRun& run) {
        run.setCheckpointObserver([&](const QString& point) {
            if (point == "download-end")
                ++manifestFetches;
            // Polled on every checkpoint, so a staged manifest that appears and is removed between
            // two checkpoints still has to show at one of them to be caught.
            for (const char* id : {"2", "3", "4", "5", "7", "9"})
                if (QFileInfo::exists(sourceFolder(id) + "/Catalog.~man"))
                    seen << point + " " + QLatin1String(id);
        });
    });
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount("*/catalog.man"), 6);
    // At least eight, since other transfers may end at the same checkpoint.
    EXPECT_GE(manifestFetches, 8); // the list, the information file and the six manifests
    EXPECT_TRUE(seen.isEmpty()) << seen.join(", ").toStdString();
    EXPECT_EQ(manifests(), before);

    // A manifest with something new is still staged and installed.
    bumpServer(1);
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_NE(manifests(), before);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
}

// A package as the catalogue server publishes it: an HTML member and the "mmddyyyy.version" comment.
void writePackage(const QString& path, const QString& name, vx::TDateTime date, int version, bool storedHtml = false) {
    // Member name from the package name: its base in lower case plus ".html". For "twice_na.kv"
    // that is "twice_na.html". With no dot, Qt's left(-1) keeps the whole name.
    const QByteArray html = "<html><body><h1>" + name.toLatin1() + "</h1><p>Data sheet text.</p></body></html>";
    const qsizetype dot = name.lastIndexOf('.');
    // storedHtml true stores the member uncompressed, so "<html>" shows in the package's raw
    // bytes. The comment carries the date and the version the manifest must match.
    ASSERT_TRUE(vx::writeZipFile(path, {vx::ZipMember{name.left(dot).toLower() + ".html", html, storedHtml, {}}},
                                 vx::packageCommentText(date, version)));
}

// Adds a leaf to a manifest at the top level.
vx::TQueltTreeNode* addItem(vx::TQueltTree& tree, const QString& id, const QString& file, vx::TDateTime date,
                            int version) {
    // A top-level node whose text is "Item " plus the id, as in the log lines "Item 502 ...". It
    // is subscribed, and the caller may clear that.
    vx::TQueltTreeNode* q = tree.AddChild(nullptr, "Item " + id);
    q->Record_ID = id;
    q->Filename = file;
    q->Last_Modified = date;
    q->Version = version;
    q->Subscribe_To = true;
    return q;
}

// Two changed packages, one added package and one installed package whose comment was edited are
// fetched. That is four requests; the unchanged rest are not fetched, and a second run fetches
// nothing.
TEST_F(GatewayRunTest, BumpedServerAndAChangedCommentFetchOnlyWhatDiffers) {
    installMirror();
    const auto bumped = bumpServer(2, 1);
    ASSERT_EQ(bumped.changed.size(), 2);
    ASSERT_EQ(bumped.added.size(), 1);
    // A package whose comment no longer matches the manifest it was installed from.
    vx::TQueltTree installed;
    ASSERT_TRUE(installed.LoadFromFile(sourceFolder("4") + "/Catalog.man").ok());
    vx::TQueltTreeNode* item = firstPackage(installed, 1);
    ASSERT_TRUE(item);
    const QString touched = *vx::findInFolder(sourceFolder("4"), item->Filename);
    // A comment that no longer matches the installed manifest's date and version.
    ASSERT_TRUE(vx::setZipComment(touched, "01011999.1"));
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    // Two version updates and one new file come from bumpServer. The fourth fetch is logged with
    // the differing-timestamp text checked next.
    EXPECT_EQ(m_logText.count("[File Version Update - from "), 2) << m_logText.toStdString();
    EXPECT_EQ(m_logText.count("[New File - Version "), 1) << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains(item->Text() + " [File Version/Date Timestamp different that current file " +
                                   QString::number(item->Version) + " ]"))
        << m_logText.toStdString();
    // 2 changed + 1 added + 1 stale comment = 4.
    EXPECT_EQ(packageRequests(), 4);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
    runOnce();
    EXPECT_EQ(packageRequests(), 0) << m_logText.toStdString();
}

// The comments a run noted serve the next run only for the very files they were read from.
TEST_F(GatewayRunTest, APackageRewrittenInPlaceAfterARunIsComparedAgain) {
    installMirror();
    runOnce();
    ASSERT_EQ(packageRequests(), 0) << m_logText.toStdString();
    vx::TQueltTree installed;
    ASSERT_TRUE(installed.LoadFromFile(sourceFolder("4") + "/Catalog.man").ok());
    vx::TQueltTreeNode* item = firstPackage(installed, 1);
    ASSERT_TRUE(item);
    const QString touched = *vx::findInFolder(sourceFolder("4"), item->Filename);
    // The comment's year changed in place: same file, same size.
    const QString comment = vx::readZipComment(touched);
    ASSERT_EQ(comment.size(), 10);
    QFile file(touched);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // The zip comment is the last bytes of the file. For a 5000-byte file, seek(5000 - 10 + 4) =
    // 4994 lands on the year, and four bytes are overwritten there. The size and name stay the
    // same.
    ASSERT_TRUE(file.seek(file.size() - comment.size() + 4));
    ASSERT_EQ(file.write("1999"), 4);
    file.close();
    ASSERT_EQ(vx::readZipComment(touched), comment.left(4) + "1999" + comment.mid(8));
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains(item->Text() + " [File Version/Date Timestamp different that current file " +
                                   QString::number(item->Version) + " ]"))
        << m_logText.toStdString();
    // Only the rewritten package is fetched. Afterwards it carries the served comment again.
    EXPECT_EQ(packageRequests(), 1);
    EXPECT_EQ(vx::readZipComment(touched), comment);
}

// A served package whose comment disagrees with its manifest is fetched by every run, also when
// the run's manifest is the very one the last run installed.
TEST_F(GatewayRunTest, APackageWhoseCommentNeverMatchesIsFetchedByEveryRun) {
    // The served and installed copies both carry a comment that disagrees with the manifest's
    // entry. Each of three runs fetches that one package again, logs the difference and leaves
    // nothing staged.
    installMirror();
    vx::TQueltTree installed;
    ASSERT_TRUE(installed.LoadFromFile(sourceFolder("4") + "/Catalog.man").ok());
    vx::TQueltTreeNode* item = firstPackage(installed, 1);
    ASSERT_TRUE(item);
    const std::optional<QString> served = vx::findInFolder(servedFolder("4"), item->Filename);
    ASSERT_TRUE(served);
    ASSERT_TRUE(vx::setZipComment(*served, "01011999.1"));
    ASSERT_TRUE(vx::setZipComment(*vx::findInFolder(sourceFolder("4"), item->Filename), "01011999.1"));
    for (int run = 0; run < 3; ++run) {
        runOnce();
        EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
        EXPECT_TRUE(m_logText.contains(item->Text() + " [File Version/Date Timestamp different that current file " +
                                       QString::number(item->Version) + " ]"))
            << run << m_logText.toStdString();
        EXPECT_EQ(packageRequests(), 1) << run << m_logText.toStdString();
        EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
    }
}

// The manifests installed by a run that fetched packages carry that run's decisions; a run with
// nothing new leaves them in place, and the Viewers still find every package they name.
TEST_F(GatewayRunTest, ManifestsDifferingOnlyInTheLastRunsDecisionsStayInstalled) {
    // The first run fills the empty mirror and installs manifests carrying its decisions.
    emptyMirror();
    runOnce();
    ASSERT_FALSE(m_runFailed) << m_logText.toStdString();
    const auto before = manifests();
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(packageRequests(), 0);
    EXPECT_EQ(m_logText.count("All subscribed to files are current!"), 6) << m_logText.toStdString();
    EXPECT_EQ(manifests(), before);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
    // A change of the catalogue itself is staged and installed again.
    const auto bumped = bumpServer(1);
    ASSERT_EQ(bumped.changed.size(), 1);
    runOnce();
    EXPECT_EQ(packageRequests(), 1) << m_logText.toStdString();
    EXPECT_NE(manifests(), before);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
}

// An item listed under several folders names one file: each listing fetches it, and the file
// arrives whole however the fetches overlap.
TEST_F(GatewayRunTest, AFileListedSeveralTimesArrivesWhole) {
    // Four top-level items in source 4 all name "twice_na.kv". Each is requested once, and the
    // installed file must match the server's, with nothing left staged in the data folder or in
    // the staging folder.
    emptyMirror();
    const vx::TDateTime date = vx::EncodeDate(2012, 6, 1);
    ASSERT_TRUE(changeServedManifest("4", [&](vx::TQueltTree& served) {
        for (const char* id : {"T1", "T2", "T3", "T4"})
            addItem(served, QLatin1String(id), "twice_na.kv", date, 2);
    }));
    writePackage(servedFolder("4") + "/twice_na.kv", "twice_na.kv", date, 2);
    runOnce([](vx::gateway::GatewayUpdateRun& run) { subscribeOnly(run, {"4"}); });
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    // One request per listing, four in all, none merged.
    EXPECT_EQ(m_server.requestCount("*/twice_na.kv"), 4);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
    EXPECT_TRUE(stagedFiles(Sandbox::current()->path("staging")).isEmpty());
}

// Source 3 gains items "12" and "123" and two retired items. The installed manifest unsubscribes
// only "123". The source keeps retired products discontinued on or after 1 March 2010.
TEST_F(GatewayRunTest, UnsubscribedIdsAreWholeIdsAndRetiredItemsFollowTheKeepSinceDate) {
    installMirror();
    const vx::TDateTime date = vx::EncodeDate(2012, 6, 1);
    ASSERT_TRUE(changeServedManifest("3", [&](vx::TQueltTree& served) {
        addItem(served, "12", "item12_na.kv", date, 1);
        addItem(served, "123", "item123_na.kv", date, 1);
        // Retired 28 February 2010, one day before the keep-since date, so it is not fetched.
        vx::TQueltTreeNode* feb = addItem(served, "R28", "retired28_na.kv", date, 1);
        feb->Discontinued = true;
        feb->Discontinued_Date = vx::EncodeDate(2010, 2, 28);
        // Retired on the keep-since date itself, so it is fetched.
        vx::TQueltTreeNode* mar = addItem(served, "R01", "retired01_na.kv", date, 1);
        mar->Discontinued = true;
        mar->Discontinued_Date = vx::EncodeDate(2010, 3, 1);
    }));
    for (const char* name : {"item12_na.kv", "item123_na.kv", "retired28_na.kv", "retired01_na.kv"})
        writePackage(servedFolder("3") + "/" + QLatin1String(name), QLatin1String(name), date, 1);
    // The administrator unsubscribed 123 only.
    vx::TQueltTree installed;
    ASSERT_TRUE(installed.LoadFromFile(sourceFolder("3") + "/Catalog.man").ok());
    // "123" is unsubscribed in the installed manifest, which the run reads as the administrator's
    // choice. "12" must not be caught by it.
    addItem(installed, "123", "item123_na.kv", date, 1)->Subscribe_To = false;
    ASSERT_TRUE(installed.SaveToFile(sourceFolder("3") + "/Catalog.man", "1.0"));

    runOnce([](vx::gateway::GatewayUpdateRun& run) {
        // Walks the run's data-source list and marks source 3 as keeping products retired since 1
        // March 2010.
        for (vx::TDCTreeNode* n = run.catalogs().Items().GetFirstNode(); n; n = n->GetNext()) {
            vx::TQueltTreeNode* q = vx::AsQuelt(n);
            if (q && q->Record_ID == "3") {
                q->Discontinued = true; // keep retired products
                q->Discontinued_Date = vx::EncodeDate(2010, 3, 1);
            }
        }
    });
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount("*/item12_na.kv"), 1);
    // The unsubscribed id is skipped. An id that only shares its start with it, "12", is still
    // fetched.
    EXPECT_EQ(m_server.requestCount("*/item123_na.kv"), 0);
    EXPECT_EQ(m_server.requestCount("*/retired28_na.kv"), 0);
    EXPECT_EQ(m_server.requestCount("*/retired01_na.kv"), 1);
    // Installed under the source's case: the base in lower case with ".KV".
    EXPECT_TRUE(QFileInfo(sourceFolder("3") + "/item12_na.KV").isFile());
    // The installed manifest keeps 123 unsubscribed and 12 subscribed.
    vx::TQueltTree after;
    ASSERT_TRUE(after.LoadFromFile(sourceFolder("3") + "/Catalog.man").ok());
    // The choices survive the run: 12 stays subscribed, and 123 does not.
    for (vx::TDCTreeNode* n = after.Items().GetFirstNode(); n; n = n->GetNext()) {
        const vx::TQueltTreeNode* q = vx::AsQuelt(n);
        if (q->Record_ID == "12" || q->Record_ID == "123") {
            EXPECT_EQ(q->Subscribe_To, q->Record_ID == "12") << q->Record_ID.toStdString();
        }
    }
}

// source is the data-source id. fetched decides whether the package is also made stale, so the run
// fetches it again.
struct LetterCaseCase {
    const char* source;
    bool fetched; // the package is fetched again and installed over the one in another case
};

// Runs the letter-case test for each source and fetch choice in the instantiation below.
class PackageLetterCaseTest : public GatewayFixture, public testing::WithParamInterface<LetterCaseCase> {};

// A package under another letter case than its source's ends under the source's case, alone.
TEST_P(PackageLetterCaseTest, EndsUnderTheSourcesLetterCaseAlone) {
    const LetterCaseCase& c = GetParam();
    installMirror();
    const QString folder = sourceFolder(c.source);
    vx::TQueltTree installed;
    ASSERT_TRUE(installed.LoadFromFile(folder + "/Catalog.man").ok());
    const vx::TQueltTreeNode* item = firstPackage(installed, 1);
    ASSERT_TRUE(item);
    const QString name = QFileInfo(*vx::findInFolder(folder, item->Filename)).fileName();
    // The name the source's letter case gives this package. It is the one file that must remain.
    const QString wanted = *vx::gateway::normalisedPackageName(name, QLatin1String(c.source));
    const QString base = name.left(name.size() - 3);
    // The base with its first letter in lower case and the rest in upper case, with ".kv". For
    // example "item12_na" becomes "iTEM12_NA.kv", which is neither normal form.
    const QString odd = base.left(1).toLower() + base.mid(1).toUpper() + ".kv";
    ASSERT_NE(odd, wanted);
    ASSERT_TRUE(QFile::rename(folder + "/" + name, folder + "/" + odd));
    if (c.fetched) {
        // A stale comment forces a fetch, which is installed over the oddly cased file.
        ASSERT_TRUE(vx::setZipComment(folder + "/" + odd, "01011999.1"));
    }
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(packageRequests(), c.fetched ? 1 : 0) << m_logText.toStdString();
    // Every file whose name matches the wanted one ignoring case must be exactly the wanted name,
    // so no second copy is left.
    QStringList variants;
    for (const QString& entry : QDir(folder).entryList(QDir::Files))
        if (entry.compare(wanted, Qt::CaseInsensitive) == 0)
            variants << entry;
    EXPECT_EQ(variants, QStringList{wanted});
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sources, PackageLetterCaseTest,
                         testing::Values(LetterCaseCase{"3", false}, LetterCaseCase{"3", true},
                                         LetterCaseCase{"9", false}, LetterCaseCase{"9", true}));

// The install step's quick test of a package name agrees with the normalised name wherever it
// answers, and leaves every name it cannot judge to it.
TEST(PackageNames, QuickTestAgreesWithTheNormalisedName) {
    const QStringList names = {"ITEM12_NA.KV",  "item12_na.KV", "Item12_na.KV", "ITEM12_NA.kv", "item12_na.kv",
                               "ITEM.12_NA.KV", "12.KV",        ".KV",          "\u00c4BC.KV",  "\u00e4bc.KV",
                               "\u00dfX.KV",    "AB\u0131.KV",  "ITEM12_NA.Kv", "ITEM12_NA"};
    for (const char* id : {"3", "9", " 7 ", "x"}) {
        const std::optional<QString> probe = vx::gateway::normalisedPackageName("a.kv", QLatin1String(id));
        for (bool upper : {false, true}) {
            for (const QString& name : names) {
                if (!vx::gateway::isNormalPackageName(name, upper))
                    continue;
                // Only a name that stays as it is may be passed over.
                if (probe && probe->startsWith('A') == upper) {
                    EXPECT_EQ(vx::gateway::normalisedPackageName(name, QLatin1String(id)), name)
                        << id << " " << name.toStdString();
                }
            }
        }
    }
    // A name counts as normal only when both base and extension have the asked case and hold no
    // letters outside the cases it can judge, such as Ä.
    EXPECT_TRUE(vx::gateway::isNormalPackageName("ITEM12_NA.KV", true));
    EXPECT_TRUE(vx::gateway::isNormalPackageName("item12_na.KV", false));
    EXPECT_FALSE(vx::gateway::isNormalPackageName("Item12_na.KV", true));
    EXPECT_FALSE(vx::gateway::isNormalPackageName("ITEM12_NA.kv", true));
    EXPECT_FALSE(vx::gateway::isNormalPackageName("\u00c4BC.KV", true));
}

struct PackageFaultCase {
    const char* name;
    vx::FaultKind kind;
    qint64 cutAfter;
    const char* mark; // the start of the error text the node carries
};

class PackageFaultTest : public GatewayFixture, public testing::WithParamInterface<PackageFaultCase> {};

// Two of the fetched packages fail with the case's fault: one changed, one added. Their nodes stay
// marked after the later successes. The manifest entries are written back to what is installed,
// and the next run fetches exactly those two.
TEST_P(PackageFaultTest, MarksTheNodeWritesTheEntryBackAndFetchesItNextRun) {
    const PackageFaultCase& c = GetParam();
    installMirror();
    // Three changed packages and one added package on the server.
    const auto bumped = bumpServer(3, 1);
    // The changed package of source 2 and the new one fail; the others arrive after them.
    QStringList failing;
    // Entries are "source/id". The source finds the served manifest, and the id finds its leaf, a
    // node without children, whose file name is taken in lower case.
    for (const QString& entry : bumped.changed + bumped.added) {
        const QString source = entry.section('/', 0, 0);
        const QString id = entry.section('/', 1);
        vx::TQueltTree served;
        ASSERT_TRUE(served
                        .LoadFromFile(catalogBase() + "/" +
                                      QLatin1String(vx::catgen::sourceById(source)->serverFolder) + "/catalog.man")
                        .ok());
        for (vx::TDCTreeNode* n = served.Items().GetFirstNode(); n; n = n->GetNext())
            if (vx::AsQuelt(n)->Record_ID == id && !n->GetFirstChild())
                failing << vx::AsQuelt(n)->Filename.toLower();
    }
    // Four leaves: three changed and one added. The first and the last are the ones that fail.
    ASSERT_EQ(failing.size(), 4);
    const QString bad = failing.first();
    const QString badNew = failing.last();
    // Both failing packages get the case's fault kind and cut point.
    for (const QString& name : {bad, badNew}) {
        vx::Fault fault;
        fault.pattern = "*/" + name;
        fault.kind = c.kind;
        fault.cutAfter = c.cutAfter;
        m_server.addFault(fault);
    }
    const auto before = folderDigests(m_data, ".kv");
    runOnce();
    EXPECT_TRUE(m_runFailed);
    // Both failing nodes keep their mark after the later successes.
    int marked = 0;
    // Counts lines both marked failed and carrying the case's error text. Both failing nodes must
    // still have them.
    for (const QString& line : m_logText.split('\n'))
        if (line.contains("{failed}") && line.contains(QLatin1String(c.mark)))
            ++marked;
    EXPECT_EQ(marked, 2) << m_logText.toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty()) << stagedFiles(m_data).join(" ").toStdString();
    // After the failures exactly one package still differs from the server.
    EXPECT_EQ(packagesDifferingFromServer(m_data, catalogBase(), true).size(), 1)
        << packagesDifferingFromServer(m_data, catalogBase(), true).join(" ").toStdString();
    // The installed manifests: the old package's entry names what is installed, the new one is gone.
    bool badFound = false;
    QDirIterator it(m_data, {"Catalog.man"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        vx::TQueltTree manifest;
        ASSERT_TRUE(manifest.LoadFromFile(it.next()).ok());
        for (vx::TDCTreeNode* n = manifest.Items().GetFirstNode(); n; n = n->GetNext()) {
            const vx::TQueltTreeNode* q = vx::AsQuelt(n);
            EXPECT_NE(q->Filename.toLower(), badNew);
            if (q->Filename.toLower() != bad)
                continue;
            badFound = true;
            const QString installed = *vx::findInFolder(it.fileInfo().absolutePath(), q->Filename);
            EXPECT_EQ(vx::readZipComment(installed), vx::packageCommentText(q->Last_Modified, q->Version));
        }
    }
    EXPECT_TRUE(badFound);
    m_server.clearFaults();
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    // Only the two that failed are requested.
    EXPECT_EQ(packageRequests(), 2);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty());
    (void)before;
}

// The test name suffix comes from each case's name.
INSTANTIATE_TEST_SUITE_P(
    Faults, PackageFaultTest,
    testing::Values(PackageFaultCase{"NotFound", vx::FaultKind::NotFoundHtml, 0, "(Error - HTTP Error #404)"},
                    PackageFaultCase{"HtmlPage", vx::FaultKind::HtmlPage, 0, "(Error - File check failed!)"},
                    PackageFaultCase{"Truncated", vx::FaultKind::Truncate, 100, "(Error - "},
                    PackageFaultCase{"Stalled", vx::FaultKind::Stall, 0, "(Error - Connection Timeout!)"},
                    PackageFaultCase{"Dropped", vx::FaultKind::Drop, 0, "(Error - "}),
    [](const testing::TestParamInfo<PackageFaultCase>& info) { return std::string(info.param.name); });

// Three package fetches are held past a 150 ms time-out, on a server that answers everything else.
// Only those three nodes fail, nothing installed changes, and the run is not ended as if the
// server were gone.
TEST_F(GatewayRunTest, PackagesThatStallOnAHealthyServerCostThoseAlone) {
    installMirror();
    const vx::catgen::BumpResult bumped = bumpServer(3);
    ASSERT_EQ(bumped.changed.size(), 3);
    // Every fetched package is held past the time-out: three in a row.
    int kind = 0;
    for (const QString& entry : bumped.changed) {
        const QString source = entry.section('/', 0, 0), id = entry.section('/', 1);
        vx::TQueltTree served;
        ASSERT_TRUE(served
                        .LoadFromFile(catalogBase() + "/" +
                                      QLatin1String(vx::catgen::sourceById(source)->serverFolder) + "/catalog.man")
                        .ok());
        for (vx::TDCTreeNode* n = served.Items().GetFirstNode(); n; n = n->GetNext())
            if (vx::AsQuelt(n)->Record_ID == id && !n->GetFirstChild())
                m_server.addFault({"*/" + vx::AsQuelt(n)->Filename.toLower(),
                                   kind++ % 2 ? vx::FaultKind::StallAfter : vx::FaultKind::Stall, 100, -1});
    }
    const auto before = folderDigests(m_data, ".kv");
    // A 150 ms time-out keeps the stalls short.
    runOnce([](vx::gateway::GatewayUpdateRun& run) { run.engine().http().setTimeout(150); });
    EXPECT_EQ(m_logText.count("{failed}"), 3) << m_logText.toStdString();
    // Twelve time-out notes in all for the three failed nodes.
    EXPECT_EQ(m_logText.count("(Error - Connection Timeout!)"), 12) << m_logText.toStdString();
    // No package is reported not fetched, and the server is never judged unreachable.
    EXPECT_FALSE(m_logText.contains(vx::kErrNotFetched)) << m_logText.toStdString();
    EXPECT_FALSE(m_logText.contains("the update server cannot be reached")) << m_logText.toStdString();
    EXPECT_EQ(folderDigests(m_data, ".kv"), before);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    m_server.clearFaults();
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_EQ(packageRequests(), 3);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty());
}

// The served manifest of U.S. Tessels fails with the default fault while three packages changed.
// The source's folder stays byte for byte as it was, and the run fails.
TEST_F(GatewayRunTest, MissingManifestKeepsTheSourceAndFailsTheRun) {
    installMirror();
    bumpServer(3);
    // The digests cover every file in source 3's folder, packages included.
    const auto before = folderDigests(sourceFolder("3"));
    vx::Fault fault;
    fault.pattern = "*/us_tessels/catalog.man";
    m_server.addFault(fault);
    runOnce();
    EXPECT_TRUE(m_runFailed);
    EXPECT_TRUE(m_logText.contains("\n  U.S. Tessels [Unable to download the catlog file!] {active} #10\n"))
        << m_logText.toStdString();
    EXPECT_EQ(folderDigests(sourceFolder("3")), before);
}

// Endless answers for the list, a manifest and the information file: each stops at its bound and
// says why; the run fails and changes nothing they would have changed.
TEST_F(GatewayRunTest, EndlessListManifestAndInformationFileStopAtTheirBoundAndFailTheRun) {
    installMirror();
    bumpServer(3);
    const auto before = folderDigests(sourceFolder("3"));
    m_server.addFault({"*/us_tessels/catalog.man", vx::FaultKind::Endless, 0, -1});
    m_server.addFault({"*/info.tavro", vx::FaultKind::EndlessChunked, 0, -1});
    runOnce();
    EXPECT_TRUE(m_runFailed);
    // The manifest's bound is kMaxTreeFileBytes. The information file has its own,
    // kMaxInfoFileBytes.
    EXPECT_TRUE(m_logText.contains("\n  U.S. Tessels [Unable to download the catlog file!" +
                                   vx::tooLargeErrorText(vx::kMaxTreeFileBytes) + "] {failed} #4\n"))
        << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains("\nInfo.Tavro [Unable to download the update information file!" +
                                   vx::tooLargeErrorText(vx::kMaxInfoFileBytes) + "] {failed} #4\n"))
        << m_logText.toStdString();
    EXPECT_EQ(folderDigests(sourceFolder("3")), before);
    EXPECT_EQ(m_server.requestCount("*/info.tavro"), 1);

    m_server.clearFaults();
    m_server.addFault({"*/catalogs.dat", vx::FaultKind::EndlessChunked, 0, -1});
    runOnce();
    EXPECT_TRUE(m_runFailed);
    EXPECT_TRUE(m_logText.contains("\nCatalogs.dat [Unable to download the data source list!" +
                                   vx::tooLargeErrorText(vx::kMaxTreeFileBytes) + "] {failed} #4\n"))
        << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount("*/catalogs.dat"), 1);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    EXPECT_TRUE(QDir(Sandbox::current()->path("staging")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// The data-source list points at a loopback port nothing in the test serves. The run fails with
// the host unavailable, and no package or manifest changes.
TEST_F(GatewayRunTest, ListOnARefusedPortFailsTheRunAndChangesNoPackage) {
    installMirror();
    QTcpServer probe;
    // Port 0 lets the system pick a free port, which is read and then released, so the Internet
    // Path points at a port with no listener from this test.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    m_settings.writeString("Update", "Internet Path",
                           QStringLiteral("http://127.0.0.1:%1/products/tessels/tavro_catalogs/").arg(port));
    const auto packages = folderDigests(m_data, ".kv");
    const auto manifests = folderDigests(m_data, ".man");
    runOnce();
    EXPECT_TRUE(m_runFailed);
    EXPECT_EQ(folderDigests(m_data, ".kv"), packages);
    EXPECT_EQ(folderDigests(m_data, ".man"), manifests);
    EXPECT_TRUE(m_logText.contains("Unable to download the catlog file!")) << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains("\nCatalogs.dat [Unable to download the data source list!" +
                                   vx::kErrHostUnavailable + "] {failed} #4\n"))
        << m_logText.toStdString();
}

// Two causes for a failed list, each named in the log. First an HTML page comes back for
// Catalogs.dat. Then a proxy asks for credentials the settings do not give and answers 407.
// Installed packages stay unchanged.
TEST_F(GatewayRunTest, AServerPageOrA407InPlaceOfTheListFailsTheRunWithItsCause) {
    installMirror();
    const auto before = folderDigests(m_data, ".kv");
    m_server.addFault({"*/catalogs.dat", vx::FaultKind::HtmlPage, 0, -1});
    runOnce();
    EXPECT_TRUE(m_runFailed);
    EXPECT_TRUE(m_logText.contains("\nCatalogs.dat [Unable to download the data source list!" + vx::kLogCheckFailed +
                                   "] {failed} #4\n"))
        << m_logText.toStdString();
    m_server.clearFaults();
    // The update server acts as the proxy too. It wants these credentials, which the settings
    // never supply.
    m_server.setProxyCredentials("agent", "s3cret");
    m_settings.writeBool("Update", "Auto Configure", false);
    m_settings.writeString("Update", "Proxy Server", "127.0.0.1");
    m_settings.writeInteger("Update", "Proxy Port", m_server.port());
    runOnce();
    EXPECT_TRUE(m_runFailed);
    EXPECT_TRUE(m_logText.contains("\nCatalogs.dat [Unable to download the data source list!" + vx::httpErrorText(407) +
                                   "] {failed} #4\n"))
        << m_logText.toStdString();
    EXPECT_EQ(folderDigests(m_data, ".kv"), before);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
}

// A stalled statistics server takes one request. It marks nothing, records "Timeout", and the run
// still succeeds. Later the forwarding of client files stops at the first file that stalls and
// resumes in full on the next run.
TEST_F(GatewayRunTest, AStalledStatisticsServerCostsOneTimeOutMarksNothingAndTheRunSucceeds) {
    installMirror();
    bumpServer(2);
    QDir().mkpath(m_data + "/Clients");
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        Sandbox::current()->writeFile("data/Clients/" + QString::fromLatin1(name), "PK");
    m_server.addFault({"/tavro/tavrou.dll", vx::FaultKind::Stall, 0, -1});
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_FALSE(m_logText.contains("(Error")) << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount("/tavro/tavrou.dll"), 1);
    // The outcome of the gateway's own statistics upload is kept in the settings.
    EXPECT_EQ(m_settings.readString("Update", "Send Stats Response", ""), "Timeout");
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty());
    // With the gateway's own upload through, forwarding still ends at the first file it cannot send.
    m_server.clearFaults();
    runOnce([this](vx::gateway::GatewayUpdateRun& run) {
        run.setCheckpointObserver([this](const QString& point) {
            // The stall is switched on at the install checkpoint, after the gateway's own
            // statistics have gone, so only the client files meet it.
            if (point == vx::gateway::kGatewayInstall)
                m_server.addFault({"/tavro/tavrou.dll", vx::FaultKind::Stall, 0, -1});
        });
    });
    EXPECT_FALSE(m_runFailed);
    // The first file was tried (a reused connection the server dropped may be tried twice by the
    // transfer itself) but never taken; it and the others wait for the next run.
    EXPECT_TRUE(m_settings.readString("Clients", "a.zip", "").isEmpty());
    EXPECT_TRUE(m_settings.readString("Clients", "b.zip", "").isEmpty());
    EXPECT_TRUE(m_settings.readString("Clients", "c.zip", "").isEmpty());
    // An empty entry means the file has not been taken, so it is tried again.
    EXPECT_EQ(m_settings.readString("Update", "Client Send Stats Response", ""), "Timeout");
    // The next run forwards all three.
    m_server.clearFaults();
    runOnce();
    EXPECT_FALSE(m_runFailed);
    EXPECT_EQ(m_server.requestCount("/tavro/tavrou.dll"), 1 + 3); // its own statistics and the three
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        EXPECT_FALSE(m_settings.readString("Clients", QString::fromLatin1(name), "").isEmpty()) << name;
}

// Twelve changed packages. The server starts refusing at the first staged checkpoint. The run must
// stop within a bounded number of waits, say the server cannot be reached, and leave nothing
// staged. The next run completes.
TEST_F(GatewayRunTest, AServerThatGoesAwayEndsTheRunWithinFiveFailuresAndTheNextRunFinishes) {
    installMirror();
    bumpServer(12);
    bool gone = false;
    int waitsAfterLoss = 0;
    runOnce([&](vx::gateway::GatewayUpdateRun& run) {
        // Every wait after the loss is counted. No real time passes, since the replacement waiter
        // returns at once.
        run.engine().setWaiter([&](int, const std::function<bool()>&) { waitsAfterLoss += gone; });
        run.setCheckpointObserver([&](const QString& point) {
            // setRefusing's result is kept, so the test asserts the refusal actually began.
            if (point == vx::gateway::kGatewayStaged && !gone)
                gone = m_server.setRefusing(true);
        });
    });
    ASSERT_TRUE(gone);
    EXPECT_TRUE(m_runFailed);
    EXPECT_LE(waitsAfterLoss, 8);
    EXPECT_TRUE(m_logText.contains("\nUpdate stopped: the update server cannot be reached. [" +
                                   vx::kErrHostUnavailable + "] {failed} #4\n"))
        << m_logText.toStdString();
    // Packages not yet fetched when the run stopped are noted as such.
    EXPECT_TRUE(m_logText.contains(vx::kErrNotFetched)) << m_logText.toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    ASSERT_TRUE(m_server.setRefusing(false));
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty());
}

// A mixed-case Internet Path still gives lower-case requests. A package stored with a visible
// "<html>" member is installed. File names with a parent-folder step, or empty, are refused
// without a request.
TEST_F(GatewayRunTest, CapitalisedInternetPathStoredHtmlAndRefusedNames) {
    installMirror();
    m_settings.writeString("Update", "Internet Path", baseUrl().replace("products/tessels", "Products/TESSELS"));
    const vx::TDateTime date = vx::EncodeDate(2012, 6, 1);
    vx::TQueltTree served;
    const QString servedManifest = servedFolder("3") + "/catalog.man";
    ASSERT_TRUE(served.LoadFromFile(servedManifest).ok());
    addItem(served, "501", "stored_na.kv", date, 1);
    // A name that climbs out of the source folder. It is logged as refused and never requested.
    addItem(served, "502", "..\\x.KV", date, 1);
    addItem(served, "503", "", date, 1);
    ASSERT_TRUE(served.SaveToFile(servedManifest, "1.0"));
    // An uncompressed HTML member: the package's bytes hold "<html>".
    writePackage(servedFolder("3") + "/stored_na.kv", "stored_na.kv", date, 1, true);
    ASSERT_TRUE(readFile(servedFolder("3") + "/stored_na.kv").contains("<html>"));
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_TRUE(QFileInfo(sourceFolder("3") + "/stored_na.KV").isFile());
    EXPECT_TRUE(m_logText.contains("Item 502 [Refused file name \"..\\x.KV\"] {active} #10"))
        << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains("Item 503 [Refused file name \"\"] {active} #10")) << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount("*x.kv"), 0);
    for (const vx::RequestRecord& r : m_server.requests()) {
        if (r.method == "GET") {
            EXPECT_EQ(r.path, r.path.toLower());
        }
    }
}

// An empty "Location" makes the run write a configuration problem into the Viewers' information
// file, on top of the server's copy. It also stores "Unknown" for the statistics. Setting a
// location clears the flag on the next run.
TEST_F(GatewayRunTest, ConfigurationProblemSurvivesTheServersInformationFile) {
    installMirror();
    m_settings.writeString("Application", "Location", "");
    runOnce();
    vx::TKVIniFile info(m_data + "/Info.Tavro");
    EXPECT_TRUE(info.ReadBool("Application 7.0", "Configuration Problem", false));
    EXPECT_TRUE(info.SectionExists("Application"));
    EXPECT_EQ(m_settings.readString("Stats\\User Data", "Location", ""), "Unknown");
    m_settings.writeString("Application", "Location", "Springfield");
    runOnce();
    EXPECT_FALSE(vx::TKVIniFile(m_data + "/Info.Tavro").ReadBool("Application 7.0", "Configuration Problem", true));
}

// The run is cancelled at the second staged checkpoint. Of five changed packages, the two staged
// ones are installed and three still differ. The manifests describe what is installed, so the next
// run fetches exactly those three.
TEST_F(GatewayRunTest, CancelAfterKPackagesInstallsThemAndWritesTheRestBack) {
    installMirror();
    bumpServer(5);
    int staged = 0;
    runOnce([&](vx::gateway::GatewayUpdateRun& run) {
        // The second time the staged checkpoint is reached, the cancel is raised from inside the
        // observer, during the run itself.
        run.setCheckpointObserver([&run, &staged](const QString& point) {
            if (point == vx::gateway::kGatewayStaged && ++staged == 2)
                run.Cancel();
        });
    });
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains("\nUpdate canceled by the user. [Canceled ")) << m_logText.toStdString();
    EXPECT_EQ(packagesDifferingFromServer(m_data, catalogBase(), true).size(), 3);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // The installed manifests describe what is installed: the next run fetches the three.
    runOnce();
    EXPECT_EQ(packageRequests(), 3);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase(), true).isEmpty());
}

// Newer updater, help and price-list versions are served, and a deleted american.adm must come
// back. Each is fetched, checked and installed, and its version is recorded in the settings and
// the information file. A second run fetches none of them.
TEST_F(GatewayRunTest, NewerComponentsAreVerifiedAndInstalled) {
    installMirror();
    setServedInfo("Varnex", "99.0.0.1");
    setServedInfo("Varnex Help", "7.0.0.10");
    setServedInfo("Internet Price List", "600");
    m_settings.writeString("Application", "Help Version", "7.0.0.9");
    ASSERT_TRUE(QFile::remove(m_data + "/american.adm"));
    const QByteArray oldPrices = readFile(m_data + "/IPL.KV");
    runOnce();
    EXPECT_FALSE(m_runFailed) << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains("Quelt Varnex Updater version 99.0.0.1 [Varnex Updater - Version 99.0.0.1]"));
    EXPECT_TRUE(m_logText.contains("Quelt Varnex Help version 7.0.0.10 [Updated from version 7.0.0.9 to Version "
                                   "7.0.0.10]"))
        << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains("Internet Price List Updated [Updated from version 500 to version 600]"));
    EXPECT_EQ(readFile(m_data + "/TavroUpdater.exe"), readFile(catalogBase() + "/tavroupdater.exe"));
    EXPECT_EQ(
        vx::verifyFileSignature(m_data + "/TavroUpdater.exe", QString::fromLatin1(testKeyFile("varnex-sign.pub"))),
        vx::SignatureCheck::Valid);
    EXPECT_EQ(readFile(m_data + "/Tavro_Help.KV"), readFile(catalogBase() + "/tavro_help.kv"));
    EXPECT_EQ(readFile(m_data + "/IPL.KV"), readFile(catalogBase() + "/ipl.kv"));
    EXPECT_EQ(readFile(m_data + "/american.adm"), readFile(catalogBase() + "/american.adm"));
    EXPECT_EQ(m_settings.readString("Application", "Varnex", ""), "99.0.0.1");
    EXPECT_EQ(m_settings.readString("Application", "Help Version", ""), "7.0.0.10");
    EXPECT_EQ(m_settings.readInteger("Internet Pricing", "File Version", 0), 600);
    // The Viewers read the versions the gateway holds.
    vx::TKVIniFile info(m_data + "/Info.Tavro");
    EXPECT_EQ(info.ReadString("Application 7.0", "Varnex", ""), "99.0.0.1");
    EXPECT_EQ(info.ReadString("Application 7.0", "Varnex Help", ""), "7.0.0.10");
    runOnce();
    EXPECT_EQ(m_server.requestCount("*/tavroupdater.exe") + m_server.requestCount("*/tavro_help.kv") +
                  m_server.requestCount("*/ipl.kv") + m_server.requestCount("*/american.adm"),
              0);
}

// With the updater's signature files removed and the help file failing, both are reported
// unsuccessful. The installed copies and the information file's versions stay as they were, and
// the help file is requested again on the next run.
TEST_F(GatewayRunTest, UnsignedUpdaterAndFailingHelpAreRolledBack) {
    installMirror();
    setServedInfo("Varnex", "99.0.0.1");
    setServedInfo("Varnex Help", "99.0.0.2");
    // Both letter cases of the signature name are removed, so neither form can be served.
    for (const char* name : {"/tavroupdater.exe.sig", "/TavroUpdater.exe.sig"})
        QFile::remove(catalogBase() + QLatin1String(name));
    vx::Fault fault;
    fault.pattern = "*/tavro_help.kv";
    m_server.addFault(fault);
    const QByteArray updater = readFile(m_data + "/TavroUpdater.exe");
    const QByteArray help = readFile(m_data + "/Tavro_Help.KV");
    runOnce();
    EXPECT_TRUE(m_runFailed);
    EXPECT_TRUE(m_logText.contains("Quelt Varnex Updater version 99.0.0.1 [Download was unsuccessful]"))
        << m_logText.toStdString();
    EXPECT_TRUE(m_logText.contains("Quelt Varnex Help version 99.0.0.2 [Download was unsuccessful]"));
    EXPECT_EQ(readFile(m_data + "/TavroUpdater.exe"), updater);
    EXPECT_EQ(readFile(m_data + "/Tavro_Help.KV"), help);
    vx::TKVIniFile info(m_data + "/Info.Tavro");
    EXPECT_EQ(info.ReadString("Application 7.0", "Varnex", ""), VARNEX_FILE_VERSION);
    EXPECT_EQ(info.ReadString("Application 7.0", "Varnex Help", ""), VARNEX_FILE_VERSION);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // The next run tries again.
    m_server.clearFaults();
    runOnce();
    EXPECT_EQ(m_server.requestCount("*/tavro_help.kv"), 1);
}

// With no Internet Path, the run aborts before any request and logs the abort at the pinned time.
TEST_F(GatewayRunTest, EmptyInternetPathAbortsWithoutARequest) {
    installMirror();
    m_settings.writeString("Update", "Internet Path", "");
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 31, 0)); });
    runOnce();
    EXPECT_TRUE(m_runFailed);
    EXPECT_TRUE(
        m_logText.contains("\nUpdate is not configured? [Update Aborted Monday, July 9th, 2012 at 10:31 am] #10\n"))
        << m_logText.toStdString();
    EXPECT_EQ(m_server.requestCount(), 0);
}

} // namespace

// The fetched information file is judged and read from the bytes that arrived: a copy that reads
// as one is placed for the Viewers (enciphered, whatever the server's form), any other fails the
// run and leaves their copy alone. No staged copy stays behind either way.
TEST_F(GatewayRunTest, TheFetchedInformationFileIsPlacedOnlyWhenItReadsAsOne) {
    // The served information file, which each case replaces and which is restored at the end of
    // each pass.
    const QString served = catalogBase() + "/info.tavro";
    // Writes raw bytes over the served file, truncating whatever was there.
    auto serve = [&](const QByteArray& bytes) {
        QFile f(served);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // A plain, not enciphered, file that still has "[Application]", so it reads as an information
    // file.
    const QByteArray plainInfo = "[Application]\r\nVarnex=7.0\r\n\r\n[Application 7.0]\r\nNotice=plain\r\n";
    struct Case {
        const char* what;
        std::function<void()> serve;
        bool placed; // the Viewers' copy changes (and the run succeeds)
        const char* notice;
    } cases[] = {
        {"a changed enciphered file", [&] { setServedInfo("Notice", "changed"); }, true, "changed"},
        {"a plain file", [&] { serve(plainInfo); }, true, "plain"},
        {"an error page", [&] { serve("<html><body>Not here</body></html>"); }, false, nullptr},
        {"a file without [Application]",
         [&] { serve(vx::TKVIniFile::encipherFile("[Other]\r\nk=v\r\n", vx::IniPassPhrase)); }, false, nullptr},
    };
    installMirror();
    const QByteArray original = vxtest::readFile(served);
    ASSERT_FALSE(original.isEmpty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A settled first run confirms the current served file succeeds and gives the Viewers'
        // copy to compare with.
        runOnce();
        ASSERT_FALSE(m_runFailed) << m_logText.toStdString();
        const QByteArray before = vxtest::readFile(m_data + "/Info.Tavro");
        c.serve();
        runOnce();
        EXPECT_EQ(m_runFailed, !c.placed) << m_logText.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Sandbox::current()->path("staging") + "/Info.Tavro"));
        if (c.placed) {
            // Even a plain served file is placed enciphered.
            EXPECT_TRUE(isEnciphered(m_data + "/Info.Tavro"));
            EXPECT_EQ(vx::TKVIniFile(m_data + "/Info.Tavro").ReadString("Application 7.0", "Notice", ""),
                      QString::fromUtf8(c.notice));
        } else {
            // A rejected download leaves the Viewers' copy exactly as it was.
            EXPECT_EQ(vxtest::readFile(m_data + "/Info.Tavro"), before);
        }
        // Puts back the original bytes so the next case starts from the same server.
        serve(original);
    }
}
