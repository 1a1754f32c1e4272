// The update run against a generated catalogue on the loopback update server.
#include "RunTestSupport.h"

#include "common/KVCipher.h"
#include "platform/DateTime.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "update/LogNodes.h"
#include "viewer/update/InfoFile.h"

#include <QCryptographicHash>

#include <unistd.h>

using namespace vxtest;

namespace {

class RunTest : public RunFixture {
protected:
    // An empty function restores the normal clock, so a test's fixed time does not leak into the
    // next test.
    void TearDown() override { vx::setClock({}); }
};

// Each line is a log node: indented by its depth, with its detail in brackets, its state in braces
// and its number tag last.
const char* const kGoldenBumpedLog =
    " Update started on Monday, July 9th, 2012 at 10:30 am [0.02 MB of data transferred in this update.] {active} #7\n"
    "  Worldwide Tessels {active}\n"
    "    Notebooks {active} #0\n"
    "      Kestrin Notebooks {active} #0\n"
    "        Kestrin 8710 G3 Notebook [File Version Update - from 2 to 3 ] {active} #1\n"
    "  U.S. Tessels {active}\n"
    "    Servers {active} #0\n"
    "      Stratel Servers {active} #0\n"
    "        Stratel 910 G3 Server [File Version Update - from 2 to 3 ] {active} #1\n"
    "  Canada English Tessels {active}\n"
    "    All subscribed to files are current! {active} #1\n"
    "  Europe, Middle East and Africa Tessels {active}\n"
    "    All subscribed to files are current! {active} #1\n"
    "  Worldwide Product Data Sheets {active}\n"
    "    Servers {active} #0\n"
    "      Stratel Servers {active} #0\n"
    "        Stratel 820 Plus Server (Data Sheet) [New File - Version 1 ] {active} #1\n"
    "    Retired Products {active} #0\n"
    "      Retired Accessories {active} #0\n"
    "        Nesso 1450 X Docking Station (Data Sheet) [File Version Update - from 3 to 4 ] {active} #2\n"
    "  Product Photos {active}\n"
    "    All subscribed to files are current! {active} #1\n"
    " Update completed on Monday, July 9th, 2012 at 10:31 am [0.02 MB of data transferred in this update.] #7\n";

TEST_F(RunTest, InstallsChangedAndNewPackagesOfABumpedServer) {
    // With these arguments the bump changes four packages, one per changed line of the golden log.
    const QStringList changed = bumpServer(3, 1);
    ASSERT_EQ(changed.size(), 4);
    // The fixed clock gives the log its completion time of 10:31.
    vx::setClock([] { return vx::toQDateTime(vx::EncodeDateTime(2012, 7, 9, 10, 31, 0)); });
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    EXPECT_EQ(vx::UpdateLogText(run->log()).toStdString(), kGoldenBumpedLog);
    // One request per changed package, and none for the packages left unchanged.
    EXPECT_EQ(packageRequests(), 4);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty())
        << packagesDifferingFromServer(m_data, catalogBase()).join(" ").toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // The highlights name the fetched items of each source, and only those.
    EXPECT_EQ(vx::ReadRegString("Highlighted", "Canada English Tessels", "-"), "");
    // Entries are separated by CRLF; the two sheet items fetched give two lines.
    EXPECT_EQ(vx::ReadRegString("Highlighted", "Worldwide Product Data Sheets", "").split("\r\n").size(), 2);
    EXPECT_EQ(vx::ReadRegString("Highlighted", "U.S. Tessels", "").split("\r\n").size(), 1);
    // The saved log holds the same tree.
    vx::TQueltTree saved;
    // The saved log's path comes from the logs folder and a file name built from the run's start
    // time.
    ASSERT_TRUE(vx::LoadUpdateLog(saved, vx::UpdateLogsFolder(context().engine.appDataDir) + "/" +
                                             vx::UpdateLogFileName(run->startTime())));
    EXPECT_EQ(vx::UpdateLogText(saved).toStdString(), kGoldenBumpedLog);

    // The next run finds everything current, and its highlights still name what the last fetch
    // brought (taken from what its check found on disk).
    const QString sheets = vx::ReadRegString("Highlighted", "Worldwide Product Data Sheets", "");
    const QString us = vx::ReadRegString("Highlighted", "U.S. Tessels", "");
    runOnce();
    EXPECT_EQ(packageRequests(), 0);
    EXPECT_EQ(vx::ReadRegString("Highlighted", "Worldwide Product Data Sheets", "-"), sheets);
    EXPECT_EQ(vx::ReadRegString("Highlighted", "U.S. Tessels", "-"), us);
    EXPECT_EQ(vx::ReadRegString("Highlighted", "Canada English Tessels", "-"), "");
}

TEST_F(RunTest, NothingChangedRequestsNoPackage) {
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    const QString text = vx::UpdateLogText(run->log());
    // Each of the six sources in the catalogue reports that it is current.
    EXPECT_EQ(text.count("All subscribed to files are current!"), 6) << text.toStdString();
    EXPECT_EQ(packageRequests(), 0);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // listChanged stays false when the served list matches the installed one.
    EXPECT_FALSE(run->engine().listChanged);
}

