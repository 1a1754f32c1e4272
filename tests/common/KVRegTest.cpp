/*
 * Exercises TKVReg, a registry-style store addressed by a root key, a base key and a section path.
 * The tests check defaults, path trimming, how line breaks and floats are encoded in the stored
 * text, type errors, section deletion and write failures. Each test uses the fixture's TKVReg, set
 * to the local-machine root under a fixed base key. A separate Registry opened at that root shows
 * the raw stored text. Tests that switch the locale rely on TearDown to put English values back.
 */
#include "common/KVReg.h"
#include "QtPrinters.h"
#include "Sandbox.h"

#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>

#include <cstdlib>

using namespace vx;

namespace {

// Fixture whose reg starts each test on the local-machine root, with a base key ending in a
// backslash that section names are joined after.
class KVReg : public testing::Test {
protected:
    void SetUp() override {
        reg.SetRootKey(TKVReg::hkLocalMachine);
        reg.SetBaseKey("\\Software\\Quelt Varnex Gateway\\");
    }
    // Several tests switch to German locale values; resetting here keeps later tests from reading
    // floats or separators under the wrong locale, even when a test stops early.
    void TearDown() override { setLocaleValues(LocaleValues::english()); }

    // Reads a value straight from the underlying Registry at the machine root, so tests see the
    // text as stored, before TKVReg turns bars back into line breaks or text into numbers; a key
    // that fails to open is reported with its path.
    static QString stored(const QString& key, const QString& name) {
        Registry r;
        r.SetRootKey(HKEY_LOCAL_MACHINE);
        EXPECT_TRUE(r.OpenKey(key, false)) << key.toStdString();
        return r.ReadString(name);
    }

    TKVReg reg;
};

} // namespace

// A default-built TKVReg starts with full access, no base key and the current-user root, unlike
// the fixture's instance.
TEST_F(KVReg, DefaultsAndPublishedEnumerations) {
    TKVReg fresh;
    EXPECT_EQ(fresh.Access(), TKVReg::kAllAccess);
    EXPECT_EQ(fresh.BaseKey(), "");
    EXPECT_EQ(fresh.RootKey(), TKVReg::hkCurrentUser);
    // Forms store the enumerations by name, and their order is part of the stored form.
    const QMetaEnum roots = QMetaEnum::fromType<TKVReg::TRootKey>();
    EXPECT_EQ(roots.keyToValue("hkLocalMachine"), 4);
    EXPECT_EQ(roots.keyToValue("hkUsers"), 6);
    EXPECT_EQ(QMetaEnum::fromType<TKVReg::TAccess>().keyToValue("kWrite"), 3);
    // Setting the property by its enumerator name goes through the meta-object system and must
    // land on the same value the typed setter gives.
    EXPECT_TRUE(fresh.setProperty("RootKey", "hkLocalMachine"));
    EXPECT_EQ(fresh.RootKey(), TKVReg::hkLocalMachine);

    // The access masks and root handles are pinned to exact numbers, so any change to how TKVReg
    // maps its enumerations fails here.
    EXPECT_EQ(TKVReg::AccessMask(TKVReg::kAllAccess), 0xF003Fu);
    EXPECT_EQ(TKVReg::AccessMask(TKVReg::kExecute), 0x20019u);
    EXPECT_EQ(TKVReg::AccessMask(TKVReg::kWrite), 0x20006u);
    EXPECT_EQ(TKVReg::RootHandle(TKVReg::hkCurrentConfig), 0x80000005u);
    EXPECT_EQ(TKVReg::RootHandle(TKVReg::hkDynData), 0x80000006u);
}

// Every reader returns its default for a missing value, including ReadFloat given 40315.
TEST_F(KVReg, ReadsGiveDefaultsAndCreateNothing) {
    EXPECT_EQ(reg.ReadInteger("Update", "Max Log Files", 10), 10);
    EXPECT_TRUE(reg.ReadBool("Update", "Send Notifications", true));
    EXPECT_EQ(reg.ReadString("Application", "Varnex", "7.0.0.0"), "7.0.0.0");
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Update", "Last Update Performed", 40315), 40315);
    // Reading alone must not create the machine settings file, so its path is still absent after
    // four reads.
    EXPECT_FALSE(QFileInfo::exists(SettingsStore::filePathFor(HKEY_LOCAL_MACHINE)));

    reg.WriteString("Update", "Empty", "");
    EXPECT_EQ(reg.ReadString("Update", "Empty", "default"), ""); // an empty value is not missing
    // Once the file exists, a value never written still falls back to its default.
    EXPECT_EQ(reg.ReadInteger("Update", "Max Log Files", 10), 10);
}

