// The document load without a window: the package's status, a damaged package deleted (local data)
// or kept with a message (shared data), the catalogue corrected from the package's comment, the
// HTML with its print text and changes page, the home page, the templates and the placeholders.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "common/RegUtils.h"
#include "common/VersionInfo.h"
#include "platform/DateTime.h"
#include "platform/ZipArchive.h"
#include "viewer/main/DocumentLoad.h"
#include "viewer/main/ViewerSession.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// The 13px font size lets the larger-fonts setting change this body (13px becomes 16px in the
// rewrite), so the print text can differ from the shown HTML.
const QByteArray kBody =
    "<html><head><!-- --></head><body><p style=\"font-size: 13px;\">Tessel 7 text</p></body></html>";

// Each test gets a session over a sandbox data folder with one catalogue node, "7". It also gets a
// Catalog.man manifest with nodes "6" and "7". Tests then write the package 7.zip and load it.
class DocumentLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& box = *vxtest::Sandbox::current();
        folder = box.path("data/U.S. Tessels/");
        QDir().mkpath(folder);
        ViewerEnvironment env;
        // The waiter returns at once, so the session never blocks in a test.
        env.waiter = [](int, const std::function<bool()>&) {};
        // A program file of our own, so the home page's version is one the test knows.
        env.programFile = box.writeFile(
            "varnex", "#!/bin/sh\n" + EncodeVersionBlock({{"Translation", "040904E4"}, {"ProductVersion", "7.4.0"}}));
        session = std::make_unique<ViewerSession>(env);
        session->openSource(folder, "U.S. Tessels", 3);
        ASSERT_TRUE(session->prepareFolders());
        hf = session->folders().FHeaderFooterDir;
        ASSERT_FALSE(hf.isEmpty());
        // The node's stamp, 12/30/2012 version 8, matches a package comment of "12302012.8". A
        // different comment makes the load correct the node.
        node = add("7", "Tessel 7");
        node->Last_Modified = fromQDate(QDate(2012, 12, 30));
        node->Version = 8;
        // The manifest entries keep the default Version. The correction test reads item 0 back as
        // 0 and item 1 as the corrected value.
        TQueltTree manifest;
        add(manifest, "6", "Other");
        add(manifest, "7", "Tessel 7");
        ASSERT_TRUE(manifest.SaveToFile(folder + "Catalog.man", "1.0"));
    }

    TQueltTreeNode* add(const QString& id, const QString& caption) { return add(session->Tree, id, caption); }
    // A new node goes under the tree's first node. Its package is "<id>.zip" and its document is
    // "<id>.html" inside that package.
    static TQueltTreeNode* add(TQueltTree& t, const QString& id, const QString& caption) {
        TQueltTreeNode* n = t.AddChild(t.Items().GetFirstNode(), caption);
        n->Record_ID = id;
        n->Filename = id + ".zip";
        n->Primary_Filename = id + ".html";
        return n;
    }

    // The package comment is the stamp the load compares with the node. The optional changes
    // member is named after the record id.
    void writePackage(const QString& comment, bool changes = false) {
        QList<ZipMember> members{{node->Primary_Filename, kBody}};
        if (changes)
            members.append({node->Record_ID + "_changes.HTML", "<html><body>Changed: new prices</body></html>"});
        QString error;
        ASSERT_TRUE(writeZipFile(folder + node->Filename, members, comment, &error)) << qPrintable(error);
    }

    // Every call builds a fresh DocumentLoad but reuses the fixture's package. Its header-footer
    // source returns no bytes and counts how often it is asked. open must come before read.
    DocumentContent load(const DocumentLoadOptions& o = {}) {
        DocumentLoad l(*session, package, [this] {
            ++zipAsked;
            return QByteArray();
        });
        l.open(*node);
        return l.read(*node, o);
    }

    QString folder, hf;
    std::unique_ptr<ViewerSession> session;
    TQueltTreeNode* node = nullptr;
    DocumentPackage package;
    int zipAsked = 0;
};

} // namespace

