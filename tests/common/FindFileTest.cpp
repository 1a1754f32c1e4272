/*
 * Checks matchesMask on a table of name and mask pairs, and checks the TFindFile search. A search
 * is set up through setters (path, mask, subfolders, stop on first, attributes), run with Execute,
 * and then read back through GetFiles and GetSizes, which are parallel lists with one size per
 * file. The expected paths use backslashes, and sys builds them from the sandbox's slash-separated
 * paths. Each test writes its files under the current sandbox root first.
 */
#include "common/FindFile.h"
#include "Sandbox.h"
#include "platform/Wildcard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace vx;

namespace {

// The parameter is a copy, so replacing every '/' with '\\' changes only that copy, which is then
// returned.
QString sys(QString path) {
    return path.replace('/', '\\');
}

// Sorts a copy, for checks where the order of results does not matter.
QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

// The cases cover matching regardless of case; "*.*" matching names with no dot or with several
// dots; "*." matching only names with no dot; and "?" needing exactly one character, so "" fails
// "?" and "a*?b" needs at least three characters.
TEST(FileMask, WindowsRulesWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"x.pbl", "*.PBL", true},
        {"X.PBL", "*.pbl", true},
        {"x.pbl.bak", "*.pbl", false},
        {"readme", "*.*", true},
        {".hidden", "*.*", true},
        {"a.b.c", "*.*", true},
        {"abc", "a*.*", true},
        {"abc.txt", "a*.*", true},
        {"bc.txt", "a*.*", false},
        {"Catalog.man", "catalog.???", true},
        {"Catalog.ma", "catalog.???", false},
        {"doc1.KV", "doc?.kv", true},
        {"doc12.KV", "doc?.kv", false},
        {"makefile", "*.", true},
        {"make.file", "*.", false},
        {"1234.5678.pbl", "*.pbl", true},
        {"a", "*", true},
        {"", "?", false},
        {"aXbXc.txt", "a*b*c.*", true},
        {"abcab", "*ab", true},
        {"ab", "a*?b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " / " << c.mask;
}

TEST(FindFile, ListsMatchesWithTheirSizesLineForLine) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("logs/1.pbl", "12345");
    sb->writeFile("logs/2.PBL", "");
    sb->writeFile("logs/3.txt", "abc");
    sb->writeFile("logs/sub/4.pbl", "1234567");

    TFindFile find;
    find.setPath(sb->root() + "/logs");
    // The path is stored with backslashes and a trailing separator.
    EXPECT_EQ(find.Path(), sys(sb->root() + "/logs/"));
    find.setFileMask("*.pbl");
    find.Execute();
    const QString base = sys(sb->root() + "/logs/");
    // The mask "*.pbl" also matches 2.PBL, because case is ignored. 3.txt does not match, and sub
    // is not entered while subfolders are off.
    ASSERT_EQ(sorted(find.GetFiles()), QStringList({base + "1.pbl", base + "2.PBL"}));
    for (int i = 0; i < find.GetFiles().size(); ++i)
        EXPECT_EQ(find.GetSizes().at(i), find.GetFiles().at(i).endsWith("1.pbl") ? "5" : "0");

    find.setInSubFolders(true);
    find.Execute();
    // Files in subfolders are joined to the base path with a backslash.
    EXPECT_EQ(sorted(find.GetFiles()), QStringList({base + "1.pbl", base + "2.PBL", base + "sub\\4.pbl"}));
    const int sub = find.GetFiles().indexOf(base + "sub\\4.pbl");
    EXPECT_EQ(find.GetSizes().at(sub), "7");
    EXPECT_EQ(find.GetSizes().size(), find.GetFiles().size());
}

TEST(FindFile, ListsNamesSortedWithoutRegardToCase) {
    auto* sb = vxtest::Sandbox::current();
    // Created in an order that is neither the sorted one, nor its reverse, nor the byte order.
    for (const QString& name : QStringList{"beta", "Alpha", "gamma", "Delta"}) {
        sb->writeFile(QString("logs/%1.pbl").arg(name), "");
        sb->writeFile(QString("logs/%1/x.pbl").arg(name), "");
    }
    TFindFile find;
    find.setPath(sb->root() + "/logs");
    find.setFileMask("*.pbl");
    find.setInSubFolders(true);
    find.Execute();
    const QString base = sys(sb->root() + "/logs/");
    QStringList expected;
    // The expected order is unsorted on purpose. First come the top folder's files, sorted
    // regardless of case, then each subfolder's files, in the same case-blind order, where byte
    // order would put Alpha and Delta first.
    for (const QString& name : QStringList{"Alpha", "beta", "Delta", "gamma"})
        expected << base + name + ".pbl";
    for (const QString& name : QStringList{"Alpha", "beta", "Delta", "gamma"})
        expected << base + name + "\\x.pbl";
    EXPECT_EQ(find.GetFiles(), expected);
}

