// The package comments kept between runs: a comment is served only for the very file it came from.
#include "Sandbox.h"

#include "catalog/PackageComment.h"
#include "common/scUtils.h"
#include "gateway/GatewayUpdateRun.h"
#include "gateway/PackageComments.h"
#include "platform/DateTime.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>

using namespace vxtest;
using vx::gateway::PackageComments;

namespace {

struct stat statOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info;
}

QString writePackage(const QString& path, const QString& comment) {
    EXPECT_TRUE(vx::writeZipFile(path, {vx::ZipMember{"a.html", "<p>a</p>", false, {}}}, comment));
    return path;
}

// A store's path and two packages beside it.
struct TwoPackages {
    QString store = Sandbox::current()->path("appdata/Package Comments.txt");
    QString a = writePackage(Sandbox::current()->path("data/a.KV"), "06012012.2");
    QString b = writePackage(Sandbox::current()->path("data/b.KV"), "06012012.3");
};

} // namespace

TEST(PackageComments, ServeTheFileTheyCameFromAndSurviveInTheirStore) {
    const auto [store, a, b] = TwoPackages();
    {
        PackageComments comments(store);
        EXPECT_EQ(comments.comment(a, statOf(a)), "06012012.2");
        // A staged package's comment is noted as it is written; here one the file does not hold,
        // which shows where the answer came from.
        comments.remember(b, "noted");
        EXPECT_EQ(comments.comment(b, statOf(b)), "noted");
        ASSERT_TRUE(comments.save());
    }
    PackageComments next(store);
    EXPECT_EQ(next.comment(b, statOf(b)), "noted");
    // The same name, size and inode, written again: another time, so read again.
    struct stat before = statOf(b);
    {
        QFile file(b);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(file.size() - 1));
        ASSERT_EQ(file.write("4"), 1);
    }
    timespec times[2] = {before.st_atim, before.st_mtim};
    times[1].tv_nsec = (times[1].tv_nsec + 1) % 1000000000;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(b).constData(), times, 0), 0);
    EXPECT_EQ(statOf(b).st_ino, before.st_ino);
    EXPECT_EQ(next.comment(b, statOf(b)), "06012012.4");
    // A file put in its place under the same name is another file.
    writePackage(a, "06012012.5");
    EXPECT_EQ(next.comment(a, statOf(a)), "06012012.5");
}

// A run that used exactly what the store holds leaves the file alone; one that used less forgets
// the rest.
TEST(PackageComments, TheStoreIsWrittenOnlyWhenARunUsedSomethingElse) {
    const auto [store, a, b] = TwoPackages();
    {
        PackageComments comments(store);
        comments.remember(a, "noted a");
        comments.remember(b, "noted b");
        EXPECT_TRUE(comments.needsSave());
        ASSERT_TRUE(comments.save());
    }
    const ino_t written = statOf(store).st_ino;
    {
        PackageComments same(store);
        EXPECT_EQ(same.comment(a, statOf(a)), "noted a");
        EXPECT_EQ(same.comment(b, statOf(b)), "noted b");
        EXPECT_FALSE(same.needsSave());
        ASSERT_TRUE(same.save());
    }
    EXPECT_EQ(statOf(store).st_ino, written);
    {
        // Noting what the store holds, even over another note, is using it.
        PackageComments noted(store);
        noted.remember(a, "changed a");
        noted.remember(a, "noted a");
        EXPECT_EQ(noted.comment(a, statOf(a)), "noted a");
        noted.remember(b, "noted b");
        EXPECT_FALSE(noted.needsSave());
        ASSERT_TRUE(noted.save());
    }
    EXPECT_EQ(statOf(store).st_ino, written);
    {
        // A note over a stored entry is what is kept.
        PackageComments changed(store);
        EXPECT_EQ(changed.comment(b, statOf(b)), "noted b");
        changed.remember(b, "changed b");
        EXPECT_EQ(changed.comment(b, statOf(b)), "changed b");
        EXPECT_EQ(changed.comment(a, statOf(a)), "noted a");
        EXPECT_TRUE(changed.needsSave());
        ASSERT_TRUE(changed.save());
    }
    EXPECT_NE(statOf(store).st_ino, written);
    {
        PackageComments again(store);
        EXPECT_EQ(again.comment(b, statOf(b)), "changed b");
        again.remember(b, "noted b");
        EXPECT_EQ(again.comment(a, statOf(a)), "noted a");
        EXPECT_TRUE(again.needsSave());
        ASSERT_TRUE(again.save());
    }
    const ino_t rewritten = statOf(store).st_ino;
    {
        PackageComments fewer(store);
        EXPECT_EQ(fewer.comment(a, statOf(a)), "noted a");
        EXPECT_TRUE(fewer.needsSave()); // b is forgotten
        ASSERT_TRUE(fewer.save());
    }
    EXPECT_NE(statOf(store).st_ino, rewritten);
    PackageComments next(store);
    EXPECT_EQ(next.comment(a, statOf(a)), "noted a");
    EXPECT_EQ(next.comment(b, statOf(b)), "06012012.3");
}

