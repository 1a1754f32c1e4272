// Staged manifests written on the writer's thread: whole files with the tree's contents, results
// in order with the written file's key, failures reported, and nothing queued is dropped.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "viewer/update/StagedTreeWriter.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vxtest;
using vx::viewer::StagedTreeWriter;

namespace {

// A small manifest whose first item names the tree.
QByteArray manifestStream(const QString& id) {
    // One Notebooks folder with three items whose IDs are the given id followed by 0, 1 and 2, so
    // the first item ID of each stream is id plus "0".
    vx::TQueltTree tree;
    vx::TQueltTreeNode* folder = tree.AddChild(nullptr, "Notebooks");
    folder->Record_ID = "F-" + id;
    for (int i = 0; i < 3; ++i) {
        vx::TQueltTreeNode* item = tree.AddChild(folder, QStringLiteral("Item %1").arg(i));
        item->Record_ID = id + QString::number(i);
        item->Filename = id + QString::number(i) + ".KV";
        item->Version = i + 1;
    }
    return tree.SaveToStream();
}

QString firstItemId(const QString& path) {
    vx::TQueltTree tree;
    // An empty result on a failed load means a missing or failed write never matches an expected
    // ID.
    if (!tree.LoadFromFile(path).ok())
        return QString();
    const vx::TQueltTreeNode* q = vx::AsQuelt(tree.Items().GetFirstNode()->GetFirstChild());
    return q ? q->Record_ID : QString();
}

TEST(StagedTreeWriterTest, WritesEachTreeWholeAndReportsInOrder) {
    const Sandbox& box = *Sandbox::current();
    QDir().mkpath(box.path("data/WW"));
    QDir().mkpath(box.path("data/US"));
    // A folder with the manifest's name sits on the target path, so that write has to fail.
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
    StagedTreeWriter writer;
    for (const Case& c : cases)
        writer.write(box.path(QString::fromUtf8(c.path)), manifestStream(QString::fromUtf8(c.id)), "1.0");
    // finish gives one result per write, failures included, in the order the writes were queued.
    const std::vector<StagedTreeWriter::Result> results = writer.finish();
    ASSERT_EQ(results.size(), std::size(cases));
    for (size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(cases[i].path);
        EXPECT_EQ(results[i].path, box.path(QString::fromUtf8(cases[i].path)));
        EXPECT_EQ(results[i].ok, cases[i].ok);
        // A valid key and an empty error come only with success.
        EXPECT_EQ(results[i].key.valid(), cases[i].ok);
        EXPECT_EQ(results[i].error.isEmpty(), cases[i].ok);
    }
    // The last write's key is that of the file as it stands after both writes, and the content is
    // W2's.
    EXPECT_EQ(results[3].key, vx::viewer::fileKey(box.path("data/WW/Catalog.~man")));
    // W20 rather than WW0 shows that the later of the two writes to the same path is the one on
    // disk.
    EXPECT_EQ(firstItemId(box.path("data/WW/Catalog.~man")), "W20");
    EXPECT_EQ(firstItemId(box.path("data/US/Catalog.~man")), "US0");
    EXPECT_TRUE(QFileInfo(box.path("data/Taken/Catalog.~man")).isDir());
    // Reported once.
    EXPECT_TRUE(writer.finish().empty());
}

TEST(StagedTreeWriterTest, WhatIsQueuedIsWrittenBeforeTheWriterGoes) {
    const Sandbox& box = *Sandbox::current();
    QDir().mkpath(box.path("data/EMEA"));
    {
        // The writer goes out of scope straight after queueing 20 writes; every file must still
        // appear, so its destruction has to wait for the queue.
        StagedTreeWriter writer;
        for (int i = 0; i < 20; ++i)
            writer.write(box.path(QStringLiteral("data/EMEA/Catalog%1.~man").arg(i)),
                         manifestStream(QStringLiteral("E%1-").arg(i)), "1.0");
    }
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(firstItemId(box.path(QStringLiteral("data/EMEA/Catalog%1.~man").arg(i))),
                  QStringLiteral("E%1-0").arg(i));
}

} // namespace