TEST_F(DocumentLoadTest, MissingPackageGivesTheMissingFilePage) {
    const DocumentContent c = load();
    EXPECT_EQ(c.status, DocumentPackage::Status::Missing);
    EXPECT_EQ(c.html, missingFileHtml());
    EXPECT_TRUE(c.placeholders.isEmpty());
}

// Placeholder 0 is the caption, 2 the source name and 4 the node's date in month/day/year form.
TEST_F(DocumentLoadTest, DocumentWithItsPackagePlaceholdersAndNoChanges) {
    writePackage("12302012.8");
    const DocumentContent c = load();
    EXPECT_EQ(c.status, DocumentPackage::Status::Ok);
    EXPECT_FALSE(c.stampCorrected);
    EXPECT_TRUE(c.html.contains("Tessel 7 text"));
    EXPECT_TRUE(c.printText.isEmpty()); // normal fonts print what shows
    EXPECT_TRUE(c.changes.isEmpty());
    EXPECT_TRUE(c.messages.isEmpty());
    EXPECT_TRUE(c.retired.isEmpty());
    // The page gets the package the load opened.
    EXPECT_EQ(c.package, package.shared());
    EXPECT_TRUE(c.package);
    EXPECT_EQ(QFileInfo(c.baseFolder).absoluteFilePath(), QFileInfo(folder).absoluteFilePath());
    ASSERT_EQ(c.placeholders.size(), 7);
    EXPECT_EQ(c.placeholders[0].value, "Tessel 7");
    EXPECT_EQ(c.placeholders[2].value, "U.S. Tessels");
    EXPECT_EQ(c.placeholders[4].value, "12/30/2012");
}

// Larger fonts change only the shown HTML. The print text equals the html call that leaves larger
// fonts off, and equals the plain call once the session's larger-fonts setting is off.
TEST_F(DocumentLoadTest, ChangesPageRetiredTextAndLargerFontsPrintText) {
    writePackage("12302012.8", true);
    node->SetImageIndex(2);
    node->Discontinued_Date = fromQDate(QDate(2013, 1, 2));
    session->setLargerFonts(true);
    const DocumentContent c = load();
    EXPECT_TRUE(c.changes.contains("new prices"));
    EXPECT_EQ(c.retired, "Retired on Wednesday - January 2nd, 2013");
    // Printing takes the document without the larger fonts.
    ASSERT_FALSE(c.printText.isEmpty());
    EXPECT_NE(c.printText, c.html);
    EXPECT_EQ(c.printText, DocumentLoad::html(*session, package, node->Primary_Filename, true, true));
    session->setLargerFonts(false);
    EXPECT_EQ(DocumentLoad::html(*session, package, node->Primary_Filename, true), c.printText);
}

// The comment "01022013.9" gives the date 2013-01-02 and version 9. Both go into the node and into
// the local manifest's entry for "7", while entry "6" stays at 0.
TEST_F(DocumentLoadTest, PackageCommentCorrectsTheNodeAndLocalManifestOnly) {
    writePackage("01022013.9");
    const DocumentContent c = load();
    EXPECT_TRUE(c.stampCorrected);
    EXPECT_EQ(toQDate(node->Last_Modified), QDate(2013, 1, 2));
    EXPECT_EQ(node->Version, 9);
    TQueltTree saved;
    ASSERT_TRUE(saved.LoadFromFile(folder + "Catalog.man").ok());
    ASSERT_EQ(saved.GetCount(), 2);
    EXPECT_EQ(saved.GetItem(1)->Version, 9);
    EXPECT_EQ(saved.GetItem(0)->Version, 0);
    // Shared data: the node in memory only; a pop-out's load corrects nothing.
    session->setNetworkData(true);
    ASSERT_TRUE(setZipComment(folder + node->Filename, "01022013.7"));
    load();
    EXPECT_EQ(node->Version, 7);
    ASSERT_TRUE(saved.LoadFromFile(folder + "Catalog.man").ok());
    EXPECT_EQ(saved.GetItem(1)->Version, 9);
    ASSERT_TRUE(setZipComment(folder + node->Filename, "01022013.5"));
    EXPECT_FALSE(load({false, false}).stampCorrected);
    EXPECT_EQ(node->Version, 7);
}

