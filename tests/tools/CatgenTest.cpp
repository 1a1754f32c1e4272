// The catalogue generator: what it writes must be what the update client accepts, and the same
// seed must give the same bytes.
#include "CatalogGenerator.h"
#include "HttpClient.h"
#include "Sandbox.h"
#include "ToolRun.h"
#include "UpdateServer.h"

#include "catalog/QueltRecord.h"
#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "common/KVIniFiles.h"
#include "platform/Signature.h"
#include "platform/ZipArchive.h"
#include "update/DataSources.h"
#include "update/UpdateEngine.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <functional>
#include <map>

using namespace vx;

namespace {

// Both the generator options (iniPassPhrase) and the decipher checks use this phrase, so the
// information-file test passes only if the writer and the reader agree on it.
const QByteArray kPhrase = "catalogue test phrase";

// Reads the hex text of a key file from the test key folder and parses it into kEd25519KeySize
// bytes. A missing or malformed file gives an empty array instead of stopping here, so the failure
// shows up later in the check that uses the key.
QByteArray testKey(const char* name) {
    return parseHexBytes(vxtest::readFile(QString(VARNEX_TEST_KEYS "/") + QString::fromUtf8(name)), kEd25519KeySize)
        .value_or(QByteArray());
}

// A small catalogue keeps each generation fast. EveryTreeFileLoadsAndEveryPackageMatchesItsRecord
// expects exactly 40 non-home items across all sources, so changing documents here breaks that
// count. Tests that need two different catalogues pass seeds 3 and 4 instead of the default 5.
catgen::Options smallOptions(quint64 seed = 5) {
    catgen::Options o;
    o.documents = 40;
    o.photos = 8;
    o.textKb = 2;
    o.seed = seed;
    o.iniPassPhrase = kPhrase;
    o.signingKey = testKey("varnex-sign.key");
    return o;
}

// Two stages: the tree file container first, then the stream inside it. EXPECT is used instead of
// ASSERT because gtest's ASSERT cannot return from a function that returns a value. On failure the
// error is recorded and the partly or wholly empty tree is returned, and the callers' own checks
// on its nodes then stop the test.
TreeStream loadTree(const QString& path) {
    QByteArray bytes;
    TreeStream tree;
    const TreeFileResult file = readTreeFileBytes(path, bytes);
    EXPECT_TRUE(file.ok()) << path.toStdString() << ": " << file.error.toStdString();
    const TreeStreamResult read = readTreeStream(bytes, tree);
    EXPECT_TRUE(read.ok) << path.toStdString() << ": " << read.error.toStdString();
    return tree;
}

// Depth-first walk that calls f on childless nodes only. The flag is true only for the first node
// of the top level, and only when that node is itself a leaf; that node is the home page. Example:
// top nodes [home, group{a, b}] give f(home, true), f(a, false), f(b, false).
void forEachLeaf(const std::vector<TreeStreamNode>& nodes, const std::function<void(const TreeStreamNode&, bool)>& f,
                 bool top = true) {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].children.empty())
            f(nodes[i], top && i == 0);
        else
            forEachLeaf(nodes[i].children, f, false);
    }
}

// A node without record texts gives a record built from an empty list, so its fields keep their
// defaults.
QueltRecord recordOf(const TreeStreamNode& n) {
    return QueltRecord::fromTexts(n.record.value_or(QStringList()));
}

QString base(const QString& root) {
    return root + "/" + catgen::kCatalogBase;
}

// "source/Record_ID" -> version, over every item of a server tree (home pages left out).
std::map<QString, int> versions(const QString& root) {
    // A duplicate key would keep the version of the last leaf walked, so the map's size counts
    // distinct source/Record_ID pairs.
    std::map<QString, int> out;
    int count = 0;
    const catgen::SourceInfo* list = catgen::sources(count);
    for (int i = 0; i < count; ++i) {
        // Server manifests are named in lower case, "catalog.man", one per source folder taken
        // from the generator's source table.
        const TreeStream tree = loadTree(base(root) + "/" + QString::fromLatin1(list[i].serverFolder) + "/catalog.man");
        forEachLeaf(tree.nodes, [&](const TreeStreamNode& n, bool home) {
            // Home pages are left out so that the keys match the item keys that bumpCatalogue
            // reports in changed, added and removed.
            if (!home)
                out[QString::fromLatin1(list[i].id) + "/" + recordOf(n).Record_ID] = recordOf(n).Version;
        });
    }
    return out;
}

