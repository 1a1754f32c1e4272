// The command-line tools of prices and quotes, run as a user runs them.
#include "Sandbox.h"
#include "ToolRun.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>

using vxtest::runTool;

namespace {

QString data(const QString& name) {
    return QStringLiteral(VX_QUOTES_DATA "/") + name;
}

// Runs kvquote write with text on standard input.
vxtest::ToolRun writeQuote(const QString& target, const QByteArray& json, const QStringList& extra = {}) {
    // Each call starts its own process, and the JSON is fed to the tool's standard input rather
    // than passed as a file argument.
    QProcess p;
    // Extra flags such as --save-as or --lossy come after the target path.
    p.start(KVQUOTE_PROGRAM, QStringList{"write", target} + extra);
    p.write(json);
    // Closing the write channel ends the tool's input. Without it the tool waits for more bytes
    // and the 30-second wait runs out.
    p.closeWriteChannel();
    vxtest::ToolRun run;
    // On a timeout nothing is copied, so the caller gets a default-constructed ToolRun rather than
    // partial output.
    if (p.waitForFinished(30000)) {
        run.exitCode = p.exitCode();
        run.out = p.readAllStandardOutput();
        run.err = p.readAllStandardError();
    }
    return run;
}

} // namespace

// Round trip: dumping each fixture must give its stored .json byte for byte. Writing that JSON
// back for two of them must then rebuild the .QTE byte for byte.
TEST(Kvquote, DumpsFixturesAndWritesThemBackByteForByte) {
    auto* box = vxtest::Sandbox::current();
    for (const char* name : {"new-layout", "old-layout", "escapes", "comma-decimal"}) {
        // Each name maps to name.QTE as input and name.json as the expected dump, so adding a case
        // needs both files in the data folder.
        const auto run = runTool(KVQUOTE_PROGRAM, {"dump", data(QString::fromUtf8(name) + ".QTE")}, 30000);
        EXPECT_EQ(run.exitCode, 0) << name << run.err.toStdString();
        EXPECT_EQ(run.out, vxtest::readFile(data(QString::fromUtf8(name) + ".json"))) << name;
    }
    // Only these two fixtures are written back; the old-layout and escapes fixtures are checked by
    // dump alone.
    for (const char* name : {"new-layout", "comma-decimal"}) {
        const QString target = box->path(QString("out/%1.QTE").arg(QString::fromUtf8(name)));
        const auto run = writeQuote(target, vxtest::readFile(data(QString::fromUtf8(name) + ".json")));
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(vxtest::readFile(target), vxtest::readFile(data(QString::fromUtf8(name) + ".QTE"))) << name;
    }
    // "Save Quote As..." writes nothing for an empty header-row label.
    QByteArray json = vxtest::readFile(data("new-layout.json"));
    // Every "<Empty Cell>" value becomes "". With --save-as the written file must not contain that
    // label anywhere, but a plain write of the same JSON must still equal new-layout.QTE exactly.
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
    // Each copy is damaged in one place by a text replace. The search strings depend on
    // new-layout.json's exact spacing and line breaks, so reformatting that fixture would turn the
    // replaces into no-ops.
    QByteArray wrongType = good, missing = good, badCell = good;
    wrongType.replace("\"columnWidths\": [\n        15,", "\"columnWidths\": [\n        \"15\",");
    // The first replace removes subject with its trailing comma. The second catches it without one
    // and leaves a key x so the object stays syntactically valid and only the missing key is
    // reported.
    missing.replace("\"subject\": \"Workstations\",", "");
    missing.replace("\"subject\": \"Workstations\"", "\"x\": \"\"");
    // A string cell becomes the number 7, a type error the tool must report at $.rows[4].cells[2].
    badCell.replace("\"Keyboard\"", "7");
    // The two last cases cover the other kinds of fault: input cut in half (a parse error located
    // by an offset into stdin) and a top-level array where an object is required.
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
    // A .QTE the dump rejects; the message must carry the path exactly as it was passed.
    const QString bad = box->writeFile("bad.QTE", "7,2000000000\r\n");
    const auto run = runTool(KVQUOTE_PROGRAM, {"dump", bad}, 30000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("File contains no data or corrupt file " + bad.toUtf8()));
    // Exit codes: 1 for bad data, 2 for bad usage, here a dump with no file.
    EXPECT_EQ(runTool(KVQUOTE_PROGRAM, {"dump"}, 30000).exitCode, 2);
}

