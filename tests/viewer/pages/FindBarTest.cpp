// The find bar over a find target: captions, the wrap-around questions, the history shared with
// the search page and the statistics of each new search.
#include "viewer/pages/FindBar.h"
#include "common/MessageBoxes.h"
#include "common/RegUtils.h"
#include "platform/DateTime.h"
#include "platform/SettingsStore.h"
#include "viewer/search/SearchHistory.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace vx;
using namespace vx::viewer;

namespace {

// A text with a selection, searched without regard to case.
class TextTarget : public FindTarget {
public:
    explicit TextTarget(QString text) : m_text(std::move(text)) {}
    int SelStart() const override { return m_start; }
    // Clamps the start into the text and clears the selection length.
    void SetSelStart(int start) override {
        m_start = std::clamp(start, 0, int(m_text.size()));
        m_length = 0;
    }
    int SelLength() const override { return m_length; }
    QString SelText() const override { return m_text.mid(m_start, m_length); }
    // Forward searches begin after the current selection, so repeated calls advance; backward ones
    // begin just before it, and at 0 fail outright because lastIndexOf with -1 would search from
    // the end of the text.
    bool FindNext(const QString& text, bool backward) override {
        const qsizetype at = backward ? (m_start > 0 ? m_text.lastIndexOf(text, m_start - 1, Qt::CaseInsensitive) : -1)
                                      : m_text.indexOf(text, m_start + m_length, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        m_start = int(at);
        m_length = int(text.size());
        return true;
    }

private:
    QString m_text;
    int m_start = 0;
    int m_length = 0;
};

// One scripted action and what the bar must show after it: the caption, and the single box text or
// none.
struct Step {
    const char* action; // "type", "click", "scroll", "untick", "back"
    const char* text;
    int answer; // for questions: mbOK / mbCancel
    bool found;
    const char* caption;
    const char* message; // expected box text, "" for none
};

void run(const char* name, bool changesPage, std::initializer_list<Step> steps) {
    SCOPED_TRACE(name);
    // The needle sits at 40 to 45 of 126 characters, so a selection at 100 lies past the only
    // match.
    TextTarget target(QString(40, '.') + "needle" + QString(80, '.'));
    FindBarLogic bar;
    RecordingMessageBoxes boxes;
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        const QString action = QString::fromUtf8(s.action);
        const QString text = QString::fromUtf8(s.text);
        // Clearing keeps an earlier box from satisfying a later check; the answer list holds the
        // one reply for a question, if one is asked.
        boxes.shown.clear();
        boxes.answers = {s.answer};
        if (action == "type") {
            bar.TextChanged(text, &target);
        } else if (action == "scroll") {
            target.SetSelStart(100);
        } else if (action == "untick") {
            bar.FromBeginningClicked(false);
        } else if (action == "back") {
            bar.BackwardClicked(true, &target);
        } else {
            EXPECT_EQ(bar.FindNextClick(text, target, changesPage, &boxes), s.found);
        }
        EXPECT_EQ(bar.Caption, QString::fromUtf8(s.caption));
        // An empty expected message means no box may appear.
        if (*s.message) {
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown.first().text, QString::fromUtf8(s.message));
        } else {
            EXPECT_TRUE(boxes.shown.isEmpty()) << boxes.shown.value(0).text.toStdString();
        }
    }
}

} // namespace