// Every file below a folder with its bytes' digest.
std::map<QString, QByteArray> digests(const QString& root) {
    // Keys are paths relative to root, so trees generated under different roots can be compared.
    // Comparing two such maps checks both the set of files and every file's SHA-256 at once; the
    // bump tests rely on this to prove that a refused run wrote nothing.
    std::map<QString, QByteArray> out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        out[QDir(root).relativeFilePath(path)] =
            QCryptographicHash::hash(vxtest::readFile(path), QCryptographicHash::Sha256);
    }
    return out;
}

// Each test gets its own server tree in that test's sandbox. A failed generation stops SetUp, and
// gtest then skips the test body.
class CatgenServerTree : public testing::Test {
protected:
    void SetUp() override {
        m_root = vxtest::Sandbox::current()->path("server");
        QString error;
        ASSERT_TRUE(catgen::generateServerTree(m_root, smallOptions(), &m_summary, &error)) << error.toStdString();
    }
    QString m_root;
    catgen::Summary m_summary;
};

TEST_F(CatgenServerTree, EveryTreeFileLoadsAndEveryPackageMatchesItsRecord) {
    // Matches the documents count set in smallOptions.
    EXPECT_EQ(m_summary.documents, 40);
    int count = 0;
    const catgen::SourceInfo* list = catgen::sources(count);
    // The loops below index the generator's source list, so it must hold exactly the six sources
    // listed by the data-source file.
    ASSERT_EQ(count, 6);

    // The data-source list: three groups, the six sources in the program's order and folders.
    const TreeStream sourcesList = loadTree(base(m_root) + "/catalogs.dat");
    // Top-level nodes of catalogs.dat are the groups; their children are the sources.
    ASSERT_EQ(sourcesList.nodes.size(), 3u);
    QStringList groups, ids, folders;
    std::map<QString, qint64> listedSizes;
    for (const TreeStreamNode& g : sourcesList.nodes) {
        // Each group is recorded as "caption=Record_ID", so one list comparison checks the
        // captions, the ids and their order.
        groups << g.text() + "=" + recordOf(g).Record_ID;
        EXPECT_NE(g.property(tpFont), nullptr) << "group captions are bold";
        for (const TreeStreamNode& s : g.children) {
            ids << recordOf(s).Record_ID;
            folders << recordOf(s).Filename;
            // A source entry's Signature field holds a byte count. It is checked at the end of
            // each source's loop against the sum of that source's package sizes.
            listedSizes[recordOf(s).Record_ID] = recordOf(s).Signature.toLongLong();
        }
    }
    EXPECT_EQ(groups, QStringList({"Tessels=1", "Product Data Sheets=8", "Product Photo Library=6"}));
    EXPECT_EQ(ids, QStringList({"2", "3", "4", "5", "9", "7"}));
    // Folder names end in a backslash. The data-folder tests chop that last character to reach the
    // folder on disk.
    EXPECT_EQ(folders, QStringList({"Worldwide Tessels\\", "U.S. Tessels\\", "Canada English Tessels\\",
                                    "Europe, Middle East and Africa Tessels\\", "Worldwide Product Data Sheets\\",
                                    "Product Photos\\"}));

    int items = 0;
    for (int i = 0; i < count; ++i) {
        const catgen::SourceInfo& s = list[i];
        SCOPED_TRACE(s.localFolder);
        const QString folder = base(m_root) + "/" + QString::fromLatin1(s.serverFolder);
        const TreeStream manifest = loadTree(folder + "/catalog.man");
        ASSERT_FALSE(manifest.nodes.empty());
        qint64 total = 0;
        forEachLeaf(manifest.nodes, [&](const TreeStreamNode& n, bool home) {
            const QueltRecord r = recordOf(n);
            SCOPED_TRACE(r.Filename.toStdString());
            EXPECT_EQ(n.className, "TQueltTreeNode");
            // A recorded name of 6 characters or fewer fails here, however valid the package
            // behind it.
            EXPECT_GT(r.Filename.size(), 6) << "short names are never fetched";
            EXPECT_TRUE(r.Filename.endsWith(".KV"));
            EXPECT_GE(r.Last_Modified, 36161);
            // Server files are stored under lower-case names, whatever the case of the recorded
            // Filename.
            const QString path = folder + "/" + r.Filename.toLower();
            ASSERT_TRUE(QFileInfo::exists(path));
            EXPECT_TRUE(testZipFile(path));
            // For a package, Signature is the file's byte size, not a digest.
            EXPECT_EQ(r.Signature.toLongLong(), QFileInfo(path).size());
            total += QFileInfo(path).size();
            ZipReader zip;
            ASSERT_TRUE(zip.open(path));
            // The zip comment must be exactly what packageComment builds from the record's date
            // and version.
            EXPECT_EQ(zip.comment(), catgen::packageComment(r.Last_Modified, r.Version));
            const auto primary = zip.read(r.Primary_Filename);
            ASSERT_TRUE(primary.has_value());
            const QString stem = QFileInfo(r.Filename).completeBaseName();
            // Home pages are checked for their placeholders and then leave the lambda early, so
            // they never add to items.
            if (home) {
                EXPECT_TRUE(primary->contains("<BR><!KVCatalogName!>"));
                EXPECT_TRUE(primary->contains("<!KVLastUpdate!>"));
                return;
            }
            ++items;
            // Source "7" holds photos: each package carries the image in two sizes, named after
            // the package stem.
            if (QString::fromLatin1(s.id) == "7") {
                EXPECT_TRUE(r.Primary_Filename.endsWith(".jpg"));
                EXPECT_TRUE(r.Filename.startsWith("PH_"));
                EXPECT_TRUE(zip.contains(stem + "_42.jpg"));
                EXPECT_TRUE(zip.contains(stem + "_266.jpg"));
            } else if (QString::fromLatin1(s.id) == "9") {
                EXPECT_TRUE(n.text().contains("(Data Sheet)"));
                const auto idx = zip.read(stem + ".idx");
                ASSERT_TRUE(idx.has_value());
                EXPECT_FALSE(idx->contains('<'));
            } else {
                // The remaining tessel sources end their names with the source's suffix. Example:
                // "abc_us.KV" lowers to "abc_us.kv", chopped(3) leaves "abc_us", and adding ".KV"
                // gives the name back; "Abc_us.KV" would fail because its stem is not lower case.
                EXPECT_TRUE(r.Filename.endsWith(QString("_") + QString::fromLatin1(s.suffix) + ".KV"));
                EXPECT_EQ(r.Filename, r.Filename.toLower().chopped(3) + ".KV");
                // At least three TSNav blocks, every opening tag closed.
                EXPECT_GE(primary->count("<TSNav"), 3);
                EXPECT_EQ(primary->count("<TSNav"), primary->count("</TSNav>"));
            }
            // A discontinued item cannot be dated before its last change.
            if (r.Discontinued) {
                EXPECT_GE(r.Discontinued_Date, r.Last_Modified);
            }
        });
        // Compares the list's byte count for this source with the sum of its package sizes, home
        // page included, since total is added before the home branch returns.
        EXPECT_EQ(listedSizes[QString::fromLatin1(s.id)], total);
    }
    // Exactly the 40 documents of smallOptions, across all six sources, excluding the six home
    // pages.
    EXPECT_EQ(items, 40);

    // Every tree file and every package anywhere in the tree, whatever its place. No file may hold
    // "<html>" as stored bytes: the clients take that for a server error page (the Gateway even in
    // packages).
    QDirIterator it(m_root, QDir::Files, QDirIterator::Subdirectories);
    // The expected 7 is catalogs.dat plus one catalog.man per source.
    int trees = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // The file is lower-cased before searching, so the tag is caught in any case.
        EXPECT_FALSE(vxtest::readFile(path).toLower().contains("<html>")) << path.toStdString();
        const QString ext = QFileInfo(path).suffix().toLower();
        if (ext == "man" || ext == "dat") {
            loadTree(path);
            ++trees;
        } else if (ext == "kv") {
            EXPECT_TRUE(testZipFile(path)) << path.toStdString();
        }
    }
    EXPECT_EQ(trees, 7);
}