TEST(Kvquote, WriteRefusesCharactersTheFileCannotKeepAndReadsAPipeToItsEnd) {
    auto* box = vxtest::Sandbox::current();
    const QByteArray good = vxtest::readFile(data("new-layout.json"));
    QByteArray lodz = good;
    // The replacement mixes characters the quote file can store with ones it cannot. The error
    // must list only the ones it cannot keep, in order.
    lodz.replace("\"Keyboard\"", "\"\xc5\x81\xc3\xb3"
                                 "d\xc5\xba \xe2\x82\xb9\"");
    // Guards against a silent no-op replace, which would let the checks below pass on the good
    // JSON.
    ASSERT_NE(lodz, good);
    const QString target = box->writeFile("out/keep.QTE", "untouched");
    auto run = writeQuote(target, lodz);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("cannot keep: \xc5\x81\xc5\xba\xe2\x82\xb9")) << run.err.toStdString();
    EXPECT_EQ(vxtest::readFile(target), "untouched");
    // --lossy writes anyway, and each character that could not be kept appears as '?' in the
    // output.
    run = writeQuote(target, lodz, {"--lossy"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(vxtest::readFile(target).contains(",?\xf3"
                                                  "d? ?\r\n"));

    // Standard input is read to its end, however the pipe hands it over.
    QByteArray big = good;
    // 300000 bytes is far more than a single read from a pipe returns, so the tool has to loop
    // until end of input. Stopping after the first chunk would be a truncated JSON and exit 1.
    const QByteArray description(300000, 'D');
    big.replace("\"Keyboard\"", "\"" + description + "\"");
    run = writeQuote(target, big);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The whole description must come through as one cell: preceded by a comma and ending its
    // record with CRLF.
    EXPECT_TRUE(vxtest::readFile(target).contains("," + description + "\r\n"));
}

TEST(Kvprices, PrintsTheMergedTableFailuresAndCurrencyFlag) {
    auto* box = vxtest::Sandbox::current();
    const QString app = box->path("app"), dataDir = box->path("data");
    QDir().mkpath(app);
    QDir().mkpath(dataDir);
    // IPL.KV is a zip holding IPL.DAI, a tab-separated table with a header row and one part given
    // in lower case (ks200).
    ASSERT_TRUE(vx::writeZipFile(
        dataDir + "/IPL.KV",
        {vx::ZipMember{"IPL.DAI", "PartNumber\tDescription\tListPrice\r\nks200\tKeyboard\t$25.50\r\n"}}, QString()));
    // A semicolon list with a decimal comma. The empty "" argument before it leaves list slot 1
    // empty, so this list is slot 2, and its rows end with 2 in the printed output.
    const QString list = box->writeFile("lists/dealer.csv", "KS200;Dealer keyboard;20,5\nNEW;New;EUR 3\n");
    // Under --locale german, "20,5" reads as 20.5 and the dealer row replaces the base KS200
    // price. "EUR 3" is kept as written, and the run reports currency errors as yes.
    auto run = runTool(KVPRICES_PROGRAM, {"--app-data", app, "--data", dataDir, "--locale", "german", "", list}, 30000);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out,
              "KS200\tDealer keyboard\t$20.5\t2\nNEW\tNew\tEUR 3\t2\n# currency errors\tyes\n# table\trebuilt\n");
    // The second run reads the cache; a missing list is not even opened then.
    run = runTool(KVPRICES_PROGRAM, {"--app-data", app, "--data", dataDir, "/missing.csv"}, 30000);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.endsWith("# table\tcache\n"));
    // Deleting the cache forces a rebuild, which now opens /missing.csv and fails: exit 1 and a "#
    // failed" line naming it.
    QFile::remove(app + "/IPL.PLF");
    run = runTool(KVPRICES_PROGRAM, {"--app-data", app, "--data", dataDir, "/missing.csv"}, 30000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains("# failed\t/missing.csv\n"));
    // Without --app-data the call is a usage error (2).
    EXPECT_EQ(runTool(KVPRICES_PROGRAM, {"--data", dataDir}, 30000).exitCode, 2);
    // A list two separators read as prices is named and prices nothing.
    const QString ambiguous = box->writeFile("lists/ambiguous.csv", "K-7;\"Schraube\" M4x0,7;0,12\n");
    QFile::remove(app + "/IPL.PLF");
    run = runTool(KVPRICES_PROGRAM, {"--app-data", app, "--data", dataDir, ambiguous}, 30000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "KS200\tKeyboard\t$25.50\t0\n# ambiguous\t" + ambiguous.toUtf8() +
                           "\n# currency errors\tno\n# table\trebuilt\n");
}

