// Drag-out files, the status bar's hints and link menu, the copied addresses and the shortcut.
#include "viewer/pages/DragOut.h"

#include "platform/ZipArchive.h"

#include "Sandbox.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

// A move starts a drag only past 15 pixels along either axis: 15 across and 15 up stays below it,
// while 16 along one axis alone is enough.
TEST(DragOutTest, StartRuleAndFileNames) {
    EXPECT_FALSE(DragOutStarts({100, 100}, {115, 85}));
    EXPECT_TRUE(DragOutStarts({100, 100}, {116, 100}));
    EXPECT_TRUE(DragOutStarts({100, 100}, {100, 84}));
    // Slashes, backslashes, colons, semicolons and newlines each become a dash, and the extension
    // is appended exactly as given.
    EXPECT_EQ(DragFileName("a/b:c;d", ".PDF"), "a-b-c-d.PDF");
    EXPECT_EQ(DragFileName("x\\y\nz", ".JPG"), "x-y-z.JPG");
}

TEST(DragOutTest, DocumentIsOfferedOnlyAfterACompleteExport) {
    const QString work = vxtest::Sandbox::current()->path("work/");
    QDir().mkpath(work);
    // Builds a fake exporter that may write a partial PDF to the path it is handed and then
    // reports the given outcome, so the file on disk and the reported result can disagree.
    auto writer = [](DragExport outcome, bool write) {
        return [=](const QString& path) {
            if (write) {
                QFile f(path);
                f.open(QIODevice::WriteOnly);
                f.write("%PDF-1.4 partial");
            }
            return outcome;
        };
    };
    // A true first flag, a false second flag and a written file together yield a path named by
    // DragFileName.
    const auto ok = PrepareDocumentDrag("a/b:c;d", work, writer({true, false}, true));
    ASSERT_TRUE(ok);
    EXPECT_EQ(QFileInfo(*ok).fileName(), "a-b-c-d.PDF");
    // A stale file of the same name does not count as the new export.
    EXPECT_FALSE(PrepareDocumentDrag("a/b:c;d", work, writer({false, false}, false)));
    // The file from the first call no longer exists after this failing call, so a leftover is
    // never offered.
    EXPECT_FALSE(QFile::exists(*ok));
    // A set second flag refuses the export even with success reported and a file written, and that
    // file does not remain.
    EXPECT_FALSE(PrepareDocumentDrag("cut", work, writer({true, true}, true)));
    EXPECT_FALSE(QFile::exists(work + "cut.PDF"));
    EXPECT_FALSE(PrepareDocumentDrag("failed", work, writer({false, false}, true)));
    EXPECT_FALSE(PrepareDocumentDrag("no exporter", work, {}));
}

TEST(DragOutTest, PhotoMemberByBaseName) {
    const QString work = vxtest::Sandbox::current()->path("work/");
    QDir().mkpath(work);
    ZipReader zip;
    ASSERT_TRUE(zip.openData(writeZipData({{"ph_k_1.jpg", "JPEGDATA"}}, "")));
    // The member is matched by the base name of the stored path, whatever its folders, slash style
    // or letter case; the file is named from the caption, with the extension of the stored path.
    const auto file = PreparePhotoDrag(zip, "..\\..\\photos\\PH_K_1.JPG", "Kestrin: Front", work);
    ASSERT_TRUE(file);
    EXPECT_EQ(QFileInfo(*file).fileName(), "Kestrin- Front.JPG");
    EXPECT_EQ(vxtest::readFile(*file), "JPEGDATA");
    EXPECT_FALSE(PreparePhotoDrag(zip, "missing.jpg", "x", work));
    // A path ending in a parent-folder step has no base name to match.
    EXPECT_FALSE(PreparePhotoDrag(zip, "photos/..", "x", work));
}

TEST(DragOutTest, StatusHintsLinkMenuAddressesAndShortcut) {
    EXPECT_EQ(StatusBarHint(0, SourceKindOf("3"), "K"), "");
    EXPECT_EQ(StatusBarHint(1, SourceKindOf("3"), "K"), "| Quelt Varnex Website Links");
    EXPECT_EQ(StatusBarHint(2, SourceKindOf("7"), "K"), "| Varnex ID Number for the \"K\" Product Photo");
    EXPECT_EQ(StatusBarHint(3, SourceKindOf("9"), "K"), "| Version Number for the \"K\" Data Sheet");
    EXPECT_EQ(StatusBarHint(4, SourceKindOf("3"), "K"), "| Date that the \"K\" Tessel was last modified");
    // Widths 100, 25 and 100 end the panels at 100, 125 and 225: x 101 lies in the second, 127 in
    // the third, 500 in none.
    EXPECT_EQ(StatusPanelAt(0, {100, 25, 100}), 0);
    EXPECT_EQ(StatusPanelAt(101, {100, 25, 100}), 1);
    EXPECT_EQ(StatusPanelAt(127, {100, 25, 100}), 2);
    EXPECT_EQ(StatusPanelAt(500, {100, 25, 100}), -1);

    using L = QList<WebAddressKind>;
    EXPECT_EQ(LinkMenuItems(SourceKind::Photos, "x"), L{WebAddressKind::Photo});
    EXPECT_EQ(LinkMenuItems(SourceKind::DataSheets, "x"), L{WebAddressKind::Pdf});
    // A tessel whose caption names a data sheet offers only the PDF; other tessels offer the HTML
    // page and the PDF.
    EXPECT_EQ(LinkMenuItems(SourceKind::Tessels, "Kestrin data sheet"), L{WebAddressKind::Pdf});
    EXPECT_EQ(LinkMenuItems(SourceKind::Tessels, "Kestrin"), (L{WebAddressKind::Html, WebAddressKind::Pdf}));
    // The catalog folder is dropped from the base, and the lower-cased file stem serves as both
    // folder and page name.
    const QString base = DocumentsBaseFromCatalogBase("http://h/products/tessels/tavro_catalogs/");
    EXPECT_EQ(DocumentWebAddress(base, "KesTrin14.KV", WebAddressKind::Html, true),
              "http://h/products/tessels/kestrin14/kestrin14.html");

    // Source 3 adds -US and source 7 adds -Photos after the quoted program path, then the id after
    // a dash.
    EXPECT_EQ(ShortcutText("/opt/varnex/varnex", "3", "K-14"), "\"/opt/varnex/varnex\" -US -K-14");
    EXPECT_EQ(ShortcutText("/opt/varnex/varnex", "7", "P1"), "\"/opt/varnex/varnex\" -Photos -P1");
    EXPECT_EQ(ShortcutText("/opt/varnex/varnex", "12", "X"), "\"/opt/varnex/varnex\"X");
}
