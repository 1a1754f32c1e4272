// The merged price table: the alternate lists' reader, the cache file and the loader.
#include "QuoteTestSupport.h"
#include "Sandbox.h"
#include "platform/Cp1252.h"
#include "platform/ZipArchive.h"
#include "viewer/quotes/AlternatePriceListWriter.h"
#include "viewer/quotes/AlternateSlots.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/NumberText.h"
#include "viewer/quotes/PriceListCache.h"
#include "viewer/quotes/PriceListLoader.h"
#include "viewer/quotes/PricingModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

const char* kInternet = "PartNumber\tDescription\tListPrice\r\n"
                        "VT4410-A2\tTower 4410\t$1,299.00\r\n"
                        "VT4410-A2#ABA\tTower 4410, US keyboard\t$1,309.00\r\n"
                        "ks200\tKeyboard\t$25.50\r\n"
                        "BROKEN LINE WITHOUT PRICE\r\n";

struct Folders {
    QString app, data;
};

Folders makeFolders(const QByteArray& dai = kInternet) {
    auto* box = vxtest::Sandbox::current();
    Folders f{box->path("appdata"), box->path("data")};
    QDir().mkpath(f.app);
    QDir().mkpath(f.data);
    if (!dai.isNull()) {
        EXPECT_TRUE(writeZipFile(f.data + "/IPL.KV", {ZipMember{"IPL.DAI", dai}}, QString()));
    }
    return f;
}

PriceLoadInputs inputs(const Folders& f, QStringList paths = {}) {
    PriceLoadInputs in;
    in.appDataDir = f.app;
    in.dataSourcesDir = f.data;
    while (paths.size() < 10)
        paths << QString();
    in.slotPaths = paths;
    return in;
}

QString list(const QString& name, const QByteArray& bytes) {
    return vxtest::Sandbox::current()->writeFile("lists/" + name, bytes);
}

const PriceRow& rowOf(const PriceLoadResult& r, const QString& part) {
    const int i = r.table->find(part);
    EXPECT_GE(i, 0) << qPrintable(part);
    static PriceRow none;
    return i >= 0 ? r.table->row(i) : none;
}

} // namespace

