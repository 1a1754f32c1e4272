/*
 * Tests small platform helpers: Windows-1252 conversion, day-number dates and their formatting,
 * Windows-style wildcard masks, private work folders, and atomic file writes. The filesystem tests
 * run inside the current vxtest::Sandbox, which supplies the root and temp paths and the files
 * written there.
 */
#include "Sandbox.h"
#include "platform/AtomicFile.h"
#include "platform/Cp1252.h"
#include "platform/DateTime.h"
#include "platform/Wildcard.h"
#include "platform/WorkFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

using namespace vx;

TEST(Cp1252, EveryByteRoundTripsAndUnmappableBecomesQuestionMark) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    const QString text = fromCp1252(all);
    // All 256 bytes come back unchanged, including those Windows-1252 leaves undefined.
    EXPECT_EQ(toCp1252(text), all);
    EXPECT_EQ(fromCp1252(QByteArray("\x80\x92\x99\xE9", 4)), QString::fromUtf8("€’™é"));
    // The snowman and the emoji each become a single '?', even though the emoji takes two UTF-16
    // units.
    EXPECT_EQ(toCp1252(QString::fromUtf8("€ é ☃ 😀")), QByteArray("\x80 \xE9 ? ?"));
}

TEST(DateTime, DayNumbersFrom1899) {
    struct Case {
        int y, m, d;
        double day;
    } cases[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {2012, 1, 30, 40938}, {1899, 12, 29, -1}, {2000, 2, 29, 36585}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EncodeDate(c.y, c.m, c.d), c.day);
        int y = 0, m = 0, d = 0;
        DecodeDate(c.day, y, m, d);
        // The date is compared as one yyyymmdd number, so a failure shows the whole date at once.
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    TDateTime v = 0;
    // 2011 is not a leap year, so the 29th of February is refused.
    EXPECT_FALSE(TryEncodeDate(2011, 2, 29, v));
    // Negative day numbers keep a forward time of day.
    const QDateTime t = toQDateTime(-1.25);
    EXPECT_EQ(t.date(), QDate(1899, 12, 29));
    EXPECT_EQ(t.time(), QTime(6, 0));
    const QDateTime now(QDate(2026, 12, 14), QTime(15, 30, 45, 500));
    // The round trip keeps the 500 milliseconds.
    EXPECT_EQ(toQDateTime(fromQDateTime(now)), now);
    EXPECT_EQ(DayOfWeek(EncodeDate(2012, 1, 30)), 2); // Monday
    setClock([] { return QDateTime(QDate(2020, 6, 1), QTime(12, 0)); });
    EXPECT_DOUBLE_EQ(Now(), EncodeDate(2020, 6, 1) + 0.5);
    // An empty function puts the real clock back; the next check shows the time is no longer the
    // fixed 2020 date.
    setClock({});
    EXPECT_GT(Now(), EncodeDate(2020, 6, 2));
}

TEST(DateTime, FormatsWithTheSystemsLetters) {
    // 14:05:09.007, so "zzz" has to pad the milliseconds to 007.
    const TDateTime v = EncodeDateTime(2012, 1, 30, 14, 5, 9, 7);
    const LocaleValues en = LocaleValues::english();
    struct Case {
        const char* format;
        const char* text;
    } cases[] = {
        {"yyyy-mm-dd hh:nn:ss", "2012-01-30 14:05:09"},
        {"d/m/yy", "30/1/12"},
        {"mmm mmmm ddd dddd", "Jan January Mon Monday"},
        {"h:mm am/pm", "2:05 pm"},
        {"hh:nn AM/PM", "02:05 PM"},
        {"h Am/Pm", "2 Pm"},
        {"h:nn ampm", "2:05 PM"},
        {"h A/P", "2 P"},
        {"h:nn A/p", "2:05 p"},
        {"t", "2:05 PM"},
        {"hh:mm", "14:05"},
        {"\"at\" h 'o''clock'", "at 14 oclock"},
        {"ddddd", "1/30/2012"},
        {"zzz", "007"},
        {"mmddyyyy", "01302012"},
    };
    // "m" means minutes right after an hour and months elsewhere. AM/PM letters keep the case
    // written in the format. Inside single quotes a doubled quote vanishes, so 'o''clock' gives
    // "oclock".
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), v, en), QString::fromUtf8(c.text)) << c.format;
}

TEST(Wildcard, WindowsMaskRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"x.pbl", "*.PBL", true},       {"X.PBL", "*.pbl", true},   {"noext", "*.*", true},
        {"a.b.c", "*.c", true},         {"abc", "a?c", true},       {"ac", "a?c", false},
        {"abc.KV", "*.KV", true},       {"abc.KVX", "*.KV", false}, {"Catalog.man", "catalog.*", true},
        {"Catalog", "catalog.*", true}, {"x", "", false},           {"", "*", true},
    };
    // A name without a dot still matches a mask ending in ".*". "*" matches the empty name, an
    // empty mask matches nothing, and "*.KV" does not match a "KVX" extension.
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " " << c.mask;
}

TEST(WorkFolder, PrivateAndEmptiedWithoutFollowingLinks) {
    auto* sb = vxtest::Sandbox::current();
    sb->writeFile("outside/keep.txt", "keep");
    WorkFolder wf("Tavro HF");
    ASSERT_TRUE(wf.create());
    EXPECT_TRUE(wf.path().startsWith(sb->temp() + "/"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(wf.path()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // The path ends with a separator, so sub-paths are appended to it directly.
    QDir().mkpath(wf.path() + "sub/deeper");
    QFile f(wf.path() + "sub/deeper/x");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The link points at a folder outside the work folder, so emptying must remove the link, not
    // what it points to.
    ASSERT_EQ(::symlink(QFile::encodeName(sb->root() + "/outside").constData(),
                        QFile::encodeName(wf.path() + "link").constData()),
              0);
    EXPECT_TRUE(wf.empty());
    EXPECT_TRUE(QDir(wf.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
    // The file behind the link survives, so empty() did not follow the link.
    EXPECT_EQ(vxtest::readFile(sb->root() + "/outside/keep.txt"), "keep");
    const QString p = wf.path();
    EXPECT_TRUE(wf.remove());
    EXPECT_FALSE(QFileInfo::exists(p));
}

TEST(AtomicFile, ReplacesWholeOrNotAtAll) {
    auto* sb = vxtest::Sandbox::current();
    const QString p = sb->writeFile("data/Info.Tavro", "old");
    EXPECT_TRUE(atomicWriteFile(p, "new content", 0600));
    EXPECT_EQ(vxtest::readFile(p), "new content");
    // Mode 0600 leaves neither group nor others able to read the file.
    EXPECT_EQ(QFileInfo(p).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    QString error;
    // A missing parent directory fails the write and fills in the error text.
    EXPECT_FALSE(atomicWriteFile(sb->root() + "/missing/dir/x", "x", -1, &error));
    EXPECT_FALSE(error.isEmpty());
    const QString staged = sb->writeFile("data/Catalog.~man", "staged");
    // The staged file is moved over the target, so afterwards it no longer exists under its own
    // name.
    EXPECT_TRUE(atomicReplace(staged, sb->root() + "/data/Catalog.man"));
    EXPECT_EQ(vxtest::readFile(sb->root() + "/data/Catalog.man"), "staged");
    EXPECT_FALSE(QFile::exists(staged));
    // With the staged file gone, a second replace fails and the target keeps its content.
    EXPECT_FALSE(atomicReplace(staged, sb->root() + "/data/Catalog.man"));
    EXPECT_EQ(vxtest::readFile(sb->root() + "/data/Catalog.man"), "staged");
}