namespace {

// pdfinfo's fields by name ("Title", "Author", ...); Keywords may run over several lines.
QMap<QString, QString> pdfInfo(const QString& pdf) {
    const auto run = runTool("pdfinfo", {pdf}, 30000);
    QMap<QString, QString> info;
    QString last;
    // Carriage returns are removed first so no value ends in '\r' on a CRLF output.
    for (const QString& line : QString::fromUtf8(run.out).remove('\r').split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // A line starts a field only if its colon comes before column 17 and is followed by a
        // space. For example, "Title:          Quick Quote" sets Title to "Quick Quote". Any other
        // line is appended to the previous field after a newline, which keeps multi-line Keywords
        // whole; lines before the first field are dropped.
        if (colon > 0 && colon < 17 && line.mid(colon + 1).startsWith(' ')) {
            last = line.left(colon);
            info[last] = line.mid(colon + 1).trimmed();
        } else if (!last.isEmpty()) {
            info[last] += '\n' + line;
        }
    }
    return info;
}

} // namespace

TEST(Kvquote, RendersAQuoteFileAsPdfHtmlAndJpeg) {
    auto* box = vxtest::Sandbox::current();
    const QString pdf = box->path("out/render.pdf");
    // --date fixes the printed date so the text can be compared.
    auto run = runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--pdf", pdf, "--date", "2012-06-29"}, 60000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString text = QString::fromUtf8(runTool("pdftotext", {"-layout", pdf, "-"}, 30000).out);
    // at moves to each piece's position, so the pieces must appear in this order. A missing piece
    // is reported but does not move at, so the rest are still checked. For example, Sub Total
    // 394.63 = 270.00 + 44.63 + 80.00, tax 8% of 394.63 = 31.57, and Total 394.63 + 31.57 + 10.00
    // = 436.20.
    qsizetype at = 0;
    for (const char* piece : {"June 29, 2012",
                              "Workstations",
                              "VT4410-A2",
                              "10.0%",
                              "270.00",
                              "KS200",
                              "12.5%",
                              "44.63",
                              "Services",
                              "SVC-INSTALL",
                              "0%",
                              "80.00",
                              "Sub Total",
                              "394.63",
                              "8.000% Sales Tax",
                              "31.57",
                              "Freight/Delivery",
                              "10.00",
                              "Total",
                              "436.20"}) {
        const qsizetype found = text.indexOf(QString::fromUtf8(piece), at);
        EXPECT_GE(found, 0) << piece << " after " << at << "\n" << text.toStdString();
        if (found >= 0)
            at = found;
    }
    auto info = pdfInfo(pdf);
    EXPECT_EQ(info["Title"], "Quick Quote");
    EXPECT_EQ(info["Author"], "[Company Name] - Prepared By: Pat Seller");
    EXPECT_EQ(info.value("Subject"), "");
    EXPECT_TRUE(info["Keywords"].contains("\u00a9 2012 Quelt")) << info["Keywords"].toStdString();
    EXPECT_TRUE(info["Keywords"].contains("\n\nQuelt Varnex Desktop Application")) << info["Keywords"].toStdString();

    // The author falls back on the company block's first line; texts kept in the quote win.
    run = runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--pdf", pdf, "--company", "Acme Systems\n1 Main St"},
                  60000);
    // --company supplies a company block, and its first line takes the place of "[Company Name]"
    // in the author.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(pdfInfo(pdf)["Author"], "Acme Systems - Prepared By: Pat Seller");
    // new-layout.QTE keeps its own title, author and subject, and these win over the built
    // defaults.
    ASSERT_EQ(runTool(KVQUOTE_PROGRAM, {"render", data("new-layout.QTE"), "--pdf", pdf}, 60000).exitCode, 0);
    info = pdfInfo(pdf);
    EXPECT_EQ(info["Title"], "Quote for Acme");
    EXPECT_EQ(info["Author"], "Pat Seller");
    EXPECT_EQ(info["Subject"], "Workstations");

    // HTML with the logo beside it; JPEG 710 wide.
    const QString html = box->path("out/html/render.HTML");
    ASSERT_EQ(runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--html", html}, 60000).exitCode, 0);
    EXPECT_TRUE(vxtest::readFile(html).contains("<img src=\"Quote Logo.JPG\">"));
    EXPECT_TRUE(QFile::exists(box->path("out/html/Quote Logo.JPG")));
    const QString jpg = box->path("out/render.JPG");
    ASSERT_EQ(runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--jpg", jpg}, 60000).exitCode, 0);
    // The JPEG is rendered at a fixed width of 710 pixels.
    EXPECT_EQ(QImage(jpg).width(), 710);

    // Another template over three pages, given by path: the legal text at the foot of each.
    QByteArray filler;
    // 120 lines with <br> push the rendered template onto several pages.
    for (int i = 1; i <= 120; ++i)
        filler += "Filler line " + QByteArray::number(i) + "<br>\r\n";
    // The template only needs the item and total markers; everything else is plain HTML.
    const QString ownTemplate = box->writeFile("templates/Long.HTML", "<html><body><table><!- Quote Items -!></table>" +
                                                                          filler + "<p><!-Total-!></p></body></html>");
    ASSERT_EQ(runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--pdf", pdf, "--template", ownTemplate}, 60000)
                  .exitCode,
              0);
    const QString pages = pdfInfo(pdf)["Pages"];
    EXPECT_EQ(pages, "3");
    // Each page is extracted on its own: every page must end with the legal sentence and still
    // show filler, so the footer repeats on each page rather than appearing once.
    for (int page = 1; page <= 3; ++page) {
        const QString pageText = QString::fromUtf8(
            runTool("pdftotext", {"-f", QString::number(page), "-l", QString::number(page), pdf, "-"}, 30000).out);
        EXPECT_TRUE(pageText.trimmed().endsWith("generated by the Quelt Varnex Desktop Application.")) << page;
        EXPECT_TRUE(pageText.contains("Filler line")) << page;
    }

    // Bad use is 2; a failure is 1 and leaves nothing under OUT.
    EXPECT_EQ(runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE")}, 30000).exitCode, 2);
    // Usage errors (2): giving two outputs at once, or a date not in the yyyy-mm-dd form.
    EXPECT_EQ(runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--pdf", pdf, "--jpg", jpg}, 30000).exitCode, 2);
    EXPECT_EQ(
        runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--pdf", pdf, "--date", "29.6.2012"}, 30000).exitCode,
        2);
    // The output folder must not exist. rmdir removes it only if it is there and empty, so PDF
    // generation fails with exit 1.
    const QString missing = box->path("out/none/x.pdf");
    QDir().rmdir(box->path("out/none"));
    run = runTool(KVQUOTE_PROGRAM, {"render", data("render.QTE"), "--pdf", missing}, 30000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("An unspecified error occured while generating the PDF File!"))
        << run.err.toStdString();
    // A corrupt quote makes the JPG render fail, and no partial image may be left behind.
    const QString broken = box->writeFile("broken.QTE", "7,x\r\n");
    EXPECT_EQ(runTool(KVQUOTE_PROGRAM, {"render", broken, "--jpg", jpg + "2"}, 30000).exitCode, 1);
    EXPECT_FALSE(QFile::exists(jpg + "2"));

    // The most items a quote holds are too long for a JPG: refused, the file named as typed.
    QByteArray most = "7,10012\r\n1,0,Quick Quote Version 6 Format\r\n";
    // Ten thousand items, each adding two records, make the image too tall to write.
    for (int i = 0; i < 10000; ++i)
        most += "1," + QByteArray::number(12 + i) + ",1\r\n3," + QByteArray::number(12 + i) + ",Item\r\n";
    const QString longest = box->writeFile("most.QTE", most);
    QDir().mkpath(box->path("q"));
    const QString tall = box->path("q/n10000.jpg");
    // The larger quote gets a longer timeout, 120 s.
    run = runTool(KVQUOTE_PROGRAM, {"render", longest, "--jpg", tall}, 120000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("The file \"" + tall.toUtf8() + "\" could not be written.")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("too long for one JPG image")) << run.err.toStdString();
    // The path in the message must be as typed, so no backslashes may appear in it.
    EXPECT_FALSE(run.err.contains('\\')) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(tall));
}

TEST(KvQuoteTool, WritesTheOfficeExportsAndTemplates) {
    auto* sb = vxtest::Sandbox::current();
    const QString dir = sb->path("office");
    // templates writes exactly the logo and the two Office templates into the folder.
    auto run = runTool(KVQUOTE_PROGRAM, {"templates", dir}, 60000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(QDir(dir).entryList(QDir::Files),
              QStringList({"Quote Logo.JPG", "Quote Template.doc", "Quote Template.xls"}));
    const QString xls = sb->path("out/render.xls"), rtf = sb->path("out/render.rtf");
    QDir().mkpath(sb->path("out"));
    // The workbook is filled from the template that was just written.
    run = runTool(KVQUOTE_PROGRAM, {"xls", data("render.QTE"), xls, "--template", dir + "/Quote Template.xls"}, 60000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    run = runTool(KVQUOTE_PROGRAM, {"rtf", data("render.QTE"), rtf, "--date", "2012-06-29"}, 60000);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // Only the file headers are checked here; the RTF's content is compared by unrtf below.
    EXPECT_TRUE(vxtest::readFile(rtf).startsWith("{\\rtf1"));
    // The xls output must start with the workbook file's fixed header bytes.
    EXPECT_TRUE(vxtest::readFile(xls).startsWith("\xD0\xCF\x11\xE0"));
    // A template that is no workbook: refused, nothing written.
    run = runTool(KVQUOTE_PROGRAM, {"xls", data("render.QTE"), sb->path("out/bad.xls"), "--template", rtf}, 60000);
    // A template that is not a workbook (here the RTF) is refused with exit 1, and no output file
    // is created.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFile::exists(sb->path("out/bad.xls")));

    // Debian's RTF reader sees the same texts.
    if (QProcess::execute("sh", {"-c", "command -v unrtf >/dev/null"}) != 0)
        GTEST_SKIP() << "unrtf is not installed; scripts/install-deps.sh installs it";
    // unrtf writes the pictures it meets into its working folder: the sandbox's, not the build's.
    const QString text = QString::fromUtf8(
        runTool("sh", {"-c", "cd \"$1\" && exec unrtf --text \"$2\"", "sh", QFileInfo(rtf).path(), rtf}, 30000).out);
    // The same ordered search as in the PDF test, over unrtf's plain text.
    qsizetype at = 0;
    for (const char* piece :
         {"June 29, 2012", "Workstations", "VT4410-A2", "$100.00", "10.0%", "270.00", "KS200", "12.5%", "Services",
          "SVC-INSTALL", "Sub Total", "8.00% Sales Tax", "Total", "Quelt shall not be liable"}) {
        const qsizetype next = text.indexOf(QString::fromUtf8(piece), at);
        EXPECT_GE(next, 0) << piece << "\n" << text.toStdString();
        if (next >= 0)
            at = next;
    }
    // "<#" remaining in the text would mean a template field was left unfilled.
    EXPECT_FALSE(text.contains("<#"));
}