// Each case joins base and section, then strips trailing backslashes and blanks: Update followed
// by a backslash and two blanks gives the base key plus Update. An empty section leaves only the
// base key without its final backslash, and empty with empty gives an empty path.
TEST_F(KVReg, KeyPathIsBaseKeyFollowedBySection) {
    struct Case {
        QString base, section, path;
    } cases[] = {
        {"\\Software\\Quelt Varnex Gateway\\", "Update", "\\Software\\Quelt Varnex Gateway\\Update"},
        {"\\Software\\Quelt Varnex Gateway\\", "", "\\Software\\Quelt Varnex Gateway"},
        {"\\Software\\Quelt Varnex Gateway\\", "Stats\\User Data\\\\",
         "\\Software\\Quelt Varnex Gateway\\Stats\\User Data"},
        {"\\Software\\Quelt Varnex Gateway\\", "Update\\  ", "\\Software\\Quelt Varnex Gateway\\Update"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        reg.SetBaseKey(c.base);
        EXPECT_EQ(reg.TrimKeyPath(c.section), c.path) << c.section.toStdString();
    }
    reg.SetBaseKey("\\Software\\Quelt Varnex Gateway\\");
    // Writing through a section with a trailing backslash and blank must store under the trimmed
    // key, which stored() opens by its exact path.
    reg.WriteString("Stats\\User Data\\ ", "ID", "abc");
    EXPECT_EQ(stored("\\Software\\Quelt Varnex Gateway\\Stats\\User Data", "ID"), "abc");
    // Section and value names match regardless of case.
    EXPECT_EQ(reg.ReadString("STATS\\user data", "id", ""), "abc");
}

// A CR LF pair is stored as the three characters /|/ and restored on read; a trailing pair is
// dropped before storing, so line plus CR LF is kept as plain line.
TEST_F(KVReg, TextsKeepLineBreaksAsBars) {
    reg.WriteString("Update", "Two", "first\r\nsecond");
    reg.WriteString("Update", "Trailing", "line\r\n");
    EXPECT_EQ(stored("\\Software\\Quelt Varnex Gateway\\Update", "Two"), "first/|/second");
    EXPECT_EQ(stored("\\Software\\Quelt Varnex Gateway\\Update", "Trailing"), "line");
    EXPECT_EQ(reg.ReadString("Update", "Two", ""), "first\r\nsecond");
}

// Floats are written as text with a dot whatever the locale. Written under German values, the
// stored text still has a dot and reads back under both German and English values.
TEST_F(KVReg, FloatsTravelAsDotTextInEveryLocale) {
    setLocaleValues(LocaleValues::german());
    reg.WriteFloat("Update", "Time", 0.333333333335759);
    EXPECT_EQ(stored("\\Software\\Quelt Varnex Gateway\\Update", "Time"), "0.333333333335759");
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Update", "Time", 0), 0.333333333335759);
    setLocaleValues(LocaleValues::english());
    EXPECT_DOUBLE_EQ(reg.ReadFloat("Update", "Time", 0), 0.333333333335759);

    // Each text is checked through RegTextToFloat directly and again after a round trip through
    // the store. A comma works as a separator like a dot, and a letter between digits is also
    // taken as the separator, so 1E5 reads as 1.5. Text with no digits, empty text or two
    // separators, as in 1.2.3, gives the default.
    struct Case {
        const char* text;
        double value; // -99: the default
    } cases[] = {{"40315", 40315}, {"40315.5", 40315.5}, {"40315,5", 40315.5}, {"abc", -99},
                 {"", -99},        {"1.2.3", -99},       {"-1.5", -1.5},       {"1E5", 1.5}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(TKVReg::RegTextToFloat(QString::fromUtf8(c.text), -99), c.value) << c.text;
        reg.WriteString("Update", "F", QString::fromUtf8(c.text));
        EXPECT_DOUBLE_EQ(reg.ReadFloat("Update", "F", -99), c.value) << c.text;
    }
    // FloatToRegText writes plain digits with no exponent, so 1e20 becomes a 1 followed by twenty
    // zeros.
    EXPECT_EQ(TKVReg::FloatToRegText(40315.25), "40315.25");
    EXPECT_EQ(TKVReg::FloatToRegText(1e20), "100000000000000000000");
    EXPECT_EQ(TKVReg::FloatToRegText(-2.5), "-2.5");
}

// Booleans and integers round-trip, and GetDataType reports rdUnknown for a missing value rather
// than raising.
TEST_F(KVReg, TypesAndWrongTypeErrors) {
    reg.WriteBool("Update", "Flag", true);
    reg.WriteInteger("Update", "Port", 8080);
    reg.WriteString("Update", "Host", "mail.local");
    EXPECT_TRUE(reg.ReadBool("Update", "Flag", false));
    EXPECT_EQ(reg.ReadInteger("Update", "Port", 0), 8080);
    EXPECT_EQ(reg.GetDataType("Update", "Port"), rdInteger);
    EXPECT_EQ(reg.GetDataType("Update", "Host"), rdString);
    EXPECT_EQ(reg.GetDataType("Update", "Nothing"), rdUnknown);
    // Reading a string value as an integer raises ERegistryException with a message naming the
    // value.
    try {
        reg.ReadInteger("Update", "Host", 0);
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.message(), "Failed to get data for 'Host'");
    }
    // The reverse mismatch, an integer read as a string, raises with a different message.
    try {
        reg.ReadString("Update", "Port", "");
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.message(), "Invalid data type for 'Port'");
    }

    // GetDataType opens its key creating it.
    EXPECT_EQ(reg.GetDataType("Fresh\\Section", "x"), rdUnknown);
    Registry r;
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(r.KeyExists("\\Software\\Quelt Varnex Gateway\\Fresh\\Section"));
}

