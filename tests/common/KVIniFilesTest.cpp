/*
 * Tests TKVIniFile, which keeps INI sections in memory, loads them from a plain or an enciphered
 * file, and writes them back with UpdateFile. The fixture writes input files into the current
 * sandbox and resets the locale to English after each test, because the float and date tests
 * switch it. The tests cover parsing rules, how an enciphered file is told from a plain one, exact
 * written forms, the escaping of line breaks, locale-dependent numbers and dates, and editing.
 * They also cover saves that fail, case-insensitive file names, and a reader running while another
 * thread rewrites the file.
 */
#include "common/KVIniFiles.h"
#include "QtPrinters.h"
#include "Sandbox.h"
#include "common/KVCipher.h"

#include "platform/LocaleSource.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <atomic>
#include <thread>

using namespace vx;

namespace {

// The same phrase as the KVCipher known vector, so the enciphered file written below must equal
// that vector.
const QByteArray kPhrase = "test phrase";

class KVIniFile : public testing::Test {
protected:
    // setLocaleValues changes the locale for everything that follows, so a test that switches to
    // German must not pass it on to the next one.
    void TearDown() override { setLocaleValues(LocaleValues::english()); }

    // Writes bytes under name in the current sandbox and returns the full path.
    static QString file(const QByteArray& bytes, const QString& name = "ini/Test.ini") {
        return vxtest::Sandbox::current()->writeFile(name, bytes);
    }
    static QStringList sections(const TKVIniFile& ini) {
        QStringList l;
        ini.ReadSections(l);
        return l;
    }
};

} // namespace

TEST_F(KVIniFile, ParsesCommentsDuplicatesBlanksAndCase) {
    // The lines end in CR LF, in a lone LF ("[ Update ]") and in a lone CR ("Last=1"), so all
    // three must split lines.
    const QByteArray text = "Orphan=before any section\r\n"
                            "[application]\r\n"
                            "; a comment\r\n"
                            "  varnex  =  7.0.0.0  \r\n"
                            "\r\n"
                            "varnex=second\r\n"
                            "bare line\r\n"
                            "\tKey = some value \t\r\n"
                            "[ Update ]\n"
                            "Last=1\r"
                            "[APPLICATION]\r\n"
                            "Other=x\r\n";
    // Only an enciphered file can hold lines before its first section: a plain one must begin with "[".
    TKVIniFile ini(file(encipherToBase64(kPhrase, text) + "\r\n"), kPhrase);
    // The file begins with a Base64 character, not "[", so it is taken as enciphered.
    EXPECT_TRUE(ini.Encrypted());
    // Names keep their case but lose surrounding blanks, and a repeated section name gives a
    // second section rather than a merge.
    EXPECT_EQ(sections(ini), QStringList({"application", "Update", "APPLICATION"}));
    // Section names, keys and the trimmed values are matched without regard to case. Of the two
    // "varnex" lines, the first is the one read.
    EXPECT_EQ(ini.ReadString("Application", "Varnex", ""), "7.0.0.0"); // first key wins
    EXPECT_EQ(ini.ReadString("APPLICATION", "key", ""), "some value");
    // Lookups stop at the first section of a name, so "Other" in the later "[APPLICATION]" is not
    // found.
    EXPECT_EQ(ini.ReadString("Application", "Other", "first section only"), "first section only");
    EXPECT_EQ(ini.ReadString("update", "LAST", ""), "1");
    EXPECT_EQ(ini.ReadString("Nowhere", "Orphan", "dropped"), "dropped");

    QStringList l;
    ini.ReadSection("application", l);
    // Duplicates stay, and a line with no "=" lists an empty key but keeps its whole text as the
    // value line.
    EXPECT_EQ(l, QStringList({"varnex", "varnex", "", "Key"}));
    ini.ReadSectionValues("application", l);
    EXPECT_EQ(l, QStringList({"varnex=7.0.0.0", "varnex=second", "bare line", "Key=some value"}));
    EXPECT_TRUE(ini.SectionExists("UPDATE"));
    EXPECT_FALSE(ini.SectionExists("Missing"));
    EXPECT_TRUE(ini.ValueExists("update", "last"));
}

