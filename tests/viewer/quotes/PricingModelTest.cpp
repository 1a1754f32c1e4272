// The price window's rules without its window, "Add to..." and the queued loads.
#include "viewer/quotes/PricingModel.h"
#include "Sandbox.h"
#include "common/RegUtils.h"
#include "platform/ZipArchive.h"
#include "viewer/quotes/AlternatePriceListWriter.h"
#include "viewer/quotes/CsvReader.h"
#include "viewer/quotes/PriceListLoads.h"
#include "viewer/quotes/QuoteSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

using namespace vx;
using namespace vx::viewer::quotes;

namespace {

PriceTablePtr sampleTable() {
    auto t = std::make_shared<PriceTable>();
    // The description has embedded quote marks and a trailing space; the match list keeps that raw
    // text, while ShowPartPrice returns it trimmed.
    t->append({"VT4410-A2", "Tower \"4410\" ", "$1,299.00", "0"});
    t->append({"VT4410-A2#ABA", "Tower, US", "$1,309.00", "0"});
    // A lowercase part that shares the "vt44" prefix shows that matching ignores letter case.
    t->append({"vt4410-lower", "odd case", "$5", "0"});
    // The last field of the first KS200 row is 3, the slot whose description MatchesPricesAndHints
    // registers as Dealer.csv; the KS200 lookup there is hinted as coming from that list.
    t->append({"KS200", "Keyboard", "$25.5", "3"});
    t->append({"KS200", "Keyboard again", "$99", "0"});
    t->append({"CALL", "Call us", "Call", "0"});
    return t;
}

} // namespace

TEST(PricingModel, MatchesPricesAndHints) {
    // Slot 3 is given a description so the hints for the KS200 row can name "Dealer.csv".
    WriteRegString(kPricingSection, kAlternateDescriptionValue + "3", "Dealer.csv");
    PricingModel m(sampleTable());
    EXPECT_TRUE(m.FillPartNumberMatches("").isEmpty());
    // Matching is a case-insensitive prefix search in table order, and each entry is "part = raw
    // description"; the KS and CALL rows are left out.
    EXPECT_EQ(m.FillPartNumberMatches("vt44"),
              QStringList({"VT4410-A2 = Tower \"4410\" ", "VT4410-A2#ABA = Tower, US", "vt4410-lower = odd case"}));
    // Unlike matching, the listed check and ShowPartPrice need the exact letter case.
    EXPECT_TRUE(m.IsListedPartNumber("VT4410-A2"));
    EXPECT_FALSE(m.IsListedPartNumber("vt4410-a2"));
    // "$1,299.00" is read as 1299 under English number rules.
    const auto tower = m.ShowPartPrice("VT4410-A2", LocaleValues::english());
    ASSERT_TRUE(tower);
    EXPECT_EQ(tower->description, "Tower \"4410\""); // quote marks stay, as add, re-price and save keep them
    EXPECT_EQ(tower->pricing, 1299.0);
    EXPECT_FALSE(tower->alternate);
    EXPECT_EQ(tower->pricingHint, "U.S. Dollars| Current Internet Price in U.S. Dollars");
    EXPECT_FALSE(m.ShowPartPrice("vt4410-a2", LocaleValues::english()));

    m.FillPartNumberMatches("KS");
    // The German locale still reads "$25.5" as 25.5, and the hint still names dollars.
    const auto ks = m.ShowPartPrice("KS200", LocaleValues::german());
    ASSERT_TRUE(ks);
    EXPECT_EQ(ks->pricing, 25.5); // the first row of a part listed twice
    EXPECT_TRUE(ks->alternate);
    EXPECT_EQ(ks->partHint, "From Dealer.csv");
    EXPECT_EQ(ks->pricingHint, "U.S. Dollars| Current Price in U.S. Dollars as listed in Dealer.csv");

    m.FillPartNumberMatches("CALL");
    // A price of "Call" gives a result with no pricing value, and, not being from an alternate
    // list, no part hint.
    const auto call = m.ShowPartPrice("CALL", LocaleValues::english());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->description, "Call us");
    EXPECT_FALSE(call->pricing);
    EXPECT_TRUE(call->partHint.isEmpty());

    struct Case {
        double rate, discount;
        bool shown;
        double exchange, discounted;
    };
    // Traced: 100 at rate 1.5 is 150, and 10 % off gives 135; with shown false the rate is
    // ignored, so 100 and 90; rate 0 gives 0 for both.
    for (const Case& c : {Case{1.5, 10, true, 150, 135}, Case{1.5, 10, false, 100, 90}, Case{0, 0, true, 0, 0}}) {
        const auto r = PricingModel::RecalculatePrices(100, c.rate, c.discount, c.shown);
        EXPECT_DOUBLE_EQ(r.exchangePrice, c.exchange);
        EXPECT_DOUBLE_EQ(r.discountedPrice, c.discounted);
    }
}

