// The installation-CD packager against the update server and a generated data folder: what the
// folder holds file by file, the image read back by xorriso, and the failure and cancel paths.
#include "RunTestSupport.h"

#include "common/MessageBoxes.h"
#include "platform/ZipArchive.h"
#include "viewer/update/CdPackager.h"

using namespace vxtest;
using vx::viewer::CdPackager;

namespace {

// Test host that cancels the packager from inside its own progress report. It does so the first
// time a progress line ending in "% completed" arrives, and only once both packager is set and
// cancelOnPercent is true. That way the cancel lands while a package is being written, not before
// or after.
class CancellingHost : public vx::viewer::CdPackagerHost {
public:
    // Other progress texts pass through without effect, so only the percentage lines of a running
    // write can trigger the cancel.
    void setPercentLine(const QString& text) override {
        if (packager && cancelOnPercent && text.endsWith("% completed"))
            packager->Cancel();
    }
    // Non-owning and set by the test after packager() returns, because the host has to be handed
    // to the packager's constructor before the packager exists.
    CdPackager* packager = nullptr;
    // Off by default so that runs made earlier in a test with the same host complete normally.
    bool cancelOnPercent = false;
};

class CdPackagerTest : public RunFixture {
protected:
    // Builds a packager on the fixture's engine against the test server. The version "7.40" is
    // what the Autorun label and the image volume id checks expect, and the public key is the test
    // key, so only files signed by its pair verify. The host may be null.
    std::unique_ptr<CdPackager> packager(vx::viewer::CdPackagerHost* host = nullptr) {
        vx::viewer::CdPackagerContext c;
        c.engine = context().engine;
        c.productVersion = "7.40";
        c.publicKeyHex = QString::fromLatin1(testKeyFile("varnex-sign.pub"));
        auto p = std::make_unique<CdPackager>(c, &m_boxes, host);
        // The waiter is replaced by one that returns at once without calling the predicate, so
        // engine waits cost no time in the tests.
        p->engine().setWaiter([](int, const std::function<bool()>&) {});
        // A short HTTP timeout so that a request the test server never answers fails the test
        // quickly instead of hanging it.
        p->engine().http().setTimeout(3000);
        return p;
    }
    // Worldwide and the photos only.
    static void twoSources(CdPackager& p) {
        // Every source is visited: only record ids "2" and "7" end up ticked, and all others,
        // groups included, are unticked.
        for (const auto& c : p.sources())
            p.setTicked(c.node.recordId, c.node.recordId == "2" || c.node.recordId == "7");
    }
    // The target folder inside the sandbox; the image is expected beside it as cd.iso, not inside
    // it.
    QString cd() const { return Sandbox::current()->path("cd"); }
    // Texts of all message boxes shown so far, in order, for contains checks and for readable
    // failure output.
    QStringList texts() const {
        QStringList out;
        for (const auto& s : m_boxes.shown)
            out << s.text;
        return out;
    }
    // Paths of all files below root, relative to it and sorted, so comparisons do not depend on
    // directory iteration order; a missing root gives an empty list.
    static QStringList files(const QString& root) {
        QStringList out;
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            out << QDir(root).relativeFilePath(it.next());
        out.sort();
        return out;
    }