TEST_F(KVIniFile, WritesTheExactPlainAndEncipheredForms) {
    const QString path = vxtest::Sandbox::current()->path("ini/Info.Tavro");
    TKVIniFile ini(path, kPhrase);
    ini.WriteString("Application", "Varnex", "7.0.0.0");
    ini.UpdateFile();
    // Plain form: "[Section]", then "key=value" lines, each ending in CR LF, and an empty line
    // after the section.
    EXPECT_EQ(vxtest::readFile(path), QByteArray("[Application]\r\nVarnex=7.0.0.0\r\n\r\n"));

    ini.SetEncrypted(true);
    ini.UpdateFile();
    // The enciphered form is the Base64 of that whole plain text, followed by one CR LF.
    EXPECT_EQ(vxtest::readFile(path), QByteArray("bwv0UZdfYYSoUcQ5HNYDCHSRDJRgvS7KoM9a6wkgQDiV\r\n"));

    TKVIniFile back(path, kPhrase);
    EXPECT_TRUE(back.Encrypted());
    EXPECT_EQ(back.ReadString("application", "varnex", ""), "7.0.0.0");
    // A file read enciphered is saved enciphered.
    back.WriteString("Application", "Help Version", "7.0.0.1");
    back.UpdateFile();
    TKVIniFile again(path, kPhrase);
    EXPECT_TRUE(again.Encrypted());
    EXPECT_EQ(again.ReadString("Application", "Help Version", ""), "7.0.0.1");

    // The wrong phrase gives nothing.
    TKVIniFile wrong(path, "other phrase");
    // The flag still says enciphered, because the first character decides it; the wrongly
    // deciphered text just holds no readable section.
    EXPECT_TRUE(wrong.Encrypted());
    EXPECT_EQ(wrong.ReadString("Application", "Varnex", "none"), "none");
}

// A file is plain only if its first byte is "["; anything else, even an empty file, a comment or a
// byte-order mark, is read as enciphered. An enciphered file must be one Base64 line, optionally
// followed by lines of only blanks and line ends; otherwise it gives no sections.
TEST_F(KVIniFile, TellsEncipheredFromPlainByTheFirstCharacter) {
    const QByteArray good = encipherToBase64(kPhrase, "[A]\r\nk=v\r\n\r\n");
    struct Case {
        const char* what;
        QByteArray bytes;
        bool encrypted;
        int sections;
    } cases[] = {
        {"plain", "[A]\r\nk=v\r\n", false, 1},
        {"enciphered", good + "\r\n", true, 1},
        {"enciphered without line end", good, true, 1},
        {"empty file", "", true, 0},
        {"leading blank line", "\r\n[A]\r\nk=v\r\n", true, 0},
        {"leading comment", ";c\r\n[A]\r\nk=v\r\n", true, 0},
        {"byte-order mark", "\xEF\xBB\xBF[A]\r\nk=v\r\n", true, 0},
        {"Base64 split over lines", good.left(8) + "\r\n" + good.mid(8) + "\r\n", true, 0},
        {"one empty line after the text", good + "\r\n\r\n", true, 1},
        {"blanks and line ends after the text", good + "  \r\n \t\r\n\n\r", true, 1},
        {"a further group after an empty line", good + "\r\n\r\nQUJD\r\n", true, 0},
        {"stray characters after the text", good + "\r\n..\r\n", true, 0},
    };
    for (const auto& c : cases) {
        TKVIniFile ini(file(c.bytes), kPhrase);
        EXPECT_EQ(ini.Encrypted(), c.encrypted) << c.what;
        EXPECT_EQ(sections(ini).size(), c.sections) << c.what;
        // The same bytes fetched into memory read the same, and nothing is read from the file.
        TKVIniFile fetched(vxtest::Sandbox::current()->path("ini/unwritten.ini"), TKVIniFile::fromBytes, c.bytes,
                           kPhrase);
        EXPECT_EQ(fetched.Encrypted(), c.encrypted) << c.what;
        EXPECT_EQ(sections(fetched), sections(ini)) << c.what;
        EXPECT_EQ(fetched.fileBytes(), ini.fileBytes()) << c.what;
    }
    EXPECT_FALSE(QFile::exists(vxtest::Sandbox::current()->path("ini/unwritten.ini")));
    // A missing file leaves the flag as it is and gives no sections.
    TKVIniFile missing(vxtest::Sandbox::current()->path("ini/none.ini"), kPhrase);
    // A missing file leaves the default flag, which is plain.
    EXPECT_FALSE(missing.Encrypted());
    missing.SetEncrypted(true);
    missing.LoadValues();
    EXPECT_TRUE(missing.Encrypted());
    EXPECT_TRUE(sections(missing).isEmpty());
}