TEST(PricingModel, SelectionRecentVersionAndMenu) {
    struct Cut {
        const char* selection;
        const char* part;
    };
    // The cases expect whitespace to go, text from '#' or from a run of x in either case to be
    // dropped, and the rest cut to eight characters ("VT4410-A2" becomes "VT4410-A").
    for (const Cut& c : {Cut{"VT4410-A2 #ABA", "VT4410-A"}, Cut{"#ABA", ""}, Cut{"abcxxx", "abc"},
                         Cut{" \t\r\nKS 200xx1\r\n  ", "KS200"}, Cut{"ABCXXX", "ABC"}, Cut{"VT4410", "VT4410"}})
        EXPECT_EQ(PricingModel::cutSelection(QString::fromUtf8(c.selection)), QString::fromUtf8(c.part)) << c.selection;

    PricingModel m;
    // Twenty-five adds leave 19 entries, newest first.
    for (int i = 0; i < 25; ++i)
        m.AddToRecentPartNumbers(QString("P%1").arg(i), QString("P%1 = part %1").arg(i));
    EXPECT_EQ(m.recent().size(), 19);
    EXPECT_EQ(m.recent().first(), "P24 = part 24");
    // Adding an entry that is already listed moves it to the front instead of adding a second
    // copy.
    m.AddToRecentPartNumbers("P10", "P10 = part 10");
    EXPECT_EQ(m.recent().first(), "P10 = part 10");
    EXPECT_EQ(m.recent().count("P10 = part 10"), 1);
    EXPECT_EQ(m.recent().size(), 19);
    // After the re-add the list starts P10, P24, P23, P22, so index 3 is P22; choosing it returns
    // its part number and moves it to the front.
    EXPECT_EQ(m.chooseRecent(3), "P22");
    EXPECT_EQ(m.recent().first(), "P22 = part 22");

    // A zero date gives only the version number.
    EXPECT_EQ(PricingModel::versionLabel(0, 496).caption, "Version 496");
    const auto dated = PricingModel::versionLabel(41145, 496); // 2012-08-24
    EXPECT_EQ(dated.caption, "IPL downloaded on \r\nAugust 24, 2012");
    EXPECT_EQ(dated.hint, "Quelt Internet Price List downloaded on August 24, 2012, Version 496");

    EXPECT_TRUE(PricingModel::isDollarBased(LocaleValues::english()));
    EXPECT_FALSE(PricingModel::isDollarBased(LocaleValues::german()));

    // Ten slots with entries at indexes 0 and 3: the menu lists both lists, with ".csv" taken off
    // the end only, then a new-list item with slot 0.
    QStringList d(10);
    d[0] = "Dealer.csv";
    d[3] = "Other.list.csv";
    auto menu = PricingModel::addToMenu(d);
    ASSERT_EQ(menu.size(), 3);
    EXPECT_EQ(menu[1].caption, "Other.list");
    EXPECT_EQ(menu[2].slot, 0);
    EXPECT_EQ(menu[2].caption, "My Alternate Price List");
    // Once the tenth entry is filled the new-list item is gone and the last item is slot 10, so
    // list slots count from 1.
    d[9] = "Ten.csv";
    EXPECT_EQ(PricingModel::addToMenu(d).size(), 3);
    EXPECT_EQ(PricingModel::addToMenu(d).last().slot, 10);
}

