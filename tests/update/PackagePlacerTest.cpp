// Fetched packages placed on the worker one at a time: each result comes back with its node and
// staged path, a failed write or preparation stages nothing, and the last one is not lost.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "platform/ZipArchive.h"
#include "update/PackagePlacer.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QThread>

#include <QFileInfo>
#include <atomic>

using vxtest::Sandbox;

namespace {

QByteArray package(const char* text) {
    vx::ZipMember member;
    member.name = "Doc.htm";
    member.data = text;
    // A fixed time: the same text always makes the same bytes, whenever the test compares them.
    member.modified = QDateTime(QDate(2009, 4, 5), QTime(12, 0));
    return vx::writeZipData({member}, "05042009.1");
}

TEST(PackagePlacer, ResultsComeBackInTurnAndFailuresStageNothing) {
    auto* sb = Sandbox::current();
    QDir().mkpath(sb->path("work"));
    QDir().mkpath(sb->path("data/WW/Blocked.~KV/inside"));
    vx::TQueltTree log;
    struct Case {
        const char* name;
        bool prepareOk;
        bool ok;
    };
    const Case cases[] = {
        {"First", true, true},
        {"Blocked", true, false}, // a folder where the staged file goes
        {"Refused", false, false},
        {"Last", true, true},
    };
    vx::PackagePlacer placer;
    EXPECT_FALSE(placer.settle().has_value());
    std::vector<vx::PackagePlacer::Placed> results;
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        vx::TDCTreeNode* node = log.AddChild(nullptr, name);
        if (const auto placed = placer.settle())
            results.push_back(*placed);
        placer.start(node, sb->path("work/" + name + ".KV"), sb->path("data/WW/" + name + ".~KV"), package(c.name),
                     [ok = c.prepareOk](QByteArray&) { return ok; });
    }
    if (const auto placed = placer.settle())
        results.push_back(*placed);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(results[i].node->Text(), QString::fromUtf8(c.name));
        EXPECT_EQ(results[i].staged, sb->path("data/WW/" + QString::fromUtf8(c.name) + ".~KV"));
        EXPECT_EQ(results[i].ok, c.ok);
        if (c.ok)
            EXPECT_EQ(vxtest::readFile(results[i].staged), package(c.name));
        else
            EXPECT_FALSE(QFileInfo(results[i].staged).isFile());
    }
    EXPECT_FALSE(placer.settle().has_value());
}

// Bytes fetched without the archive test are tested on the worker first: what fails comes back
// with its source and writes nothing, and is never prepared.
TEST(PackagePlacer, UntestedBytesAreTestedBeforeTheyArePrepared) {
    auto* sb = Sandbox::current();
    QDir().mkpath(sb->path("work"));
    QDir().mkpath(sb->path("data/WW"));
    vx::TQueltTree log;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool ok;
    };
    QByteArray cut = package("Cut");
    cut.chop(30);
    const Case cases[] = {
        {"Whole", package("Whole"), true},
        {"Page", "<html><body>Not Found</body></html>", false},
        {"Cut", cut, false},
    };
    vx::PackagePlacer placer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        std::atomic<int> prepared = 0;
        placer.startUntested(log.AddChild(nullptr, name), "server/" + name + ".kv", sb->path("work/" + name + ".KV"),
                             sb->path("data/WW/" + name + ".~KV"), c.bytes, [&](QByteArray&, QString*) {
                                 ++prepared;
                                 return true;
                             });
        const auto placed = placer.settle();
        ASSERT_TRUE(placed.has_value());
        EXPECT_EQ(placed->ok, c.ok);
        EXPECT_EQ(placed->failedTest, !c.ok);
        EXPECT_EQ(placed->source, "server/" + name + ".kv");
        EXPECT_EQ(prepared.load(), c.ok ? 1 : 0);
        EXPECT_EQ(QFileInfo(placed->staged).isFile(), c.ok);
        EXPECT_FALSE(QFileInfo(placed->download).exists());
    }
}

