// Saved ".pbl" logs of the log tree: writing, loading, rotation and the menu.
#include "LogTestSupport.h"
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "common/scUtils.h"
#include "platform/Paths.h"
#include "platform/ZipArchive.h"
#include "update/LogNodes.h"
#include "update/UpdateEngine.h"
#include "update/UpdateLogFiles.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

using namespace vxtest;

namespace {

TEST(UpdateLogFiles, SavedLogKeepsCaptionsStatusColoursBoldAndImages) {
    const QString appData = Sandbox::current()->path("appdata") + "/";
    QDir().mkpath(appData);
    vx::TQueltTree log;
    vx::TQueltTreeNode* root = addNode(log, nullptr, " Update started on Monday, May 4th, 2009 at 9:00 am", "");
    root->SetImageIndex(7);
    root->Action = "0.04 MB of data transferred in this update.";
    vx::TQueltTreeNode* source = addNode(log, root, "Worldwide Tessels", "");
    vx::TQueltTreeNode* failed = addNode(log, source, "A100 Datasheet", "100", "A100.KV");
    failed->Action = "New File - Version 3 ";
    vx::markLogNodeFailed(failed, "  (Error - HTTP Error #404)");
    vx::TQueltTreeNode* reached = addNode(log, source, "A200 Datasheet", "200", "A200.KV");
    vx::markLogNodeActive(reached);
    vx::TQueltTree manifest;
    vx::CopyNodeToLog(log, addNode(manifest, nullptr, "A300 Datasheet", "300", "A300.KV"), source);

    const vx::TDateTime start = vx::EncodeDateTime(2009, 5, 4, 9, 0, 0);
    QString error;
    const QString path = vx::SaveUpdateLog(log, appData, start, &error);
    ASSERT_FALSE(path.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(path).fileName(), vx::FloatToDotStr(start) + ".pbl");
    EXPECT_EQ(QFileInfo(path).dir().dirName(), "Logs");
    EXPECT_EQ(vx::readZipComment(path), "1.0");

    vx::TQueltTree loaded;
    ASSERT_TRUE(vx::LoadUpdateLog(loaded, path));
    ASSERT_EQ(loaded.GetCount(), log.GetCount());
    for (int i = 0; i < log.GetCount(); ++i) {
        const vx::TQueltTreeNode* want = log.GetItem(i);
        const vx::TQueltTreeNode* got = loaded.GetItem(i);
        SCOPED_TRACE(want->Text().toStdString());
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->Text(), want->Text());
        EXPECT_EQ(got->Action, want->Action);
        EXPECT_EQ(got->Filename, want->Filename);
        EXPECT_EQ(got->GetFont().Color, want->GetFont().Color);
        EXPECT_EQ(got->GetFont().Styles, want->GetFont().Styles);
        EXPECT_EQ(got->ImageIndex(), want->ImageIndex());
        EXPECT_EQ(got->SelectedIndex(), want->SelectedIndex());
        EXPECT_EQ(got->GetLevel(), want->GetLevel());
    }
    const vx::TQueltTreeNode* failedCopy = loaded.GetItem(2);
    EXPECT_EQ(failedCopy->Action, "New File - Version 3   (Error - HTTP Error #404)");
    EXPECT_EQ(failedCopy->GetFont().Color, vx::kLogErrorColor);
    EXPECT_TRUE(failedCopy->GetFont().Styles & vx::TDCFont::fsBold);
    EXPECT_EQ(failedCopy->ImageIndex(), 4);
    EXPECT_EQ(loaded.GetItem(3)->GetFont().Color, vx::kLogActiveColor);
    EXPECT_EQ(loaded.GetItem(4)->GetFont().Color, vx::kLogSilverColor);
}

TEST(UpdateLogFiles, BrokenLogLoadsNothing) {
    const QString path =
        Sandbox::current()->writeFile("appdata/Logs/39937.5.pbl", QByteArrayLiteral("PK\x03\x04 broken"));
    vx::TQueltTree log;
    log.AddChild(nullptr, "kept");
    EXPECT_FALSE(vx::LoadUpdateLog(log, path));
    EXPECT_EQ(log.GetCount(), 1);
}

