// The import of the legacy "Varnex.ini" and "Varnex.DAT" into the settings store.
#include "Sandbox.h"

#include "BuildSettings.h"

#include "common/KVCipher.h"
#include "common/KVIniFiles.h"
#include "common/RegUtils.h"
#include "platform/DateTime.h"
#include "viewer/main/LegacyImport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

namespace {

// The fixture folder comes from the build definition VX_VIEWER_FIXTURES.
const QString kFixtures = QStringLiteral(VX_VIEWER_FIXTURES);

// Every field is fixed, including a "today" of noon on 14 December 2026, so values the importer
// derives from dates and versions come out the same on each run.
LegacyDefaults defaults() {
    LegacyDefaults d;
    d.programFolder = "/opt/varnex/";
    d.appDataDefault = "/var/lib/varnex/Quelt Varnex/";
    d.updateBaseUrl = "http://127.0.0.1:8080/products/tessels/tavro_catalogs/";
    d.buildDate = 46000;
    d.today = EncodeDate(2026, 12, 14) + 0.5;
    d.fileVersion = "7.40.2.5";
    return d;
}

// Exports the whole "Software\Quelt Varnex" key to a sandbox file and reads it back as Latin-1,
// the form the golden file is compared in.
QString exported() {
    const QString file = vxtest::Sandbox::current()->path("export.txt");
    EXPECT_TRUE(ExportRegistrySettings("Software\\Quelt Varnex", file));
    return QString::fromLatin1(vxtest::readFile(file));
}

// Credentials are stored enciphered. Prefixing the raw stored string with TextKeyString and
// passing it to DecryptText recovers the plain text.
QString decipher(const QString& section, const QString& name) {
    return DecryptText(QLatin1String(TextKeyString) + ReadRegString(section, name, QString()));
}

// The golden export holds every value the settings fixture gives (credentials never leave the
// store, so they are checked apart).
void expectGolden(const QString& iniPath) {
    ASSERT_TRUE(ImportIniSettings(iniPath, defaults()));
    const QString golden = QString::fromLatin1(vxtest::readFile(kFixtures + "/Varnex.ini.export"));
    const QString actual = exported();
    EXPECT_EQ(actual, golden);
    EXPECT_EQ(decipher("Update", "Proxy User Name"), "walker");
    EXPECT_EQ(decipher("Update", "Proxy Password"), "s3cret pass");
    EXPECT_EQ(decipher("Error Log", "Password"), "mailpass");
    // The raw stored password must differ from its plain text, so it was not written in clear.
    EXPECT_NE(ReadRegString("Update", "Proxy Password", ""), "s3cret pass");
}

TEST(LegacySettingsImport, PlainFileMatchesTheGoldenExport) {
    expectGolden(kFixtures + "/Varnex.ini");
}

// The same fixture enciphered with IniPassPhrase must yield an identical store. The first-byte
// check proves the file no longer starts like a plain section header before it is imported.
TEST(LegacySettingsImport, EncipheredFileImportsTheSame) {
    const QByteArray bytes = TKVIniFile::encipherFile(vxtest::readFile(kFixtures + "/Varnex.ini"), IniPassPhrase);
    ASSERT_NE(bytes.left(1), "[");
    expectGolden(vxtest::Sandbox::current()->writeFile("Varnex.ini", bytes));
}

// A UTF-8 byte order mark, or a leading blank and comment line, must not change the result.
// Separate subfolders keep the two written files apart.
TEST(LegacySettingsImport, AByteOrderMarkOrABlankFirstLineImportsTheSame) {
    const QByteArray plain = vxtest::readFile(kFixtures + "/Varnex.ini");
    expectGolden(vxtest::Sandbox::current()->writeFile("bom/Varnex.ini", "\xEF\xBB\xBF" + plain));
    expectGolden(vxtest::Sandbox::current()->writeFile("blank/Varnex.ini", "\r\n; saved by hand\r\n" + plain));
}

// A file with none of the known sections reports Failed. It stays on disk and writes no "App
// Version", so nothing partial lands in the store.
TEST(LegacyStatisticsImport, AFileWithoutItsSectionsStays) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString dat = box.writeFile("app/Varnex.DAT", "\xEF\xBB\xBFnothing of ours\r\n");
    const auto importer = [](const QString& p) { return ImportStatisticsFile(p, defaults()); };
    EXPECT_EQ(importLegacyFile(dat, importer), LegacyImportOutcome::Failed);
    EXPECT_TRUE(QFile::exists(dat));
    EXPECT_FALSE(RegValueExists("Stats\\User Data", "App Version"));
    // One counted section alone is the file's.
    box.writeFile("app/Varnex.DAT", "[Finds]\r\n40100.5=power supply\r\n");
    EXPECT_EQ(importLegacyFile(dat, importer), LegacyImportOutcome::Imported);
    EXPECT_EQ(ReadRegString("Stats\\Finds", "40100.5", ""), "power supply");
}

