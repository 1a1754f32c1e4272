// kvreg: the command-line writer and exporter of the Viewer's settings.
#include "Sandbox.h"

#include "common/RegUtils.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace vx;

namespace {

struct ToolResult {
    int code;
    QByteArray out, err;
};

// The tool is started from KVREG_PROGRAM and given up to 15 s; the exit code and both output
// streams come back together.
ToolResult kvreg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(KVREG_PROGRAM), args);
    EXPECT_TRUE(p.waitForFinished(15000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

TEST(Kvreg, SetsTypedValuesAndExportsWithoutCredentials) {
    // An empty section name writes at the top level, which the export prints first.
    EXPECT_EQ(kvreg({"set", "", "Data Sources Directory", "--string", "/srv/data/"}).code, 0);
    EXPECT_EQ(kvreg({"set", "App Settings", "Left", "--dword", "-5"}).code, 0);
    EXPECT_EQ(kvreg({"set", "App Settings", "Run Time", "--float", "0.25"}).code, 0);
    // The password is stored, and the export must leave it out.
    EXPECT_EQ(kvreg({"set", "Update", "Proxy Password", "--string", "secret"}).code, 0);
    EXPECT_EQ(ReadRegString("", "Data Sources Directory", ""), "/srv/data/");
    EXPECT_EQ(ReadRegInteger("App Settings", "Left", 0), -5);
    EXPECT_DOUBLE_EQ(ReadRegFloat("App Settings", "Run Time", 0), 0.25);
    const ToolResult exported = kvreg({"export"});
    EXPECT_EQ(exported.code, 0);
    // The export uses CRLF lines, and the top-level section comes first under the program's
    // heading.
    EXPECT_TRUE(exported.out.startsWith("[Quelt Varnex]\r\nData Sources Directory=/srv/data/\r\n"));
    EXPECT_TRUE(exported.out.contains("[App Settings]\r\nLeft=-5\r\nRun Time=0.25\r\n"));
    EXPECT_FALSE(exported.out.contains("secret"));
}

// Code 2 marks a malformed command (no arguments, a missing value, an unknown type); code 1 marks
// a bad value (not a number, 2^32 which is too big for a dword, a malformed float, an empty value
// name).
TEST(Kvreg, RefusesBadInput) {
    struct Case {
        QStringList args;
        int code;
    } cases[] = {
        {{}, 2},
        {{"set", "App Settings", "Left", "--dword"}, 2},
        {{"set", "App Settings", "Left", "--qword", "1"}, 2},
        {{"set", "App Settings", "Left", "--dword", "x"}, 1},
        {{"set", "App Settings", "Left", "--dword", "4294967296"}, 1},
        {{"set", "App Settings", "Run Time", "--float", "1.2.3"}, 1},
        {{"set", "App Settings", "", "--string", "x"}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kvreg(c.args).code, c.code) << qPrintable(c.args.join(' '));
    // None of the rejected calls stored "Left", so a failure writes nothing.
    EXPECT_FALSE(RegValueExists("App Settings", "Left"));
}

} // namespace