// "PK junk" cannot be read as a zip. With shared data the file stays with a message and the
// placeholders are still filled. With local data the file is deleted and the result asks for a
// reopen, without a message.
TEST_F(DocumentLoadTest, DamagedPackageIsDeletedForLocalDataAndKeptForShared) {
    vxtest::Sandbox::current()->writeFile("data/U.S. Tessels/7.zip", "PK junk");
    session->setNetworkData(true);
    const DocumentContent shared = load();
    EXPECT_EQ(shared.status, DocumentPackage::Status::Damaged);
    EXPECT_FALSE(shared.reopen);
    EXPECT_EQ(shared.messages, QStringList{"This file is corrupt and cannot be read."});
    EXPECT_TRUE(QFileInfo::exists(folder + "7.zip"));
    EXPECT_EQ(shared.placeholders.size(), 7);
    session->setNetworkData(false);
    const DocumentContent local = load();
    EXPECT_TRUE(local.reopen);
    EXPECT_TRUE(local.messages.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + "7.zip"));
}

// The document holds the home page's caption and the catalogue-name placeholder, so loading with
// both options true rewrites it. The version comes from the program file written in SetUp.
TEST_F(DocumentLoadTest, HomePageNamesTheSourceAndTheVersion) {
    QList<ZipMember> members{
        {node->Primary_Filename, "<html><!-- --><body>Files were last updated on<BR><!KVCatalogName!></body></html>"}};
    QString error;
    ASSERT_TRUE(writeZipFile(folder + node->Filename, members, "12302012.8", &error));
    session->readVersion();
    const DocumentContent c = load({true, true});
    EXPECT_TRUE(c.html.contains("U.S. Tessels"));
    EXPECT_EQ(session->program().productVersion, "7.4.0");
    EXPECT_TRUE(c.html.contains("Version 7.4.0 release "));
}

// The first prepare asks for the template zip once, writes its members into the header-footer
// folder and collapses the Futura font list to Arial. The second prepare asks for nothing.
TEST_F(DocumentLoadTest, TemplatesAreWrittenOutOnceWithForceArial) {
    QString error;
    const QString zipPath = vxtest::Sandbox::current()->path("HeaderFooter.zip");
    ASSERT_TRUE(writeZipFile(zipPath,
                             {{"Header.html", "<font face=\"Futura Lt BT, Futura Lt, Arial\">[title]</font>"},
                              {"Footer.html", "[date]"},
                              {"QueltLogo.gif", "GIF89a"}},
                             QString(), &error));
    WriteRegBool("App Settings", "Force Arial", true);
    int asked = 0;
    DocumentLoad l(*session, package, [&] {
        ++asked;
        return vxtest::readFile(zipPath);
    });
    l.prepareHeaderFooter();
    EXPECT_EQ(vxtest::readFile(hf + "Header.html"), "<font face=\"Arial\">[title]</font>");
    EXPECT_TRUE(QFileInfo::exists(hf + "QueltLogo.gif"));
    l.prepareHeaderFooter();
    EXPECT_EQ(asked, 1);
}

// photo returns the raw bytes of the node's primary member. If the package file doesn't exist, it
// returns empty bytes.
TEST_F(DocumentLoadTest, PhotoBytesComeFromThePackage) {
    QString error;
    ASSERT_TRUE(writeZipFile(folder + node->Filename, {{node->Primary_Filename, "JPEG bytes"}}, QString(), &error));
    DocumentLoad l(*session, package, {});
    EXPECT_EQ(l.photo(*node), "JPEG bytes");
    node->Filename = "gone.zip";
    EXPECT_TRUE(l.photo(*node).isEmpty());
}
