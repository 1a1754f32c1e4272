// The command-line tools of prices and quotes, run as a user runs them.
#include "Sandbox.h"
#include "ToolRun.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

using vxtest::runTool;

namespace {

QString data(const QString& name) {
    return QStringLiteral(VX_QUOTES_DATA "/") + name;
}

// Runs kvquote write with text on standard input.
vxtest::ToolRun writeQuote(const QString& target, const QByteArray& json, const QStringList& extra = {}) {
    QProcess p;
    p.start(KVQUOTE_PROGRAM, QStringList{"write", target} + extra);
    p.write(json);
    p.closeWriteChannel();
    vxtest::ToolRun run;
    if (p.waitForFinished(30000)) {
        run.exitCode = p.exitCode();
        run.out = p.readAllStandardOutput();
        run.err = p.readAllStandardError();
    }
    return run;
}

} // namespace

TEST(Kvquote, DumpsFixturesAndWritesThemBackByteForByte) {
    auto* box = vxtest::Sandbox::current();
    for (const char* name : {"new-layout", "old-layout", "escapes", "comma-decimal"}) {
        const auto run = runTool(KVQUOTE_PROGRAM, {"dump", data(QString::fromUtf8(name) + ".QTE")}, 30000);
        EXPECT_EQ(run.exitCode, 0) << name << run.err.toStdString();
        EXPECT_EQ(run.out, vxtest::readFile(data(QString::fromUtf8(name) + ".json"))) << name;
    }
    for (const char* name : {"new-layout", "comma-decimal"}) {
        const QString target = box->path(QString("out/%1.QTE").arg(QString::fromUtf8(name)));
        const auto run = writeQuote(target, vxtest::readFile(data(QString::fromUtf8(name) + ".json")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(vxtest::readFile(target), vxtest::readFile(data(QString::fromUtf8(name) + ".QTE"))) << name;
    }
    // "Save Quote As..." writes nothing for an empty header-row label.
    QByteArray json = vxtest::readFile(data("new-layout.json"));
    json.replace("\"<Empty Cell>\"", "\"\"");
    const QString as = box->path("out/as.QTE");
    EXPECT_EQ(writeQuote(as, json, {"--save-as"}).exitCode, 0);
    EXPECT_FALSE(vxtest::readFile(as).contains("<Empty Cell>"));
    const QString save = box->path("out/save.QTE");
    EXPECT_EQ(writeQuote(save, json).exitCode, 0);
    EXPECT_EQ(vxtest::readFile(save), vxtest::readFile(data("new-layout.QTE")));
}

TEST(Kvquote, BadInputNamesThePlaceAndLeavesTheTargetAlone) {
    auto* box = vxtest::Sandbox::current();
    const QString target = box->writeFile("out/keep.QTE", "untouched");
    const QByteArray good = vxtest::readFile(data("new-layout.json"));
    struct Case {
        QByteArray json;
        const char* place;
    };
    QByteArray wrongType = good, missing = good, badCell = good;
    wrongType.replace("\"columnWidths\": [\n        15,", "\"columnWidths\": [\n        \"15\",");
    missing.replace("\"subject\": \"Workstations\",", "");
    missing.replace("\"subject\": \"Workstations\"", "\"x\": \"\"");
    badCell.replace("\"Keyboard\"", "7");
    const Case cases[] = {
        {wrongType, "$.columnWidths[0]"}, {missing, "$.pdf.subject: missing"},
        {badCell, "$.rows[4].cells[2]"},  {good.left(good.size() / 2), "stdin: offset"},
        {"[]", "$: expected an object"},
    };
    for (const Case& c : cases) {
        const auto run = writeQuote(target, c.json);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(c.place)) << run.err.toStdString();
        EXPECT_EQ(vxtest::readFile(target), "untouched");
    }
    const QString bad = box->writeFile("bad.QTE", "7,2000000000\r\n");
    const auto run = runTool(KVQUOTE_PROGRAM, {"dump", bad}, 30000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("File contains no data or corrupt file " + bad.toUtf8()));
    EXPECT_EQ(runTool(KVQUOTE_PROGRAM, {"dump"}, 30000).exitCode, 2);
}

TEST(Kvprices, PrintsTheMergedTableFailuresAndCurrencyFlag) {
    auto* box = vxtest::Sandbox::current();
    const QString app = box->path("app"), dataDir = box->path("data");
    QDir().mkpath(app);
    QDir().mkpath(dataDir);
    ASSERT_TRUE(vx::writeZipFile(
        dataDir + "/IPL.KV",
        {vx::ZipMember{"IPL.DAI", "PartNumber\tDescription\tListPrice\r\nks200\tKeyboard\t$25.50\r\n"}}, QString()));
    const QString list = box->writeFile("lists/dealer.csv", "KS200;Dealer keyboard;20,5\nNEW;New;EUR 3\n");
    auto run = runTool(KVPRICES_PROGRAM, {"--app-data", app, "--data", dataDir, "--locale", "german", "", list}, 30000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              "KS200\tDealer keyboard\t$20.5\t2\nNEW\tNew\tEUR 3\t2\n# currency errors\tyes\n# table\trebuilt\n");
    // The second run reads the cache; a missing list is not even opened then.
    run = runTool(KVPRICES_PROGRAM, {"--app-data", app, "--data", dataDir, "/missing.csv"}, 30000);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.endsWith("# table\tcache\n"));
    QFile::remove(app + "/IPL.PLF");
    run = runTool(KVPRICES_PROGRAM, {"--app-data", app, "--data", dataDir, "/missing.csv"}, 30000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("# failed\t/missing.csv\n"));
    EXPECT_EQ(runTool(KVPRICES_PROGRAM, {"--data", dataDir}, 30000).exitCode, 2);
}