// Both folders and both name casings must hold the file, and each copy is checked the same way.
TEST_F(CatgenServerTree, InformationFileDeciphersOnlyWithItsPhrase) {
    for (const QString& folder : {base(m_root), m_root + "/" + catgen::kReleaseCandidateFolder}) {
        for (const char* name : {"Info.Tavro", "info.tavro"}) {
            const QString path = folder + "/" + QString::fromLatin1(name);
            SCOPED_TRACE(path.toStdString());
            const QByteArray bytes = vxtest::readFile(path);
            ASSERT_FALSE(bytes.isEmpty());
            // Plain text would show the section name, so its absence shows the bytes are stored
            // enciphered.
            EXPECT_FALSE(bytes.contains("Application")) << "stored enciphered";
            const auto plain = TKVIniFile::decipherFile(bytes, kPhrase);
            ASSERT_TRUE(plain.has_value());
            EXPECT_TRUE(plain->contains("[Application 7.0]"));
            const auto wrong = TKVIniFile::decipherFile(bytes, "another phrase");
            // With the wrong phrase the decipher may fail or return garbage. Either result passes,
            // as long as no section header comes out.
            EXPECT_FALSE(wrong && wrong->contains("[Application"));

            // Opening through TKVIniFile with the same phrase must expose the same values as the
            // raw decipher above.
            TKVIniFile ini(path, kPhrase);
            EXPECT_EQ(ini.ReadString("Application", "Varnex", ""), "7.0");
            EXPECT_EQ(ini.ReadString("Application 7.0", "Varnex", ""), VARNEX_FILE_VERSION);
            EXPECT_EQ(ini.ReadInteger("Application 7.0", "Internet Price List", 0), 500);
            EXPECT_EQ(ini.ReadString("Application 7.0", "Status", ""), "Active");
        }
    }
}