TEST(CsvReader, SeparatorAndFieldsOfTwoLineSamples) {
    struct Case {
        const char* text;
        char sep;
        QStringList firstFields;
    };
    const Case cases[] = {
        {"A1,Desc,$1\r\nA2,Desc,$2\r\n", ',', {"A1", "Desc", "$1"}},
        {"A1;Desc;12,50\r\nA2;Desc;3,00\r\n", ';', {"A1", "Desc", "12,50"}},
        {"A1#D#1\nA2#D#2\n", '#', {"A1", "D", "1"}},
        {"A1\tD\t1\nA2\tD\t2", '\t', {"A1", "D", "1"}},
        {"A1|D|1\nA2|D|2", '|', {"A1", "D", "1"}},
        {"A1@D@1\nA2@D@2", '@', {"A1", "D", "1"}},
        {"A1*D*1\nA2*D*2", '*', {"A1", "D", "1"}},
        {"A1+D+1\nA2+D+2", '+', {"A1", "D", "1"}},
        {"A1&D&1\nA2&D&2", '&', {"A1", "D", "1"}},
        // Part numbers with hyphens: the hyphen counts differ, the semicolons agree.
        {"VT-1;D;1\nVT-2-B;D;2", ';', {"VT-1", "D", "1"}},
        // A tie of equal counts goes to the earlier candidate (comma before semicolon).
        {"A;B,C;D,E\nA;B,C;D,E", ',', {"A;B", "C;D", "E"}},
        // Separators inside quotes do not count and do not split.
        {"\"A,1\";\"D,x\";\"$1,000\"\n\"A2\";\"D\";\"$2\"", ';', {"A,1", "D,x", "$1,000"}},
        // Doubled quotes are one quote; a lone quote inside stays (lines of the old writer).
        {"\"A1\",\"14\"\" screen\",\"$1\"\n\"A2\",\"D\",\"$2\"", ',', {"A1", "14\" screen", "$1"}},
        {"\"A1\",\"the \"best\" one\",\"$1\"\n\"A2\",\"D\",\"$2\"", ',', {"A1", "the \"best\" one", "$1"}},
        // A quoted field that never closes ends at the line end.
        {"A1,\"open field\nA2,D,2", ',', {"A1", "open field"}},
        // Candidates that read every line as part, description and amount win over hyphens and
        // plus signs; between two that do, the one whose fields do not begin with a blank.
        {"SKU-0001-LONG-X,Desc one,$1.00\nSKU-0002-LONG-Y,Desc two,$2.00",
         ',',
         {"SKU-0001-LONG-X", "Desc one", "$1.00"}},
        {"A+1,B+C+D,$1\nA+2,B+C+D,$2", ',', {"A+1", "B+C+D", "$1"}},
        {"SC-1;Kabel, grau;5,00\nSC-2;Kabel, schwarz;6,00", ';', {"SC-1", "Kabel, grau", "5,00"}},
        {"T-1,desc,$1.00,\nT-2,desc2,$2.00,,extra", ',', {"T-1", "desc", "$1.00", ""}},
        {"P-1\tDesc - one\tEUR 5\nP-2\tDesc - two\tEUR 6", '\t', {"P-1", "Desc - one", "EUR 5"}},
        // Decimal commas in the descriptions and prices, as LibreOffice writes them with a German
        // locale: a comma would read every line into three fields, but cuts numbers and quotes.
        {"K-1;Schraube M4x0,7;0,12", ';', {"K-1", "Schraube M4x0,7", "0,12"}},
        {"K-1;NYM-J 3x1,5 mm\u00b2;45,90", ';', {"K-1", "NYM-J 3x1,5 mm\u00b2", "45,90"}},
        {"\"K-1\";\"Schraube M4x0,7\";0,12", ';', {"K-1", "Schraube M4x0,7", "0,12"}},
        {"K-1\tSchraube M4x0,7\t0,12\nK-2\tNYM-J 3x1,5 mm\u00b2\t45,90", '\t', {"K-1", "Schraube M4x0,7", "0,12"}},
        {"\"K-1\"\t\"Schraube M4x0,7\"\t0,12", '\t', {"K-1", "Schraube M4x0,7", "0,12"}},
        // A comma between a description's last digit and the price is no number.
        {"A1,Cable 5,12.50\nA2,Cable 6,1,234.00", ',', {"A1", "Cable 5", "12.50"}},
        // One line: the most frequent; no candidate at all: comma.
        {"A1|D|1,5", '|', {"A1", "D", "1,5"}},
        {"nothing here", ',', {"nothing here"}},
    };
    for (const Case& c : cases) {
        const QStringList lines = CsvReader::lines(c.text);
        const QChar sep = CsvReader::detectSeparator(lines);
        EXPECT_EQ(sep, QLatin1Char(c.sep)) << c.text;
        EXPECT_EQ(CsvReader::splitLine(lines[0], sep), c.firstFields) << c.text;
    }
}