TEST_F(KVIniFile, RoundTripsPlainAndEnciphered) {
    for (bool enciphered : {false, true}) {
        const QString path = vxtest::Sandbox::current()->path("ini/rt.ini");
        {
            TKVIniFile ini(path, kPhrase);
            ini.SetEncrypted(enciphered);
            // The values hold non-ASCII characters and a CR LF, so both must survive plain and
            // enciphered saves.
            ini.WriteString("Section One", "Key", QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
            ini.WriteString("Section One", "Lines", "a\r\nb");
            ini.WriteInteger("Two", "Count", -42);
            ini.WriteBool("Two", "Flag", true);
            ini.UpdateFile();
        }
        TKVIniFile ini(path, kPhrase);
        EXPECT_EQ(ini.Encrypted(), enciphered);
        EXPECT_EQ(ini.ReadString("Section One", "Key", ""), QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
        EXPECT_EQ(ini.ReadString("Section One", "Lines", ""), "a\r\nb");
        EXPECT_EQ(ini.ReadInteger("Two", "Count", 0), -42);
        EXPECT_TRUE(ini.ReadBool("Two", "Flag", false));
    }
}

TEST_F(KVIniFile, ValuesNeverBreakTheLineStructure) {
    const QString path = vxtest::Sandbox::current()->path("ini/breaks.ini");
    {
        TKVIniFile ini(path, kPhrase);
        // Line breaks inside a value are stored so that they cannot start a new line in the file:
        // each of LF, lone CR and CR LF reads back as CR LF, and no "Injected" section appears.
        ini.WriteString("A", "Lone", "x\n[Injected]\nEvil=1\rend");
        // Breaks are removed from section names and keys: "A\r\n[B]" becomes "A[B]", and "Key\n="
        // becomes "Key=", so the saved line "Key==v" splits at its first "=" into key "Key" and
        // value "=v".
        ini.WriteString("A\r\n[B]", "Key\n=", "v");
        ini.UpdateFile();
    }
    TKVIniFile ini(path, kPhrase);
    EXPECT_EQ(sections(ini), QStringList({"A", "A[B]"}));
    EXPECT_EQ(ini.ReadString("A", "Lone", ""), "x\r\n[Injected]\r\nEvil=1\r\nend");
    EXPECT_EQ(ini.ReadString("Injected", "Evil", "none"), "none");
    EXPECT_EQ(ini.ReadString("A[B]", "Key", ""), "=v");
}

TEST_F(KVIniFile, FloatsUseADotInEveryLocale) {
    // German uses a decimal comma, so writing with a dot here shows that floats ignore the locale.
    setLocaleValues(LocaleValues::german());
    const QString path = vxtest::Sandbox::current()->path("ini/f.ini");
    TKVIniFile ini(path, kPhrase);
    ini.WriteFloat("N", "Rate", 7.5);
    ini.WriteFloat("N", "Small", 0.333333333335759);
    ini.WriteFloat("N", "Negative", -2.25);
    ini.WriteFloat("N", "Whole", 40315);
    EXPECT_EQ(ini.ReadString("N", "Rate", ""), "7.5");
    EXPECT_EQ(ini.ReadString("N", "Negative", ""), "-2.25");
    // A whole number is written with no fraction.
    EXPECT_EQ(ini.ReadString("N", "Whole", ""), "40315");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Rate", 0), 7.5);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Negative", 0), -2.25);
    setLocaleValues(LocaleValues::english());
    // The long fraction is written with enough digits to read back as the same double.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Small", 0), 0.333333333335759);
    ini.WriteString("N", "Bad", "1,5");
    // A decimal comma is not accepted: the default comes back.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Bad", 9), 9);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("N", "Missing", 8), 8);
}

