// kvprep --package: the member of a package as the page opening rewrites it, then the
// pre-processor's report.
#include "Sandbox.h"
#include "ToolRun.h"

#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(Kvprep, PackageMemberRewritten) {
    const QString pkg = vxtest::Sandbox::current()->path("src/Doc.KV");
    ASSERT_TRUE(writeZipFile(pkg,
                             {{"Doc.html", "<html><body><TSNav navHeading=\"One\"></TSNav>a<TSNav navHeading=\"Two\">"
                                           "</TSNav><p style=\"font-size: 12px;\">b</p></body></html>"}},
                             "01022013.9"));
    const vxtest::ToolRun run =
        vxtest::runTool(KVPREP_PROGRAM, {"--package", pkg, "DOC.HTML", "--larger-fonts"}, 30000);
    ASSERT_EQ(run.exitCode, 0) << run.err.constData();
    const qsizetype split = run.out.indexOf("--- pre-processed\n");
    ASSERT_GT(split, 0);
    const QByteArray rewritten = run.out.left(split);
    EXPECT_TRUE(rewritten.contains("<kvheader src=\""));
    EXPECT_TRUE(rewritten.contains("<kvSection name=\"One\"></kvSection>"));
    EXPECT_TRUE(rewritten.contains("<page>\r<kvSection name=\"Two\"></kvSection>"));
    EXPECT_TRUE(rewritten.contains("font-size: 14px;"));
    EXPECT_TRUE(run.out.mid(split).contains("--- sections\nOne "));
    EXPECT_TRUE(run.out.contains("header: "));
    // A member that is not there, a file that is no package.
    EXPECT_EQ(vxtest::runTool(KVPREP_PROGRAM, {"--package", pkg, "none.html"}, 30000).exitCode, 1);
    EXPECT_EQ(vxtest::runTool(KVPREP_PROGRAM, {"--package", pkg + "x", "Doc.html"}, 30000).exitCode, 1);
}
