// A source folder as the run looks packages up in it, and the leftovers of a killed run.
#include "Sandbox.h"

#include "platform/DateTime.h"
#include "update/FolderListing.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include <ctime>

using namespace vxtest;
using vx::FolderListing;

namespace {

// A folder as others may leave it: names in any case, a folder and links among the packages.
QString makeFolder(const Sandbox& box) {
    // Every file below is written through the sandbox with a relative "data/Source/" path, so it
    // lands in this folder, and each holds the single byte "x", which is why found files are later
    // expected to have st_size 1.
    const QString folder = box.path("data/Source");
    // The names cover an exact name, one in lower case only, staged names in mixed case, a
    // dot-file and a ".man" file that ends in neither package suffix.
    for (const char* name :
         {"Exact.KV", "upper.kv", "Staged-b.~KV", "staged-a.~kv", "STAGED-C.~KV", ".hidden.~KV", "Catalog.man"})
        box.writeFile(QStringLiteral("data/Source/") + QLatin1String(name), "x");
    // A directory named like a package, so that looking up "Folder.KV" must not return it even
    // though the name matches.
    QDir().mkpath(folder + "/Folder.KV");
    // This directory's name holds ".~KV" but ends in ".d", and endingWith(".~KV") below must leave
    // it out.
    QDir().mkpath(folder + "/Link.~KV.d");
    ::symlink("Exact.KV", QFile::encodeName(folder + "/Linked.KV").constData());
    ::symlink("missing.KV", QFile::encodeName(folder + "/Broken.KV").constData());
    ::symlink("Folder.KV", QFile::encodeName(folder + "/FolderLink.KV").constData());
    // The three links are relative, so they resolve inside this folder: one to a regular file, one
    // to nothing and one to a directory; only the first should count as a file.
    return folder;
}

TEST(FolderListingTest, FindsFilesExactlyOrWithoutRegardToCaseAndNothingElse) {
    const Sandbox& box = *Sandbox::current();
    // The listing is taken once here, before any lookup, and must report the existing folder as
    // open.
    const FolderListing files(makeFolder(box));
    ASSERT_TRUE(files.isOpen());
    struct Case {
        const char* name;
        const char* found; // null: none
    };
    // A hit returns the name as stored, so "exact.kv" gives "Exact.KV". A link is found under its
    // own name when it leads to a regular file. A dangling link, a folder, a link to a folder, an
    // absent name, names with a "/" or "\\" separator, "" and ".." all give nothing.
    const Case cases[] = {
        {"Exact.KV", "Exact.KV"},
        {"exact.kv", "Exact.KV"},
        {"UPPER.KV", "upper.kv"},
        {"Linked.KV", "Linked.KV"},
        {"linked.kv", "Linked.KV"},
        {".hidden.~kv", ".hidden.~KV"},
        {"Broken.KV", nullptr},
        {"Folder.KV", nullptr},
        {"FolderLink.KV", nullptr},
        {"absent.KV", nullptr},
        {"../Source/Exact.KV", nullptr},
        {"sub\\Exact.KV", nullptr},
        {"", nullptr},
        {"..", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> found = files.find(QString::fromUtf8(c.name));
        // The listing, read once, answers the same for a folder that does not change.
        EXPECT_EQ(files.listed(QString::fromUtf8(c.name)), found);
        // A miss must also have no write time, so written agrees with find on what exists.
        if (!c.found) {
            // gtest builds the streamed message only when the expectation fails, and the
            // expectation fails only when found holds a value, so this dereference never meets an
            // empty optional.
            EXPECT_FALSE(found.has_value()) << found->toStdString();
            EXPECT_FALSE(files.written(QString::fromUtf8(c.name)).has_value());
            continue;
        }
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, QString::fromUtf8(c.found));
        // The link case passes only if find fills st from the target: the result must be a regular
        // file of one byte rather than the link itself.
        struct stat st {};
        EXPECT_EQ(files.find(QString::fromUtf8(c.name), &st), found);
        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_size == 1);
        // The expected path is folder() with the stored name appended directly, so this holds only
        // if folder() already ends with a separator.
        EXPECT_EQ(*files.path(QString::fromUtf8(c.name)), files.folder() + QString::fromUtf8(c.found));
        EXPECT_TRUE(files.written(QString::fromUtf8(c.name)).has_value());
    }
    // Unlike find, the Exactly lookups match case, so "exact.kv" misses even though
    // find("exact.kv") hits.
    EXPECT_TRUE(files.hasExactly("Exact.KV"));
    EXPECT_FALSE(files.hasExactly("exact.kv"));
    EXPECT_TRUE(files.listedExactly("staged-a.~kv"));
    EXPECT_FALSE(files.listedExactly("Staged-A.~KV"));
    // Staged names in any case, sorted as the folder sorts them; folders are no files.
    EXPECT_EQ(files.endingWith(".~KV"), QStringList({".hidden.~KV", "staged-a.~kv", "Staged-b.~KV", "STAGED-C.~KV"}));
}