TEST(PriceNumberText, ReadingRuleAndLocalizing) {
    struct Case {
        const char* text;
        const char* dot; // the number read, "." decimal; "" for none
    };
    const Case cases[] = {
        {"$1,299.00", "1299.00"}, {"1.234,50 \u20ac", "1234.50"},
        {"12,5", "12.5"},         {"Call", ""},
        {"EUR 12", "12"},         {"15.0 %", "15.0"},
        {"$0.10", "0.10"},        {"1'000'000", "1000.000"},
    };
    for (const Case& c : cases) {
        const auto v = readNumberText(QString::fromUtf8(c.text));
        EXPECT_EQ(v ? dotText(*v) : QString(), QString::fromUtf8(c.dot)) << c.text;
    }
    // Without currency decimals, groups of three after single separators are whole numbers.
    EXPECT_EQ(dotText(*readNumberText("1.234", true)), "1234");
    EXPECT_EQ(dotText(*readNumberText("1,234,567", true)), "1234567");
    EXPECT_EQ(dotText(*readNumberText("12.5", true)), "12.5");

    const LocaleValues de = LocaleValues::german(), us = LocaleValues::english();
    EXPECT_EQ(LocalizeNumberText("1,234.50", de), "1.234,50");
    EXPECT_EQ(LocalizeNumberText("1.234,50", us), "1,234.50");
    EXPECT_EQ(LocalizeNumberText("1.234", us, 0), "1,234");
    EXPECT_EQ(LocalizeNumberText("1.234", us, 2), "1.234");
    EXPECT_EQ(StripToNumber("  $ 12.50 USD "), "12.50");
    EXPECT_EQ(LeadingNonDigits("$ 12.50 USD"), "$ ");
    EXPECT_EQ(TrailingNonDigits("12,50 \u20ac"), QString(" \u20ac"));
    // Rounding half away from zero, exactly.
    EXPECT_EQ((Decimal{2675, 3}.toUnits(2)), 268);
    EXPECT_EQ((Decimal{-2675, 3}.toUnits(2)), -268);
    EXPECT_EQ((Decimal{2674, 3}.toUnits(2)), 267);
}

TEST(PriceListCache, LayoutRoundTripAndDamage) {
    // One row written out by hand: magic, version, count, four texts, CRC-32.
    QByteArray fixture("VXPLF\x1a\r\n", 8);
    auto put = [&](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        fixture.append(b, 4);
    };
    put(1);
    put(1);
    for (QByteArray s : {QByteArray("KS200"), QByteArray("Tastatur \xc3\xa4"), QByteArray("$25.50"), QByteArray("3")}) {
        put(quint32(s.size()));
        fixture += s;
    }
    put(quint32(crc32(0, reinterpret_cast<const Bytef*>(fixture.constData()), uInt(fixture.size()))));

    PriceTable t;
    t.append({"KS200", QString::fromUtf8("Tastatur \xc3\xa4"), "$25.50", "3"});
    EXPECT_EQ(PriceListCache::encode(t), fixture);
    const auto back = PriceListCache::decode(fixture);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, t);
    EXPECT_EQ(back->find("KS200"), 0);

    QByteArray badCrc = fixture;
    badCrc[20] = 'X';
    QByteArray badVersion = fixture;
    badVersion[8] = 2;
    for (const QByteArray& bad : {fixture.left(fixture.size() - 1), fixture.left(10), badCrc, badVersion, QByteArray(),
                                  QByteArray("PK\3\4 something else")})
        EXPECT_FALSE(PriceListCache::decode(bad)) << bad.toHex().toStdString();
}

TEST(PriceListLoader, CacheIsTrustedAndDamagedCacheIsRebuilt) {
    const Folders f = makeFolders();
    const PriceLoadResult first = PriceListLoader::load(inputs(f));
    ASSERT_TRUE(first.rebuilt);
    EXPECT_TRUE(first.cacheSaved);
    EXPECT_TRUE(QFile::exists(f.app + "/IPL.PLF"));
    EXPECT_EQ(first.table->rowCount(), 4);
    EXPECT_EQ(rowOf(first, "KS200").price, "$25.50");
    EXPECT_EQ(rowOf(first, "VT4410-A2").description, "Tower 4410");
    EXPECT_EQ(rowOf(first, "").price, "BROKEN LINE WITHOUT PRICE");

    // Sources unreadable: the cache alone is read.
    QFile::remove(f.data + "/IPL.KV");
    vxtest::Sandbox::current()->writeFile("data/IPL.KV", "not a zip");
    const PriceLoadResult cached = PriceListLoader::load(inputs(f, {"/nonexistent/list.csv"}));
    EXPECT_TRUE(cached.fromCache);
    EXPECT_FALSE(cached.rebuilt);
    EXPECT_TRUE(cached.failedFiles.isEmpty());
    EXPECT_EQ(*cached.table, *first.table);
    EXPECT_EQ(vxtest::readFile(f.data + "/IPL.KV"), "not a zip");

    // A truncated cache, a bad CRC and a cache of no rows are damaged: deleted and rebuilt at once.
    const QByteArray good = vxtest::readFile(f.app + "/IPL.PLF");
    QByteArray crc = good;
    crc[crc.size() - 1] = char(crc[crc.size() - 1] ^ 0x55);
    for (const QByteArray& bad : {good.left(good.size() / 2), crc, PriceListCache::encode(PriceTable())}) {
        const Folders g = makeFolders();
        vxtest::Sandbox::current()->writeFile("appdata/IPL.PLF", bad);
        const PriceLoadResult r = PriceListLoader::load(inputs(g));
        EXPECT_TRUE(r.rebuilt);
        EXPECT_EQ(r.table->rowCount(), 4);
        EXPECT_EQ(vxtest::readFile(g.app + "/IPL.PLF"), good);
    }
}

