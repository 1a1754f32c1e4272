/*
 * Exercises the free helpers in RegUtils, which read, write, delete, list and export values under
 * one fixed base key of the default Registry root. A separate Registry opened at that base key
 * shows the raw stored text. The tests cover line-break encoding, locale-independent floats,
 * defaults for missing data, and trimming of section and value names. They also cover listing in
 * creation order and the text export, with its section layout and left-out credential values.
 * TearDown restores English locale values after the float test switches to German ones.
 */
#include "common/RegUtils.h"
#include "QtPrinters.h"
#include "Sandbox.h"

#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace vx;

namespace {

class RegUtils : public testing::Test {
protected:
    void TearDown() override { setLocaleValues(LocaleValues::english()); }

    // Opens the base key plus section directly, so the assertion sees the encoded text rather than
    // what ReadRegString decodes.
    static QString stored(const QString& section, const QString& name) {
        Registry r;
        EXPECT_TRUE(r.OpenKey("\\Software\\Quelt Varnex\\" + section, false));
        return r.ReadString(name);
    }
};

} // namespace

// Each case is written, then compared as stored and as read back. Every CR LF pair becomes /|/,
// and one final /|/ is cut only when more than those three characters remain, so a lone CR LF
// survives as /|/. Bars typed by the caller can't be told from encoded ones and read back as a
// line break.
TEST_F(RegUtils, LineBreaksTravelAsBars) {
    struct Case {
        QString written, stored, read;
    } cases[] = {
        {"a\r\nb\r\n", "a/|/b", "a\r\nb"},
        {"\r\n", "/|/", "\r\n"},        // three characters: not cut
        {"x/|/y", "x/|/y", "x\r\ny"},   // typed bars read back as a line break
        {"a\r\n\r\n", "a/|/", "a\r\n"}, // only one final line break is dropped
        {"abc", "abc", "abc"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        WriteRegString("App Settings", "Text", c.written);
        EXPECT_EQ(stored("App Settings", "Text"), c.stored) << c.written.toStdString();
        EXPECT_EQ(ReadRegString("App Settings", "Text", "default"), c.read) << c.written.toStdString();
    }
}

// Values written under German locale values are still stored with a dot and read back the same
// after switching to English.
TEST_F(RegUtils, FloatsAreStoredWithADotInEveryLocale) {
    setLocaleValues(LocaleValues::german());
    WriteRegFloat("Update", "Auto Update Time", 0.333333333335759);
    WriteRegFloat("Update", "Rate", 7.5);
    EXPECT_EQ(stored("Update", "Auto Update Time"), "0.333333333335759");
    EXPECT_EQ(stored("Update", "Rate"), "7.5");
    EXPECT_DOUBLE_EQ(ReadRegFloat("Update", "Rate", 0), 7.5);
    setLocaleValues(LocaleValues::english());
    EXPECT_DOUBLE_EQ(ReadRegFloat("Update", "Auto Update Time", 0), 0.333333333335759);
    EXPECT_DOUBLE_EQ(ReadRegFloat("Update", "Rate", 0), 7.5);

    // A negative number keeps its sign; empty or missing give the default.
    WriteRegFloat("Update", "Negative", -1.5);
    EXPECT_EQ(stored("Update", "Negative"), "-1.5");
    EXPECT_DOUBLE_EQ(ReadRegFloat("Update", "Negative", 42), -1.5);
    WriteRegString("Update", "Empty", "");
    EXPECT_DOUBLE_EQ(ReadRegFloat("Update", "Empty", 3), 3);
    EXPECT_DOUBLE_EQ(ReadRegFloat("Update", "Missing", 4), 4);
    // Text with a comma, written as a plain string, still reads as a float.
    WriteRegString("Update", "Comma", "3,75");
    EXPECT_DOUBLE_EQ(ReadRegFloat("Update", "Comma", 0), 3.75);
}

// Missing values give defaults, including under an empty section name, which addresses the base
// key itself.
TEST_F(RegUtils, TypedValuesDefaultsAndSections) {
    EXPECT_EQ(ReadRegInteger("Update", "Max Log Files", 10), 10);
    EXPECT_TRUE(ReadRegBool("Update", "Auto Configure", true));
    EXPECT_EQ(ReadRegString("", "ID", "none"), "none");
    // Readers create nothing, not even the file.
    EXPECT_FALSE(QFileInfo::exists(SettingsStore::filePathFor(HKEY_CURRENT_USER)));

    // The first write creates the file; later reads trim section names, so Stats\Finds with
    // trailing backslashes and blanks still finds the value.
    WriteRegInteger("Update", "Max Log Files", 3);
    WriteRegBool("Update", "Auto Configure", false);
    WriteRegInteger("Stats\\Finds", "Count", 5);
    WriteRegString("", "ID", "abc");
    EXPECT_EQ(ReadRegInteger("Update", "Max Log Files", 10), 3);
    EXPECT_FALSE(ReadRegBool("Update", "Auto Configure", true));
    EXPECT_EQ(ReadRegInteger("Stats\\Finds\\\\  ", "Count", 0), 5);
    EXPECT_TRUE(Registry().KeyExists("\\Software\\Quelt Varnex\\Stats\\Finds"));
    EXPECT_EQ(ReadRegString("", "ID", ""), "abc");
    // Any integer other than zero reads as true, so 7 gives true.
    WriteRegInteger("Update", "Flag", 7);
    EXPECT_TRUE(ReadRegBool("Update", "Flag", false));

    // A value of another type reaches the caller as the registry's error.
    WriteRegString("App Settings", "Left", "abc");
    // Type mismatches are not turned into defaults: in both directions ERegistryException reaches
    // the caller.
    EXPECT_THROW(ReadRegInteger("App Settings", "Left", 0), ERegistryException);
    EXPECT_THROW(ReadRegString("Update", "Max Log Files", ""), ERegistryException);
}

// Values, keys and subkeys are removed, and deleting something already missing is silently
// ignored.
TEST_F(RegUtils, DeletesKeysAndValues) {
    WriteRegString("", "ID", "abc");
    WriteRegInteger("Popup", "Left", 1);
    WriteRegInteger("Stats\\Finds", "Count", 1);
    WriteRegString("Update", "Proxy Server", "proxy");

    EXPECT_TRUE(RegValueExists("Update", "Proxy Server"));
    // The value name is trimmed of trailing backslashes and blanks too, so this removes Proxy
    // Server.
    DeleteRegValue("Update", "Proxy Server\\\\  ");
    EXPECT_FALSE(RegValueExists("Update", "Proxy Server"));
    DeleteRegValue("Update", "Proxy Server"); // missing: ignored
    DeleteRegValue("Nowhere", "x");

    // A key path with a leading backslash is relative to the base key; removing Popup leaves the
    // base key's own values.
    DeleteRegKey("\\Popup");
    EXPECT_FALSE(Registry().KeyExists("\\Software\\Quelt Varnex\\Popup"));
    DeleteRegKey("\\Popup"); // missing: ignored
    EXPECT_TRUE(RegValueExists("", "ID"));

    // An empty path removes the whole base key, but its parent Software key remains.
    DeleteRegKey("");
    EXPECT_FALSE(RegValueExists("", "ID"));
    EXPECT_FALSE(Registry().KeyExists("\\Software\\Quelt Varnex"));
    EXPECT_TRUE(Registry().KeyExists("\\Software"));
}

// The list is cleared before filling, so a key that does not exist leaves it empty rather than
// keeping the stale entry.
TEST_F(RegUtils, ValueNamesListInCreationOrder) {
    QStringList names{"stale"};
    ReadRegValueNames("Stats\\Searches", names);
    EXPECT_TRUE(names.isEmpty());
    for (const char* n : {"46000.5", "45000.25", "47000.75"})
        WriteRegInteger("Stats\\Searches", QString::fromUtf8(n), 1);
    // Names come back in the order they were written, not sorted: 46000.5 comes before 45000.25.
    ReadRegValueNames("Stats\\Searches", names);
    EXPECT_EQ(names, QStringList({"46000.5", "45000.25", "47000.75"}));
}

// The export writes the base key as a section named after its last path part. Each subkey follows
// in alphabetical order as a bracketed relative path, with its values in creation order. A line
// holding one blank ends each section before the next, and every line ends in CR LF.
TEST_F(RegUtils, ExportWritesEveryKeyButNoCredentials) {
    WriteRegString("", "ID", "abc");
    WriteRegInteger("App Settings", "Left", -10);
    WriteRegString("App Settings", "Skin", "Blue\r\nx");
    {
        Registry r;
        r.OpenKey("\\Software\\Quelt Varnex\\App Settings", true);
        r.WriteBinaryData("Blob", "xyz"); // other types are skipped
        r.WriteExpandString("Path", "%HOME%");
    }
    WriteRegString("Update", "Proxy Server", "proxy.local");
    WriteRegString("Update", "Proxy User Name", "enciphered-user");
    WriteRegString("Update", "Proxy Password", "enciphered-password");
    WriteRegInteger("Update", "Max Log Files", 10);
    WriteRegString("Error Log", "SMTP Host", "mail.local");
    WriteRegString("Error Log", "User Name", "mailer");
    WriteRegString("Error Log", "Password", "secret");
    WriteRegString("Stats\\User Data", "ID", "abc");
    Registry().CreateKey("\\Software\\Quelt Varnex Gateway"); // a sibling is not part of it

    const QString file = vxtest::Sandbox::current()->path("out/Registry Settings.txt");
    // The path is given without a leading backslash and with a trailing one.
    ASSERT_TRUE(ExportRegistrySettings("Software\\Quelt Varnex\\", file));
    // Stats has no values but still gets a header, and the binary value is left out while the
    // expandable string is written as it is. The proxy user name and password and the error log's
    // user name and password are left out. The line break in Skin stays as bars, and no blank
    // separator follows the last section.
    const QByteArray expected = "[Quelt Varnex]\r\n"
                                "ID=abc\r\n"
                                " \r\n"
                                "[App Settings]\r\n"
                                "Left=-10\r\n"
                                "Skin=Blue/|/x\r\n"
                                "Path=%HOME%\r\n"
                                " \r\n"
                                "[Error Log]\r\n"
                                "SMTP Host=mail.local\r\n"
                                " \r\n"
                                "[Stats]\r\n"
                                " \r\n"
                                "[Stats\\User Data]\r\n"
                                "ID=abc\r\n"
                                " \r\n"
                                "[Update]\r\n"
                                "Proxy Server=proxy.local\r\n"
                                "Max Log Files=10\r\n";
    EXPECT_EQ(vxtest::readFile(file), expected);

    // A missing key gives an empty file.
    ASSERT_TRUE(ExportRegistrySettings("Software\\Nothing", file));
    EXPECT_EQ(vxtest::readFile(file), QByteArray());
}
