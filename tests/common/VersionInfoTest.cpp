/*
 * Tests TProjInfo, which takes a program path through setEXEName, reads its version block on
 * Refresh, and exposes each value and an AllItems list. Also tests FindVersionBlock, which locates
 * that block in raw bytes. Inputs are the running test program, a built ELF fixture, or bytes
 * written into the sandbox around EncodeVersionBlock output. For a valid ELF file the program's
 * own block wins over an earlier carried one, while plain data takes the first valid block. A
 * failed read or a rejected path leaves the previous values in place.
 */
#include "common/VersionInfo.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QRegularExpression>

using namespace vx;

namespace {

// A full entry set for hand-made files. It has no InternalName, so tests can check that a missing
// key reads as empty and is not listed.
VersionBlockEntries updaterEntries() {
    return {
        {"Translation", "040904E4"},
        {"FileVersion", "7.41.0.12"},
        {"FileDescription", "Varnex Updater"},
        {"Comments", "January 30, 2012"},
        {"CompanyName", "Quelt"},
        {"ProductName", "Quelt Varnex"},
        {"ProductVersion", "7.41"},
        {"LegalCopyright", "Copyright \u00a9 Quelt"},
    };
}

} // namespace

TEST(ProjInfo, ReadsTheRunningProgramsOwnBlock) {
    TProjInfo info;
    info.setEXEName(QCoreApplication::applicationFilePath());
    ASSERT_FALSE(info.EXEName().isEmpty());
    info.Refresh();
    // The expected versions come from macros the build defines, so the test follows whatever
    // version the build stamps.
    EXPECT_EQ(info.FileVersion(), VX_TEST_FILE_VERSION);
    EXPECT_EQ(info.ProductVersion(), VX_TEST_PRODUCT_VERSION);
    EXPECT_EQ(info.FileDescription(), "Quelt Varnex common tests");
    EXPECT_EQ(info.ProductName(), "Quelt Varnex");
    EXPECT_EQ(info.InternalName(), "test_common");
    // The build date is an English long date: "December 14, 2026".
    EXPECT_TRUE(QRegularExpression("^[A-Z][a-z]+ [1-9][0-9]?, [0-9]{4}$").match(info.Comments()).hasMatch())
        << info.Comments().toStdString();
    const QStringList items = info.AllItems();
    // The last item is the language name, not a key=value pair.
    ASSERT_EQ(items.size(), 11);
    EXPECT_EQ(items.first(), "FileVersion=" VX_TEST_FILE_VERSION);
    EXPECT_EQ(items.last(), "English (United States)");
}

TEST(ProjInfo, ReadsAnotherProgramFile) {
    TProjInfo info;
    info.setEXEName(VX_TEST_FIXTURE_PROGRAM);
    info.Refresh();
    EXPECT_EQ(info.FileVersion(), "9.8.7.6");
    EXPECT_EQ(info.ProductVersion(), "9.8");
    EXPECT_EQ(info.OriginalFilename(), "TavroUpdater.exe");
    EXPECT_EQ(info.FileDescription(), "Version block fixture");
}

TEST(ProjInfo, AProgramCarryingAnotherIsReadAsItself) {
    // The fixture's data holds a carried program's block ahead of its own.
    const QByteArray bytes = vxtest::readFile(VX_TEST_FIXTURE_PROGRAM);
    // Both texts must be present in the raw bytes for the check below to mean anything.
    const qsizetype carried = bytes.indexOf("Carried program");
    const qsizetype own = bytes.indexOf("Version block fixture");
    ASSERT_GE(carried, 0);
    ASSERT_GE(own, 0);
    auto block = FindVersionBlock(bytes);
    ASSERT_TRUE(block.has_value());
    // With a valid ELF header, the fixture's own block is chosen even though the carried block is
    // also in the file.
    EXPECT_TRUE(block->contains({"FileVersion", "9.8.7.6"}));
    EXPECT_FALSE(block->contains({"FileVersion", "1.1.1.1"}));

    // Without its section table the file is plain data: the first valid block counts.
    QByteArray plain = bytes;
    // Overwriting the first byte spoils the ELF magic, so the file is scanned as plain data and
    // the block earliest in the file is taken. The expectation follows whichever text came first.
    plain[0] = 'X';
    auto first = FindVersionBlock(plain);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->contains({"FileVersion", carried < own ? "1.1.1.1" : "9.8.7.6"}));
}

TEST(VersionBlock, DamagedProgramFilesAreReadSafely) {
    const QByteArray bytes = vxtest::readFile(VX_TEST_FIXTURE_PROGRAM);
    ASSERT_TRUE(bytes.startsWith("\x7f"
                                 "ELF"));
    // Cut short, or with section offsets pointing anywhere: no crash, no block from outside.
    for (qsizetype cut : {qsizetype(16), qsizetype(64), bytes.size() / 2, bytes.size() - 1})
        FindVersionBlock(bytes.left(cut));
    // Two bytes are set to 0xFF at each of these header offsets; the calls only have to return
    // without crashing.
    for (int field : {0x28, 0x3A, 0x3C, 0x3E}) {
        QByteArray broken = bytes;
        for (int i = 0; i < 2; ++i)
            broken[field + i] = char(0xFF);
        FindVersionBlock(broken);
    }
    // Scrambled section headers (a fixed seed keeps the run repeatable).
    quint64 shoff = 0;
    // The eight bytes at 0x28 are assembled little-endian into shoff, the lower bound for the
    // scramble below.
    for (int i = 7; i >= 0; --i)
        shoff = (shoff << 8) | quint8(bytes[0x28 + i]);
    ASSERT_LT(shoff, quint64(bytes.size()));
    quint32 seed = 12345;
    for (int round = 0; round < 300; ++round) {
        QByteArray broken = bytes;
        for (int k = 0; k < 8; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Each round changes eight bytes between shoff and the end of the file. One generator
            // step picks the place and the next picks the value.
            const qsizetype at = qsizetype(shoff + (seed >> 8) % quint64(bytes.size() - shoff));
            seed = seed * 1103515245u + 12345u;
            broken[at] = char(seed >> 16);
        }
        auto block = FindVersionBlock(broken);
        // Any block still found despite the damage must carry entries.
        if (block) {
            EXPECT_FALSE(block->isEmpty());
        }
    }
}