TEST(FolderListingTest, WrittenIsTheLocalTimeOfTheLastWrite) {
    const Sandbox& box = *Sandbox::current();
    const QString path = box.writeFile("data/Source/Dated.KV", "x");
    // 3 May 2009 23:59:30 local time, in the middle of the last minute of the day.
    struct tm local {};
    // tm_year counts from 1900 and tm_mon from zero, so 109 and 4 mean 2009 and May.
    local.tm_year = 109;
    local.tm_mon = 4;
    local.tm_mday = 3;
    local.tm_hour = 23;
    local.tm_min = 59;
    local.tm_sec = 30;
    // A value of -1 lets mktime work out whether daylight saving applies on that date.
    local.tm_isdst = -1;
    const time_t when = ::mktime(&local);
    // The first entry is the access time and the second the modification time, and only the second
    // carries 250 ms, so the expected milliseconds can come only from the last write.
    const struct timespec times[2] = {{when, 0}, {when, 250000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
    const FolderListing files(box.path("data/Source"));
    // The lower-case name still reaches "Dated.KV", so written matches case the way find does.
    const std::optional<vx::TDateTime> written = files.written("dated.kv");
    ASSERT_TRUE(written.has_value());
    // The tolerance of 1e-8 is far below the 250 ms part, so the milliseconds must come through.
    EXPECT_NEAR(*written, vx::EncodeDateTime(2009, 5, 3, 23, 59, 30, 250), 1e-8);
    // 23:59:30 sits at the edge of the day, so truncating it to its date must still give 3 May and
    // not the next day.
    EXPECT_EQ(vx::DateOf(*written), vx::EncodeDateTime(2009, 5, 3, 0, 0, 0));
}

TEST(FolderListingTest, ManyNamesAtOnceAnswerAsOneByOne) {
    const Sandbox& box = *Sandbox::current();
    const QString folder = makeFolder(box);
    // Enough packages for the lookups to be shared out, each with a time of its own.
    QStringList names = {"Exact.KV",  "exact.kv",  "UPPER.KV",           "Linked.KV", "Broken.KV",
                         "Folder.KV", "absent.KV", "../Source/Exact.KV", "",          ".."};
    for (int i = 0; i < 1001; ++i) {
        // The names are zero-padded to four digits, P0000.KV up to P1000.KV.
        const QString name = QStringLiteral("P%1.KV").arg(i, 4, 10, QLatin1Char('0'));
        const QString path = box.writeFile(QStringLiteral("data/Source/") + name, "x");
        // The files' write times are an hour apart from one another, so a result taken from the
        // wrong file shows up as a different time.
        const struct timespec times[2] = {{1241400000 + i * 3600, 0}, {1241400000 + i * 3600, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        // When i % 3 == 1 the name is lower-cased (i = 1 gives "p0001.kv"); otherwise, when i % 7
        // == 2, an "x" is appended so that nothing matches (i = 2 gives "P0002.KVx"); every other
        // name stays exact. That makes 10 + 1001 = 1011 names.
        names << (i % 3 == 1 ? name.toLower() : i % 7 == 2 ? name + "x" : name);
    }
    // The counts run from an empty request through a few to all 1011, each against a fresh
    // listing.
    for (const int count : {0, 1, 10, 300, int(names.size())}) {
        SCOPED_TRACE(count);
        const FolderListing files(folder);
        const QStringList some = names.mid(0, count);
        const std::vector<std::optional<vx::TDateTime>> all = files.writtenAll(some);
        ASSERT_EQ(all.size(), size_t(some.size()));
        for (qsizetype i = 0; i < some.size(); ++i)
            EXPECT_EQ(all[size_t(i)], files.written(some[i])) << some[i].toStdString();
    }
    // For a missing folder the batch still returns one empty optional per name, 1011 in all.
    EXPECT_EQ(FolderListing(box.path("data/Nowhere")).writtenAll(names),
              std::vector<std::optional<vx::TDateTime>>(size_t(names.size())));
}

TEST(FolderListingTest, AMissingFolderHasNoFiles) {
    const Sandbox& box = *Sandbox::current();
    const FolderListing files(box.path("data/Nowhere"));
    EXPECT_FALSE(files.isOpen());
    EXPECT_FALSE(files.find("Exact.KV").has_value());
    EXPECT_TRUE(files.endingWith(".~KV").isEmpty());
}

TEST(FolderListingTest, FileKeysChangeWithTheContentsAndSurviveARename) {
    const Sandbox& box = *Sandbox::current();
    const QString path = box.writeFile("data/Source/Catalog.~man", "first");
    // The key is taken while the file has its staged ".~man" name.
    const vx::FileKey first = vx::fileKey(path);
    ASSERT_TRUE(first.valid());
    const QString renamed = box.path("data/Source/Catalog.man");
    ASSERT_TRUE(QFile::rename(path, renamed));
    EXPECT_EQ(vx::fileKey(renamed), first);
    // Another file of the same size put in its place, and the file written again in place.
    box.writeFile("data/Source/Catalog.new", "other");
    ASSERT_EQ(::rename(QFile::encodeName(box.path("data/Source/Catalog.new")).constData(),
                       QFile::encodeName(renamed).constData()),
              0);
    const vx::FileKey replaced = vx::fileKey(renamed);
    EXPECT_FALSE(replaced == first);
    // Rewriting the same path in place with new contents must change the key as well.
    box.writeFile("data/Source/Catalog.man", "longer text");
    EXPECT_FALSE(vx::fileKey(renamed) == replaced);
    // Neither a missing path nor a directory yields a valid key.
    EXPECT_FALSE(vx::fileKey(box.path("data/Source/none")).valid());
    EXPECT_FALSE(vx::fileKey(box.path("data/Source")).valid());
}

} // namespace
