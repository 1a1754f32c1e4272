// The rules of the page road: debounce, page kind, loading page, archive comment and the catalogue
// correction on disk, package states, the web address of a node.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "platform/ZipArchive.h"
#include "viewer/main/PageRoad.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

// The signature is read as a size in bytes and compared with threshold times 10240. At threshold
// 10 that is 102400, so 102400 stays direct and 102401 gets the loading page, while at 64 the
// limit is 655360. A threshold of 65 turns it off even for 99999999, and an empty or non-numeric
// signature never triggers it. The home page never gets one. Each case rewrites the shared node's
// signature before deciding.
TEST(PageRoad, DecisionTable) {
    TQueltTree t;
    TQueltTreeNode* folder = t.AddChild(nullptr, "Folder");
    TQueltTreeNode* doc = t.AddChild(folder, "Doc");
    doc->Primary_Filename = "doc.html";
    TQueltTreeNode* photo = t.AddChild(folder, "Photo");
    photo->Primary_Filename = "PIC.JPG";
    struct Case {
        const char* name;
        TQueltTreeNode* node;
        bool first;
        int threshold;
        const char* signature;
        PageKind kind;
        bool loading;
    } cases[] = {
        {"folder", folder, false, 10, "999999", PageKind::Folder, false},
        {"photo", photo, false, 10, "999999", PageKind::Photo, false},
        {"at the threshold", doc, false, 10, "102400", PageKind::Document, false},
        {"one byte over", doc, false, 10, "102401", PageKind::Document, true},
        {"home page never", doc, true, 10, "102401", PageKind::Document, false},
        {"threshold 64", doc, false, 64, "655361", PageKind::Document, true},
        {"threshold 65 switches it off", doc, false, 65, "99999999", PageKind::Document, false},
        {"no signature", doc, false, 0, "", PageKind::Document, false},
        {"bad signature", doc, false, 0, "12ab", PageKind::Document, false},
    };
    for (const Case& c : cases) {
        c.node->Signature = QString::fromUtf8(c.signature);
        const PageDecision d = decidePage(c.node, c.first, c.threshold);
        EXPECT_EQ(d.kind, c.kind) << c.name;
        EXPECT_EQ(d.loadingPage, c.loading) << c.name;
        EXPECT_EQ(d.homePage, c.first) << c.name;
    }
    // A null node gives no page.
    EXPECT_EQ(decidePage(nullptr, false, 10).kind, PageKind::None);
    // A tree change waits 50 when the first flag is off, 500 for (true, false) and 1250 for (true,
    // true). A catalogue change waits 50 or 500. Progress follows the viewer in the loading-page
    // case but not when the threshold has switched loading off.
    EXPECT_EQ(treeChangeDelay(false, true), 50);
    EXPECT_EQ(treeChangeDelay(true, false), 500);
    EXPECT_EQ(treeChangeDelay(true, true), 1250);
    EXPECT_EQ(catalogsChangeDelay(false), 50);
    EXPECT_EQ(catalogsChangeDelay(true), 500);
    EXPECT_TRUE(progressFollowsViewer(10, "102401"));
    EXPECT_FALSE(progressFollowsViewer(65, "99999999"));
}

// The host and the path are lower-cased. A folder from source "3" or "9" becomes an anchor on that
// source's own page. A document from source "2" becomes a page named after its file without ".KV",
// inside a folder of the same name. A 300-character file name is cut so the whole address is 255
// characters. Only source "5" of the three allows a pop-out.
TEST(PageRoad, WebAddress) {
    const QString base = "http://www.Example.com/products/tessels/Tavro_Catalogs/";
    EXPECT_EQ(catalogWebAddress(base, "3", true, "F12", ""),
              "http://www.example.com/products/tessels/north_america/north_america.html#f12");
    EXPECT_EQ(catalogWebAddress(base, "9", true, "7", ""),
              "http://www.example.com/products/tessels/data_sheets/data_sheets.html#7");
    EXPECT_EQ(catalogWebAddress(base, "2", false, "1", "Srv_100.KV"),
              "http://www.example.com/products/tessels/srv_100/srv_100.html");
    EXPECT_EQ(catalogWebAddress(base, "3", false, "1", QString(300, 'a') + ".KV").size(), 255);
    EXPECT_TRUE(popoutAllowed("5"));
    EXPECT_FALSE(popoutAllowed("7"));
    EXPECT_FALSE(popoutAllowed("9"));
}