TEST_F(CatgenServerTree, ComponentsNamedByTheInformationFile) {
    // Help archive: its comment is the help version, the document has sections and sub-sections.
    ZipReader help;
    // On the server the help archive is stored under a lower-case name; in the data folder it is
    // Tavro_Help.KV.
    ASSERT_TRUE(help.open(base(m_root) + "/tavro_help.kv"));
    EXPECT_TRUE(help.test());
    EXPECT_EQ(help.comment(), VARNEX_FILE_VERSION);
    const auto html = help.read("help.html");
    ASSERT_TRUE(html.has_value());
    EXPECT_TRUE(html->contains("<kvSection name=\"Search - Text\"></kvSection>"));
    EXPECT_TRUE(html->contains("<kvSection name=\"\x97Installing\"></kvSection>"))
        << "sub-sections start with the dash";

    // Price list: one tab-separated member with a header line and "$" prices.
    ZipReader prices;
    ASSERT_TRUE(prices.open(base(m_root) + "/ipl.kv"));
    ASSERT_EQ(prices.count(), 1);
    // The one member is read by index, not by name. Splitting on '\n' leaves each line's '\r',
    // which is why the header and prices are compared with it.
    const QList<QByteArray> lines = prices.readAt(0).value_or(QByteArray()).split('\n');
    // More than 40 pieces: the header, the price rows, and the piece after the final newline.
    ASSERT_GT(lines.size(), 40);
    EXPECT_EQ(lines[0], "PartNumber\tDescription\tListPrice\r");
    // The loop stops before the last piece, the part after the final '\n'.
    for (int i = 1; i < lines.size() - 1; ++i) {
        const QList<QByteArray> fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 3) << lines[i].constData();
        EXPECT_EQ(fields[0], fields[0].toUpper());
        EXPECT_TRUE(fields[2].startsWith('$'));
        EXPECT_TRUE(fields[2].endsWith(".00\r"));
    }
    EXPECT_GT(QFileInfo(base(m_root) + "/american.adm").size(), 100);
}

TEST_F(CatgenServerTree, ProgramsAreSignedAndRecordTheirArguments) {
    const QByteArray publicKey = testKey("varnex-sign.pub");
    // Every updater, installer and release-candidate program must carry a valid signature, both
    // casings of the updater name included.
    const QStringList programs = {
        base(m_root) + "/tavroupdater.exe",    base(m_root) + "/TavroUpdater.exe",
        base(m_root) + "/RCTavroUpdater.exe",  base(m_root) + "/tavrogatewayupdater.exe",
        base(m_root) + "/tavro_installer.exe", m_root + "/" + catgen::kReleaseCandidateFolder + "/RCTavroUpdater.exe"};
    for (const QString& program : programs) {
        SCOPED_TRACE(program.toStdString());
        EXPECT_EQ(verifyFileSignature(program, publicKey), SignatureCheck::Valid);
        EXPECT_TRUE(QFileInfo(program).isExecutable());
    }
    // The log path is handed to the generated program through VARNEX_UPDATER_LOG, and the program
    // writes its own name and arguments there.
    const QString log = vxtest::Sandbox::current()->path("calls.log");
    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VARNEX_UPDATER_LOG", log);
    run.setProcessEnvironment(env);
    run.start(base(m_root) + "/TavroUpdater.exe", {"-silent", "two words"});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(run.exitCode(), 0);
    // Each argument is written in its own brackets, so "[two words]" shows that the space-holding
    // argument arrived as one argument.
    EXPECT_EQ(vxtest::readFile(log), "TavroUpdater.exe [-silent] [two words]\n");
}

