// The index a run builds from nothing on a hand-made source, byte for byte against the stream kept
// in tests/data/search (written by the one-thread builder): entities, numeric references, blanks,
// Windows-1252 bytes, tags left open, a data-sheet caption, a package without its member and one
// missing, for a tessel source and for the data-sheet source; read on the run's thread alone and
// with reader threads beside it.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "catalog/TreeStream.h"
#include "common/scUtils.h"
#include "platform/ZipArchive.h"
#include "viewer/search/SearchIndex.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using namespace vx;
using namespace vx::viewer;

namespace {

// Member bodies (Windows-1252), one per document in turn; each document adds its number.
const char* const kBodies[] = {
    "<html><head><title>T</title><style>p {a:b;}</style></head><body><p>Hello World</p></body></html>",
    "<p>&amp; &Eacute;t&eacute; &nbsp; &euro;5 &#174; &#x41; &#150; &bogus; &AMP; & alone &&amp;;</p>",
    "<div>A\r\n\r\n  B      C . D\n\nE</div>   <br>",
    ("<b>\x93quoted\x94 \xC9" // split: the C would continue the escape
     "COLE \xB2 \xA2 \xD2; \xF2;</b> >arrow"),
    "Plain TEXT with no tags &amp; no change",
    "<b>bold <i unterminated tag to the end",
    "<p>&#8364; &#1046;&#x416; \xDF \xFF &#xD800; &#0; &#99999999;</p>",
    "",
};
constexpr int kBodyCount = int(sizeof(kBodies) / sizeof(kBodies[0]));
constexpr int kDocuments = 96;

// A source folder with the manifest and packages, all dated; returns the folder (ending in "/").
QString makeSource() {
    const QString dir = vxtest::Sandbox::current()->path("data/Fixture Tessels") + "/";
    QDir().mkpath(dir);
    const QDateTime packed(QDate(2011, 3, 4), QTime(5, 6, 8));
    TQueltTree manifest;
    TQueltTreeNode* home = manifest.AddChild(nullptr, "Home");
    home->Record_ID = "1";
    for (int i = 0; i < kDocuments; ++i) {
        const QString base = QStringLiteral("%1_div").arg(1000 + i);
        TQueltTreeNode* n = manifest.AddChild(home, i % 11 == 5 ? QStringLiteral("Doc %1 (Data Sheet)").arg(i)
                                                                : QStringLiteral("Doc %1").arg(i));
        n->Record_ID = QString::number(2000 + i);
        n->Filename = base + ".KV";
        if (i % 17 == 9)
            continue; // the package is missing
        const QByteArray body = QByteArray(kBodies[i % kBodyCount]) + " doc " + QByteArray::number(i);
        QList<ZipMember> members;
        // Member names in another case than the package's; one package lacks the member.
        if (i % 13 != 7)
            members << ZipMember{(i % 2 ? base.toUpper() : base) + ".html", body, false, packed};
        members << ZipMember{base + ".IDX", "IDX " + body, false, packed};
        members << ZipMember{base + "_main.jpg", QByteArray(300, char(i)), true, packed};
        const QString package = dir + n->Filename;
        EXPECT_TRUE(writeZipFile(package, members, "06292012.1"));
        EXPECT_EQ(SetFileDate(package, EncodeDateTime(2012, 1, 1 + i % 28, 14, i % 60, (7 * i) % 60)), 0);
    }
    EXPECT_TRUE(manifest.SaveToFile(dir + "Catalog.man", "1.0"));
    EXPECT_EQ(SetFileDate(dir + "Catalog.man", EncodeDateTime(2012, 2, 1, 9, 0, 0)), 0);
    return dir;
}

// The stream of the index a run builds from nothing over the source, as one source id sees it.
QByteArray buildIndexStream(const QString& dir, const QString& sourceId, int readers) {
    const QString index = vxtest::Sandbox::current()->path("app/Search Indexes/" + sourceId + ".idx");
    EXPECT_TRUE(rebuildSearchIndexFile(dir + "Catalog.man", index));
    TQueltTree tree;
    EXPECT_TRUE(loadCatalogueForSearch(dir + "Catalog.man", tree));
    IndexSnapshot snap;
    snap.indexPath = index;
    snap.manifestPath = dir + "Catalog.man";
    snap.sourceDir = dir;
    snap.sourceId = sourceId;
    snap.treeIds = treeRecordIds(tree);
    std::atomic<bool> stop{false};
    IndexRunHooks hooks;
    hooks.sleep = [](int) {};
    hooks.readers = readers;
    const IndexRunResult r = runIndex(snap, stop, hooks);
    EXPECT_TRUE(r.saved && r.verified && !r.stopped) << r.error.toStdString();
    QByteArray stream;
    EXPECT_TRUE(readTreeFileBytes(index, stream).ok());
    return stream;
}

QString fixturePath(const QString& sourceId) {
    return QStringLiteral(VARNEX_SEARCH_FIXTURES "/index-source-%1.stream").arg(sourceId);
}

} // namespace

TEST(IndexBuild, StreamIsTheFixtureByteForByte) {
    const QString dir = makeSource();
    for (const QString& id : {QStringLiteral("2"), QStringLiteral("9")}) {
        for (const int readers : {0, 1, 3}) {
            SCOPED_TRACE(id.toStdString() + " with " + std::to_string(readers) + " reader threads");
            const QByteArray stream = buildIndexStream(dir, id, readers);
            ASSERT_GT(stream.size(), 1000);
            if (qEnvironmentVariableIsSet("VARNEX_WRITE_SEARCH_FIXTURES")) {
                QFile f(fixturePath(id));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(stream);
                continue;
            }
            const QByteArray fixture = vxtest::readFile(fixturePath(id));
            ASSERT_FALSE(fixture.isEmpty()) << fixturePath(id).toStdString();
            EXPECT_TRUE(stream == fixture) << "stream differs from " << fixturePath(id).toStdString();
        }
    }
}
