#include "platform/Paths.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(CheckedJoin, RefusesNamesThatLeaveTheFolder) {
    struct Case {
        const char* name;
        bool ok;
    } cases[] = {
        {"Catalog.man", true}, {"a b.KV", true}, {".hidden", true},     {"", false},     {".", false},
        {"..", false},         {"../x", false},  {"a/b", false},        {"a\\b", false}, {"/etc/passwd", false},
        {"C:x", false},        {"C:\\x", false}, {"\\\\srv\\x", false}, {"a\nb", false},
    };
    for (const auto& c : cases) {
        auto r = checkedJoin("/base\\dir\\", QString::fromUtf8(c.name));
        EXPECT_EQ(r.has_value(), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(*r, "/base/dir/" + QString::fromUtf8(c.name));
        }
    }
    EXPECT_EQ(*checkedJoin("/base", "x"), "/base/x");
}

TEST(ResolveCaseInsensitive, FindsEntriesWhateverTheirCase) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("data/WW/Catalog.man", "x");
    sb->writeFile("data/WW/doc1.KV", "y");
    const QString root = sb->root();

    struct Case {
        QString query;
        QString expected; // empty: not found
    } cases[] = {
        {root + "/data/WW/Catalog.man", root + "/data/WW/Catalog.man"},
        {root + "/data/ww/catalog.MAN", root + "/data/WW/Catalog.man"},
        {root + "\\DATA\\ww\\DOC1.kv", root + "/data/WW/doc1.KV"},
        {root + "/data/ww/missing.kv", ""},
        {root + "/data/ww/../WW/doc1.kv", ""},
    };
    for (const auto& c : cases) {
        auto r = resolveCaseInsensitive(c.query);
        if (c.expected.isEmpty())
            EXPECT_FALSE(r.has_value()) << c.query.toStdString();
        else
            EXPECT_EQ(r.value_or("<none>"), c.expected) << c.query.toStdString();
    }
    EXPECT_EQ(findInFolder(root + "/data/ww/", "CATALOG.man").value_or(""), "");
    EXPECT_EQ(findInFolder(root + "/data/WW/", "CATALOG.man").value_or(""), root + "/data/WW/Catalog.man");
    EXPECT_FALSE(findInFolder(root + "/data/WW", "../WW/doc1.KV").has_value());
}

TEST(FolderEntries, ListedOnceMatchesAsFindInFolder) {
    auto* sb = vxtest::Sandbox::current();
    for (const char* f : {"Catalog.man", "doc1.KV", "DOC2.kv", "doc2.KV", "Sub/x"})
        sb->writeFile(QStringLiteral("data/L/") + QString::fromUtf8(f), "x");
    const QString folder = sb->root() + "\\data\\L\\";
    const FolderEntries listed(folder);
    for (const char* name : {"Catalog.man", "CATALOG.MAN", "doc1.kv", "DOC1.KV", "doc2.KV", "DOC2.kv", "Doc2.kv", "sub",
                             "missing.KV", "../L/doc1.KV", "", ".."}) {
        EXPECT_EQ(listed.find(QString::fromUtf8(name)), findInFolder(folder, QString::fromUtf8(name))) << name;
    }
    // The lister's own writes and removals.
    FolderEntries changed(folder);
    changed.add("New.KV");
    EXPECT_EQ(changed.find("new.kv").value_or(""), sb->root() + "/data/L/New.KV");
    changed.remove("DOC2.kv");
    EXPECT_EQ(changed.find("doc2.kv").value_or(""), sb->root() + "/data/L/doc2.KV");
    changed.remove("doc2.KV");
    EXPECT_FALSE(changed.find("doc2.kv").has_value());
    EXPECT_FALSE(FolderEntries(sb->root() + "/data/none").find("x").has_value());
}

TEST(NativeFolder, OneTrailingSeparatorInTheFileSystemsForm) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Data\\", "C:/Data/"},
        {"/srv/data", "/srv/data/"},
        {"/srv/data/", "/srv/data/"},
        {"rel\\sub", "rel/sub/"},
        {"", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toNativeFolder(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}
