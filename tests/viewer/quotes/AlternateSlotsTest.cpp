// The alternate-list dialog's slots and button rules, and its OK.
#include "viewer/quotes/AlternateSlots.h"
#include "Sandbox.h"
#include "common/RegUtils.h"
#include "viewer/quotes/QuoteSettings.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace vx;
using namespace vx::viewer::quotes;

TEST(AlternateSlots, ButtonRulesEditsAndOk) {
    auto* box = vxtest::Sandbox::current();
    // The sandbox starts with no stored lists, so slot 1 is empty: adding is allowed, modifying it
    // is not.
    AlternateSlots s = AlternateSlots::load();
    EXPECT_TRUE(s.canAdd());
    EXPECT_FALSE(s.canModify(1));
    const QString empty = box->writeFile("lists/empty.csv", "");
    // add answers with the slot it filled, numbered from 1, and 0 when it refuses the file.
    EXPECT_EQ(s.add(empty), 0); // refused: the dialog shows kInvalidFile
    EXPECT_EQ(s.add("/no/such.csv"), 0);
    QStringList files;
    for (int i = 1; i <= 5; ++i)
        files << box->writeFile(QString("lists/l%1.csv").arg(i), QString("P%1,D,$1\r\n").arg(i).toUtf8());
    // Each accepted file takes the next free slot, so file i lands in slot i + 1.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.add(files[i]), i + 1);
    // A new slot's description is the file's name.
    EXPECT_EQ(s.slot(3).description, "l3.csv");
    EXPECT_FALSE(s.canUp(1));
    EXPECT_TRUE(s.canUp(2));
    EXPECT_TRUE(s.canDown(4));
    EXPECT_FALSE(s.canDown(5));
    EXPECT_FALSE(s.setDescription(2, "")); // a row with a path keeps its description
    EXPECT_EQ(s.slot(2).description, "l2.csv");
    EXPECT_TRUE(s.setDescription(2, "Dealer"));

    s.remove(3); // slots 4 and 5 move up
    EXPECT_EQ(s.slot(3).path, files[3]);
    EXPECT_EQ(s.slot(4).path, files[4]);
    EXPECT_FALSE(s.hasPath(5));
    // moveUp swaps with the slot above: slot 3 now holds files[4] and slot 4 holds files[3], which
    // save checks below.
    EXPECT_TRUE(s.moveUp(4));
    EXPECT_EQ(s.slot(3).path, files[4]);
    // modify replaces the path and keeps the slot's description, so slot 1 stays "l1.csv" although
    // files[2] is l3.csv.
    EXPECT_TRUE(s.modify(1, files[2]));
    EXPECT_EQ(s.slot(1).description, "l1.csv");

    // Ten filled: no more adding.
    AlternateSlots full;
    // The same five files repeat, so duplicate paths are accepted until all ten slots are filled.
    for (int i = 0; i < 10; ++i)
        full.add(files[i % 5]);
    EXPECT_FALSE(full.canAdd());
    EXPECT_EQ(full.add(files[0]), 0);

    // OK writes ten pairs, empty ones included, and deletes both caches.
    WriteRegString(kPricingSection, kAlternateFileValue + "5", "stale");
    const QString app = box->path("app"), data = box->path("data");
    box->writeFile("app/IPL.PLF", "x");
    box->writeFile("data/IPL.PLF", "x");
    // Both IPL.PLF copies exist beforehand so that their deletion can be seen.
    s.save(app, data);
    EXPECT_EQ(ReadRegString(kPricingSection, kAlternateFileValue + "4", "?"), files[3]);
    EXPECT_EQ(ReadRegString(kPricingSection, kAlternateFileValue + "5", "?"), "");
    EXPECT_EQ(ReadRegString(kPricingSection, kAlternateDescriptionValue + "10", "?"), "");
    EXPECT_FALSE(QFile::exists(app + "/IPL.PLF"));
    EXPECT_FALSE(QFile::exists(data + "/IPL.PLF"));
    EXPECT_EQ(AlternateSlots::load().slot(2).description, "Dealer");
}