// DeleteSection removes a key with all its subkeys: values under Stats and Stats\User Data both
// fall back to their defaults, while the sibling Update section is left intact.
TEST_F(KVReg, DeleteSectionRemovesSubkeys) {
    reg.WriteInteger("Stats", "Count", 1);
    reg.WriteString("Stats\\User Data", "ID", "abc");
    reg.WriteString("Update", "Host", "h");
    // The section name is given in lower case with a trailing backslash, so deletion trims and
    // matches names the same way the readers do.
    reg.DeleteSection("stats\\");
    EXPECT_EQ(reg.ReadString("Stats\\User Data", "ID", "gone"), "gone");
    EXPECT_EQ(reg.ReadInteger("Stats", "Count", -1), -1);
    Registry r;
    r.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(r.KeyExists("\\Software\\Quelt Varnex Gateway\\Stats"));
    reg.DeleteSection("Missing"); // changes nothing
    EXPECT_EQ(reg.ReadString("Update", "Host", ""), "h");
    // An empty path never removes the whole root.
    TKVReg bare;
    // bare has no base key, so an empty section resolves to an empty path.
    bare.SetRootKey(TKVReg::hkLocalMachine);
    bare.DeleteSection("");
    EXPECT_EQ(reg.ReadString("Update", "Host", ""), "h");
}

// With read-only access, a write raises ERegistryException naming the value.
TEST_F(KVReg, WritesWithoutRightsRaise) {
    reg.SetAccess(TKVReg::kRead);
    try {
        reg.WriteString("Update", "Host", "h");
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& e) {
        EXPECT_EQ(e.message(), "Failed to set data for 'Host'");
    }
    // No way to create the machine-wide file.
    reg.SetAccess(TKVReg::kAllAccess);
    // A plain file named blocker is made the parent of the machine directory, so the machine
    // settings file cannot be created. The write must raise, and reading afterwards gives back the
    // default 25.
    const QString blocker = vxtest::Sandbox::current()->writeFile("blocker", "x");
    setenv("VARNEX_MACHINE_DIR", QFile::encodeName(blocker + "/machine").constData(), 1);
    EXPECT_THROW(reg.WriteInteger("Update", "Port", 1), ERegistryException);
    EXPECT_EQ(reg.ReadInteger("Update", "Port", 25), 25);
}