TEST(FindFile, StopOnFirstTakesTheFolderItselfBeforeAnySubfolder) {
    auto* sb = vxtest::Sandbox::current();
    // Several subfolders with matches, one match in the folder itself.
    for (const char* d : {"a", "b", "c", "d", "e"})
        sb->writeFile(QString("root/%1/x.kv").arg(QString::fromUtf8(d)), "sub");
    sb->writeFile("root/z.kv", "top");
    sb->writeFile("root/other.txt", "");

    TFindFile find;
    find.setPath(sb->root() + "/root/");
    find.setFileMask("*.KV");
    find.setInSubFolders(true);
    find.setStopOnFirst(true);
    find.Execute();
    // The uppercase mask still matches z.kv, and the folder's own match wins over five subfolders
    // that each hold one. Its size, "3", is the length of "top".
    EXPECT_EQ(find.GetFiles(), QStringList({sys(sb->root() + "/root/z.kv")}));
    EXPECT_EQ(find.GetSizes(), QStringList({"3"}));

    // Without a match of its own, the first subfolder that holds one ends the walk.
    QFile::remove(sb->root() + "/root/z.kv");
    find.Execute();
    ASSERT_EQ(find.GetFiles().size(), 1);
    // Which subfolder's file is found is not checked, only that the walk stops after a single
    // match.
    EXPECT_TRUE(find.GetFiles().first().endsWith("\\x.kv"));
}

TEST(FindFile, NeverFollowsFolderLinks) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("tree/a/f.txt", "1");
    sb->writeFile("outside/secret.txt", "2");
    const QString tree = sb->root() + "/tree";
    // A loop back to the top and a link leading out of the tree.
    ASSERT_EQ(symlink(tree.toLocal8Bit().constData(), (tree + "/a/loop").toLocal8Bit().constData()), 0);
    ASSERT_EQ(symlink((sb->root() + "/outside").toLocal8Bit().constData(), (tree + "/out").toLocal8Bit().constData()),
              0);
    ASSERT_EQ(symlink((tree + "/a/f.txt").toLocal8Bit().constData(), (tree + "/flink.txt").toLocal8Bit().constData()),
              0);

    TFindFile find;
    find.setPath(tree);
    find.setFileMask("*.txt");
    find.setInSubFolders(true);
    find.Execute();
    const QString base = sys(tree + "/");
    // The file link is listed like a file, but nothing is reached through either folder link, not
    // even the loop's repeats or secret.txt.
    EXPECT_EQ(sorted(find.GetFiles()), QStringList({base + "a\\f.txt", base + "flink.txt"}));
}

TEST(FindFile, AttributesChooseFoldersAndHiddenEntries) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("f/plain.dat", "");
    sb->writeFile("f/.hidden.dat", "");
    QDir().mkpath(sb->root() + "/f/folder.dat");
    const QString base = sys(sb->root() + "/f/");

    struct Case {
        TFileAttr attr;
        QStringList expected;
    } cases[] = {
        {fileAttr(ffaAnyFile), {base + ".hidden.dat", base + "folder.dat", base + "plain.dat"}},
        {fileAttr(ffaArchive), {base + "plain.dat"}},
        {fileAttr(ffaHidden), {base + ".hidden.dat", base + "plain.dat"}},
        {fileAttr(ffaDirectory), {base + "folder.dat", base + "plain.dat"}},
    };
    TFindFile find;
    find.setPath(sb->root() + "/f");
    find.setFileMask("*.dat");
    for (const auto& c : cases) {
        find.setFileAttr(c.attr);
        find.Execute();
        EXPECT_EQ(sorted(find.GetFiles()), c.expected) << c.attr;
        EXPECT_EQ(find.GetSizes().size(), find.GetFiles().size());
    }
}

TEST(FindFile, PathAcceptsOnlyExistingFoldersAndUnreadableFoldersAreSkipped) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("p/a.txt", "");
    sb->writeFile("p/locked/b.txt", "");
    sb->writeFile("p/open/c.txt", "");

    TFindFile find;
    // Before any setPath, the path is the current folder with a trailing backslash.
    EXPECT_EQ(find.Path(), sys(QDir::currentPath() + "/"));
    // A backslash in the argument is accepted as a separator.
    find.setPath(sb->root() + "\\p");
    const QString p = sys(sb->root() + "/p/");
    EXPECT_EQ(find.Path(), p);
    find.setPath(sb->root() + "/missing");
    // A missing folder, a file and an empty string are each refused, and the earlier path stays.
    EXPECT_EQ(find.Path(), p);
    find.setPath(sb->root() + "/p/a.txt");
    EXPECT_EQ(find.Path(), p);
    find.setPath("");
    EXPECT_EQ(find.Path(), p);

    QFile::setPermissions(sb->root() + "/p/locked", QFileDevice::Permissions());
    find.setFileMask("*.txt");
    find.setInSubFolders(true);
    find.Execute();
    // The permissions are restored right after the search, before the results are checked.
    QFile::setPermissions(sb->root() + "/p/locked",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (geteuid() != 0) { // root reads every folder
        EXPECT_EQ(sorted(find.GetFiles()), QStringList({p + "a.txt", p + "open\\c.txt"}));
    }
    // Each search starts empty.
    find.setFileMask("*.none");
    // "*.none" matches nothing, so both lists being empty shows the previous results were dropped.
    find.Execute();
    EXPECT_TRUE(find.GetFiles().isEmpty());
    EXPECT_TRUE(find.GetSizes().isEmpty());
}