// The installed manifests are read ahead while the run fetches; one replaced before its source's
// check is read again, so the check decides on the file as it is then.
TEST_F(RunTest, AnInstalledManifestReplacedDuringTheRunIsReadAgain) {
    class ReplacingHost : public vx::viewer::UpdateRunHost {
    public:
        explicit ReplacingHost(QString manifest) : m_manifest(std::move(manifest)) {}
        // The progress text serves as a hook. It acts once, when the U.S. Tessels check starts,
        // after the run has read the manifests ahead.
        void setFileNumberText(const QString& text) override {
            if (text != "Checking U.S. Tessels..." || replaced)
                return;
            vx::TQueltTree tree;
            ASSERT_TRUE(tree.LoadFromFile(m_manifest).ok());
            // The first leaf (a node without children) gets version 0, so the check finds that
            // item older than the server's.
            for (vx::TDCTreeNode* n = tree.Items().GetFirstNode(); n; n = n->GetNext())
                if (vx::TQueltTreeNode* q = vx::AsQuelt(n); q && !n->GetFirstChild()) {
                    q->Version = 0;
                    break;
                }
            // A new file under the old name, as an install step leaves it.
            ASSERT_TRUE(tree.SaveToFile(m_manifest + ".new", "1.0"));
            ASSERT_TRUE(QFile::remove(m_manifest));
            ASSERT_TRUE(QFile::rename(m_manifest + ".new", m_manifest));
            replaced = true;
        }
        bool replaced = false;

    private:
        QString m_manifest;
    };
    ReplacingHost host(m_data + "/U.S. Tessels/Catalog.man");
    auto run = runOnce(&host);
    ASSERT_TRUE(host.replaced);
    // The one request is for the item whose version was set to 0.
    EXPECT_EQ(packageRequests(), 1);
    const QString text = vx::UpdateLogText(run->log());
    EXPECT_TRUE(text.contains("[File Version Update - from 0 to ")) << text.toStdString();
    // The other five sources find everything current.
    EXPECT_EQ(text.count("All subscribed to files are current!"), 5) << text.toStdString();
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

TEST_F(RunTest, MergesNewGroupAndSourceAndDropsAWithdrawnSource) {
    vx::TQueltTree served;
    const QString listPath = catalogBase() + "/catalogs.dat";
    ASSERT_TRUE(served.LoadFromFile(listPath).ok());
    // A new top-level group (ID 20) with one source (ID 21, version 3) is added to the served
    // list.
    vx::TQueltTreeNode* group = served.AddChild(nullptr, "Brochures");
    group->Record_ID = "20";
    vx::TQueltTreeNode* source = served.AddChild(group, "Worldwide Brochures");
    source->Record_ID = "21";
    source->Filename = "Worldwide Brochures\\";
    source->Version = 3;
    // The first node with ID 4 is deleted, and the loop stops at once so it does not go on from
    // the deleted node.
    for (vx::TDCTreeNode* n = served.Items().GetFirstNode(); n; n = n->GetNext())
        if (vx::AsQuelt(n)->Record_ID == "4") {
            n->Delete();
            break;
        }
    ASSERT_TRUE(served.SaveToFile(listPath, "1.0"));

    auto run = runOnce();
    EXPECT_TRUE(run->engine().listChanged);
    // For a changed list and no fetched updater the notice tag is 1.
    EXPECT_EQ(vx::viewer::noticeTagAfterRun(run->engine().listChanged, run->engine().updaterFetched), 1);
    vx::TQueltTree local;
    ASSERT_TRUE(local.LoadFromFile(m_data + "/Catalogs.dat").ok());
    vx::TDCTreeNode* added = nullptr;
    bool canadaListed = false;
    for (vx::TDCTreeNode* n = local.Items().GetFirstNode(); n; n = n->GetNext()) {
        if (vx::AsQuelt(n)->Record_ID == "21")
            added = n;
        canadaListed |= vx::AsQuelt(n)->Record_ID == "4";
    }
    ASSERT_NE(added, nullptr);
    // A source new to the list is added unchecked.
    EXPECT_FALSE(added->GetChecked());
    EXPECT_EQ(added->Parent()->Text(), "Brochures");
    // The group is shown in bold and the source under it is not.
    EXPECT_TRUE(added->Parent()->GetFont().Styles & vx::TDCFont::fsBold);
    EXPECT_FALSE(added->GetFont().Styles & vx::TDCFont::fsBold);
    EXPECT_EQ(vx::AsQuelt(added)->Version, 3);
    // The withdrawn source is dropped from the list, but its installed manifest stays on disk.
    EXPECT_FALSE(canadaListed);
    EXPECT_TRUE(QFileInfo(m_data + "/Canada English Tessels/Catalog.man").isFile());
}

// One way a package transfer is spoiled: a name for the trace, the kind of injected failure, and
// the byte count it applies after (0 where not used).
struct PackageFault {
    const char* name;
    vx::FaultKind kind;
    qint64 cutAfter;
};

TEST_F(RunTest, AFailedPackageIsMarkedNotStagedAndFetchedByTheNextRun) {
    const PackageFault faults[] = {
        {"404", vx::FaultKind::NotFoundHtml, 0},
        {"truncated", vx::FaultKind::Truncate, 200},
        {"html page", vx::FaultKind::HtmlPage, 0},
        {"stall", vx::FaultKind::StallAfter, 100},
    };
    // Three packages change; the first is the one whose transfer is spoiled.
    const QStringList changed = bumpServer(3);
    ASSERT_EQ(changed.size(), 3);
    const QString victim = changed.first();
    const QString victimName = QFileInfo(victim).fileName();
    // Digests of the installed packages are taken before any run, so each later run's victim can
    // be compared with its original copy.
    const auto installedBefore = folderDigests(m_data, ".kv");
    for (const PackageFault& f : faults) {
        SCOPED_TRACE(f.name);
        // Faults are cleared on each pass, so only one kind of failure is active per run.
        m_server.clearFaults();
        vx::Fault fault;
        fault.pattern = "*/" + victimName;
        fault.kind = f.kind;
        fault.cutAfter = f.cutAfter;
        m_server.addFault(fault);
        auto run = runOnce();
        EXPECT_TRUE(m_runResult);
        const QString text = vx::UpdateLogText(run->log());
        // One failed item per run: the victim. The first run installs the other two, so later runs
        // fetch only the victim.
        EXPECT_EQ(text.count("{failed}"), 1) << text.toStdString();
        EXPECT_EQ(packagesDifferingFromServer(m_data, catalogBase()).size(), 1);
        EXPECT_TRUE(stagedFiles(m_data).isEmpty());
        // The failed package is still the installed one.
        for (const auto& [path, digest] : folderDigests(m_data, ".kv")) {
            // The victim is matched by file name without regard to case.
            if (QFileInfo(path).fileName().compare(victimName, Qt::CaseInsensitive) == 0) {
                EXPECT_EQ(digest, installedBefore.at(path));
            }
        }
    }
    m_server.clearFaults();
    runOnce();
    // With the failure gone, the next run fetches the victim with one request.
    EXPECT_EQ(packageRequests(), 1);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

// A package is tested on the placer's worker while the next one is in transfer; one that fails
// that test is fetched again with the test in the fetch, so a server page served once in its place
// costs one more request and no failure.
TEST_F(RunTest, APackageThatFailsItsTestOnceIsFetchedAgainAndStaged) {
    const QStringList changed = bumpServer(3);
    ASSERT_EQ(changed.size(), 3);
    const QString victimName = QFileInfo(changed[1]).fileName();
    // The last field 1 serves the page only once; then the real package is served, giving two
    // requests for the victim and four in all.
    m_server.addFault({"*/" + victimName, vx::FaultKind::HtmlPage, 0, 1});
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    const QString text = vx::UpdateLogText(run->log());
    EXPECT_EQ(text.count("{failed}"), 0) << text.toStdString();
    // All three packages are staged despite the bad first transfer.
    EXPECT_EQ(run->packagesStaged(), 3);
    EXPECT_EQ(m_server.requestCount("*/" + victimName), 2);
    EXPECT_EQ(packageRequests(), 4);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
}

// A package that arrives whole but cannot be put under its staged name (a folder in the way) is
// marked like a failed transfer while the others are staged, and the next run fetches it.
TEST_F(RunTest, APackageThatCannotBeStagedIsMarkedAndTheRunGoesOn) {
    const QStringList changed = bumpServer(3);
    ASSERT_EQ(changed.size(), 3);
    const QString victimName = QFileInfo(changed[1]).fileName();
    QString installed;
    QDirIterator it(m_data, QDir::Files, QDirIterator::Subdirectories);
    // Finds the installed copy of the victim by name, without regard to case.
    while (it.hasNext() && installed.isEmpty())
        if (it.next().endsWith("/" + victimName, Qt::CaseInsensitive))
            installed = it.filePath();
    ASSERT_FALSE(installed.isEmpty());
    const QByteArray before = readFile(installed);
    // The staged name drops ".KV" (three characters) and appends ".~KV", so "Item.KV" becomes
    // "Item.~KV". A folder there that holds a child cannot be removed as an empty one.
    const QString blocker = installed.left(installed.size() - 3) + ".~KV";
    ASSERT_TRUE(QDir().mkpath(blocker + "/inside"));

    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    const QString text = vx::UpdateLogText(run->log());
    EXPECT_EQ(text.count("{failed}"), 1) << text.toStdString();
    // The other two packages are staged and the blocked one is left as installed.
    EXPECT_EQ(run->packagesStaged(), 2);
    EXPECT_EQ(readFile(installed), before);
    EXPECT_EQ(packagesDifferingFromServer(m_data, catalogBase()).size(), 1);

    // Once the folder is gone, the next run fetches the one package left behind.
    ASSERT_TRUE(QDir(blocker).removeRecursively());
    runOnce();
    EXPECT_EQ(packageRequests(), 1);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

// The install step works on the staged manifests as they are on disk: one changed after the
// check (here by hand) is installed with that change, written back and highlighted from it.
TEST_F(RunTest, AStagedManifestChangedBeforeTheInstallStepIsInstalledAsItIsOnDisk) {
    const QStringList changed = bumpServer(3);
    ASSERT_EQ(changed.size(), 3);
    const QString victimName = QFileInfo(changed.first()).fileName();
    // One package answers with a not-found page, so its entry must be written back into the
    // manifest as not fetched.
    vx::Fault fault;
    fault.pattern = "*/" + victimName;
    fault.kind = vx::FaultKind::NotFoundHtml;
    m_server.addFault(fault);
    // The run is driven step by step, so the staged manifests can be edited between the check and
    // the install.
    auto run = std::make_unique<vx::viewer::ViewerUpdateRun>(context());
    // A no-op waiter makes every wait between retries return at once.
    run->engine().setWaiter([](int, const std::function<bool()>&) {});
    run->BeginLog(vx::EncodeDateTime(2012, 7, 9, 10, 30, 0));
    ASSERT_TRUE(run->RunUpdate());
    run->FinishLog();
    QStringList edited;
    for (const QString& source : QDir(m_data).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // Staged manifests are named Catalog.~man; only sources that have one are edited.
        const QString staged = m_data + "/" + source + "/Catalog.~man";
        if (!QFileInfo::exists(staged))
            continue;
        vx::TQueltTree manifest;
        ASSERT_TRUE(manifest.LoadFromFile(staged).ok());
        for (vx::TDCTreeNode* n = manifest.Items().GetFirstNode(); n; n = n->GetNext()) {
            // Each top-level node's text gets " (edited)", and every node's Download flag is
            // cleared, so the install highlights nothing.
            if (!n->Parent())
                n->SetText(n->Text() + " (edited)");
            if (vx::TQueltTreeNode* q = vx::AsQuelt(n))
                q->Download = false;
        }
        ASSERT_TRUE(manifest.SaveToFile(staged, "1.0"));
        edited << source;
    }
    ASSERT_FALSE(edited.isEmpty());
    run->InstallUpdatedFiles();
    for (const QString& source : edited) {
        SCOPED_TRACE(source.toStdString());
        vx::TQueltTree installed;
        ASSERT_TRUE(installed.LoadFromFile(m_data + "/" + source + "/Catalog.man").ok());
        EXPECT_TRUE(installed.Items().GetFirstNode()->Text().endsWith(" (edited)"));
        // The highlight entry is empty because the edited manifest marks nothing as downloaded.
        EXPECT_EQ(vx::ReadRegString("Highlighted", source, "-"), "");
    }
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // The failed package's entry was written back into the edited manifest: the next run
    // fetches it.
    m_server.clearFaults();
    runOnce();
    EXPECT_EQ(packageRequests(), 1);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

TEST_F(RunTest, AStalledManifestKeepsTheInstalledOne) {
    bumpServer(6);
    const QByteArray installed = readFile(m_data + "/U.S. Tessels/Catalog.man");
    vx::Fault fault;
    fault.pattern = "*/us_tessels/catalog.man";
    // Stall holds the manifest request without sending it.
    fault.kind = vx::FaultKind::Stall;
    m_server.addFault(fault);
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    // The source's line says the catalog file could not be downloaded and carries tag 10.
    EXPECT_TRUE(vx::UpdateLogText(run->log())
                    .contains("  U.S. Tessels [Unable to download the catalog file!] "
                              "{active} #10\n"));
    // The installed manifest is left as it was.
    EXPECT_EQ(readFile(m_data + "/U.S. Tessels/Catalog.man"), installed);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
}

TEST_F(RunTest, AnUnreachableServerReplacesNothing) {
    bumpServer(3);
    const auto before = folderDigests(m_data);
    // The server now refuses every connection.
    ASSERT_TRUE(m_server.setRefusing(true));
    auto run = runOnce();
    EXPECT_FALSE(m_runResult);
    EXPECT_EQ(folderDigests(m_data), before);
    // The saved log's last line says the run failed, not that it completed.
    const QString text = vx::UpdateLogText(run->log());
    EXPECT_FALSE(text.contains(" Update completed on ")) << text.toStdString();
    // The text ends with '\n', so section -1 is the empty tail and -2 is the last line.
    const QString last = text.section('\n', -2, -2);
    EXPECT_TRUE(last.startsWith(" Update failed on ")) << text.toStdString();
    EXPECT_TRUE(last.endsWith(" #10")) << text.toStdString();
    vx::TQueltTree saved;
    // SaveLog returns the path it wrote to, and the log loaded from there must also end with the
    // failure line.
    ASSERT_TRUE(saved.LoadFromFile(run->SaveLog()).ok());
    ASSERT_NE(saved.Items().GetLastNode(), nullptr);
    EXPECT_TRUE(saved.Items().GetLastNode()->Text().startsWith(" Update failed on "));
}

TEST_F(RunTest, AListStepThatReachesNoServerFailsTheRunAndLogsTheCause) {
    bumpServer(3);
    // The information step may still run (the list alone failed); no package or manifest changes.
    auto catalogue = [this] {
        auto files = folderDigests(m_data, ".kv");
        files.merge(folderDigests(m_data, ".man"));
        files.merge(folderDigests(m_data, ".dat"));
        return files;
    };
    const auto before = catalogue();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString cause;
    } cases[] = {
        {"refused port", [this] { ASSERT_TRUE(m_server.setRefusing(true)); }, vx::kErrHostUnavailable},
        {"html list",
         [this] {
             // The fields are the pattern, the kind, the byte count and -1 for the last field.
             m_server.addFault({"*/catalogs.dat", vx::FaultKind::HtmlPage, 0, -1});
         },
         vx::kLogCheckFailed},
        {"cut-short list",
         [this] {
             // The list is cut after 40 bytes.
             m_server.addFault({"*/catalogs.dat", vx::FaultKind::Truncate, 40, -1});
         },
         vx::kErrConnectionLost},
        {"407 without credentials",
         [this] {
             // The server requires proxy credentials and is set as the proxy with auto configure
             // off, while no credentials are stored.
             m_server.setProxyCredentials("agent", "s3cret");
             m_settings.writeBool("Update", "Auto Configure", false);
             m_settings.writeString("Update", "Proxy Server", "127.0.0.1");
             m_settings.writeInteger("Update", "Proxy Port", m_server.port());
         },
         vx::httpErrorText(407)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        auto run = runOnce();
        const QString text = vx::UpdateLogText(run->log());
        EXPECT_FALSE(m_runResult);
        EXPECT_TRUE(
            text.contains("\nCatalogs.dat [Unable to download the data source list!" + c.cause + "] {failed} #4\n"))
            << text.toStdString();
        EXPECT_EQ(catalogue(), before);
        EXPECT_TRUE(stagedFiles(m_data).isEmpty());
        // Every arrangement is undone so the next case starts from a working server.
        ASSERT_TRUE(m_server.setRefusing(false));
        m_server.clearFaults();
        m_server.clearProxy();
        m_settings.writeBool("Update", "Auto Configure", true);
    }
    // The same run with the server back is a good one.
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

TEST_F(RunTest, AServerThatGoesAwayEndsTheRunWithinFiveFailuresAndTheNextRunFinishes) {
    bumpServer(12);
    std::vector<int> waitsAfterLoss;
    bool gone = false;
    auto prepare = [&](vx::viewer::ViewerUpdateRun& run) {
        // Wait lengths are recorded only after the server is gone, counting the retries spent
        // against it.
        run.engine().setWaiter([&](int ms, const std::function<bool()>&) {
            if (gone)
                waitsAfterLoss.push_back(ms);
        });
        // The counter lives in a shared_ptr captured by value, so it lasts as long as the
        // observer.
        auto staged = std::make_shared<int>(0);
        run.setCheckpointObserver([&, staged](const QString& point) {
            // At the third staged report the server starts refusing. gone takes the result, so
            // ASSERT_TRUE(gone) proves the switch happened.
            if (point == vx::viewer::kCheckpointStaged && ++*staged == 3 && !gone)
                gone = m_server.setRefusing(true);
        });
    };
    auto run = runOnce(nullptr, prepare);
    ASSERT_TRUE(gone);
    const QString text = vx::UpdateLogText(run->log());
    EXPECT_FALSE(m_runResult);
    // One file's retries at most: the fifth failure in a row stops the run.
    EXPECT_LE(waitsAfterLoss.size(), 3u);
    // The stop line names the lost host as the cause, with {failed} and tag 4.
    EXPECT_TRUE(text.contains("\nUpdate stopped: the update server cannot be reached. [" + vx::kErrHostUnavailable +
                              "] {failed} #4\n"))
        << text.toStdString();
    // Items left unfetched by the stop are logged with kErrNotFetched.
    EXPECT_TRUE(text.contains(vx::kErrNotFetched)) << text.toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // With the server back, the next run fetches what was left and succeeds.
    ASSERT_TRUE(m_server.setRefusing(false));
    runOnce();
    EXPECT_TRUE(m_runResult);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

TEST_F(RunTest, PackagesThatStallOnAHealthyServerCostThoseAlone) {
    const QStringList changed = bumpServer(4);
    ASSERT_EQ(changed.size(), 4);
    // Three of the four fetched packages (two at least in a row) are held past the time-out,
    // through both fetch paths of a stall.
    m_server.addFault({"*/" + QFileInfo(changed[0]).fileName(), vx::FaultKind::Stall, 0, -1});
    m_server.addFault({"*/" + QFileInfo(changed[1]).fileName(), vx::FaultKind::StallAfter, 100, -1});
    m_server.addFault({"*/" + QFileInfo(changed[2]).fileName(), vx::FaultKind::Stall, 0, -1});
    // A 150 ms time-out makes each held package fail quickly.
    auto run = runOnce(nullptr, [](vx::viewer::ViewerUpdateRun& r) { r.engine().http().setTimeout(150); });
    const QString text = vx::UpdateLogText(run->log());
    EXPECT_TRUE(m_runResult) << text.toStdString();
    EXPECT_EQ(text.count("{failed}"), 3) << text.toStdString();
    // Failures spread over packages of a reachable server do not stop the run the way a lost
    // server does.
    EXPECT_FALSE(text.contains(vx::kErrNotFetched)) << text.toStdString();
    // Only the one package without an injected failure is staged.
    EXPECT_EQ(run->packagesStaged(), 1);
    EXPECT_EQ(packagesDifferingFromServer(m_data, catalogBase()).size(), 3);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    m_server.clearFaults();
    runOnce();
    // The three packages left behind are fetched by the next run.
    EXPECT_EQ(packageRequests(), 3);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

// A server answering a manifest or the information file without end: each stops at its bound,
// its item says why, and the rest of the run goes on.
TEST_F(RunTest, EndlessManifestAndInformationFileStopAtTheirBoundAndSayWhy) {
    bumpServer(2);
    // The manifest is sent endlessly in chunked form, the information file endlessly without
    // chunking.
    m_server.addFault({"*/us_tessels/catalog.man", vx::FaultKind::EndlessChunked, 0, -1});
    m_server.addFault({"*/info.tavro", vx::FaultKind::Endless, 0, -1});
    const auto installed = folderDigests(m_data + "/U.S. Tessels");
    auto run = runOnce();
    const QString text = vx::UpdateLogText(run->log());
    // Each line names the bound the transfer hit, through tooLargeErrorText.
    EXPECT_TRUE(text.contains("\n  U.S. Tessels [Unable to download the catalog file!" +
                              vx::tooLargeErrorText(vx::kMaxTreeFileBytes) + "] {failed} #4\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("\nInfo.Tavro [Unable to download the update information file!" +
                              vx::tooLargeErrorText(vx::kMaxInfoFileBytes) + "] {failed} #4\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("1 item failed.]")) << text.toStdString();
    // One request each: a transfer stopped at its bound is not tried again.
    EXPECT_EQ(m_server.requestCount("*/us_tessels/catalog.man"), 1);
    EXPECT_EQ(m_server.requestCount("*/info.tavro"), 1);
    EXPECT_EQ(folderDigests(m_data + "/U.S. Tessels"), installed);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // No file is left in the work folder, hidden ones included.
    EXPECT_TRUE(QDir(Sandbox::current()->path("work")).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(RunTest, AStalledStatisticsServerMarksNothingAndTheRunSucceeds) {
    // The statistics request is held; the fault is added before the bump.
    m_server.addFault({"/tavro/tavrou.dll", vx::FaultKind::Stall, 0, -1});
    bumpServer(2);
    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    EXPECT_EQ(m_server.requestCount("/tavro/tavrou.dll"), 1);
    // The held statistics request leaves "Timeout" as the stored response.
    EXPECT_EQ(m_settings.readString("Update", "Send Stats Response", ""), "Timeout");
    const QString text = vx::UpdateLogText(run->log());
    // No error is logged for it, and the packages are still installed.
    EXPECT_FALSE(text.contains("(Error")) << text.toStdString();
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

QString encipher(const QString& text) {
    // Puts TextKeyString in front of the text and enciphers the result, for the proxy user name
    // and password settings below.
    return vx::EncryptText(QString::fromLatin1(vx::TextKeyString) + text);
}

TEST_F(RunTest, ThroughAProxyStoredCredentialsServeTheWholeRunAndWrongOnesReplaceNothing) {
    bumpServer(3);
    m_server.setProxyCredentials("agent", "s3cret");
    m_settings.writeBool("Update", "Auto Configure", false);
    m_settings.writeString("Update", "Proxy Server", "127.0.0.1");
    m_settings.writeInteger("Update", "Proxy Port", m_server.port());
    m_settings.writeString("Update", "Proxy User Name", encipher("agent"));
    // The stored user name is right but the password is wrong.
    m_settings.writeString("Update", "Proxy Password", encipher("wrong"));
    const auto before = folderDigests(m_data);
    std::vector<vx::ProxyCredentials> prompts;
    auto prepare = [&prompts](vx::viewer::ViewerUpdateRun& run) {
        // The prompt records the stored credentials it is shown and returns an empty optional, so
        // no new credentials are given.
        run.engine().credentialsPrompt = [&prompts](const vx::ProxyCredentials& stored) {
            prompts.push_back(stored);
            return std::optional<vx::ProxyCredentials>();
        };
    };
    runOnce(nullptr, prepare);
    EXPECT_FALSE(m_runResult);
    EXPECT_EQ(folderDigests(m_data), before);
    ASSERT_FALSE(prompts.empty());
    // The prompt is shown the stored, wrong password.
    EXPECT_EQ(prompts.front().password, "wrong");

    prompts.clear();
    // With the right password stored, the run needs no prompt.
    m_settings.writeString("Update", "Proxy Password", encipher("s3cret"));
    runOnce(nullptr, prepare);
    EXPECT_TRUE(prompts.empty());
    EXPECT_EQ(packageRequests(), 3);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

TEST_F(RunTest, CancelAfterSomePackagesInstallsThoseAndLeavesTheRest) {
    bumpServer(4);
    const auto before = folderDigests(m_data, ".kv");
    auto prepare = [](vx::viewer::ViewerUpdateRun& run) {
        auto staged = std::make_shared<int>(0);
        vx::viewer::ViewerUpdateRun* r = &run;
        // At the second staged report the observer cancels the run; the counter is shared as in
        // the lost-server test.
        run.setCheckpointObserver([staged, r](const QString& point) {
            if (point == vx::viewer::kCheckpointStaged && ++*staged == 2)
                r->Cancel();
        });
    };
    auto run = runOnce(nullptr, prepare);
    EXPECT_TRUE(run->cancelled());
    // The two packages staged before the cancel are installed, and all other packages keep their
    // digests.
    EXPECT_EQ(run->packagesStaged(), 2);
    EXPECT_TRUE(vx::UpdateLogText(run->log()).contains("\nUpdate canceled by the user. [Canceled "));
    EXPECT_EQ(packagesDifferingFromServer(m_data, catalogBase()).size(), 2);
    int untouched = 0;
    for (const auto& [path, digest] : folderDigests(m_data, ".kv"))
        untouched += before.count(path) && before.at(path) == digest;
    EXPECT_EQ(untouched, int(before.size()) - 2);
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());

    // The packages left behind are fetched by the next run.
    runOnce();
    // The two packages left behind are requested by the next run.
    EXPECT_EQ(packageRequests(), 2);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
}

TEST_F(RunTest, ManifestNamesBecomePathsOnlyThroughTheCheckedJoinAndTravelPercentEncoded) {
    vx::TQueltTree manifest;
    const QString manifestPath = catalogBase() + "/us_tessels/catalog.man";
    ASSERT_TRUE(manifest.LoadFromFile(manifestPath).ok());
    vx::TDCTreeNode* folder = manifest.Items().GetFirstNode();
    // Two names climb out of the source folder, one with each separator; the third holds '#', '?'
    // and '%', which must be percent-encoded in the URL.
    const char* names[] = {"..\\..\\Escaped.KV", "../Escaped2.KV", "Odd#1?%.KV"};
    int id = 90000;
    for (const char* name : names) {
        // The items go under the first node of the manifest with IDs 90001 to 90003 and version 1.
        vx::TQueltTreeNode* item = manifest.AddChild(folder, QStringLiteral("Item ") + QString::fromUtf8(name));
        item->Record_ID = QString::number(++id);
        item->Filename = QString::fromUtf8(name);
        item->Primary_Filename = "x.html";
        item->Version = 1;
        item->Last_Modified = 41000;
    }
    ASSERT_TRUE(manifest.SaveToFile(manifestPath, "1.0"));
    const QByteArray package =
        readFile(catalogBase() + "/us_tessels/" + QDir(catalogBase() + "/us_tessels").entryList({"*.kv"}).first());
    // Only the odd name has a file on the server, stored under the lower-case name it is requested
    // by.
    Sandbox::current()->writeFile("server/" + QString(vx::catgen::kCatalogBase) + "/us_tessels/odd#1?%.kv", package);

    auto run = runOnce();
    const QString text = vx::UpdateLogText(run->log());
    // The odd package is installed under its manifest name.
    EXPECT_EQ(readFile(m_data + "/U.S. Tessels/Odd#1?%.KV"), package);
    // One request matches that lower-case name.
    EXPECT_EQ(m_server.requestCount("*/odd#1?%.kv"), 1);
    // No file lands outside the source folder, and the escaping names are never requested.
    EXPECT_FALSE(QFileInfo::exists(m_data + "/Escaped.KV"));
    EXPECT_FALSE(QFileInfo::exists(m_data + "/Escaped2.KV"));
    EXPECT_FALSE(QFileInfo::exists(Sandbox::current()->root() + "/Escaped.KV"));
    EXPECT_EQ(m_server.requestCount("*escaped*"), 0);
}

TEST_F(RunTest, FreshInstallationOnNginxFetchesEverySubscribedPackage) {
    NginxServer nginx(m_serverRoot);
    // The test is skipped when the external web server cannot run.
    if (!nginx.running())
        GTEST_SKIP() << "nginx is not installed (scripts/install-deps.sh installs it)";
    // The run fetches from the external server instead of the loopback server.
    m_baseOverride = nginx.baseUrl() + vx::catgen::kCatalogBase + "/";
    QDirIterator it(m_data, {"*.KV", "*.kv"}, QDir::Files, QDirIterator::Subdirectories);
    int removed = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Only packages inside source folders are removed. removed counts the removals that
        // succeeded.
        if (QFileInfo(path).dir() != QDir(m_data))
            removed += QFile::remove(path);
    }
    ASSERT_GT(removed, 10);
    auto run = runOnce();
    // Every removed package is fetched and staged again.
    EXPECT_EQ(run->packagesStaged(), removed);
    EXPECT_TRUE(packagesDifferingFromServer(m_data, catalogBase()).isEmpty());
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // A second run requests nothing.
    EXPECT_EQ(runOnce()->packagesRequested(), 0);
}

// What a package holds as the server sent it: its comment and members, a Gateway's index member
// aside (a share holds the packages a Gateway wrote); the bytes themselves when it is no archive.
QByteArray servedDigest(const QString& path) {
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    vx::ZipReader zip;
    // A file that does not open as an archive is hashed as raw bytes.
    if (!zip.openData(bytes)) {
        hash.addData(bytes);
        return hash.result();
    }
    // The comment is hashed, then each member in case-insensitive name order with its lower-cased
    // name, so name case and member order do not change the digest. A member that cannot be read
    // adds a fixed marker instead.
    hash.addData(zip.comment().toUtf8());
    QStringList names = zip.names();
    names.sort(Qt::CaseInsensitive);
    for (const QString& name : std::as_const(names)) {
        if (name.contains(".idx", Qt::CaseInsensitive))
            continue;
        hash.addData(name.toLower().toUtf8());
        hash.addData(zip.read(name).value_or(QByteArray("unreadable")));
    }
    return hash.result();
}

// The .kv files below a folder by their path relative to it, names without regard to case.
std::map<QString, QByteArray> packagesBelow(const QString& root) {
    std::map<QString, QByteArray> out;
    // Only paths in a subfolder count. Keys are lower-cased so the share and the data folder
    // compare regardless of case.
    for (const auto& [path, digest] : folderDigests(root, ".kv"))
        if (path.contains('/'))
            out[path.toLower()] = servedDigest(root + "/" + path);
    return out;
}

// Replaces a file's bytes (a link in its place is replaced, not followed).
void writeFileBytes(const QString& path, const QByteArray& bytes) {
    // The old file is removed first, so a link there is replaced and not written through.
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

TEST_F(RunTest, AShareHoldingDamagedPackagesInstallsNoneAndTheRepairedShareHeals) {
    const QString gateway = Sandbox::current()->path("gateway");
    ASSERT_NO_FATAL_FAILURE(useGatewayShare(gateway, 4, 0));
    // Three of the four changed packages are damaged on the share: cut short, a page, a link.
    const auto installed = packagesBelow(m_data);
    QStringList changed;
    // The changed packages are those present on both sides with different digests.
    for (const auto& [path, digest] : packagesBelow(gateway))
        if (installed.count(path) && installed.at(path) != digest)
            changed << path;
    ASSERT_EQ(changed.size(), 4);
    // Finds a share path without regard to the case of its parts.
    auto onShare = [&](const QString& relative) {
        const auto found = vx::resolveCaseInsensitive(gateway + "/" + relative);
        EXPECT_TRUE(found.has_value()) << relative.toStdString();
        return found.value_or(QString());
    };
    std::map<QString, QByteArray> whole;
    // The whole packages are saved before damage, for the repair below.
    for (const QString& path : changed)
        whole[path] = readFile(onShare(path));
    const QString cut = onShare(changed[0]), page = onShare(changed[1]), link = onShare(changed[2]);
    // The first package is cut to half its length.
    writeFileBytes(cut, whole[changed[0]].left(whole[changed[0]].size() / 2));
    writeFileBytes(page, "<html><body>404 Not Found</body></html>");
    const QString outside = Sandbox::current()->writeFile("outside/secret.txt", "not a package");
    QFile::remove(link);
    // The third package is replaced by a link to a file outside the share.
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(link).constData()), 0);

    auto run = runOnce();
    const QString text = vx::UpdateLogText(run->log());
    // Only the undamaged package is staged; the damaged three keep their installed copies.
    EXPECT_EQ(run->packagesStaged(), 1);
    const auto after = packagesBelow(m_data);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(after.at(changed[i]), installed.at(changed[i])) << changed[i].toStdString();
    EXPECT_NE(after.at(changed[3]), installed.at(changed[3]));
    // Two damaged packages are logged as failed checks and one as a failed copy.
    EXPECT_EQ(text.count(vx::kLogCheckFailed), 2) << text.toStdString();
    EXPECT_EQ(text.count(vx::kErrCopyFailed), 1) << text.toStdString();
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());

    // The share repaired: the next run installs the whole packages.
    for (const QString& path : {cut, page, link})
        QFile::remove(path);
    writeFileBytes(cut, whole[changed[0]]);
    writeFileBytes(page, whole[changed[1]]);
    writeFileBytes(link, whole[changed[2]]);
    run = runOnce();
    // The three repaired packages are staged.
    EXPECT_EQ(run->packagesStaged(), 3);
    EXPECT_EQ(packagesBelow(m_data), packagesBelow(gateway));
}

TEST_F(RunTest, ShareModeCopiesFromTheGatewayFolderAndLeavesStatisticsInClients) {
    const QString gateway = Sandbox::current()->path("gateway");
    ASSERT_NO_FATAL_FAILURE(useGatewayShare(gateway, 3, 1));
    // The client ID names the statistics archive expected in the share's Clients folder.
    vx::WriteRegString("Stats\\User Data", "ID", "VX-4711");
    ASSERT_NE(packagesBelow(m_data), packagesBelow(gateway));

    auto run = runOnce();
    EXPECT_TRUE(m_runResult);
    EXPECT_EQ(run->packagesStaged(), 4);
    EXPECT_EQ(packagesBelow(m_data), packagesBelow(gateway));
    // The "untouched" default shows the statistics response was never written.
    EXPECT_EQ(m_settings.readString("Update", "Send Stats Response", "untouched"), "untouched");
    EXPECT_TRUE(QFileInfo(gateway + "/Clients/VX-4711.zip").isFile());
    EXPECT_TRUE(stagedFiles(m_data).isEmpty());
    // In share mode not a single request reaches the update server.
    EXPECT_EQ(m_server.requests().size(), 0);

    // Without a location the run says so and ends normally.
    m_settings.writeString("Update", "Alternate File Location", "");
    const auto before = folderDigests(m_data);
    run = runOnce();
    EXPECT_TRUE(m_runResult);
    const QString text = vx::UpdateLogText(run->log());
    // The run logs that the update is not configured, succeeds, and changes nothing.
    EXPECT_TRUE(text.contains("\nUpdate is not configured? [Update Aborted ")) << text.toStdString();
    EXPECT_EQ(folderDigests(m_data), before);
}

} // namespace