TEST_F(CatgenServerTree, ServedByTheUpdateServerAsTheClientAsks) {
    UpdateServer server;
    server.setRoot(m_root);
    ASSERT_TRUE(server.start());
    QNetworkAccessManager http;
    // The server's base URL joined with the path below the server root where the catalogues sit.
    const QString location = server.baseUrl() + "products/tessels/tavro_catalogs/";
    // The client lower-cases what it fetches; the server folder names come from the program's table.
    const auto manifest = vxtest::httpGet(http, location + "worldwide_tessels/catalog.man");
    EXPECT_EQ(manifest.status, 200);
    // The served body must equal the stored file byte for byte.
    EXPECT_EQ(manifest.body, vxtest::readFile(base(m_root) + "/worldwide_tessels/catalog.man"));
    const auto info = vxtest::httpGet(http, server.baseUrl() + "quelt/release_candidate/Info.Tavro");
    EXPECT_EQ(info.status, 200);
    EXPECT_FALSE(info.body.isEmpty());
}

TEST(Catgen, SameSeedSameBytesOtherSeedOtherCatalogue) {
    auto* box = vxtest::Sandbox::current();
    QString error;
    // Trees a and b use seed 3 and must be identical; tree c uses seed 4.
    ASSERT_TRUE(catgen::generateServerTree(box->path("a"), smallOptions(3), nullptr, &error)) << error.toStdString();
    ASSERT_TRUE(catgen::generateServerTree(box->path("b"), smallOptions(3), nullptr, &error)) << error.toStdString();
    ASSERT_TRUE(catgen::generateServerTree(box->path("c"), smallOptions(4), nullptr, &error)) << error.toStdString();
    const auto a = digests(box->path("a"));
    // More than 60 files guards against two empty or near-empty trees comparing equal.
    EXPECT_GT(a.size(), 60u);
    EXPECT_EQ(a, digests(box->path("b")));
    const auto c = digests(box->path("c"));
    // Only this one manifest is required to differ between seeds; other files may come out the
    // same.
    EXPECT_NE(a.at("products/tessels/tavro_catalogs/worldwide_tessels/catalog.man"),
              c.at("products/tessels/tavro_catalogs/worldwide_tessels/catalog.man"));
}

TEST(Catgen, DataFolderHasTheInstalledLayout) {
    const QString root = vxtest::Sandbox::current()->path("data");
    catgen::Options o = smallOptions();
    o.gatewayFolder = true;
    QString error;
    ASSERT_TRUE(catgen::generateDataFolder(root, o, nullptr, &error)) << error.toStdString();
    // The installed layout uses mixed-case names, unlike the lower-case names on the server.
    for (const char* name : {"Catalogs.dat", "Info.Tavro", "Tavro_Help.KV", "IPL.KV", "american.adm",
                             "TavroUpdater.exe", "TavroUpdater.exe.sig"})
        EXPECT_TRUE(QFileInfo::exists(root + "/" + QString::fromLatin1(name))) << name;
    EXPECT_TRUE(QFileInfo(root + "/Clients").isDir());

    // Every source subscribed, each folder holding its manifest and packages by their recorded names.
    const TreeStream list = loadTree(root + "/Catalogs.dat");
    int sources = 0;
    for (const TreeStreamNode& g : list.nodes) {
        for (const TreeStreamNode& s : g.children) {
            ++sources;
            // The source's check state must be recorded and set to checked, so every source starts
            // out subscribed.
            ASSERT_NE(s.property(tpState), nullptr);
            EXPECT_EQ(s.property(tpState)->value.text, "cbChecked");
            // The recorded folder name ends in a backslash; chopping it gives the folder under
            // root.
            const QString folder = root + "/" + recordOf(s).Filename.chopped(1);
            const TreeStream manifest = loadTree(folder + "/Catalog.man");
            forEachLeaf(manifest.nodes, [&](const TreeStreamNode& n, bool) {
                const QueltRecord r = recordOf(n);
                EXPECT_TRUE(r.Subscribe_To) << "the Viewer hides unsubscribed items";
                // Here packages are found by their recorded Filename as it stands, with no
                // lower-casing.
                EXPECT_EQ(readZipComment(folder + "/" + r.Filename), catgen::packageComment(r.Last_Modified, r.Version))
                    << r.Filename.toStdString();
            });
        }
    }
    EXPECT_EQ(sources, 6);

    // A second run into the same folder would mix two catalogues.
    EXPECT_FALSE(catgen::generateDataFolder(root, o, nullptr, &error));
    EXPECT_TRUE(error.contains("already holds a catalogue")) << error.toStdString();
}

