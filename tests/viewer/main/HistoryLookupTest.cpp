// The history list and the lookup matcher.
#include "catalog/QueltTree.h"
#include "platform/DateTime.h"
#include "viewer/main/History.h"
#include "viewer/main/Lookup.h"
#include "viewer/pages/PopoutLayout.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace vx;
using namespace vx::viewer;

// opened returns the checked index. Over 25 opens it counts 0 to 19 and then stays at 19, so
// documents 1 to 5 fall off the front and "6" becomes the oldest entry kept.
TEST(History, KeepsTheLastTwentyOldestFirst) {
    HistoryList h;
    // A new, empty list reports its button as disabled.
    EXPECT_FALSE(h.buttonEnabled());
    for (int i = 1; i <= 25; ++i)
        EXPECT_EQ(h.opened(QString("Doc %1").arg(i), QString::number(i), false, false), std::min(i, 20) - 1);
    ASSERT_EQ(h.entries().size(), 20);
    EXPECT_EQ(h.entries().first().recordId, "6");
    EXPECT_EQ(h.entries().last().recordId, "25");
    EXPECT_TRUE(h.buttonEnabled());
    EXPECT_EQ(h.checkedIndex(), 19);
    // Neither the home page nor a folder is listed; the check moves off.
    EXPECT_EQ(h.opened("Home", "1000", true, false), -1);
    EXPECT_EQ(h.opened("Folder", "1001", false, true), -1);
    EXPECT_EQ(h.checkedIndex(), -1);
    EXPECT_EQ(h.entries().size(), 20);
}

// Entries run oldest first, so forward moves toward index 0 and backward toward the end. From C at
// index 2, forward returns the new index 1, and each move gives a false value at its end of the
// list.
TEST(History, MovesAndEnds) {
    HistoryList h;
    h.opened("A", "1", false, false);
    h.opened("B", "2", false, false);
    h.opened("C", "3", false, false);
    EXPECT_FALSE(h.backward()); // the last entry is checked: Ctrl+Down does nothing
    EXPECT_EQ(h.forward(), 1);
    // Reopening id "1" checks its existing entry at index 0 rather than appending a fourth one.
    h.opened("A", "1", false, false);
    EXPECT_EQ(h.checkedIndex(), 0);
    EXPECT_FALSE(h.forward()); // Ctrl+Up on the first does nothing
    EXPECT_EQ(h.backward(), 1);
}

// Entries are matched by record id, not by caption. The two "Overview" pages keep separate tags,
// and reopening id 10 brings back its tag of 400.
TEST(History, TwoDocumentsNamedAlikeKeepTheirOwnEntries) {
    HistoryList h;
    h.opened("Overview", "10", false, false);
    h.checkedEntry()->tag = 400;
    h.opened("Overview", "20", false, false);
    ASSERT_EQ(h.entries().size(), 2);
    EXPECT_EQ(h.checkedEntry()->tag, 0);
    h.checkedEntry()->tag = 900;
    h.opened("Overview", "10", false, false);
    EXPECT_EQ(h.checkedEntry()->tag, 400);
}

TEST(History, DateText) {
    // today is noon on 29 June 2012. A time of 0.9 on the same date still reads "Today", so only
    // the day is compared. Dates two or more days away are spelled out with weekday and ordinal
    // suffix.
    const TDateTime today = fromQDate(QDate(2012, 6, 29)) + 0.5;
    EXPECT_EQ(StatusDateText(fromQDate(QDate(2012, 6, 29)) + 0.9, today), "Today");
    EXPECT_EQ(StatusDateText(fromQDate(QDate(2012, 6, 28)), today), "Yesterday");
    EXPECT_EQ(StatusDateText(fromQDate(QDate(2012, 6, 30)), today), "Tomorrow");
    EXPECT_EQ(StatusDateText(fromQDate(QDate(2012, 6, 27)), today), "Wednesday - June 27th, 2012");
    EXPECT_EQ(StatusDateText(fromQDate(QDate(2012, 6, 22)), today), "Friday - June 22nd, 2012");
}

namespace {

// Adds five top-level nodes in order, so their tree indexes 0 to 4 are the numbers that follow "="
// in the lookup lines below.
void build(TQueltTree& t) {
    const char* const nodes[][2] = {{"1", "Home"},
                                    {"2", "Rack Server 740"},
                                    {"3", "Server Rack Kit"},
                                    {"4", "Notebooks = Light | Thin"},
                                    {"H42", "Desktop Tower"}};
    for (const auto& n : nodes)
        t.AddChild(nullptr, QString::fromUtf8(n[1]))->Record_ID = QString::fromUtf8(n[0]);
}

} // namespace

// A line is the caption with each matched part wrapped in "|", then "=" and the node index. Query
// words match substrings in any order and any case, so "ack ver" marks "ack" in Rack and "ver" in
// Server. "h42" matches no caption but does match the record id "H42", giving node 4 with no
// marks. Blank input gives no lines.
TEST(Lookup, Table) {
    TQueltTree t;
    build(t);
    struct Case {
        const char* typed;
        QStringList lines;
    } cases[] = {
        {"rack serv", {"|Rack| |Serv|er 740=1"}},
        {"serv rack", {"|Serv|er |Rack| Kit=2"}},
        {"ack ver", {"R|ack| Ser|ver| 740=1"}},
        {"SERVER", {"Rack |Server| 740=1", "|Server| Rack Kit=2"}},
        {"h42", {"Desktop Tower=4"}},
        {"2", {"Rack Server 740=1"}}, // "2" is no caption's part: the id
        {"   ", {}},
        {"nothing", {}},
        {"= light", {"Notebooks |=| |Light| | Thin=3"}},
    };
    for (const Case& c : cases) {
        QStringList lines;
        for (const LookupLine& l : runLookup(t, QString::fromUtf8(c.typed)))
            lines << l.text();
        EXPECT_EQ(lines, c.lines) << c.typed;
    }
    // Index and marks travel apart from the text, so "=" and "|" in captions do not confuse them.
    const QList<LookupLine> m = runLookup(t, "thin");
    ASSERT_EQ(m.size(), 1);
    // Marks are (start, length) pairs into the caption. "Thin" begins after "Notebooks = Light |
    // ", which is 20 characters, and runs for 4.
    EXPECT_EQ(m[0].nodeIndex, 3);
    EXPECT_EQ(m[0].caption, "Notebooks = Light | Thin");
    EXPECT_EQ(m[0].marks, (QList<std::pair<int, int>>{{20, 4}}));
}
