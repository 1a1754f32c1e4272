// The session's price lists: loaded off the GUI thread into a shared table, a second request
// queued behind a running load, nothing looked for without the folders.
#include "QuietEnvironment.h"
#include "Sandbox.h"

#include "platform/ZipArchive.h"
#include "viewer/main/ViewerSession.h"
#include "viewer/quotes/PriceListLoads.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;
using vxtest::quietEnvironment;

namespace {

// Writes a zip archive at path holding one member, "IPL.DAI", with the given text, and reports
// only whether that worked; the error text is dropped.
bool writePriceList(const QString& path, const QByteArray& text) {
    QString error;
    return writeZipFile(path, {ZipMember{"IPL.DAI", text, false, QDateTime()}}, QString(), &error);
}

} // namespace

TEST(ViewerSessionPrices, LoadsQueuesAndSwapsTheTable) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    ViewerSession s(quietEnvironment());
    s.setDataFolders(box.path("app/"), box.path("data/"));
    QDir().mkpath(s.folders().FAppDataDir);
    QDir().mkpath(s.folders().FDataSourcesDir);
    // A tab-separated list with a header row and two rows, placed in the data-sources folder where
    // the session looks for it.
    ASSERT_TRUE(writePriceList(s.folders().FDataSourcesDir + "IPL.KV", "PartNumber\tDescription\tListPrice\r\n"
                                                                       "vt100\tTower\t$1,299.00\r\n"
                                                                       "KS2\tKeyboard\t$25.50\r\n"));
    // Counts every finished load, so the queueing below can be checked by number.
    int loads = 0;
    QObject::connect(&s.priceLoads(), &quotes::PriceListLoads::loaded,
                     [&](const quotes::PriceLoadResult&) { ++loads; });
    // Before any request the session already holds a table object, just one without prices; it is
    // kept here to check after the swap that loading built a new table instead of filling this
    // one.
    const quotes::PriceTablePtr empty = s.priceTable();
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->hasPrices());

    // Two requests while the first runs: one more load, from the cache the first wrote.
    s.requestPriceLists();
    s.requestPriceLists();
    s.requestPriceLists();
    // Waits for the queued load too, so both loads have fired their signal before the count is
    // read.
    s.priceLoads().waitForIdle();
    EXPECT_EQ(loads, 2);
    const quotes::PriceTablePtr table = s.priceTable();
    ASSERT_EQ(table->rowCount(), 2);
    // The part number comes back upper-cased: "vt100" in the file, "VT100" in the row.
    EXPECT_EQ(table->row(0), (quotes::PriceRow{"VT100", "Tower", "$1,299.00", "0"}));
    // The load leaves IPL.PLF in the application-data folder, the cache the queued second load
    // reads.
    EXPECT_TRUE(QFile::exists(s.folders().FAppDataDir + "IPL.PLF"));
    // The first table stays whole for whoever still holds it.
    EXPECT_FALSE(empty->hasPrices());
}

TEST(ViewerSessionPrices, NoFoldersNoLoad) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString here = box.path("cwd/");
    QDir().mkpath(here);
    const QString before = QDir::currentPath();
    // The current folder is made the one holding IPL.KV, so a lookup that treated an empty folder
    // as relative would find the list here.
    ASSERT_TRUE(QDir::setCurrent(here));
    ASSERT_TRUE(writePriceList(here + "IPL.KV", "PartNumber\tDescription\tListPrice\r\nA1\tPart\t$1.00\r\n"));
    struct Case {
        const char* name;
        QString appData, data;
    } cases[] = {{"neither", "", ""}, {"no application data folder", "", here}, {"no data folder", here, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewerSession s(quietEnvironment());
        s.setDataFolders(c.appData, c.data);
        s.requestPriceLists();
        // Not just a failed load: no load is started at all.
        EXPECT_FALSE(s.priceLoads().running());
        s.priceLoads().waitForIdle();
        EXPECT_FALSE(s.priceTable()->hasPrices());
        EXPECT_FALSE(QFile::exists(here + "IPL.PLF"));
    }
    QDir::setCurrent(before);
}