TEST(PriceListLoader, MissingDamagedNetworkAndReadOnlyCases) {
    auto current = std::make_shared<PriceTable>();
    current->append({"OLD", "kept", "$1.00", "0"});

    // No "IPL.KV": the table stays, nothing is reported, alternate lists are not read.
    Folders f = makeFolders(QByteArray());
    PriceLoadInputs in = inputs(f, {"/nonexistent.csv"});
    in.current = current;
    PriceLoadResult r = PriceListLoader::load(in);
    EXPECT_FALSE(r.rebuilt);
    EXPECT_EQ(r.table, in.current);
    EXPECT_TRUE(r.messages().isEmpty());

    // A damaged archive is deleted with the cache; on network data it stays.
    for (bool network : {false, true}) {
        vxtest::Sandbox::current()->writeFile("data/IPL.KV", "PK\3\4 damaged");
        in.networkData = network;
        r = PriceListLoader::load(in);
        EXPECT_FALSE(r.rebuilt);
        EXPECT_EQ(r.table, in.current);
        EXPECT_EQ(QFile::exists(f.data + "/IPL.KV"), network);
    }

    // A cache that cannot be saved keeps the archive and the loaded table. (The folder is a file:
    // tests run as root, who writes into read-only folders.)
    f = makeFolders();
    f.app = vxtest::Sandbox::current()->writeFile("not-a-folder", "x");
    r = PriceListLoader::load(inputs(f));
    EXPECT_TRUE(r.rebuilt);
    EXPECT_FALSE(r.cacheSaved);
    EXPECT_EQ(r.table->rowCount(), 4);
    EXPECT_TRUE(QFile::exists(f.data + "/IPL.KV"));
    EXPECT_FALSE(QFile::exists(f.app + "/IPL.PLF"));
}

