// The query parser, the hint and the grids, and the text and date search over a hand-made tree.
#include "Sandbox.h"

#include "catalog/QueltTree.h"
#include "viewer/search/SearchEngine.h"
#include "viewer/search/SearchGroups.h"
#include "viewer/search/SearchIndex.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace vx;
using namespace vx::viewer;

namespace {

// Home page, then folder "F" holding documents A..D with the given index texts.
struct Catalogue {
    TQueltTree tree;
    // Builds the tree in insertion order: item 0 is Home (record "100"), item 1 is the folder "F",
    // and items 2 onward are documents A, B, C… with files A.KV, B.KV and so on. An empty text
    // leaves the document without an index action, so it has no searchable text.
    explicit Catalogue(const QStringList& texts) {
        TQueltTreeNode* home = tree.AddChild(nullptr, "Home");
        home->Record_ID = "100";
        TQueltTreeNode* folder = tree.AddChild(nullptr, "Folder");
        folder->Record_ID = "F";
        for (int i = 0; i < texts.size(); ++i) {
            TQueltTreeNode* n = tree.AddChild(folder, QString("Doc %1").arg(QChar('A' + i)));
            n->Record_ID = QString(QChar('A' + i));
            n->Filename = n->Record_ID + ".KV";
            if (!texts[i].isEmpty())
                n->Action = indexAction("01 30, 2012, 14:05:09", texts[i]);
        }
        // Only the folder group "F" is checked, so the documents under it are searched and Home is
        // not; each search needs this marking first.
        markNodesToSearch(tree, {"F"});
    }
    // Returns just the record IDs as a set, so result order and repeats don't affect the
    // comparisons.
    QSet<QString> search(const QString& query, bool photo = false) {
        std::vector<SearchResultItem> results;
        // 128 is the colour given to matched nodes, the same argument the marking test checks as
        // 0x123456.
        textSearch(tree, parseSearchQueryForSearch(query), photo, 128, results);
        QSet<QString> ids;
        for (const auto& r : results)
            ids.insert(r.recordId);
        return ids;
    }
};

} // namespace

TEST(SearchQuery, ParseKeepsCaseAndPhrases) {
    struct Row {
        const char* query;
        QStringList include;
        QStringList exclude;
    };
    // The parser keeps case. A term is opened by a quote glued to a word, so x"a b"y gives "xa b"
    // and then "y". A dash followed by a space negates nothing, so "a - b" includes both words.
    const Row rows[] = {
        {"a -b", {"a"}, {"b"}},
        {"\"a b\"", {"a b"}, {}},
        {"x -\"a b\"", {"x"}, {"a b"}},
        {"-\"a b\"", {}, {"a b"}},
        {"-", {}, {}},
        {"a - b", {"a", "b"}, {}},
        {"-a -b", {}, {"a", "b"}},
        {"\"a b", {"a b"}, {}},
        {"Alpha  BETA", {"Alpha", "BETA"}, {}},
        {"x\"a b\"y", {"xa b", "y"}, {}},
        {"", {}, {}},
    };
    for (const Row& r : rows) {
        const SearchQuery q = parseSearchQuery(QString::fromUtf8(r.query));
        EXPECT_EQ(q.include, r.include) << r.query;
        EXPECT_EQ(q.exclude, r.exclude) << r.query;
    }
}