TEST(FindBar, CasesOnBothPages) {
    // The first click finds the needle at 40 and relabels the button; the next finds nothing after
    // it and asks to wrap; Cancel leaves it unfound, OK finds it again from the top.
    run("found once, then the wrap question", false,
        {{"type", "needle", 0, false, "Find", ""},
         {"click", "needle", 0, true, "Find Next", ""},
         {"click", "needle", mbCancel, false, "Find Next",
          "\"needle\" was not found again.\r\n\r\nSearch from the beginning of the document?"},
         {"click", "needle", mbOK, true, "Find Next",
          "\"needle\" was not found again.\r\n\r\nSearch from the beginning of the document?"}});
    // From 100 the match lies only behind the selection, so the question is asked and OK finds it.
    run("typed after scrolling: offer to start from the beginning", false,
        {{"scroll", "", 0, false, "Find", ""},
         {"type", "needle", 0, false, "Find", ""},
         {"untick", "", 0, false, "Find", ""},
         {"click", "needle", mbOK, true, "Find Next",
          "\"needle\" was not found from the current postion to the beginning of the document.\r\n\r\n"
          "Search from the beginning of the document?"}});
    // Here the box was not unticked, yet the same question appears, and with nothing matched the
    // caption stays Find.
    run("typed after scrolling, searched from the top, not there", false,
        {{"scroll", "", 0, false, "Find", ""},
         {"type", "pin", 0, false, "Find", ""},
         {"click", "pin", mbCancel, false, "Find",
          "\"pin\" was not found from the current postion to the beginning of the document.\r\n\r\n"
          "Search from the beginning of the document?"}});
    // From position 0 a miss brings only a plain note, with no question.
    run("typed at the top", false,
        {{"type", "pin", 0, false, "Find", ""},
         {"click", "pin", 0, false, "Find", "\"pin\" was not found in this document."}});
    // Searching backward from 0 has nothing before it, so the same plain note appears.
    run("backwards from the top", false,
        {{"type", "needle", 0, false, "Find", ""},
         {"back", "", 0, false, "Find", ""},
         {"click", "needle", 0, false, "Find", "\"needle\" was not found in this document."}});
    // A target that changes page words its messages differently: the wrap question on one line and
    // a shorter note for a miss.
    run("changes page", true,
        {{"type", "needle", 0, false, "Find", ""},
         {"click", "needle", 0, true, "Find Next", ""},
         {"click", "needle", mbCancel, false, "Find Next",
          "\"needle\" was not found again.  Search from the beginning of the document?"},
         {"type", "pin", 0, false, "Find", ""},
         {"click", "pin", 0, false, "Find", "\"pin\" was not found"}});
    // Backward on such a target asks about the end of the document rather than the beginning.
    run("changes page backwards", true,
        {{"type", "needle", 0, false, "Find", ""},
         {"click", "needle", 0, true, "Find Next", ""},
         {"back", "", 0, false, "Find Previous", ""},
         {"click", "needle", mbCancel, false, "Find Previous",
          "\"needle\" was not found again.  Search from the end of the document?"}});
}

TEST(FindBar, BackwardsMovesTheSelectionAndRelabels) {
    TextTarget target("one needle two");
    FindBarLogic bar;
    bar.TextChanged("needle", &target);
    ASSERT_TRUE(bar.FindNextClick("needle", target, false, nullptr));
    EXPECT_EQ(target.SelStart(), 4);
    // Ticking backward relabels both the box and the button, unticks the box, and leaves the
    // selection start at 0.
    bar.BackwardClicked(true, &target);
    EXPECT_EQ(bar.FromBeginningCaption, "Fr&om The End");
    EXPECT_EQ(bar.Caption, "Find Previous");
    EXPECT_FALSE(bar.FromBeginning);
    EXPECT_EQ(target.SelStart(), 0);
    bar.BackwardClicked(false, &target);
    EXPECT_EQ(bar.FromBeginningCaption, "Fr&om The Beginning");
    EXPECT_EQ(bar.Caption, "Find Next");
    // With the box ticked the button reads plain Find.
    bar.FromBeginningClicked(true);
    EXPECT_EQ(bar.Caption, "Find");
    bar.FromBeginningClicked(false);
    EXPECT_EQ(bar.Caption, "Find Next"); // after a match
}