TEST(PriceListLoader, AlternateListsMergeAsTheRulesSay) {
    const Folders f = makeFolders();
    QStringList paths(10);
    paths[1] = list("two.csv", "ks200,Keyboard (dealer),12.5\r\n"
                               "NEW-1,New part,$12.50\r\n"
                               "NEW-2,Twice,$1\r\n"
                               "NEW-2,Twice again,$2\r\n"
                               "\r\n"
                               "EUR-1,Euro text,EUR 12\r\n");
    paths[4] = list("five.csv", "new-1;Updated by five;$13\nMINUS;Minus one;-1\n");
    paths[6] = list("seven.csv", "\"VT4410-A2\"|\"Seven's \"\"best\"\"\"|\"$999\"\n");
    const PriceLoadResult r = PriceListLoader::load(inputs(f, paths));
    ASSERT_TRUE(r.rebuilt);
    EXPECT_TRUE(r.failedFiles.isEmpty());
    EXPECT_TRUE(r.currencyError);

    // Other letter case updates the Internet row in place; no row is added for it.
    EXPECT_EQ(rowOf(r, "KS200"), (PriceRow{"KS200", "Keyboard (dealer)", "$12.5", "2"}));
    // New in list 2, updated by list 5.
    EXPECT_EQ(rowOf(r, "NEW-1"), (PriceRow{"NEW-1", "Updated by five", "$13", "5"}));
    // New and twice in one file: appended twice, readers take the first.
    EXPECT_EQ(r.table->matches("new-2").size(), 2);
    EXPECT_EQ(rowOf(r, "NEW-2").price, "$1");
    EXPECT_EQ(rowOf(r, "EUR-1").price, "EUR 12");
    EXPECT_EQ(rowOf(r, "MINUS").price, "-1");
    EXPECT_EQ(rowOf(r, "VT4410-A2"), (PriceRow{"VT4410-A2", "Seven's \"best\"", "$999", "7"}));
    // Load order: Internet rows, then the new parts of list 2, then those of list 5.
    QStringList order;
    for (const PriceRow& row : r.table->rows())
        order << row.part;
    EXPECT_EQ(order,
              QStringList({"VT4410-A2", "VT4410-A2#ABA", "KS200", "", "NEW-1", "NEW-2", "NEW-2", "EUR-1", "MINUS"}));
    EXPECT_EQ(r.messages().size(), 1);
    EXPECT_TRUE(r.messages()[0].startsWith("Currency formatting errors"));
}

TEST(PriceListLoader, LocaleNumbersAndFailedLists) {
    const Folders f = makeFolders();
    QStringList paths(10);
    paths[0] = list("euro.csv", "E-1,Euro decimal,\"12,50\"\r\nE-2,Whole,7\r\n");
    paths[2] = list("empty-price.csv", "X-1,Fine,$1\r\nX-2,No price,\r\n");
    paths[3] = list("empty.csv", "");
    paths[5] = list("fine.csv", "F-1,Fine,$3\r\n");
    PriceLoadInputs in = inputs(f, paths);
    in.locale = LocaleValues::german();
    const PriceLoadResult r = PriceListLoader::load(in);
    EXPECT_EQ(rowOf(r, "E-1").price, "$12.50");
    EXPECT_EQ(rowOf(r, "E-2").price, "$7");
    EXPECT_EQ(r.table->find("X-1"), -1); // a file with an empty price merges nothing
    EXPECT_EQ(rowOf(r, "F-1").source, "6");
    EXPECT_FALSE(r.currencyError);
    EXPECT_EQ(r.failedFiles, QStringList({paths[2], paths[3]}));
    EXPECT_EQ(r.messages(), QStringList({"The following files were not available and were not loaded.\r\n\r\n" +
                                         paths[2] + "\r\n" + paths[3]}));
    PriceLoadResult one;
    one.failedFiles << "C:\\x.csv";
    EXPECT_EQ(one.messages(),
              QStringList({"The following file was not available and was not loaded.\r\n\r\nC:\\x.csv"}));
}

namespace {

const QString kListsData = QStringLiteral(VX_QUOTES_DATA "/lists/");

// The first three fields of every row as Python's csv module reads the list, as JSON.
QJsonArray pythonTable(const QString& path, QChar sep = QLatin1Char(',')) {
    const QString out =
        vxtest::runPython(QString::fromUtf8(vxtest::readFile(kListsData + "csvtable.py")), {path, QString(sep)});
    const QJsonDocument doc = QJsonDocument::fromJson(out.toUtf8());
    EXPECT_TRUE(doc.isArray()) << qPrintable(out);
    return doc.array();
}

QJsonArray ourTable(const QByteArray& bytes, QChar sep = QLatin1Char(',')) {
    const QString text = CsvReader::decode(bytes);
    EXPECT_EQ(CsvReader::detectSeparator(text), sep);
    QJsonArray rows;
    for (const CsvReader::Record& r : CsvReader::records(text, CsvReader::detectSeparator(text), 3))
        rows.append(QJsonArray::fromStringList(r.fields));
    return rows;
}

} // namespace

