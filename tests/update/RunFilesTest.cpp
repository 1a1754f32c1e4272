// The file chores both update runs share: leftovers of a killed run, and files placed by others
// found without regard to case.
#include "Sandbox.h"

#include "update/UpdateRunFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using vxtest::Sandbox;

namespace {

void link(const QString& target, const QString& path) {
    ASSERT_TRUE(QFile::link(target, path)) << path.toStdString();
}

} // namespace

TEST(RunFiles, LeftoversOfAKilledRunGoAndNothingElse) {
    auto* sb = Sandbox::current();
    const QString data = sb->path("data");
    const QString appData = sb->path("appdata");
    const QString outside = sb->writeFile("outside/kept.~KV", "x");
    const struct {
        const char* file;
        bool removed;
    } cases[] = {
        {"data/Catalogs.~dat", true},
        {"data/CATALOGS.~DAT", true},
        {"data/Catalogs.dat", false},
        {"data/.Catalogs.dat.Ab12Cd", true},
        {"data/.notes.txt.Ab12Cd", false},
        {"data/WW/Catalog.~man", true},
        {"data/WW/catalog.~MAN", true},
        {"data/WW/Catalog.man", false},
        {"data/WW/DOC1.~KV", true},
        {"data/WW/doc2.~kv", true},
        {"data/WW/DOC1.KV", false},
        {"data/WW/.DOC3.KV.x1Y2z3", true},
        {"data/WW/.DOC3.KV", false},
        {"data/WW/Nested/DOC4.~KV", false}, // only the sources' own folders
        {"data/.hidden/DOC5.~KV", false},
        {"data/Catalog.~man", false}, // the data folder holds no manifest
        {"appdata/.Info.Tavro.q1W2e3", true},
        {"appdata/.TavroUpdater.exe.q1W2e3", true},
        {"appdata/DOC6.~KV", false},
        // Names are passed over by their bytes first: letter case beyond ASCII (a Kelvin sign
        // for the K) is still judged as the names' own comparison judges it.
        {"data/WW/DOC9.~\u212aV", true},
        {"data/WW/DOC10.~KV.txt", false},
        {"data/WW/DOC11.KV~", false},
        {"data/WW/\u00c4DOC12.~kv", true},
    };
    for (const auto& c : cases)
        sb->writeFile(QString::fromUtf8(c.file), "x");
    // A link to a staged-looking file is removed as a link; the file it points to stays.
    link(outside, data + "/WW/linked.~KV");
    // A source folder that is a link to a folder elsewhere is not entered.
    QDir().mkpath(sb->path("elsewhere"));
    const QString foreign = sb->writeFile("elsewhere/DOC7.~KV", "x");
    link(sb->path("elsewhere"), data + "/Linked");
    // An unfinished-write name on a link is someone else's.
    link(outside, data + "/WW/.DOC8.KV.a1B2c3");

    vx::RemoveStagedUpdateFiles(data + "/", appData + "/");

    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(sb->path(QString::fromUtf8(c.file))), !c.removed) << c.file;
    EXPECT_FALSE(QFileInfo(data + "/WW/linked.~KV").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(QFileInfo(data + "/WW/.DOC8.KV.a1B2c3").isSymLink());
}