// A preparation that runs the archive test itself: bytes it finds failing come back with their
// source to be fetched again, a preparation that fails stages nothing, and only what passes both is
// written, as prepared.
TEST(PackagePlacer, APreparationThatTestsDecidesTheTest) {
    auto* sb = Sandbox::current();
    QDir().mkpath(sb->path("work"));
    QDir().mkpath(sb->path("data/WW"));
    vx::TQueltTree log;
    struct Case {
        const char* name;
        std::optional<bool> verdict;
        bool ok;
    };
    const Case cases[] = {
        {"Passes", true, true},
        {"FailsTheTest", std::nullopt, false},
        {"NotPrepared", false, false},
    };
    vx::PackagePlacer placer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        placer.startTestedByPreparation(log.AddChild(nullptr, name), "server/" + name + ".kv",
                                        sb->path("work/" + name + ".KV"), sb->path("data/WW/" + name + ".~KV"),
                                        package(c.name), [&](QByteArray& bytes, QString* note) {
                                            bytes += "!";
                                            *note = name;
                                            return c.verdict;
                                        });
        const auto placed = placer.settle();
        ASSERT_TRUE(placed.has_value());
        EXPECT_EQ(placed->ok, c.ok);
        EXPECT_EQ(placed->failedTest, !c.verdict.has_value());
        EXPECT_EQ(placed->source, "server/" + name + ".kv");
        EXPECT_EQ(placed->note, name);
        EXPECT_EQ(placed->stagedKey.valid(), c.ok);
        if (c.ok)
            EXPECT_EQ(vxtest::readFile(placed->staged), package(c.name) + "!");
        else
            EXPECT_FALSE(QFileInfo(placed->staged).exists());
        EXPECT_FALSE(QFileInfo(placed->download).exists());
    }
}

TEST(PackagePlacer, ThePackageInFlightIsPlacedBeforeThePlacerGoes) {
    auto* sb = Sandbox::current();
    QDir().mkpath(sb->path("work"));
    QDir().mkpath(sb->path("data/US"));
    {
        vx::PackagePlacer placer;
        placer.start(nullptr, sb->path("work/Only.KV"), sb->path("data/US/Only.~KV"), package("only"));
    }
    EXPECT_EQ(vxtest::readFile(sb->path("data/US/Only.~KV")), package("only"));
}

// Two workers: results still come back in the order the packages were started, and a package
// that writes the same staged file as one in flight waits for it.
TEST(PackagePlacer, TwoWorkersKeepTheOrderAndNeverShareAFile) {
    auto* sb = Sandbox::current();
    QDir().mkpath(sb->path("work"));
    QDir().mkpath(sb->path("data/WW"));
    vx::TQueltTree log;
    struct Case {
        const char* name;
        const char* staged;
        int waitMs;
        size_t settledBefore; // results makeRoom hands back before this one starts
    };
    const Case cases[] = {
        {"Slow", "Slow", 80, 0},   {"Quick", "Quick", 0, 0}, // a second worker is free
        {"Third", "Third", 0, 1},                            // both busy: the oldest comes in first
        {"Again", "Third", 40, 2},                           // the same staged file as one in flight: both come in
        {"Last", "Last", 0, 0},
    };
    std::atomic<int> writingThird = 0;
    std::atomic<bool> overlapped = false;
    vx::PackagePlacer placer(2);
    std::vector<vx::PackagePlacer::Placed> results;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        const QString download = sb->path("work/" + name + ".KV");
        const QString staged = sb->path("data/WW/" + QString::fromUtf8(c.staged) + ".~KV");
        const std::vector<vx::PackagePlacer::Placed> settled = placer.makeRoom(download, staged);
        EXPECT_EQ(settled.size(), c.settledBefore);
        results.insert(results.end(), settled.begin(), settled.end());
        const bool third = QString::fromUtf8(c.staged) == "Third";
        placer.start(log.AddChild(nullptr, name), download, staged, package(c.name),
                     [&, wait = c.waitMs, third, name](QByteArray&, QString* note) {
                         if (third && ++writingThird > 1)
                             overlapped = true;
                         QThread::msleep(wait);
                         if (third)
                             --writingThird;
                         *note = name;
                         return true;
                     });
    }
    while (const auto placed = placer.settle())
        results.push_back(*placed);
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].node->Text(), QString::fromUtf8(cases[i].name));
        EXPECT_TRUE(results[i].ok);
        EXPECT_EQ(results[i].note, QString::fromUtf8(cases[i].name));
        EXPECT_TRUE(results[i].stagedKey.valid());
    }
    // The later of the two writes of one file is the one that stays.
    EXPECT_EQ(vxtest::readFile(sb->path("data/WW/Third.~KV")), package("Again"));
}

} // namespace