// Lists as spreadsheets write them: quotes open a field only at its start, quoted fields hold
// separators, doubled quotes and line breaks, a byte-order mark makes the list UTF-8. Each fixture
// reads as Python's csv module reads it, merges into those rows, and still does after "Add to...".
TEST(CsvReader, ListsReadAsPythonsCsvModuleReadsThem) {
    if (!vxtest::pythonHas("csv"))
        GTEST_SKIP() << "python3 is not installed";
    struct Case {
        const char* name;
        char sep;
        // The merged prices where they differ from the text: a decimal comma beside a semicolon or
        // a TAB is a price.
        QStringList prices = {};
    };
    const QStringList deDecimalComma{"$0.12", "$45.9", "$0.15", "$0.89"};
    const QStringList deMixed{"$0.12", "$45.9", "$0.05", "$1234.5", "$3.99", "$7"};
    // UTF-8 without a mark as LibreOffice writes it, Windows-1252 with accents, part numbers and
    // descriptions full of hyphens, decimal commas beside a semicolon, optional trailing fields,
    // UTF-8 lines with a Windows-1252 one after them; the de-* lists LibreOffice Calc wrote with a
    // German locale (libreoffice-de.sh), in which a comma would cut every line into three fields.
    const Case cases[] = {{"inch-mark.csv", ','},
                          {"leading-quote.csv", ','},
                          {"quoted-line-break.csv", ','},
                          {"bom.csv", ','},
                          {"utf8-libreoffice.csv", ','},
                          {"cp1252-accents.csv", ','},
                          {"mixed-utf8-cp1252.csv", ','},
                          {"hyphen-parts.csv", ','},
                          {"cable-hyphens.csv", ','},
                          {"semicolon-decimal-comma.csv", ';', {"$5.00", "$6.00", "$7.50"}},
                          {"trailing-fields.csv", ','},
                          {"de-decimal-comma-semicolon.csv", ';', deDecimalComma},
                          {"de-decimal-comma-semicolon-quoted.csv", ';', deDecimalComma},
                          {"de-decimal-comma-semicolon-cp1252.csv", ';', deDecimalComma},
                          {"de-decimal-comma-tab.csv", '\t', deDecimalComma},
                          {"de-decimal-comma-tab-quoted.csv", '\t', deDecimalComma},
                          {"de-mixed-semicolon.csv", ';', deMixed},
                          {"de-mixed-tab-quoted.csv", '\t', deMixed}};
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QChar sep = QLatin1Char(c.sep);
        const QByteArray original = vxtest::readFile(kListsData + name);
        const QString path = vxtest::Sandbox::current()->writeFile(QStringLiteral("lists/") + name, original);
        const QJsonArray expected = pythonTable(path, sep);
        ASSERT_GE(expected.size(), 2) << qPrintable(name);
        EXPECT_EQ(ourTable(vxtest::readFile(path), sep), expected) << qPrintable(name);
        EXPECT_TRUE(PriceListLoader::alternateListProblem(vxtest::readFile(path)).isEmpty()) << qPrintable(name);

        for (const LocaleValues& locale : {LocaleValues::english(), LocaleValues::german()}) {
            PriceTable table;
            bool currencyError = false;
            ASSERT_TRUE(PriceListLoader::mergeAlternateList(vxtest::readFile(path), 1, locale, table, currencyError))
                << qPrintable(name);
            ASSERT_EQ(table.rowCount(), expected.size()) << qPrintable(name);
            for (int i = 0; i < table.rowCount(); ++i) {
                const QJsonArray row = expected[i].toArray();
                const QString price = c.prices.isEmpty() ? row[2].toString() : c.prices.value(i);
                EXPECT_EQ(table.row(i), (PriceRow{row[0].toString().toUpper(), row[1].toString(), price, "1"}))
                    << qPrintable(name) << " " << qPrintable(locale.decimalSeparator);
            }
            if (!c.prices.isEmpty()) {
                EXPECT_FALSE(currencyError) << qPrintable(name);
            }
        }

        // "Add to..." replaces the first part's line and appends a new one; Python and we agree.
        const QString first = expected[0].toArray()[0].toString();
        ASSERT_TRUE(AlternatePriceListWriter::addPart(path, first.toLower(), "Replaced \"24\" x", Decimal{150, 0}, 2));
        ASSERT_TRUE(AlternatePriceListWriter::addPart(path, "NEW-1", "Added, \u0141\u00f3d\u017a", Decimal{5, 1}, 2));
        const QByteArray after = vxtest::readFile(path);
        bool wasUtf8 = false;
        CsvReader::decode(original, &wasUtf8);
        // "Ł" has no Windows-1252 byte: a Windows-1252 list gains the mark, a UTF-8 one stays as it was.
        EXPECT_EQ(CsvReader::hasUtf8Mark(after), !wasUtf8 || CsvReader::hasUtf8Mark(original)) << qPrintable(name);
        const QJsonArray reread = pythonTable(path, sep);
        EXPECT_EQ(ourTable(after, sep), reread) << qPrintable(name) << after.toStdString();
        ASSERT_EQ(reread.size(), expected.size() + 1) << qPrintable(name);
        EXPECT_EQ(reread[0].toArray(), (QJsonArray{first, "Replaced \"24\" x", "$150.00"})) << qPrintable(name);
        for (qsizetype i = 1; i < expected.size(); ++i)
            EXPECT_EQ(reread[i], expected[i]) << qPrintable(name);
        EXPECT_EQ(reread.last().toArray(), (QJsonArray{"NEW-1", "Added, \u0141\u00f3d\u017a", "$0.50"}))
            << qPrintable(name);
        EXPECT_TRUE(PriceListLoader::alternateListProblem(after).isEmpty()) << qPrintable(name);
        // The lines after the replaced one keep their bytes, unless a Windows-1252 list with bytes
        // above ASCII had to become UTF-8.
        const bool ascii = std::all_of(original.cbegin(), original.cend(), [](char ch) { return uchar(ch) < 0x80; });
        if (wasUtf8 || ascii) {
            qsizetype second = original.indexOf(expected[1].toArray()[0].toString().toUtf8());
            if (second > 0 && original[second - 1] == '"')
                --second;
            EXPECT_TRUE(after.contains(original.sliced(second))) << qPrintable(name) << after.toStdString();
        }
    }
}

