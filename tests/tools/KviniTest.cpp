/*
 * Runs the kvini tool as a child process against files that TKVIniFile writes. A file enciphered
 * by the class must decipher to its exact CRLF text, and enciphering that text again must give the
 * same bytes. Dump prints the same sections after a marker line. The second test holds the tool to
 * exit code 1 for files it cannot read or decipher, and 2 for a wrong command line.
 */
#include "Sandbox.h"
#include "ToolRun.h"
#include "common/KVIniFiles.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace vx;

namespace {

vxtest::ToolRun kvini(const QStringList& args) {
    return vxtest::runTool(QStringLiteral(KVINI_PATH), args, 30000);
}

} // namespace

TEST(Kvini, RoundTripsAFileWrittenByTheIniClass) {
    auto* sb = vxtest::Sandbox::current();
    const QString enciphered = sb->path("Info.Tavro");
    {
        TKVIniFile ini(enciphered, "tool phrase");
        ini.SetEncrypted(true);
        ini.WriteString("Application", "Varnex", "7.0.0.0");
        ini.WriteString("Notice", "Text", "two\r\nlines");
        ini.UpdateFile();
    }
    // The class's plain format has CRLF line ends and a blank line after each section, and it
    // stores the CRLF inside a value as /|/.
    const QByteArray plain = "[Application]\r\nVarnex=7.0.0.0\r\n\r\n[Notice]\r\nText=two/|/lines\r\n\r\n";

    vxtest::ToolRun r = kvini({"decipher", enciphered, "--phrase", "tool phrase"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, plain);

    const QString plainFile = sb->writeFile("plain.ini", plain);
    const QString again = sb->path("again.Tavro");
    EXPECT_EQ(kvini({"encipher", plainFile, again, "--phrase", "tool phrase"}).exitCode, 0);
    // Byte equality needs enciphering to give the same output for the same phrase and text, in
    // both the tool and the class.
    EXPECT_EQ(vxtest::readFile(again), vxtest::readFile(enciphered));

    r = kvini({"dump", again, "--phrase", "tool phrase"});
    EXPECT_EQ(r.exitCode, 0);
    // Dump differs from decipher: it puts a comment line first and uses LF line ends.
    EXPECT_EQ(r.out, QByteArray("; enciphered\n[Application]\nVarnex=7.0.0.0\n\n[Notice]\nText=two/|/lines\n\n"));

    // The build's phrase is the default.
    EXPECT_EQ(kvini({"encipher", plainFile, again}).exitCode, 0);
    TKVIniFile built(again);
    EXPECT_EQ(built.ReadString("Application", "Varnex", ""), "7.0.0.0");
    EXPECT_EQ(kvini({"decipher", again}).out, plain);
}

TEST(Kvini, ReportsBadInput) {
    auto* sb = vxtest::Sandbox::current();
    const QString split = sb->writeFile("split.Tavro", "bwv0UZdf\r\nYYSoUcQ5\r\n");
    EXPECT_EQ(kvini({"decipher", split}).exitCode, 1);
    EXPECT_EQ(kvini({"decipher", sb->path("missing")}).exitCode, 1);
    EXPECT_EQ(kvini({"dump", sb->path("missing")}).exitCode, 1);
    // Exit code 2 means a wrong command line, such as an unknown command or --phrase with no value
    // after it.
    EXPECT_EQ(kvini({"frobnicate"}).exitCode, 2);
    EXPECT_EQ(kvini({"decipher", split, "--phrase"}).exitCode, 2);
}