TEST_F(KVIniFile, IntegersBooleansAndBinary) {
    // An empty path keeps everything in memory only.
    TKVIniFile ini(QString(), kPhrase);
    struct Case {
        const char* text;
        // The default, 77, is returned for a bare prefix, text, an empty value, a fraction and
        // anything past 32 bits (99999999999 exceeds 2147483647). "0x", "0X" and "$" mark
        // hexadecimal: "$FF" is 255.
        qint32 value; // 77: the default
    } cases[] = {{"12", 12}, {"-5", -5},  {"0x1F", 31}, {"0X10", 16}, {"$FF", 255},
                 {"0x", 77}, {"abc", 77}, {"", 77},     {"1.5", 77},  {"99999999999", 77}};
    for (const auto& c : cases) {
        ini.WriteString("I", "v", QString::fromUtf8(c.text));
        EXPECT_EQ(ini.ReadInteger("I", "v", 77), c.value) << c.text;
    }
    ini.WriteString("I", "b", "abc");
    // Text that is not a boolean returns the default, whichever it is.
    EXPECT_TRUE(ini.ReadBool("I", "b", true));
    EXPECT_FALSE(ini.ReadBool("I", "b", false));
    ini.WriteBool("I", "b", false);
    EXPECT_EQ(ini.ReadString("I", "b", ""), "0");

    QBuffer in;
    in.setData(QByteArray("\x00\xAB\x10", 3));
    in.open(QIODevice::ReadOnly);
    // Writing starts at the stream's current position, so the leading zero byte is skipped and two
    // bytes are stored.
    in.seek(1);
    ini.WriteBinaryStream("B", "data", in);
    // Stored as upper-case hexadecimal, two digits per byte.
    EXPECT_EQ(ini.ReadString("B", "data", ""), "AB10");
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // Returns the number of bytes written to the stream: 2 here, and 0 for a missing key.
    EXPECT_EQ(ini.ReadBinaryStream("B", "data", out), 2);
    EXPECT_EQ(out.data(), QByteArray("\xAB\x10"));
    EXPECT_EQ(ini.ReadBinaryStream("B", "missing", out), 0);
}

// Dates are written in the form of the locale in force and must parse back in that same locale.
TEST_F(KVIniFile, DatesAndTimesInTheLocaleForm) {
    TKVIniFile ini(QString(), kPhrase);
    const TDateTime when = EncodeDateTime(2012, 1, 30, 14, 5, 9);
    for (const LocaleValues& loc : {LocaleValues::english(), LocaleValues::german()}) {
        setLocaleValues(loc);
        ini.WriteDate("D", "date", when);
        ini.WriteDateTime("D", "stamp", when);
        ini.WriteTime("D", "time", when);
        EXPECT_DOUBLE_EQ(ini.ReadDate("D", "date", 0), EncodeDate(2012, 1, 30))
            << ini.ReadString("D", "date", "").toStdString();
        EXPECT_NEAR(ini.ReadDateTime("D", "stamp", 0), when, 1e-8) << ini.ReadString("D", "stamp", "").toStdString();
        EXPECT_NEAR(ini.ReadTime("D", "time", 0), TimeOf(when), 1e-8) << ini.ReadString("D", "time", "").toStdString();
    }
    setLocaleValues(LocaleValues::english());
    // Reading a string returns the stored text as written, here still in the German form.
    EXPECT_EQ(ini.ReadString("D", "date", ""), "30.01.2012"); // written in the German form
    ini.WriteDateTime("D", "midnight", EncodeDate(2012, 1, 30));
    // A date and time at midnight is written as the date alone.
    EXPECT_EQ(ini.ReadString("D", "midnight", ""), "1/30/2012");
    ini.WriteString("D", "bad", "31/31/2012");
    // An invalid date such as month 31 returns the default, as does a missing key.
    EXPECT_DOUBLE_EQ(ini.ReadDate("D", "bad", -1), -1);
    EXPECT_DOUBLE_EQ(ini.ReadDate("D", "missing", -2), -2);
    EXPECT_DOUBLE_EQ(ini.ReadTime("D", "bad", -3), -3);
    ini.WriteString("D", "short", "5/17/10");
    // A two-digit year "10" reads as 2010.
    EXPECT_DOUBLE_EQ(ini.ReadDate("D", "short", 0), EncodeDate(2010, 5, 17));
}