TEST(ProjInfo, ReadsAHandMadeFileAndListsItsValuesInKeyOrder) {
    auto* sb = vxtest::Sandbox::current();
    // Noise around the block, including a broken block and a lone marker first.
    QByteArray data(1000, '\x90');
    // This block is rejected because its Translation is not hexadecimal.
    data += EncodeVersionBlock({{"Translation", "nothex!!"}, {"FileVersion", "0.0.0.1"}});
    // Only the first 27 bytes of an encoded block, then filler, so this begin marker has no end
    // and the search must move on.
    data += EncodeVersionBlock({{"Translation", "040904E4"}}).left(27) + QByteArray(50, 'x');
    data += EncodeVersionBlock(updaterEntries());
    data += QByteArray(3000, '\0');
    const QString path = sb->writeFile("dl/TavroUpdater.exe", data);

    TProjInfo info;
    info.setEXEName(path);
    info.Refresh();
    EXPECT_EQ(info.FileVersion(), "7.41.0.12");
    EXPECT_EQ(info.Comments(), "January 30, 2012");
    EXPECT_EQ(info.LegalCopyright(), QString::fromUtf8("Copyright \u00a9 Quelt"));
    EXPECT_EQ(info.InternalName(), "");
    // AllItems follows a fixed key order rather than the file's (LegalCopyright comes before
    // Comments here). It skips the absent InternalName and ends with the language name: eight
    // items.
    EXPECT_EQ(info.AllItems(),
              QStringList({"FileVersion=7.41.0.12", "FileDescription=Varnex Updater",
                           QString::fromUtf8("LegalCopyright=Copyright \u00a9 Quelt"), "Comments=January 30, 2012",
                           "CompanyName=Quelt", "ProductName=Quelt Varnex", "ProductVersion=7.41",
                           "English (United States)"}));
    // A second read lists the values once, not twice.
    info.Refresh();
    // Refresh rebuilds the list instead of appending to it.
    EXPECT_EQ(info.AllItems().size(), 8);
}

TEST(ProjInfo, MissingFileOrNoBlockChangesNothing) {
    auto* sb = vxtest::Sandbox::current();
    const QString good = sb->writeFile("a.exe", EncodeVersionBlock(updaterEntries()));
    const QString plain = sb->writeFile("b.exe", QByteArray("MZ no version here"));

    TProjInfo info;
    info.setEXEName(good);
    info.Refresh();
    ASSERT_EQ(info.FileVersion(), "7.41.0.12");

    info.setEXEName(sb->root() + "/missing.exe");
    // A path that is not an existing file is refused and the name reads empty. Refresh then has
    // nothing to read, and the old values stay.
    EXPECT_EQ(info.EXEName(), "");
    info.Refresh();
    EXPECT_EQ(info.FileVersion(), "7.41.0.12");
    EXPECT_EQ(info.AllItems().size(), 8);

    info.setEXEName(sb->root()); // a folder is no program file
    EXPECT_EQ(info.EXEName(), "");

    info.setEXEName(plain);
    // An existing file is accepted even without a version block. Refresh finds none and keeps the
    // values read from a.exe.
    EXPECT_EQ(info.EXEName(), plain);
    info.Refresh();
    EXPECT_EQ(info.FileVersion(), "7.41.0.12");
    EXPECT_EQ(info.ProductVersion(), "7.41");

    // Only a translation, no values: nothing found, nothing changed.
    info.setEXEName(sb->writeFile("c.exe", EncodeVersionBlock({{"Translation", "040904E4"}})));
    // A block holding only Translation yields no values, so the earlier ones survive.
    info.Refresh();
    EXPECT_EQ(info.FileVersion(), "7.41.0.12");
}

TEST(ProjInfo, SystemPathsAreAccepted) {
    auto* sb = vxtest::Sandbox::current();
    const QString path = sb->writeFile("x/Upd.exe", EncodeVersionBlock(updaterEntries()));
    TProjInfo info;
    QString systemPath = path;
    // A path written with backslash separators still leads to the same file.
    systemPath.replace('/', '\\');
    info.setEXEName(systemPath);
    info.Refresh();
    EXPECT_EQ(info.FileVersion(), "7.41.0.12");
}

TEST(VersionBlock, LanguageNames) {
    // Language ids map to display names, and 0 maps to "Language Neutral".
    EXPECT_EQ(VersionLanguageName(0x0409), "English (United States)");
    EXPECT_EQ(VersionLanguageName(0x0407), "German (Germany)");
    EXPECT_EQ(VersionLanguageName(0x0000), "Language Neutral");
}
