// Staged tree files written on the worker: whole files with the tree's contents, results in order
// with the written file's key, failures reported, nothing queued dropped; one path's result is
// given only once its last write is on disk, with its stream when that was kept.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "update/StagedTreeWrites.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <map>

using namespace vxtest;
using vx::StagedTreeWrites;

namespace {

// A small manifest whose first item names the tree.
QByteArray manifestStream(const QString& id, int items = 3) {
    vx::TQueltTree tree;
    vx::TQueltTreeNode* folder = tree.AddChild(nullptr, "Notebooks");
    folder->Record_ID = "F-" + id;
    for (int i = 0; i < items; ++i) {
        vx::TQueltTreeNode* item = tree.AddChild(folder, QStringLiteral("Item %1").arg(i));
        item->Record_ID = id + QString::number(i);
        item->Filename = id + QString::number(i) + ".KV";
        item->Version = i + 1;
    }
    return tree.SaveToStream();
}

QString firstItemId(const QString& path) {
    vx::TQueltTree tree;
    if (!tree.LoadFromFile(path).ok())
        return QString();
    const vx::TQueltTreeNode* q = vx::AsQuelt(tree.Items().GetFirstNode()->GetFirstChild());
    return q ? q->Record_ID : QString();
}

TEST(StagedTreeWritesTest, WritesEachTreeWholeAndReportsInOrder) {
    const Sandbox& box = *Sandbox::current();
    QDir().mkpath(box.path("data/WW"));
    QDir().mkpath(box.path("data/US"));
    QDir().mkpath(box.path("data/Taken/Catalog.~man"));
    struct Case {
        const char* path;
        const char* id;
        bool ok;
    };
    const Case cases[] = {
        {"data/WW/Catalog.~man", "WW", true},
        {"data/Taken/Catalog.~man", "XX", false}, // a folder in its place: reported, left alone
        {"data/US/Catalog.~man", "US", true},
        {"data/WW/Catalog.~man", "W2", true}, // the same file again: the later write wins
    };
    StagedTreeWrites writer;
    for (const Case& c : cases)
        writer.write(box.path(QString::fromUtf8(c.path)), manifestStream(QString::fromUtf8(c.id)), "1.0");
    const std::vector<StagedTreeWrites::Result> results = writer.finish();
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(results[i].path, box.path(QString::fromUtf8(cases[i].path)));
        EXPECT_EQ(results[i].ok, cases[i].ok);
        EXPECT_EQ(results[i].key.valid(), cases[i].ok);
        EXPECT_EQ(results[i].error.isEmpty(), cases[i].ok);
        EXPECT_TRUE(results[i].stream.isEmpty()); // not asked to keep it
    }
    EXPECT_EQ(results[3].key, vx::fileKey(box.path("data/WW/Catalog.~man")));
    EXPECT_EQ(firstItemId(box.path("data/WW/Catalog.~man")), "W20");
    EXPECT_EQ(firstItemId(box.path("data/US/Catalog.~man")), "US0");
    EXPECT_TRUE(QFileInfo(box.path("data/Taken/Catalog.~man")).isDir());
    // Reported once.
    EXPECT_TRUE(writer.finish().empty());
}

TEST(StagedTreeWritesTest, WhatIsQueuedIsWrittenBeforeTheWriterGoes) {
    const Sandbox& box = *Sandbox::current();
    QDir().mkpath(box.path("data/EMEA"));
    {
        StagedTreeWrites writer;
        for (int i = 0; i < 20; ++i)
            writer.write(box.path(QStringLiteral("data/EMEA/Catalog%1.~man").arg(i)),
                         manifestStream(QStringLiteral("E%1-").arg(i)), "1.0");
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(firstItemId(box.path(QStringLiteral("data/EMEA/Catalog%1.~man").arg(i))),
                  QStringLiteral("E%1-0").arg(i));
}

// A run reads a staged manifest back from memory while later ones are still being written: the
// result for a path comes once its last write is whole on disk, and a failed one offers nothing
// to read.
TEST(StagedTreeWritesTest, OnePathsResultWaitsForItsLastWrite) {
    const Sandbox& box = *Sandbox::current();
    QDir().mkpath(box.path("data/Taken/Catalog.~man"));
    struct Case {
        const char* path;
        const char* id; // of the write that counts for the path
        bool keep;
        bool ok;
    };
    const Case cases[] = {
        {"data/WW/Catalog.~man", "W2", true, true},  // written twice: the second wins
        {"data/US/Catalog.~man", "US", false, true}, // not kept: the key only
        {"data/Taken/Catalog.~man", "XX", true, false},
        {"data/JP/Catalog.~man", "JP", true, true},
    };
    std::vector<QString> failed;
    StagedTreeWrites writer([&failed](const StagedTreeWrites::Result& r) { failed.push_back(r.path); });
    // Writes ahead of the ones asked for, so a result that does not wait finds no file yet.
    for (int i = 0; i < 8; ++i)
        writer.write(box.path(QStringLiteral("data/Ahead/Catalog%1.~man").arg(i)),
                     manifestStream(QStringLiteral("A%1-").arg(i), 400), "1.0");
    writer.write(box.path("data/WW/Catalog.~man"), manifestStream("W1", 400), "1.0", true);
    std::map<QString, QByteArray> streams;
    for (const Case& c : cases) {
        const QString path = box.path(QString::fromUtf8(c.path));
        streams[path] = manifestStream(QString::fromUtf8(c.id), 400);
        writer.write(path, streams[path], "1.0", c.keep);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString path = box.path(QString::fromUtf8(c.path));
        const std::optional<StagedTreeWrites::Result> r = writer.written(path);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->path, path);
        EXPECT_EQ(r->ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(firstItemId(path), QString::fromUtf8(c.id) + "0");
            EXPECT_EQ(r->key, vx::fileKey(path));
        } else {
            EXPECT_FALSE(r->error.isEmpty());
            EXPECT_FALSE(r->key.valid());
        }
        EXPECT_EQ(r->stream, c.keep && c.ok ? streams[path] : QByteArray());
    }
    EXPECT_FALSE(writer.written(box.path("data/None/Catalog.~man")));
    EXPECT_EQ(writer.finish().size(), 8 + 1 + std::size(cases));
    EXPECT_EQ(failed, std::vector<QString>{box.path("data/Taken/Catalog.~man")});
    // What finish() reported is forgotten: a later run does not read an earlier run's manifest.
    EXPECT_FALSE(writer.written(box.path("data/WW/Catalog.~man")));
}

// Another job runs on the same worker after the writes queued before it, and the wait for
// everything includes it.
TEST(StagedTreeWritesTest, AJobRunsAfterTheWritesBeforeIt) {
    const Sandbox& box = *Sandbox::current();
    const QString path = box.path("data/WW/Catalog.~man");
    StagedTreeWrites writer;
    for (int i = 0; i < 4; ++i)
        writer.write(path, manifestStream(QStringLiteral("W%1-").arg(i), 400), "1.0");
    QString seen;
    std::atomic<bool> ran = false;
    writer.run([&] {
        seen = firstItemId(path);
        ran = true;
    });
    const std::vector<StagedTreeWrites::Result> results = writer.finish();
    EXPECT_TRUE(ran);
    EXPECT_EQ(seen, "W3-0");
    EXPECT_EQ(results.size(), 4u);
}

} // namespace