// The comment is the date as month, day and year digits, a dot, then the version, and the time of
// day is ignored. Parsing rejects an empty or short date, a missing or non-numeric version, a
// wrong separator, month 13, day 32 and letters in the date.
TEST(ArchiveComment, ExpectedAndParsed) {
    const TDateTime dec30 = fromQDate(QDate(2012, 12, 30)) + 0.75;
    EXPECT_EQ(expectedArchiveComment(dec30, 8), "12302012.8");
    const auto s = parseArchiveComment("01022013.9");
    ASSERT_TRUE(s);
    EXPECT_EQ(toQDate(s->date), QDate(2013, 1, 2));
    EXPECT_EQ(s->version, 9);
    for (const char* bad :
         {"", "0102201", "01022013", "01022013x9", "13012013.1", "01322013.1", "0a022013.1", "01022013.x"})
        EXPECT_FALSE(parseArchiveComment(QString::fromUtf8(bad))) << bad;
}

// Only record 12 changes, from version 8 to 9 with Last_Modified set to 2 January 2013. Record 11
// is left unchanged and still present although it is not subscribed. An unknown id or a missing
// file returns false.
TEST(ArchiveComment, PatchChangesOneRecordOnDisk) {
    const QString path = vxtest::Sandbox::current()->path("src/Catalog.man");
    TQueltTree t;
    TQueltTreeNode* a = t.AddChild(nullptr, "A");
    a->Record_ID = "11";
    a->Version = 8;
    a->Subscribe_To = false; // an item the user does not see stays in the file
    TQueltTreeNode* b = t.AddChild(nullptr, "B");
    b->Record_ID = "12";
    b->Version = 8;
    b->Last_Modified = fromQDate(QDate(2012, 12, 30));
    ASSERT_TRUE(t.SaveToFile(path, "1.0"));
    ASSERT_TRUE(patchManifestRecord(path, "12", ArchiveStamp{fromQDate(QDate(2013, 1, 2)), 9}));
    TQueltTree back;
    ASSERT_TRUE(back.LoadFromFile(path).ok());
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetItem(0)->Version, 8);
    EXPECT_EQ(back.GetItem(1)->Version, 9);
    EXPECT_EQ(toQDate(back.GetItem(1)->Last_Modified), QDate(2013, 1, 2));
    QString error;
    EXPECT_FALSE(patchManifestRecord(path, "99", ArchiveStamp{}, &error));
    EXPECT_FALSE(patchManifestRecord(path + "x", "12", ArchiveStamp{}, &error));
}

// The archive holds two members whose names differ only in case, a changes member, and a comment.
// Opening matches file names without regard to case, yet a name that climbs out of the folder
// reports Missing even though the file exists. Member lookup also ignores case, and the later of
// two equal names wins. A missing member gives nothing with error false; one over the size limit
// gives nothing with error true. changesMemberName inserts "_changes" and upper-cases the
// extension.
TEST(DocumentPackage, States) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString dir = box.path("src/");
    QDir().mkpath(dir);
    ASSERT_TRUE(writeZipFile(dir + "Good.KV",
                             {{"Doc.HTML", "<html>one</html>"},
                              {"doc.html", "<html>two</html>"},
                              {"Doc_changes.html", "<html>changes</html>"}},
                             "01022013.9"));
    box.writeFile("src/bad.KV", "PK\x03\x04 broken");
    DocumentPackage p;
    EXPECT_EQ(p.open(dir, "missing.KV"), DocumentPackage::Status::Missing);
    EXPECT_EQ(p.open(dir, "../src/Good.KV"), DocumentPackage::Status::Missing);
    EXPECT_EQ(p.open(dir, "BAD.kv"), DocumentPackage::Status::Damaged);
    ASSERT_EQ(p.open(dir, "good.kv"), DocumentPackage::Status::Ok);
    EXPECT_EQ(p.comment(), "01022013.9");
    EXPECT_TRUE(p.hasChangesMember());
    bool error = true;
    EXPECT_EQ(p.member("DOC.html", &error).value_or(""), "<html>two</html>"); // the later equal name
    EXPECT_FALSE(error);
    EXPECT_FALSE(p.member("none.html", &error));
    EXPECT_FALSE(error);
    EXPECT_FALSE(p.member("doc.html", &error, 4)); // over the size limit
    EXPECT_TRUE(error);
    EXPECT_EQ(changesMemberName("Doc.html"), "Doc_changes.HTML");
    // The permission case needs a second user. runUnprivileged returns a negative value when there
    // is none, and the rest is then skipped. A file readable only by its owner must report
    // OpenError to the other user.
    if (vxtest::runUnprivileged([] { return 0; }) < 0)
        GTEST_SKIP() << "no unprivileged user";
    box.openToOthers();
    QFile(dir + "Good.KV").setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(vxtest::runUnprivileged([dir] {
                  DocumentPackage q;
                  return q.open(dir, "Good.KV") == DocumentPackage::Status::OpenError ? 0 : 1;
              }),
              0);
}