TEST(Catgen, BumpRaisesExactlyTheRequestedVersions) {
    const QString root = vxtest::Sandbox::current()->path("server");
    QString error;
    ASSERT_TRUE(catgen::generateServerTree(root, smallOptions(), nullptr, &error)) << error.toStdString();
    const auto before = versions(root);

    catgen::BumpOptions o;
    o.changed = 5;
    o.added = 3;
    o.removed = 2;
    o.seed = 9;
    o.date = QDate(2013, 2, 1);
    catgen::BumpResult result;
    ASSERT_TRUE(catgen::bumpCatalogue(root, o, &result, &error)) << error.toStdString();
    // The bump must do exactly what was asked, no more and no less.
    ASSERT_EQ(result.changed.size(), 5);
    ASSERT_EQ(result.added.size(), 3);
    ASSERT_EQ(result.removed.size(), 2);
    const auto after = versions(root);

    int raised = 0;
    // For each key present before: removed keys must be gone, changed keys must be one version
    // higher, and all others must be unchanged.
    for (const auto& [key, version] : before) {
        SCOPED_TRACE(key.toStdString());
        if (result.removed.contains(key)) {
            EXPECT_EQ(after.count(key), 0u);
            continue;
        }
        ASSERT_EQ(after.count(key), 1u);
        const bool changed = result.changed.contains(key);
        EXPECT_EQ(after.at(key), version + (changed ? 1 : 0));
        // bool adds 0 or 1, so raised counts every key whose version went up, changed or not.
        raised += after.at(key) > version;
    }
    // Exactly the 5 changed keys went up; any other raise would show here.
    EXPECT_EQ(raised, 5);
    for (const QString& key : result.added) {
        EXPECT_EQ(before.count(key), 0u);
        EXPECT_EQ(after.count(key), 1u) << key.toStdString();
    }
    // Three added minus two removed is a net gain of one. Example: 40 items before give 41 after.
    EXPECT_EQ(after.size(), before.size() + 1);

    // The tree stays consistent: packages carry the new comment, sizes and the list agree,
    // removed packages are gone.
    int count = 0;
    const catgen::SourceInfo* list = catgen::sources(count);
    std::map<QString, qint64> sizes;
    // The day given in o.date as a TDateTime, so it can be compared with Last_Modified.
    const TDateTime bumpDay = EncodeDate(2013, 2, 1);
    for (int i = 0; i < count; ++i) {
        const QString folder = base(root) + "/" + QString::fromLatin1(list[i].serverFolder);
        forEachLeaf(loadTree(folder + "/catalog.man").nodes, [&](const TreeStreamNode& n, bool) {
            const QueltRecord r = recordOf(n);
            const QString path = folder + "/" + r.Filename.toLower();
            // An ASSERT inside the lambda returns only from the lambda, so the walk goes on with
            // the next leaf.
            ASSERT_TRUE(testZipFile(path)) << path.toStdString();
            EXPECT_EQ(readZipComment(path), catgen::packageComment(r.Last_Modified, r.Version));
            EXPECT_EQ(r.Signature.toLongLong(), QFileInfo(path).size());
            sizes[QString::fromLatin1(list[i].id)] += QFileInfo(path).size();
            const QString key = QString::fromLatin1(list[i].id) + "/" + r.Record_ID;
            if (result.changed.contains(key) || result.added.contains(key)) {
                EXPECT_EQ(r.Last_Modified, bumpDay);
            }
        });
    }
    // The byte counts in the list must be updated to match the packages as they stand after the
    // bump.
    for (const TreeStreamNode& g : loadTree(base(root) + "/catalogs.dat").nodes)
        for (const TreeStreamNode& s : g.children)
            EXPECT_EQ(recordOf(s).Signature.toLongLong(), sizes[recordOf(s).Record_ID]);

    // Asking for more than the catalogue holds changes nothing.
    o.changed = 1000;
    // More changes than items must fail as a whole; the versions match those after the first bump,
    // so none of the 1000 was applied.
    EXPECT_FALSE(catgen::bumpCatalogue(root, o, nullptr, &error));
    EXPECT_EQ(versions(root), after);
}