TEST(AlternatePriceListWriter, AddsReplacesAndKeepsTheFileShape) {
    auto* box = vxtest::Sandbox::current();
    // 123450 with scale 2 is written as $1234.50; the last addPart argument is the number of
    // decimals written.
    const Decimal price{123450, 2};
    // A new list.
    const QString fresh = box->path("lists/My Alterenate Price List.csv");
    // A new file gets comma separators, CRLF endings and every field quoted, with the part trimmed
    // and inner quotes doubled.
    ASSERT_TRUE(AlternatePriceListWriter::addPart(fresh, " VT-1 ", "14\" screen", price, 2));
    EXPECT_EQ(vxtest::readFile(fresh), "\"VT-1\",\"14\"\" screen\",\"$1234.50\"\r\n");
    // A line in other letter case is replaced in place, keeping its own part text; a lone-quote
    // line of the old writer still reads and stays as it was.
    const QString semi = box->writeFile("lists/semi.csv", "\"A\";\"the \"old\" one\";\"$1\"\n"
                                                          "vt-2;Old;5,00\n"
                                                          "C;Third;$3\n");
    // The match ignores case, so "vt-2" keeps its own text; the line break in the description
    // becomes a space, and the file's semicolons and LF endings are kept.
    ASSERT_TRUE(AlternatePriceListWriter::addPart(semi, "VT-2", "New\r\ntext", Decimal{5, 1}, 2));
    EXPECT_EQ(vxtest::readFile(semi), "\"A\";\"the \"old\" one\";\"$1\"\n"
                                      "\"vt-2\";\"New text\";\"$0.50\"\n"
                                      "C;Third;$3\n");
    // A part with no matching line is appended after the last line.
    ASSERT_TRUE(AlternatePriceListWriter::addPart(semi, "NEW", "Added", Decimal{7, 0}, 2));
    EXPECT_TRUE(vxtest::readFile(semi).endsWith("C;Third;$3\n\"NEW\";\"Added\";\"$7.00\"\n"));
    // The file reads back through the lists' own reader.
    const QStringList lines = CsvReader::lines(vxtest::readFile(fresh));
    EXPECT_EQ(CsvReader::splitLine(lines[0], CsvReader::detectSeparator(lines)),
              QStringList({"VT-1", "14\" screen", "$1234.50"}));
    // A list that cannot be written stays as it was.
    const QString blocked = box->writeFile("lists/blocked", "x") + "/list.csv";
    QString error;
    EXPECT_FALSE(AlternatePriceListWriter::addPart(blocked, "X", "Y", price, 2, &error));
    EXPECT_FALSE(error.isEmpty());

    // Registering fills the first free slot.
    WriteRegString(kPricingSection, kAlternateDescriptionValue + "1", "Taken");
    // Slot 1 is taken, so the list goes into slot 2, described by its file name without the
    // extension.
    EXPECT_EQ(AlternatePriceListWriter::registerNewList("/home/u/My List.csv"), 2);
    EXPECT_EQ(ReadRegString(kPricingSection, kAlternateDescriptionValue + "2", ""), "My List");
    EXPECT_EQ(ReadRegString(kPricingSection, kAlternateFileValue + "2", ""), "/home/u/My List.csv");
}

TEST(PriceListLoads, RequestsDuringALoadQueueOneMore) {
    auto* box = vxtest::Sandbox::current();
    const QString app = box->path("app"), data = box->path("data");
    QDir().mkpath(app);
    QDir().mkpath(data);
    // The archive holds one tab-separated member with a header line and a single price row.
    ASSERT_TRUE(writeZipFile(data + "/IPL.KV",
                             {ZipMember{"IPL.DAI", "PartNumber\tDescription\tListPrice\r\nA\tB\t$1\r\n"}}, QString()));
    int snapshots = 0;
    // The snapshot callback is counted to show how many loads actually started.
    PriceListLoads loads([&]() {
        ++snapshots;
        PriceLoadInputs in;
        in.appDataDir = app;
        in.dataSourcesDir = data;
        return in;
    });
    int done = 0;
    QObject::connect(&loads, &PriceListLoads::loaded, [&](const PriceLoadResult& r) {
        ++done;
        EXPECT_TRUE(r.hasPrices());
    });
    // The first request starts a load; the two made while it runs fold into one more, so two loads
    // and two snapshots are expected.
    loads.request();
    loads.request();
    loads.request();
    QElapsedTimer t;
    t.start();
    // The loaded handler runs only while events are processed here, for at most ten seconds.
    while (done < 2 && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Waits for any running load before the checks and before loads goes out of scope.
    loads.waitForIdle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(snapshots, 2);
    ASSERT_TRUE(loads.table());
    EXPECT_EQ(loads.table()->find("A"), 0);
}
