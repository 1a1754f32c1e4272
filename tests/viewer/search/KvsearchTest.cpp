// The command-line driver: an index run with its status lines, then a query.
#include "SearchFixture.h"

#include "../../tools/ToolRun.h"

using vxtest::SearchCatalogue;

TEST(Kvsearch, IndexThenQuery) {
    SearchCatalogue cat;
    // Runs the tool's index mode on the Worldwide Tessels source, allowing it up to 60000 ms.
    const vxtest::ToolRun index =
        vxtest::runTool(KVSEARCH_PROGRAM, {"index", cat.appData, cat.data, "Worldwide Tessels"}, 60000);
    ASSERT_EQ(index.exitCode, 0) << index.err.constData();
    EXPECT_TRUE(index.out.startsWith("Loading the Search Index...\n"));
    EXPECT_TRUE(index.out.contains("Saving the Search Index...\n"));
    EXPECT_TRUE(index.out.contains("Worldwide Tessels: ")) << index.out.constData();
    // Debug lines only when asked for.
    EXPECT_FALSE(index.err.contains("index run of")) << index.err.constData();

    auto tree = cat.loadTree(vxtest::kWorldwide);
    const vx::TQueltTreeNode* doc = vxtest::firstDocument(*tree);
    // Searches for the first document's title in quotes; a hit is printed as its record id, a tab
    // and its title.
    const vxtest::ToolRun query =
        vxtest::runTool(KVSEARCH_PROGRAM, {"query", cat.appData, cat.data, "2", '"' + doc->Text() + '"'}, 60000);
    ASSERT_EQ(query.exitCode, 0) << query.err.constData();
    EXPECT_TRUE(query.out.contains((doc->Record_ID + "\t" + doc->Text() + "\n").toUtf8())) << query.out.constData();
    EXPECT_FALSE(query.err.contains("index run of")) << query.err.constData();
    // The child process inherits this environment, so setting it here turns on the debug lines for
    // the next run only; unsetting it afterwards keeps later runs quiet.
    qputenv("QT_LOGGING_RULES", "vx.search.debug=true");
    const vxtest::ToolRun asked =
        vxtest::runTool(KVSEARCH_PROGRAM, {"query", cat.appData, cat.data, "2", '"' + doc->Text() + '"'}, 60000);
    qunsetenv("QT_LOGGING_RULES");
    EXPECT_TRUE(asked.err.contains("index run of")) << asked.err.constData();

    // An unknown source name exits with 1, while missing arguments exit with 2.
    EXPECT_EQ(vxtest::runTool(KVSEARCH_PROGRAM, {"index", cat.appData, cat.data, "nowhere"}, 60000).exitCode, 1);
    EXPECT_EQ(vxtest::runTool(KVSEARCH_PROGRAM, {"index"}, 60000).exitCode, 2);
}