TEST(FindBar, HistorySharedWithTheSearchPage) {
    int tick = 0;
    // The clock moves one second further on each call and is reset at the end of the test.
    setClock([&] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)).addSecs(++tick); });
    SearchHistory({"\"a b\" -c"}).Save(); // a query of the search page
    TextTarget target("alpha two words");
    FindBarLogic bar;
    // LoadHistory returns the stored text unchanged, while Items shows each entry with its quote
    // marks removed.
    EXPECT_EQ(bar.LoadHistory(), "\"a b\" -c");
    EXPECT_EQ(bar.Items, QStringList{"a b -c"});

    bar.TextChanged("two words", &target);
    bar.FindNextClick("two words", target, false, nullptr);
    // A new search is stored in quotes at the front, ahead of the search page's entry.
    EXPECT_EQ(SearchHistory::Load().Entries(), (QStringList{"\"two words\"", "\"a b\" -c"}));
    EXPECT_EQ(bar.Items, (QStringList{"two words", "a b -c"}));
    EXPECT_EQ(bar.CurrentSearchText(), "\"two words\"");

    for (int i = 1; i <= 10; ++i) {
        bar.TextChanged(QString("w%1").arg(i), &target);
        bar.FindNextClick(QString("w%1").arg(i), target, false, nullptr);
    }
    const QStringList stored = SearchHistory::Load().Entries();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.first(), "w10");
    EXPECT_EQ(stored.last(), "w1"); // the eleventh text pushed the oldest two out
    EXPECT_FALSE(stored.contains("\"a b\" -c"));

    // One statistics value per new search, none for "Find Next".
    QStringList finds;
    ReadRegValueNames("Stats\\Finds", finds);
    // Eleven new searches so far: two words, then w1 to w10.
    EXPECT_EQ(finds.size(), 11);
    bar.TextChanged("alpha", &target);
    bar.FindNextClick("alpha", target, false, nullptr);
    bar.FindNextClick("alpha", target, false, nullptr);
    finds.clear();
    ReadRegValueNames("Stats\\Finds", finds);
    // Only the first click on alpha counted, taking the total from 11 to 12.
    EXPECT_EQ(finds.size(), 12);
    setClock({});
}

TEST(FindBar, MovingAnEntryKeepsTheOthersAsStored) {
    SearchHistory({"\"a b\" -c", "needle"}).Save();
    TextTarget target("needle");
    FindBarLogic bar;
    bar.LoadHistory();
    bar.TextChanged("needle", &target);
    bar.FindNextClick("needle", target, false, nullptr);
    // The repeated text moves to the front without a duplicate, and the other entry keeps its
    // quote marks as stored.
    EXPECT_EQ(SearchHistory::Load().Entries(), (QStringList{"needle", "\"a b\" -c"}));
}

// The bar's history is read again whenever the settings changed since its last read, whoever
// wrote them: each case changes the stored history after a first read.
TEST(FindBar, HistoryFollowsEveryChangeOfTheSettings) {
    struct Case {
        const char* name;
        std::function<void()> change;
        QStringList shown;
    };
    const Case cases[] = {
        {"the search page saves",
         [] {
             SearchHistory({"fresh", "older"}).Save();
         },
         {"fresh", "older"}},
        {"a plain write of the value", [] { WriteRegString("Search", "Search Text", "\"two words\""); }, {"two words"}},
        {"another value written", [] { WriteRegString("Search", "Unrelated", "x"); }, {"first"}},
        {"the value deleted", [] { DeleteRegValue("Search", "Search Text"); }, {}},
        {"the settings file removed", [] { QFile::remove(SettingsStore::filePathFor(HKEY_CURRENT_USER)); }, {}},
        {"nothing", [] {}, {"first"}},
    };
    // Each case starts from a history of one entry and a bar that has already read it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchHistory({"first"}).Save();
        FindBarLogic bar;
        bar.LoadHistory();
        ASSERT_EQ(bar.Items, QStringList{"first"});
        // An unrelated value or no change leaves the history at first, while a deleted value or a
        // removed settings file empties it.
        c.change();
        FindBarLogic next;
        next.LoadHistory();
        EXPECT_EQ(next.Items, c.shown);
        // The bar that read before the change must match a fresh one, so it cannot keep its
        // earlier list.
        bar.LoadHistory();
        EXPECT_EQ(bar.Items, c.shown);
    }
}