TEST(Catgen, BumpWorksOnAnInstalledFolderAndRefusesOtherFolders) {
    auto* box = vxtest::Sandbox::current();
    QString error;
    ASSERT_TRUE(catgen::generateDataFolder(box->path("data"), smallOptions(), nullptr, &error));
    catgen::BumpOptions o;
    o.changed = 2;
    catgen::BumpResult result;
    ASSERT_TRUE(catgen::bumpCatalogue(box->path("data"), o, &result, &error)) << error.toStdString();
    ASSERT_EQ(result.changed.size(), 2);
    // Keys are "source/Record_ID"; the first section gives the source id.
    const QString id = result.changed[0].section('/', 0, 0);
    const catgen::SourceInfo* s = catgen::sourceById(id);
    ASSERT_NE(s, nullptr);
    int found = 0;
    // An installed folder uses the local folder name and "Catalog.man", not the server names.
    forEachLeaf(loadTree(box->path("data") + "/" + QString::fromLatin1(s->localFolder) + "/Catalog.man").nodes,
                [&](const TreeStreamNode& n, bool) {
                    if (id + "/" + recordOf(n).Record_ID == result.changed[0])
                        ++found;
                });
    // The changed item must still be present in its source's installed manifest.
    EXPECT_EQ(found, 1);

    // A folder with no catalogue in it must be refused with an error message.
    EXPECT_FALSE(catgen::bumpCatalogue(box->path("empty"), o, nullptr, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace

namespace {

TEST(Catgen, BumpRefusesPackageNamesThatLeaveTheSourceFolder) {
    const QString root = vxtest::Sandbox::current()->path("server");
    catgen::Options options = smallOptions();
    // Four documents and no photos keep the tree small; every leaf of the one manifest is then
    // renamed.
    options.documents = 4;
    options.photos = 0;
    QString error;
    ASSERT_TRUE(catgen::generateServerTree(root, options, nullptr, &error)) << error.toStdString();
    // A manifest whose items all name a file outside their folder.
    const QString manifest = base(root) + "/worldwide_tessels/catalog.man";
    TreeStream tree = loadTree(manifest);
    std::function<void(std::vector<TreeStreamNode>&)> rename = [&](std::vector<TreeStreamNode>& nodes) {
        for (TreeStreamNode& n : nodes) {
            if (n.children.empty() && n.record)
                (*n.record)[3] = "../catalogs.dat";
            rename(n.children);
        }
    };
    rename(tree.nodes);
    ASSERT_TRUE(writeTreeFileBytes(manifest, writeTreeStream(tree), "1.0"));
    // The snapshot is taken after the tampering, so the comparison covers only what the bump
    // writes.
    const auto before = digests(root);

    catgen::BumpOptions o;
    // Asking to change every item makes the bump reach the tampered leaves.
    o.changed = int(versions(root).size());
    EXPECT_FALSE(catgen::bumpCatalogue(root, o, nullptr, &error));
    EXPECT_TRUE(error.contains("../catalogs.dat")) << error.toStdString();
    EXPECT_EQ(digests(root), before) << "nothing was written";
}

TEST(Catgen, BumpAddsNothingWhereNoFolderCanTakeItems) {
    // Catalogues without a product folder once the removals are done: the additions are refused
    // before anything is written (they used to search for a folder for ever).
    struct Case {
        const char* name;
        int documents;
        bool removeAll;
    };
    // One catalogue has no documents at all; the other has six, all of which the bump removes.
    const Case cases[] = {{"empty catalogue", 0, false}, {"every item removed", 6, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString root = vxtest::Sandbox::current()->path(QString("server-") + QString::fromLatin1(c.name));
        catgen::Options options = smallOptions();
        options.documents = c.documents;
        options.photos = 0;
        QString error;
        ASSERT_TRUE(catgen::generateServerTree(root, options, nullptr, &error)) << error.toStdString();
        const auto before = digests(root);
        catgen::BumpOptions o;
        o.added = 2;
        // Removing every item leaves no folder that can take the two additions.
        o.removed = c.removeAll ? int(versions(root).size()) : 0;
        error.clear();
        EXPECT_FALSE(catgen::bumpCatalogue(root, o, nullptr, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(digests(root), before) << "nothing was written";
        // Without the removals the same catalogue takes them.
        if (c.removeAll) {
            o.removed = 0;
            catgen::BumpResult result;
            ASSERT_TRUE(catgen::bumpCatalogue(root, o, &result, &error)) << error.toStdString();
            EXPECT_EQ(result.added.size(), 2);
        }
    }
}

} // namespace

namespace {

TEST(Catgen, TreeFilesLoadIntoTheCatalogueTree) {
    const QString root = vxtest::Sandbox::current()->path("data");
    QString error;
    ASSERT_TRUE(catgen::generateDataFolder(root, smallOptions(), nullptr, &error)) << error.toStdString();

    TQueltTree list;
    ASSERT_TRUE(list.LoadFromFile(root + "/Catalogs.dat").ok());
    // TQueltTree lists nodes flat: 3 groups plus 6 sources make 9.
    ASSERT_EQ(list.GetCount(), 9);
    const TQueltTreeNode* group = list.GetItem(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->Text(), "Tessels");
    EXPECT_TRUE(group->GetFont().Styles & TDCFont::fsBold);
    int leaves = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const TQueltTreeNode* node = list.GetItem(i);
        ASSERT_NE(node, nullptr);
        // Level 0 holds the groups; only sources carry a folder and a check state.
        if (node->GetLevel() == 0)
            continue;
        EXPECT_TRUE(node->GetChecked()) << "subscribed";
        TQueltTree manifest;
        ASSERT_TRUE(manifest.LoadFromFile(root + "/" + node->Filename.chopped(1) + "/Catalog.man").ok());
        // More than one node: the home page plus at least one item.
        ASSERT_GT(manifest.GetCount(), 1);
        const TQueltTreeNode* home = manifest.GetItem(0);
        ASSERT_NE(home, nullptr);
        // The first manifest node is the home page, and its package must exist in the source
        // folder.
        EXPECT_TRUE(QFileInfo::exists(root + "/" + node->Filename.chopped(1) + "/" + home->Filename));
        ++leaves;
    }
    EXPECT_EQ(leaves, 6);
}

} // namespace

namespace {

vxtest::ToolRun catgenRun(const QStringList& args) {
    // Each run waits up to 60 seconds for the generator program to finish.
    return vxtest::runTool(CATGEN_PROGRAM, args, 60000, true);
}

TEST(Catgen, CommandLine) {
    const QString dir = vxtest::Sandbox::current()->path("cli");
    const QString key = QString(VARNEX_TEST_KEYS "/varnex-sign.key");
    vxtest::ToolRun run = catgenRun({"server", dir, "--documents", "12", "--photos", "2", "--seed", "2", "--key", key});
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    // The summary printed by the server mode counts the documents given on the command line.
    EXPECT_TRUE(run.out.contains("12 items")) << run.out.constData();
    EXPECT_EQ(verifyFileSignature(base(dir) + "/tavroupdater.exe", testKey("varnex-sign.pub")), SignatureCheck::Valid);

    run = catgenRun({"bump", dir, "--changed", "3", "--removed", "1", "--date", "2013-01-15"});
    ASSERT_EQ(run.exitCode, 0) << run.out.constData();
    // Each change and removal is listed on its own indented line.
    EXPECT_EQ(run.out.count("  changed "), 3) << run.out.constData();
    EXPECT_EQ(run.out.count("  removed "), 1);

    // Each refused command line must exit with 2 and print the given message. The first case
    // relies on dir already holding the catalogue made above.
    const struct {
        QStringList args;
        const char* message;
    } refused[] = {
        {{"server", dir}, "already holds a catalogue"},
        {{"bump", dir, "--changed", "-1"}, "bad count"},
        {{"serve", dir}, "unknown mode"},
        {{"server", dir + "2", "--date", "30.1.2012"}, "bad --date"},
        {{"server", dir + "3", "--key", dir + "/missing.key"}, "cannot read the signing key"},
        {{"server"}, "give a MODE and a DIR"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        run = catgenRun(c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.contains(c.message)) << run.out.constData();
    }
    // The bad date was refused before anything was written into dir2.
    EXPECT_FALSE(QFileInfo::exists(dir + "2/products"));
}

} // namespace

namespace {

TEST(Catgen, SourcesAreThoseOfTheProgramsTable) {
    int count = 0;
    const catgen::SourceInfo* list = catgen::sources(count);
    // The generator's source list must match the program's own table in size and in order.
    ASSERT_EQ(size_t(count), dataSourceTable().size());
    for (int i = 0; i < count; ++i) {
        const DataSourceEntry& e = dataSourceTable()[size_t(i)];
        SCOPED_TRACE(e.caption.toStdString());
        EXPECT_EQ(e.recordId, QString::fromUtf8(list[i].id));
        EXPECT_EQ(e.caption, QString::fromUtf8(list[i].caption));
        EXPECT_EQ(e.groupId, QString::fromUtf8(list[i].groupId));
        EXPECT_EQ(e.localFolder, QString::fromLatin1(list[i].localFolder) + "\\");
        // The client asks for the table's server folder in lower case.
        EXPECT_EQ(FormUpdateUrl(e.serverFolder), QString::fromLatin1(list[i].serverFolder) + "/");
    }
}

TEST(Catgen, EveryServedFilePassesTheUpdateClientsCheck) {
    const QString root = vxtest::Sandbox::current()->path("server");
    catgen::Options o = smallOptions();
    o.iniPassPhrase.clear(); // the client reads "Info.Tavro" with the build's phrase
    QString error;
    ASSERT_TRUE(catgen::generateServerTree(root, o, nullptr, &error)) << error.toStdString();
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        // Each file is checked with its path relative to the root, as the client names what it
        // fetched.
        EXPECT_TRUE(CheckFetchedFile(path, QDir(root).relativeFilePath(path))) << path.toStdString();
        ++files;
    }
    // More than 60 files makes sure the loop checked a full tree rather than a nearly empty one.
    EXPECT_GT(files, 60);
}

} // namespace