TEST(SearchQuery, TextSearchTable) {
    // A = "alpha beta gamma", B = "alpha delta", C = "beta gamma", D has no text. For example,
    // "alpha -beta" drops A for its "beta" and keeps B.
    Catalogue cat({"alpha beta gamma", "alpha delta", "beta gamma", ""});
    struct Row {
        const char* query;
        QSet<QString> found;
    };
    // "ALPHA -Delta" finds A even though the parser kept the capitals, so matching ignores case.
    // "\"gamma beta\"" finds nothing, so a phrase must appear in its given order.
    const Row rows[] = {
        {"alpha -beta", {"B"}},          {"\"beta gamma\"", {"A", "C"}}, {"\"gamma beta\"", {}},
        {"-\"beta gamma\"", {"B", "D"}}, {"alpha -", {"A", "B"}}, // a lone "-" excludes nothing
        {"-alpha", {"C", "D"}},                                   // only exclusions: every document without them
        {"\"alpha beta", {"A"}},                                  // an unclosed quote ends at the end of the text
        {"ALPHA -Delta", {"A"}},         {"alpha beta", {"A"}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(cat.search(QString::fromUtf8(r.query)), r.found) << r.query;
}

// With no index text, no include term can match. An exclusion-only query still returns every
// searched document.
TEST(SearchQuery, EmptyIndexFindsNothingUnlessOnlyExclusions) {
    Catalogue cat({"", "", ""});
    EXPECT_TRUE(cat.search("alpha").isEmpty());
    EXPECT_TRUE(cat.search("alpha -beta").isEmpty());
    EXPECT_EQ(cat.search("-beta"), (QSet<QString>{"A", "B", "C"}));
}

// In photo mode the captions "Doc A".."Doc C" are searched. "doc" is in all three and "b" only in
// "Doc B", so B alone matches; without photo mode the empty index finds nothing.
TEST(SearchQuery, PhotoSourceSearchesCaptions) {
    Catalogue cat({"", "", ""});
    EXPECT_EQ(cat.search("doc b", true), QSet<QString>{"B"});
    EXPECT_TRUE(cat.search("doc b").isEmpty());
}

TEST(SearchQuery, MatchesAreMarkedWithTheirFolders) {
    Catalogue cat({"alpha", "beta"});
    std::vector<SearchResultItem> results;
    // 0x123456 is the mark colour that the font checks below expect on the matched node.
    const SearchRunStats stats = textSearch(cat.tree, parseSearchQueryForSearch("alpha"), false, 0x123456, results);
    EXPECT_EQ(stats.matches, 1);
    EXPECT_EQ(stats.searched, 2); // the folder has children: not searched
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].caption, "Doc A");
    // Item 2 is document A, after Home and the folder.
    TQueltTreeNode* a = cat.tree.GetItem(2);
    EXPECT_TRUE(a->Search_Match);
    EXPECT_EQ(a->GetFont().Color, 0x123456);
    EXPECT_TRUE(a->GetFont().Styles & TDCFont::fsBold);
    // The folder of a match is bolded but not itself flagged as a match.
    TQueltTreeNode* folder = cat.tree.GetItem(1);
    EXPECT_FALSE(folder->Search_Match);
    EXPECT_TRUE(folder->GetFont().Styles & TDCFont::fsBold);
    EXPECT_FALSE(cat.tree.GetItem(3)->Search_Match);
    // The next search's marking resets them.
    markNodesToSearch(cat.tree, {"F"});
    // Re-marking clears the match flag, the bold style and the colour set by the previous search.
    EXPECT_FALSE(a->Search_Match);
    EXPECT_FALSE(folder->GetFont().Styles & TDCFont::fsBold);
    EXPECT_EQ(folder->GetFont().Color, 0);
    EXPECT_FALSE(cat.tree.GetItem(0)->Search); // the home page's group is not checked
}

TEST(SearchQuery, CancelStopsBeforeTheNextNodeAndThePumpKeepsItsRhythm) {
    Catalogue cat({"a", "a", "a", "a"});
    bool cancel = false;
    qint64 now = 0;
    int pumps = 0;
    SearchRunHooks hooks;
    hooks.cancel = &cancel;
    // Each clock read moves time forward 20 ms, so elapsed time depends only on how many reads the
    // search makes.
    hooks.clock = [&] { return now += 20; };
    // The first pump sets the cancel flag. The search checks the flag before each node, so it
    // stops after three of the four matching documents.
    hooks.pump = [&] {
        ++pumps;
        cancel = true;
    };
    std::vector<SearchResultItem> results;
    const SearchRunStats stats = textSearch(cat.tree, parseSearchQueryForSearch("a"), false, 1, results, hooks);
    EXPECT_TRUE(stats.cancelled);
    EXPECT_EQ(pumps, 1);
    EXPECT_EQ(stats.matches, 3); // 20 ms per node: the pump ran once 50 ms had passed
}