TEST_F(KVIniFile, EditsSectionsAndKeys) {
    TKVIniFile ini(QString(), kPhrase);
    ini.WriteString("A", "one", "1");
    ini.WriteString("A", "two", "2");
    ini.WriteString("B", "x", "y");
    // Writing an existing key in another case replaces its line where it stands and takes the new
    // spelling of the key.
    ini.WriteString("a", "ONE", "uno"); // replaces in place
    QStringList l;
    ini.ReadSectionValues("A", l);
    EXPECT_EQ(l, QStringList({"ONE=uno", "two=2"})); // the line takes the key as written
    ini.DeleteKey("a", "One");
    ini.ReadSectionValues("A", l);
    EXPECT_EQ(l, QStringList({"two=2"}));
    ini.EraseSection("b");
    EXPECT_EQ(sections(ini), QStringList({"A"}));
    // Deleting a missing key or section does nothing and does not throw.
    ini.DeleteKey("Missing", "x");
    ini.EraseSection("Missing");
    ini.Clear();
    EXPECT_TRUE(sections(ini).isEmpty());
}

TEST_F(KVIniFile, SaveFailuresReachTheCallerAndLeaveTheOldFile) {
    TKVIniFile nowhere(vxtest::Sandbox::current()->root() + "/no/such/folder/Info.Tavro", kPhrase);
    nowhere.WriteString("A", "k", "v");
    // A save into a folder that does not exist throws EIniFileError rather than failing silently.
    EXPECT_THROW(nowhere.UpdateFile(), EIniFileError);

    // Written atomically: the old file stays whole until the new one is complete.
    const QString path = file("[A]\r\nk=old\r\n", "ini/keep.ini");
    TKVIniFile ini(path, kPhrase);
    ini.WriteString("A", "k", "new");
    ini.UpdateFile();
    EXPECT_EQ(vxtest::readFile(path), QByteArray("[A]\r\nk=new\r\n\r\n"));
    const QStringList leftovers = QDir(vxtest::Sandbox::current()->root() + "/ini").entryList(QDir::Files);
    // No temporary file is left beside the saved one.
    EXPECT_EQ(leftovers, QStringList({"keep.ini"}));
}

TEST_F(KVIniFile, FindsFileWhateverTheCaseOfItsName) {
    file("[A]\r\nk=v\r\n", "ini/INFO.TAVRO");
    // The path uses backslashes and a different case, yet the existing file is found.
    TKVIniFile ini(vxtest::Sandbox::current()->root() + "\\ini\\Info.Tavro", kPhrase);
    EXPECT_EQ(ini.ReadString("A", "k", ""), "v");
    // Saved back into the file it came from: no second file whose name differs only in case.
    ini.WriteString("A", "k", "w");
    ini.UpdateFile();
    // The save goes back to the existing "INFO.TAVRO" rather than creating "Info.Tavro" beside it.
    EXPECT_EQ(QDir(vxtest::Sandbox::current()->root() + "/ini").entryList(QDir::Files), QStringList({"INFO.TAVRO"}));
    EXPECT_EQ(TKVIniFile(vxtest::Sandbox::current()->root() + "/ini/INFO.TAVRO", kPhrase).ReadString("A", "k", ""),
              "w");
}

TEST_F(KVIniFile, AReaderSeesTheOldOrTheNewFileWhileCopiesAreRenamedOverIt) {
    // Viewers read the Gateway's information file while a run renames new copies over it.
    const QString path = file("[Application]\r\nk=0\r\n", "ini/Info.Tavro");
    std::atomic<bool> stop{false};
    // The writer loops until stopped, each time loading the file, changing a value and saving it
    // again.
    std::thread writer([&] {
        for (int i = 1; !stop; ++i) {
            TKVIniFile ini(path, kPhrase);
            ini.WriteString("Application", "k", QString::number(i));
            ini.UpdateFile();
        }
    });
    int missing = 0;
    for (int i = 0; i < 3000; ++i)
        missing += TKVIniFile(path, kPhrase).SectionExists("Application") ? 0 : 1;
    stop = true;
    writer.join();
    EXPECT_EQ(missing, 0);
}