TEST(PackageComments, DamagedOrForeignStoresCountAsEmpty) {
    auto* box = Sandbox::current();
    const QString a = writePackage(box->path("data/a.KV"), "06012012.2");
    const struct stat info = statOf(a);
    const QByteArray line = QByteArray::number(quint64(info.st_dev)) + ' ' + QByteArray::number(quint64(info.st_ino)) +
                            ' ' + QByteArray::number(qint64(info.st_size)) + ' ' +
                            QByteArray::number(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec) +
                            " stale";
    struct Case {
        const char* name;
        QByteArray store;
        const char* expected;
    } cases[] = {
        {"ours", "Varnex Gateway package comments 1\n" + line + "\n", "stale"},
        {"another header", "Some other file\n" + line + "\n", "06012012.2"},
        {"a field missing", "Varnex Gateway package comments 1\n" + line.left(line.lastIndexOf(' ')) + "\n",
         "06012012.2"},
        {"no number", "Varnex Gateway package comments 1\nx" + line + "\n", "06012012.2"},
        {"binary", QByteArray(300, '\xff'), "06012012.2"},
        {"percent-encoded", "Varnex Gateway package comments 1\n" + line.left(line.lastIndexOf(' ')) + " st%20%C3%A4le",
         "st \u00e4le"},
        {"an empty field", "Varnex Gateway package comments 1\n" + QByteArray(line).replace(" stale", "  stale") + "\n",
         "06012012.2"},
        {"a field too many", "Varnex Gateway package comments 1\n" + line + " more\n", "06012012.2"},
        {"header only", "Varnex Gateway package comments 1", "06012012.2"},
        {"after another line", "Varnex Gateway package comments 1\n1 2 3 4 x\n\n" + line, "stale"},
    };
    for (const Case& c : cases) {
        const QString store = box->writeFile("appdata/store.txt", c.store);
        PackageComments comments(store);
        EXPECT_EQ(comments.comment(a, info), QString::fromUtf8(c.expected)) << c.name;
    }
    // Without a store nothing is kept, and saving writes nothing.
    PackageComments none;
    none.remember(a, "noted");
    EXPECT_TRUE(none.save());
    EXPECT_EQ(PackageComments().comment(a, info), "06012012.2");
}

// The comment a package of a manifest entry should carry: the date as FormatDateText writes
// "mmddyyyy", a point and the version.
TEST(PackageComments, CommentTextOfAnEntry) {
    struct Case {
        vx::TDateTime date;
        int version;
        const char* expected;
    } cases[] = {
        {vx::EncodeDate(2010, 3, 1), 4, "03012010.4"},
        {vx::EncodeDate(1999, 12, 31) + 0.75, 123, "12311999.123"},
        {36161.0, 0, "01011999.0"},
        {vx::EncodeDate(2107, 1, 9), -1, "01092107.-1"},
        {vx::EncodeDate(987, 6, 5), 1, "06050987.1"},
        {0, 2, "12301899.2"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vx::packageCommentText(c.date, c.version), QString::fromLatin1(c.expected)) << c.expected;
        EXPECT_EQ(vx::packageCommentText(c.date, c.version),
                  vx::FormatDateText("mmddyyyy", true, c.date) + "." + QString::number(c.version))
            << c.expected;
    }
}