// Values already in the store win over the file: the stored proxy server and data folder stay, and
// the stored port of 8081 survives the file's -1. A key the file lacks keeps its stored value, or
// gets the default when none is stored. "DoHighlightUpdated" lands under the spaced name "Do
// Highlight Updated".
TEST(LegacySettingsImport, DefaultsRulesAndKeptValues) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    // Values an installation wrote before the old file was found.
    WriteRegString("", "Data Sources Directory", "/srv/data/");
    WriteRegString("Update", "Proxy Server", "kept.example.test");
    WriteRegInteger("Update", "Proxy Port", 8081);
    WriteRegInteger("App Settings", "Left", 77);
    const QString ini = box.writeFile("a/Varnex.ini", "[Update]\r\nProxyPort=-1\r\n[App Settings]\r\nTop=5\r\n"
                                                      "DoHighlightUpdated=1\r\n");
    ASSERT_TRUE(ImportIniSettings(ini, defaults()));
    EXPECT_EQ(ReadRegString("", "Data Sources Directory", ""), "/srv/data/");
    EXPECT_EQ(ReadRegString("Update", "Proxy Server", ""), "kept.example.test");
    EXPECT_EQ(ReadRegInteger("Update", "Proxy Port", 0), 8081);
    EXPECT_FALSE(RegValueExists("Update", "Proxy User Name"));
    EXPECT_EQ(ReadRegInteger("App Settings", "Left", 0), 77); // missing: kept
    EXPECT_EQ(ReadRegInteger("App Settings", "Top", 0), 5);
    EXPECT_EQ(ReadRegInteger("App Settings", "Width", 0), 1160);                 // missing, none stored: the default
    EXPECT_TRUE(ReadRegBool("App Settings", "Auto Size Toolbar Images", false)); // missing: on
    EXPECT_TRUE(ReadRegBool("App Settings", "Do Highlight Updated", false));
    EXPECT_FALSE(RegValueExists("App Settings", "Highlight Updated"));
    EXPECT_EQ(ReadRegString("", "Application Data Directory", ""), "/var/lib/varnex/Quelt Varnex/");
    // The prompt date is ten days before the defaults' today, 14 December becoming 4 December with
    // the same noon fraction.
    EXPECT_NEAR(ReadRegFloat("Auto Update", "Auto Update Prompt", 0), EncodeDate(2026, 12, 4) + 0.5, 1e-9);
    EXPECT_NEAR(ReadRegFloat("Auto Update", "Auto Update Time", 0), 0.333333333335759, 1e-12);
    EXPECT_EQ(ReadRegString("Sales Quote", "Valid For", ""), "For 14 Days");
}