// A German price list read with its comma is priced a hundred times too high: it reads with its
// semicolon, and the price window shows the decimal comma's price. A list that reads as prices
// with two separators, each cutting numbers or quoted texts, is refused with the reason by the
// loader, the alternate-list dialog and "Add to...", and prices nothing.
TEST(PriceListLoader, DecimalCommaListsPriceRightAndAmbiguousListsAreRefused) {
    const Folders f = makeFolders();
    QStringList paths(10);
    paths[0] = list("schrauben.csv", "K-1;Schraube M4x0,7;0,12\r\n");
    const QByteArray ambiguous = "K-7;\"Schraube\" M4x0,7;0,12\r\nK-8;\"Mutter\" M4x0,7;0,05\r\n";
    paths[1] = list("ambiguous.csv", ambiguous);
    const PriceLoadResult r = PriceListLoader::load(inputs(f, paths));
    EXPECT_EQ(rowOf(r, "K-1"), (PriceRow{"K-1", "Schraube M4x0,7", "$0.12", "1"}));
    EXPECT_EQ(r.table->find("K-7"), -1);
    EXPECT_EQ(r.table->find("K-7;\"SCHRAUBE\" M4X0"), -1);
    EXPECT_FALSE(r.currencyError);
    EXPECT_TRUE(r.failedFiles.isEmpty());
    EXPECT_EQ(r.ambiguousFiles, QStringList{paths[1]});
    EXPECT_EQ(r.messages(),
              QStringList{"The following file was not loaded: its lines read as prices with more than one separator, "
                          "so which prices are meant cannot be told.\r\n\r\n" +
                          paths[1] +
                          "\r\n\r\nSave a list with its fields in double quotes, or with TABs between them."});

    PricingModel window(r.table);
    window.FillPartNumberMatches("K-1");
    for (const LocaleValues& locale : {LocaleValues::english(), LocaleValues::german()}) {
        const auto shown = window.ShowPartPrice("K-1", locale);
        ASSERT_TRUE(shown);
        EXPECT_DOUBLE_EQ(shown->pricing.value_or(-1), 0.12);
    }

    // Only comma, semicolon and TAB are rivals: hyphens fill part numbers and descriptions.
    EXPECT_FALSE(CsvReader::detect(u"P-1,Cable-3-5,1,234.00\nP-2,Cable-4-6,2,345.00\n").ambiguous);
    const CsvReader::Detection d = CsvReader::detect(CsvReader::decode(ambiguous));
    EXPECT_TRUE(d.ambiguous);
    EXPECT_EQ(d.rivals, (QList<QChar>{QLatin1Char(','), QLatin1Char(';')}));
    const QString why = "The lines read as prices with a comma or a semicolon between the fields, and the comma cuts "
                        "numbers or quoted texts apart, so which prices are meant cannot be told. Save the list with "
                        "its fields in double quotes, or with TABs between them.";
    EXPECT_EQ(PriceListLoader::alternateListProblem(ambiguous), why);
    QString problem;
    EXPECT_FALSE(AlternateSlots::isValidFile(paths[1], &problem));
    EXPECT_EQ(problem, why);
    EXPECT_TRUE(AlternateSlots::invalidFileMessage(problem).contains(why));
    PriceTable table;
    bool currencyError = false, refused = false;
    EXPECT_FALSE(PriceListLoader::mergeAlternateList(ambiguous, 2, LocaleValues::english(), table, currencyError,
                                                     nullptr, QString(), &refused));
    EXPECT_TRUE(refused);
    EXPECT_EQ(table.rowCount(), 0);
    QString error;
    EXPECT_FALSE(AlternatePriceListWriter::addPart(paths[1], "K-9", "Neu", Decimal{150, 2}, 2, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(vxtest::readFile(paths[1]), ambiguous);

    // A quote left open at a list's end would take an added line into its field: refused too.
    const QByteArray open = "A-1,Cable,$1.00\r\nA-2,\"Open description";
    const QString openList = list("open.csv", open);
    error.clear();
    EXPECT_FALSE(AlternatePriceListWriter::addPart(openList, "K-9", "Neu", Decimal{150, 2}, 2, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(vxtest::readFile(openList), open);
}

// What the loader refuses, with the reason the alternate-list dialog shows; a line of nothing but
// separators keeps three fields.
TEST(PriceListLoader, ListProblemsNameTheirReason) {
    struct Case {
        QByteArray bytes;
        const char* problem; // "" loads
    };
    const Case cases[] = {
        {"A,B,$1\r\n", ""},
        {QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\0<<>>", 27), "The file is not a text file."},
        {"\r\n \r\n", "The file holds no price lines."},
        {"A,B,$1\r\nC,D,\r\n", "Line 2 has no price."},
        {"A,B,$1\n\nC;D\n", "Line 3 has fewer than three fields (part number, description, price)."},
        {"\"A\",\"two\r\nlines\",$1\r\nC,D\r\n", "Line 3 has fewer than three fields (part number, description, "
                                                 "price)."},
        {"A,B,$1," + QByteArray(200000, ',') + "\r\n", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PriceListLoader::alternateListProblem(c.bytes), QString::fromUtf8(c.problem))
            << c.bytes.left(60).toStdString();
    EXPECT_EQ(CsvReader::records(QString(",,,,,,"), QLatin1Char(','), 3).value(0).fields.size(), 3);
}