// Writes count logs dated a day apart from day first; returns their names oldest first.
QStringList writeLogs(const QString& appData, int first, int count) {
    QStringList names;
    for (int i = 0; i < count; ++i) {
        const QString name = vx::FloatToDotStr(first + i + 0.375) + ".pbl";
        Sandbox::current()->writeFile("appdata/Logs/" + name, "log");
        names << name;
    }
    return names;
}

QStringList logFiles() {
    return QDir(Sandbox::current()->path("appdata/Logs")).entryList(QDir::Files, QDir::Name);
}

TEST(UpdateLogFiles, RotationKeepsTheNewestMaxLogFiles) {
    const QString appData = Sandbox::current()->path("appdata") + "/";
    QStringList names = writeLogs(appData, 39930, 10);
    vx::RotateUpdateLogs(appData, 10);
    EXPECT_EQ(logFiles(), names); // ten stay; the run then saves its own as the eleventh
    names += writeLogs(appData, 39940, 1);
    ASSERT_EQ(logFiles().size(), 11);
    vx::RotateUpdateLogs(appData, 10);
    EXPECT_EQ(logFiles(), names.mid(1)); // the oldest goes
    // Files of any extension count; pruning follows the same rule.
    Sandbox::current()->writeFile("appdata/Logs/zzz.txt", "note");
    vx::PruneUpdateLogs(appData, 3);
    EXPECT_EQ(logFiles(), (QStringList{names[9], names[10], "zzz.txt"}));
    vx::RotateUpdateLogs(Sandbox::current()->path("nowhere"), 0); // a missing folder is no error
    // Names sort without regard to case: "B.txt" comes after "a.txt".
    Sandbox::current()->writeFile("appdata/Logs/a.txt", "x");
    Sandbox::current()->writeFile("appdata/Logs/B.txt", "x");
    vx::PruneUpdateLogs(appData, 1);
    EXPECT_EQ(logFiles(), QStringList{"zzz.txt"});
    QFile::remove(Sandbox::current()->path("appdata/Logs/zzz.txt"));
    Sandbox::current()->writeFile("appdata/Logs/a.txt", "x");
    Sandbox::current()->writeFile("appdata/Logs/B.txt", "x");
    vx::PruneUpdateLogs(appData, 1);
    EXPECT_EQ(logFiles(), QStringList{"B.txt"});
}

TEST(UpdateLogFiles, MenuListsEverySavedLog) {
    const QString appData = Sandbox::current()->path("appdata") + "/";
    QDir().mkpath(appData);
    EXPECT_TRUE(vx::UpdateLogMenuItems(appData).isEmpty());
    EXPECT_TRUE(QFileInfo(Sandbox::current()->path("appdata/Logs")).isDir());
    const QString may4 = vx::FloatToDotStr(vx::EncodeDateTime(2009, 5, 4, 9, 5, 0));
    const QString jun21 = vx::FloatToDotStr(vx::EncodeDateTime(2009, 6, 21, 14, 30, 0));
    Sandbox::current()->writeFile("appdata/Logs/" + may4 + ".pbl", "log");
    Sandbox::current()->writeFile("appdata/Logs/" + jun21 + ".pbl", "log");
    Sandbox::current()->writeFile("appdata/Logs/notes.txt", "not a log");
    const auto items = vx::UpdateLogMenuItems(appData);
    ASSERT_EQ(items.size(), 2);
    QStringList captions;
    for (const auto& item : items)
        captions << item.caption;
    EXPECT_TRUE(captions.contains("Monday - May 4th, 2009 at 9:05 AM")) << captions.join(" | ").toStdString();
    EXPECT_TRUE(captions.contains("Sunday - June 21st, 2009 at 2:30 PM")) << captions.join(" | ").toStdString();
    for (const auto& item : items)
        EXPECT_TRUE(QFileInfo(vx::toNativePath(item.path)).exists());
    EXPECT_TRUE(vx::UpdateLogMenuItems(Sandbox::current()->path("missing")).isEmpty());
}

} // namespace