TEST(SearchQuery, DateSearchWithFromEqualToFindsThatDay) {
    const QString dir = vxtest::Sandbox::current()->path("source");
    Catalogue cat({"", "", "", ""});
    // A on the 28th, B and C on the 29th, D on the 30th. B and C share the searched day.
    const QDate days[] = {{2012, 6, 28}, {2012, 6, 29}, {2012, 6, 29}, {2012, 6, 30}};
    for (int i = 0; i < 4; ++i) {
        TQueltTreeNode* n = cat.tree.GetItem(2 + i);
        // Adding three quarters of a day puts the time late in the day, so a from-equals-to range
        // must still include a time after midnight.
        n->Last_Modified = fromQDate(days[i]) + 0.75;
        // A package whose name differs in case from the manifest's counts as there.
        if (i != 2)
            vxtest::Sandbox::current()->writeFile("source/" + (i == 1 ? n->Filename.toLower() : n->Filename), "x");
    }
    // Home is on the searched day and has a package, but it is never searched, so it adds neither
    // a result nor a count.
    cat.tree.GetItem(0)->Last_Modified = fromQDate(days[1]); // the first node is never searched
    vxtest::Sandbox::current()->writeFile("source/home.KV", "x");
    cat.tree.GetItem(0)->Filename = "home.KV";
    std::vector<SearchResultItem> results;
    // From and To are both the 29th. Of the searched nodes A, B and D, only B falls on that day
    // and has a package.
    const SearchRunStats stats = dateSearch(cat.tree, days[1], days[1], dir, 1, results);
    ASSERT_EQ(results.size(), 1u); // C has no package: skipped, not counted
    EXPECT_EQ(results[0].recordId, "B");
    EXPECT_EQ(stats.searched, 3);
}

TEST(SearchQuery, HintAndGrids) {
    // Include terms are joined with " and ". The exclusions follow after <BR> and bring in the
    // exclusion label.
    const SearchHintText both = searchHint(parseSearchQuery("Big \"red box\" -small"));
    EXPECT_EQ(both.html, "<B><FONT color=\"#800000\">Big</FONT></B> and <B><FONT color=\"#800000\">red box</FONT></B>"
                         "<BR><B><FONT color=\"#800000\">small</FONT></B>");
    EXPECT_TRUE(both.showExclusionLabel);
    // A query with only exclusions lists them joined with " or " and shows no exclusion label.
    const SearchHintText onlyOut = searchHint(parseSearchQuery("-a -b"));
    EXPECT_EQ(onlyOut.html, "<B><FONT color=\"#800000\">a</FONT></B> or <B><FONT color=\"#800000\">b</FONT></B>");
    EXPECT_FALSE(onlyOut.showExclusionLabel);
    EXPECT_EQ(searchHint(parseSearchQuery("")).html, "");

    // Cells are trimmed and blank ones dropped. A cell with several words is quoted, and exclusion
    // cells get a leading dash.
    EXPECT_EQ(queryFromGrids({" big ", "", "red box"}, {"small", " "}), "big \"red box\" -small");
    EXPECT_EQ(queryFromGrids({}, {}), "");
    QStringList rows{"a", "", "", "b", "c"};
    // One blank is taken from the first run of blanks after a filled row and added at the end, so
    // the row count stays at five. The call returns true when a row moved.
    EXPECT_TRUE(closeFirstGap(rows));
    EXPECT_EQ(rows, (QStringList{"a", "", "b", "c", ""}));
    QStringList first{"", "a"};
    EXPECT_FALSE(closeFirstGap(first)); // the first row is not a gap
    // The text is trimmed, and a phrase of several words is quoted.
    EXPECT_EQ(findAfterSearchText(" red box "), "\"red box\"");
    // 1234 ms is shown as seconds with one decimal, using the given separator: "1,2".
    EXPECT_EQ(searchTookText(1234, ','), "The search took 1,2 seconds.");
}