// The fixture is copied into the sandbox because a successful import deletes the source file.
// "Date" is the whole day of the defaults' today, and "App Version" is their fileVersion.
TEST(LegacyStatisticsImport, SectionsCopiedWithoutSearches) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString dat = box.path("app/Varnex.DAT");
    QFile::copy(kFixtures + "/Varnex.DAT", dat);
    const auto importer = [](const QString& p) { return ImportStatisticsFile(p, defaults()); };
    EXPECT_EQ(importLegacyFile(dat, importer), LegacyImportOutcome::Imported);
    EXPECT_FALSE(QFile::exists(dat));
    EXPECT_EQ(ReadRegString("Stats\\User Data", "ID", ""), "LEGACY0123456789ABCDEFGHI");
    EXPECT_EQ(ReadRegInteger("Stats\\User Data", "Start Date", 0), 39000);
    EXPECT_EQ(ReadRegInteger("Stats\\User Data", "Skin", 0), 4);
    EXPECT_EQ(ReadRegInteger("Stats\\User Data", "Date", 0), int(EncodeDate(2026, 12, 14)));
    EXPECT_EQ(ReadRegString("Stats\\User Data", "App Version", ""), "7.40.2.5");
    EXPECT_EQ(ReadRegString("Stats\\User Data", "Location", ""), "Harrowgate, OR");
    EXPECT_EQ(ReadRegString("Stats\\Finds", "40100.5", ""), "power supply");
    EXPECT_EQ(ReadRegString("Stats\\Sales Quotes", "40102.75", ""), "3");
    QStringList names;
    // Both the Searches and the Help Finds sections must come out empty, since neither is copied.
    ReadRegValueNames("Stats\\Searches", names);
    EXPECT_TRUE(names.isEmpty());
    ReadRegValueNames("Stats\\Help Finds", names);
    EXPECT_TRUE(names.isEmpty());
}

// A plain file where the settings folder should be makes the store unwritable. The import fails
// and the source is kept for a later attempt.
TEST(LegacyImportFile, FailedStepKeepsTheFile) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString ini = box.writeFile("app/Varnex.ini", vxtest::readFile(kFixtures + "/Varnex.ini"));
    // The settings store cannot be written: its folder is taken by a file.
    box.writeFile("home/.config/varnex", "not a folder");
    const auto importer = [](const QString& p) { return ImportIniSettings(p, defaults()); };
    EXPECT_EQ(importLegacyFile(ini, importer), LegacyImportOutcome::Failed);
    EXPECT_TRUE(QFile::exists(ini));
    // Unreadable or missing files import nothing either.
    EXPECT_FALSE(ImportIniSettings(box.root() + "/none/Varnex.ini", defaults()));
}

// With a deleter that always fails, the first call imports and reports Undeletable. The second
// call finds the same unchanged file and skips without running the importer, so runs stays 1 and
// the user's Left of 300 is not overwritten. Rewriting the file counts as new data, and with the
// default deleter it imports and is removed.
TEST(LegacyImportFile, UndeletableFileIsNotImportedAgainUntilItChanges) {
    vxtest::Sandbox& box = *vxtest::Sandbox::current();
    const QString ini = box.writeFile("app/Varnex.ini", "[App Settings]\r\nLeft=10\r\n");
    int runs = 0;
    const auto importer = [&runs](const QString& p) {
        ++runs;
        return ImportIniSettings(p, defaults());
    };
    const auto cannotDelete = [](const QString&) { return false; };
    EXPECT_EQ(importLegacyFile(ini, importer, cannotDelete), LegacyImportOutcome::Undeletable);
    WriteRegInteger("App Settings", "Left", 300); // the user moves the window
    EXPECT_EQ(importLegacyFile(ini, importer, cannotDelete), LegacyImportOutcome::Skipped);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ReadRegInteger("App Settings", "Left", 0), 300);
    // A changed file is new data and imports again; a good delete ends the story.
    box.writeFile("app/Varnex.ini", "[App Settings]\r\nLeft=20\r\nTop=9\r\n");
    EXPECT_EQ(importLegacyFile(ini, importer), LegacyImportOutcome::Imported);
    EXPECT_EQ(ReadRegInteger("App Settings", "Left", 0), 20);
    EXPECT_FALSE(QFile::exists(ini));
}

} // namespace