    // Records every box the packager shows and hands it the queued answers in order.
    vx::RecordingMessageBoxes m_boxes;
};

TEST_F(CdPackagerTest, AnEmptyFolderReceivesTheProgramsTheAutorunFileTheZipsAndTheImage) {
    // The folder exists and is empty, so the packager has nothing to ask, which is why the test
    // expects no message box at all.
    QDir().mkpath(cd());
    auto p = packager();
    // The default ticks follow the node type: every non-group source is ticked and every group is
    // not.
    for (const auto& c : p->sources())
        EXPECT_EQ(c.ticked, !c.node.group) << c.node.caption.toStdString(); // every source is installed here
    twoSources(*p);
    ASSERT_EQ(p->btnOKClick(cd()), CdPackager::Outcome::Done);
    EXPECT_TRUE(m_boxes.shown.isEmpty()) << texts().join("|").toStdString();

    // Only the two ticked sources get zips. Both programs arrive with their .sig files, and
    // Setup.exe sits at the top level next to Autorun.inf.
    EXPECT_EQ(files(cd()), QStringList({"Autorun.inf", "Catalogs/Product Photos.zip", "Catalogs/TavroUpdater.exe",
                                        "Catalogs/TavroUpdater.exe.sig", "Catalogs/Worldwide Tessels.zip", "Setup.exe",
                                        "Setup.exe.sig"}));
    const QString key = QString::fromLatin1(testKeyFile("varnex-sign.pub"));
    // Both programs must verify against the same test public key the packager was given.
    EXPECT_EQ(vx::verifyFileSignature(cd() + "/Setup.exe", key), vx::SignatureCheck::Valid);
    EXPECT_EQ(vx::verifyFileSignature(cd() + "/Catalogs/TavroUpdater.exe", key), vx::SignatureCheck::Valid);
    // Setup.exe is the server's installer saved under a new name, byte for byte.
    EXPECT_EQ(readFile(cd() + "/Setup.exe"), readFile(catalogBase() + "/tavro_installer.exe"));
    // CRLF line endings throughout; the label ends with the product version from the context.
    EXPECT_EQ(readFile(cd() + "/Autorun.inf"),
              "[autorun]\r\nopen=Setup.exe\r\nicon=Setup.exe\r\nlabel=Quelt Varnex 7.40\r\n");

    for (const QString& source : {QString("Worldwide Tessels"), QString("Product Photos")}) {
        SCOPED_TRACE(source.toStdString());
        vx::ZipReader zip;
        ASSERT_TRUE(zip.open(cd() + "/Catalogs/" + source + ".zip"));
        // The zip's entry names must equal the source folder's *.KV files exactly, so files with
        // other extensions are not packed. An empty list would make the comparison vacuous, hence
        // the assert.
        const QStringList kv = QDir(m_data + "/" + source).entryList({"*.KV"}, QDir::Files, QDir::Name);
        ASSERT_FALSE(kv.isEmpty());
        QStringList names = zip.names();
        names.sort();
        EXPECT_EQ(names, kv);
        for (const auto& entry : zip.entries()) {
            // Entries are stored uncompressed and hold the source files' exact bytes.
            EXPECT_TRUE(entry.stored);
            EXPECT_EQ(*zip.read(entry.name), readFile(m_data + "/" + source + "/" + entry.name));
        }
    }

    // xorriso reads the image back with the same tree and bytes.
    ASSERT_EQ(p->imagePath(), cd() + ".iso");
    const QString back = Sandbox::current()->path("back");
    // The image is extracted to a separate folder, so the comparison checks what the image holds
    // rather than the folder it was built from.
    const auto r = runProgram("xorriso", {"-osirrox", "on", "-indev", cd() + ".iso", "-extract", "/", back});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_EQ(files(back), files(cd()));
    EXPECT_EQ(folderDigests(back), folderDigests(cd()));
    // The volume id is the product name and version in upper case with dots and spaces turned into
    // underscores ("7.40" gives 7_40).
    const auto pvd = runProgram("xorriso", {"-indev", cd() + ".iso", "-pvd_info"});
    EXPECT_TRUE(pvd.out.contains("QUELT_VARNEX_7_40")) << pvd.out.constData();
    // Nothing is left under a temporary name beside it.
    EXPECT_EQ(QDir(Sandbox::current()->root()).entryList({"*.iso*", ".*iso*"}, QDir::Files | QDir::Hidden),
              QStringList{"cd.iso"});
}

TEST_F(CdPackagerTest, FailedFetchesAndAFolderNotEmptyStopWhatTheyMust) {
    QDir().mkpath(cd());
    // A foreign file makes the folder non-empty, so the packager must ask before writing.
    Sandbox::current()->writeFile("cd/mine.txt", "keep");
    auto p = packager();
    twoSources(*p);
    // Answering No stops the run: nothing is added, the foreign file stays, and no request reaches
    // the server, which shows the question comes before any download.
    m_boxes.answers = {vx::mbNo};
    EXPECT_EQ(p->btnOKClick(cd()), CdPackager::Outcome::NotStarted);
    EXPECT_EQ(files(cd()), QStringList{"mine.txt"});
    EXPECT_EQ(m_server.requestCount(), 0);

    // The installer URL now gets a not-found HTML page, and Yes lets the run proceed into the
    // non-empty folder.
    m_server.addFault({"*tavro_installer.exe", vx::FaultKind::NotFoundHtml});
    m_boxes.answers = {vx::mbYes};
    // A failed program fetch is reported in a box but still ends in Done; the rest of the folder
    // is written without Setup.exe.
    EXPECT_EQ(p->btnOKClick(cd()), CdPackager::Outcome::Done);
    EXPECT_TRUE(texts().contains("Download Failed!  The Setup.exe was not downloaded."));
    EXPECT_FALSE(QFileInfo::exists(cd() + "/Setup.exe"));
    EXPECT_TRUE(QFileInfo::exists(cd() + "/Autorun.inf"));
    EXPECT_TRUE(QFileInfo::exists(cd() + "/Catalogs/Worldwide Tessels.zip"));

    const QString other = Sandbox::current()->path("cd2");
    // The installer rule from above is still in place, so now both programs fail to fetch. Yes
    // answers the question about creating the missing folder.
    m_server.addFault({"*tavroupdater.exe", vx::FaultKind::NotFoundHtml});
    m_boxes.shown.clear();
    m_boxes.answers = {vx::mbYes}; // create the folder
    EXPECT_EQ(p->btnOKClick(other), CdPackager::Outcome::Done);
    EXPECT_TRUE(texts().contains("Download Failed!  The TavroUpdater.exe was not downloaded."));
    // With both programs missing nothing is written, not even Autorun.inf or the zips, and no
    // image is made.
    EXPECT_EQ(files(other), QStringList());
    EXPECT_FALSE(QFileInfo::exists(other + ".iso"));

    // A signature of another key counts as a failed fetch.
    m_server.clearFaults();
    // The installer is re-signed on the server with a key that is not the test pair, so its
    // signature no longer matches the packager's public key.
    for (const QString& f : {catalogBase() + "/tavro_installer.exe"})
        ASSERT_TRUE(vx::signFile(f, QByteArray(32, '\x42')));
    const QString third = Sandbox::current()->path("cd3");
    QDir().mkpath(third);
    m_boxes.shown.clear();
    // Image writing is switched off for this run, which is why the absence of third.iso is
    // expected here.
    p->writeImage = false;
    EXPECT_EQ(p->btnOKClick(third), CdPackager::Outcome::Done);
    EXPECT_TRUE(texts().contains("Download Failed!  The Setup.exe was not downloaded."));
    // The rejected download is not left in the folder under its final name.
    EXPECT_FALSE(QFileInfo::exists(third + "/Setup.exe"));
    EXPECT_FALSE(QFileInfo::exists(third + ".iso"));
}

TEST_F(CdPackagerTest, MissingSourcesAreSkippedACancelLeavesNoHalfZipAndExistingZipsAreUpdated) {
    // The folder behind record id "7" is deleted before the packager is built.
    ASSERT_TRUE(QDir(m_data + "/Product Photos").removeRecursively());
    CancellingHost host;
    auto p = packager(&host);
    host.packager = p.get();
    // With its folder gone, source "7" is no longer ticked by default.
    for (const auto& c : p->sources()) {
        if (c.node.recordId == "7") {
            EXPECT_FALSE(c.ticked);
        }
    }
    twoSources(*p); // the photos ticked by hand: skipped without a message
    QDir().mkpath(cd());
    ASSERT_EQ(p->btnOKClick(cd()), CdPackager::Outcome::Done);
    // No box at all: the missing source produces no message, and the empty folder produces no
    // question.
    EXPECT_TRUE(m_boxes.shown.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(cd() + "/Catalogs/Product Photos.zip"));

    // An existing package: its entries of the same name are replaced, the others kept.
    const QString zipPath = cd() + "/Catalogs/Worldwide Tessels.zip";
    // The alphabetically first .KV name of the source. The pre-existing zip holds that name with
    // stale bytes plus an entry the source does not have.
    const QString first = QDir(m_data + "/Worldwide Tessels").entryList({"*.KV"}, QDir::Files, QDir::Name).first();
    ASSERT_TRUE(vx::writeZipFile(zipPath, {{first, "old bytes", true, {}}, {"Extra.KV", "extra", true, {}}}, ""));
    // The folder is no longer empty after the first run, so Yes is needed to go on.
    m_boxes.answers = {vx::mbYes};
    ASSERT_EQ(p->btnOKClick(cd()), CdPackager::Outcome::Done);
    vx::ZipReader zip;
    ASSERT_TRUE(zip.open(zipPath));
    // The entry with the same name now holds the current file, while the foreign entry survives,
    // so the package is merged rather than rebuilt.
    EXPECT_EQ(*zip.read(first), readFile(m_data + "/Worldwide Tessels/" + first));
    EXPECT_EQ(*zip.read("Extra.KV"), "extra");

    // A cancel while a package is written: the old package stays whole, no image.
    QFile::remove(cd() + ".iso");
    // A one-entry zip whose bytes are kept to prove the cancel leaves it untouched.
    ASSERT_TRUE(vx::writeZipFile(zipPath, {{"Extra.KV", "extra", true, {}}}, ""));
    const QByteArray small = readFile(zipPath);
    // The next progress percentage triggers Cancel in the middle of writing this zip.
    host.cancelOnPercent = true;
    m_boxes.answers = {vx::mbYes};
    EXPECT_EQ(p->btnOKClick(cd()), CdPackager::Outcome::Cancelled);
    // The old zip is byte-identical afterwards. No file whose name contains ".zip." remains in
    // Catalogs, so the package is written under another name and only then put in place.
    EXPECT_EQ(readFile(zipPath), small);
    EXPECT_FALSE(QFileInfo::exists(cd() + ".iso"));
    EXPECT_EQ(QDir(cd() + "/Catalogs").entryList(QDir::Files | QDir::Hidden).filter(".zip.").size(), 0);
}

TEST_F(CdPackagerTest, TheCommandLinePackagerWritesTheSameFolder) {
    const QString profile = Sandbox::current()->path("profile");
    // The command-line program reads its sources from the "data" folder of the given profile.
    ASSERT_TRUE(copyTree(m_data, profile + "/data"));
    const QString key = QString(VARNEX_TEST_KEYS) + "/varnex-sign.pub";
    const QString base = m_server.baseUrl() + vx::catgen::kCatalogBase + "/";
    // The sources are named once by record id ("2") and once by caption ("Product Photos"), so
    // both forms must be accepted.
    auto r = runProgram(VARNEX_CD_PROGRAM, {profile, cd(), "--base", base, "--sources", "2,Product Photos", "--key",
                                            key, "--product-version", "7.40"});
    ASSERT_EQ(r.exitCode, 0) << r.out.constData();
    // The program prints each written file on its own line and the image path after "image ".
    EXPECT_TRUE(r.out.contains("Catalogs/Product Photos.zip\n"));
    EXPECT_TRUE(r.out.contains("image " + cd().toUtf8() + ".iso"));
    EXPECT_EQ(readFile(cd() + "/Autorun.inf"),
              "[autorun]\r\nopen=Setup.exe\r\nicon=Setup.exe\r\nlabel=Quelt Varnex 7.40\r\n");
    // A folder that is not empty, an unknown source, both modes at once: refused.
    EXPECT_EQ(runProgram(VARNEX_CD_PROGRAM, {profile, cd(), "--base", base}).exitCode, 2);
    EXPECT_EQ(runProgram(VARNEX_CD_PROGRAM, {profile, cd() + "2", "--base", base, "--sources", "42"}).exitCode, 2);
    EXPECT_EQ(runProgram(VARNEX_CD_PROGRAM, {profile, cd() + "2", "--base", base, "--share", profile}).exitCode, 2);
    // Both programs missing: exit 1, nothing packaged.
    m_server.addFault({"*.exe*", vx::FaultKind::NotFoundHtml});
    r = runProgram(VARNEX_CD_PROGRAM, {profile, cd() + "3", "--base", base, "--key", key});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(cd() + "3.iso"));
}

} // namespace
