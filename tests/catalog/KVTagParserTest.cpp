// The program's own document tags on the tag scanner.
#include "catalog/KVTagParser.h"
#include "catalog/dcTreeView.h"

#include <gtest/gtest.h>

#include "Sanitizers.h"

#include <QElapsedTimer>
#include <QFile>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>

using namespace vx;

namespace {

// Gives each parse a fresh TKVInfo and a parser bound to it; the parser is declared after info, so
// info is already constructed when its address reaches the parser's constructor.
struct Doc {
    TKVInfo info;
    TKVTagParser parser{&info};
    // Returns the rewritten bytes; what the tags declare (header, footer, sections, defines,
    // NotInPDF ids) stays in info and in the parser's public fields for the tests to inspect.
    QByteArray parse(const QByteArray& s) { return parser.Parse(s); }
};

class TagParserTest : public ::testing::Test {
protected:
    // Anchor numbers come from a counter shared by all parsers, so resetting it before every test
    // makes each test's first section anchor KVBookmark_1000001.
    void SetUp() override { ResetBookmarkCounter(); }
};

} // namespace

TEST_F(TagParserTest, TextWithoutRegisteredTagsPassesThroughUnchanged) {
    // Input without kv tags, including comparison operators in script and style, tags inside a
    // comment, stray or trailing angle brackets, high bytes and the empty string, must come back
    // byte for byte.
    const char* cases[] = {
        "plain text",
        "<html><body><b>bold</b><br/><img src=\"x.jpg\"/></body></html>",
        "<!-- a comment <b> with tags --> after",
        "<script>if (a > b && c < d) x();</script>",
        "<style>p > b { color: red }</style>",
        "stray > and >> here",
        "a lone <",
        "x < y <",
        "</table></p></div>",
        "\x80\x96\xe9 \x97 bytes\r\n",
        "",
    };
    for (const char* c : cases) {
        Doc r;
        // Streaming the case into the assertion names the input that failed.
        EXPECT_EQ(r.parse(c), QByteArray(c)) << c;
    }
}

TEST_F(TagParserTest, HeaderAndFooterTagsLeaveNothingAndNameTheirFiles) {
    Doc r;
    // Tag names match without regard to case; both tags vanish, with or without a blank before the
    // slash, and only their src values are kept in info.
    EXPECT_EQ(r.parse("<p>a<kvHeader src=\"Header.html\"/>b<KVFOOTER src=\"Footer.html\" />c"), "<p>abc");
    EXPECT_EQ(r.info.Header.Src, "Header.html");
    EXPECT_EQ(r.info.Footer.Src, "Footer.html");
    // kvDefine is removed too, while attributes of ordinary tags are left as written.
    EXPECT_EQ(r.parse("<p class=x><kvDefine name=A>z"), "<p class=x>z");
}

TEST_F(TagParserTest, NestedSectionsGiveAnchorsAndTree) {
    Doc r;
    const QByteArray out =
        r.parse("<kvSection name=\"A\">one<kvSection name=\"B\">two</kvSection>three</kvSection>end");
    // Each opening section tag becomes an empty named anchor with the counter's next value and
    // each closing tag vanishes, so the text between them stays in place.
    EXPECT_EQ(out, "<a name=\"KVBookmark_1000001\"></a>one<a name=\"KVBookmark_1000002\"></a>twothreeend");
    const TKVSection* root = r.info.Root();
    // Ending with the current section back at the root shows that every closing tag moved one
    // level up.
    EXPECT_EQ(r.info.Section, root);
    ASSERT_EQ(root->GetCount(), 1);
    EXPECT_EQ(root->GetChild(0)->Title, "A");
    EXPECT_EQ(root->GetChild(0)->Anchor, "KVBookmark_1000001");
    ASSERT_EQ(root->GetChild(0)->GetCount(), 1);
    EXPECT_EQ(root->GetChild(0)->GetChild(0)->Title, "B");
    EXPECT_EQ(root->GetChild(0)->GetChild(0)->Anchor, "KVBookmark_1000002");

    // Anchors stay unique across documents of one run.
    Doc second;
    // The second parser goes on from 1000002 to 1000003, so the counter is not per parser;
    // BookmarkCounter returns the last number handed out.
    EXPECT_EQ(second.parse("<kvSection name=C></kvSection>"), "<a name=\"KVBookmark_1000003\"></a>");
    EXPECT_EQ(BookmarkCounter(), 1000003);

    // The visual tree gets the root, then each section below its parent.
    QStringList lines;
    // Handles given back to AssignSectionTo are addresses of these ints; emplace_back on a deque
    // never moves existing elements, so earlier handles stay valid as later ones are added.
    std::deque<int> nodes; // stable addresses
    // The callback gets the parent's handle, null for the root, and returns the new node's handle;
    // each line records the parent's index and the title, so "-1:" is the untitled root, A hangs
    // under node 0 and B under node 1.
    AssignSectionTo(*root, [&](void* parent, const TKVSection& s) -> void* {
        lines << QString::number(parent ? *static_cast<int*>(parent) : -1) + ":" + s.Title;
        return &nodes.emplace_back(int(lines.size()) - 1);
    });
    EXPECT_EQ(lines, QStringList({"-1:", "0:A", "1:B"}));

    // A tree's nodes are replaced: the root section on top, its children below, data the section.
    TDCCustomTreeView tree;
    // This node must be gone afterwards: a count of three leaves room only for the root, A and B.
    tree.Items().AddChild(nullptr, "old");
    AssignSectionTo(*root, tree.Items());
    ASSERT_EQ(tree.Items().GetCount(), 3);
    TDCTreeNode* top = tree.Items().GetFirstNode();
    EXPECT_EQ(top->Text(), "");
    EXPECT_EQ(top->Data(), root);
    ASSERT_EQ(top->GetCount(), 1);
    EXPECT_EQ(top->GetFirstChild()->Text(), "A");
    EXPECT_EQ(top->GetFirstChild()->GetFirstChild()->Text(), "B");
    EXPECT_EQ(top->GetFirstChild()->GetFirstChild()->Data(), root->GetChild(0)->GetChild(0));
    // No update bracket is left open once the assignment returns.
    EXPECT_FALSE(tree.Items().IsUpdating());
}

TEST_F(TagParserTest, SectionContentKeepsLiteralTextOnceAndTitleIsDecoded) {
    Doc r;
    // The single-quoted title with a blank inside is read whole, and the literal "a < b" in the
    // section is written once.
    EXPECT_EQ(r.parse("<kvSection name='Caf\xe9 menu'>a < b</kvSection>"), "<a name=\"KVBookmark_1000001\"></a>a < b");
    // Titles are stored as converted QStrings, here compared against a UTF-8 literal.
    EXPECT_EQ(r.info.Root()->GetChild(0)->Title, QString::fromUtf8("Café menu"));
}

TEST_F(TagParserTest, IfDefinedSeesOnlyEarlierDefines) {
    Doc r;
    // The first block comes before X is defined and is dropped with its content; the second names
    // x in lower case yet matches, so define names ignore case, and a section inside a kept block
    // still gets its anchor.
    EXPECT_EQ(r.parse("<kvIfDefined name=X>early</kvIfDefined><kvDefine name=\"X\"/>"
                      "<kvIfDefined name=\"x\">late <kvSection name=S>s</kvSection></kvIfDefined>"),
              "late <a name=\"KVBookmark_1000001\"></a>s");
    // A kvDefine without a value stores "True".
    EXPECT_EQ(r.parser.Defines.Value("X"), "True");
}

TEST_F(TagParserTest, NotInPDFBlocksAreRenumberedAcrossNesting) {
    Doc r;
    // An id whose value is NotInPDF, in any case and with surrounding blanks, becomes
    // ID="NotInPDF<n>" with n counting from 0 in document order, whatever section it sits in;
    // other id values stay as written.
    const QByteArray out = r.parse("<p ID=\"NotInPDF\">a<kvSection name=S><div id=NotInPDF>b"
                                   "<table ID=\" notinpdf \">c</table></kvSection><ul id=other>");
    EXPECT_EQ(out, "<p ID=\"NotInPDF0\">a<a name=\"KVBookmark_1000001\"></a><div ID=\"NotInPDF1\">b"
                   "<table ID=\"NotInPDF2\">c</table><ul id=other>");
    // The generated ids are listed in the order they were given.
    EXPECT_EQ(r.parser.NotInPDFIds, QStringList({"NotInPDF0", "NotInPDF1", "NotInPDF2"}));
}

TEST_F(TagParserTest, BlockAttributesAreNormalised) {
    // Blanks around '=' are dropped, line breaks and tabs between attributes become one space, a
    // self-closing slash is removed, and quoting and case are kept as written.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<table width = \"100%\">", "<table width=\"100%\">"},
        {"<table width= \"100%\">", "<table width=\"100%\">"},
        {"<table width =\"100%\">", "<table width=\"100%\">"},
        {"<table\r\nwidth=\"100%\"\r\n>", "<table width=\"100%\">"},
        {"<table\nwidth=\"100%\"\tborder=1>", "<table width=\"100%\" border=1>"},
        {"<p/>", "<p>"},
        {"<P class=\"a b\">", "<P class=\"a b\">"},
        // Valueless attributes keep their names.
        {"<table border>", "<table border>"},
        {"<td nowrap><table nowrap width=1>", "<td nowrap><table nowrap width=1>"},
        // Single quotes hold blanks together.
        {"<div class='a b' id=x>", "<div class='a b' id=x>"},
        {"<div class= 'a b' id=x>", "<div class='a b' id=x>"},
        // An apostrophe inside an unquoted value opens no quote.
        {"<div title=O'Brien id=NotInPDF>", "<div title=O'Brien ID=\"NotInPDF0\">"},
        // Duplicates take the first value, as lookups do.
        {"<p a=1 A=2>", "<p a=1 A=1>"},
    };
    for (const auto& c : cases) {
        // A fresh parser per case, so the NotInPDF case expects numbering from 0.
        Doc r;
        EXPECT_EQ(r.parse(c.in), QByteArray(c.out)) << c.in;
    }
}

TEST_F(TagParserTest, SystemLinks) {
    // Link content is kept when present; an empty system link gets the last segment of its path,
    // without the query, between escaped angle brackets; ordinary anchors and sections inside them
    // are handled as usual.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"<a href=\"system://App/Price\">label <b>x</b></a>", "<a href=\"system://App/Price\">label <b>x</b></a>"},
        {"<a href=\"system://App/Price\"></a>", "<a href=\"system://App/Price\">&lt;Price&gt;</a>"},
        {"<a href=\"SYSTEM://Price\">label</a>", "<a href=\"SYSTEM://Price\"></a>"},
        {"<a href=\"system://App/Price?x=1&y=2\"></a>", "<a href=\"system://App/Price?x=1&y=2\">&lt;Price&gt;</a>"},
        {"<a href=\"doc.htm\"><kvSection name=S>t</kvSection></a>",
         "<a href=\"doc.htm\"><a name=\"KVBookmark_1000001\"></a>t</a>"},
        {"<A HREF='x.htm' target=_blank>go</A>", "<A HREF='x.htm' target=_blank>go</A>"},
    };
    for (const auto& c : cases) {
        // Reset per case because the section case expects the first anchor number.
        ResetBookmarkCounter();
        Doc r;
        EXPECT_EQ(r.parse(c.in), QByteArray(c.out)) << c.in;
    }

    Doc r;
    QStringList done;
    // The handler gets the link's original content and its result replaces that content; an empty
    // result falls back to the escaped name, as the Other link shows.
    r.parser.OnSystemLink = [](const QString& name, const QString& content) {
        return name == "Price" ? "$1,234 (" + content + ")" : QString();
    };
    // Called once per system link in document order, with the name and the text finally written.
    r.parser.OnSystemLinkDone = [&](const QString& name, const QString& text) { done << name + "=" + text; };
    EXPECT_EQ(r.parse("<a href=system://a/Price>p</a><a href=system://a/Other></a>"),
              "<a href=system://a/Price>$1,234 (p)</a><a href=system://a/Other>&lt;Other&gt;</a>");
    EXPECT_EQ(done, QStringList({"Price=$1,234 (p)", "Other=&lt;Other&gt;"}));
}

TEST_F(TagParserTest, UnclosedContainersKeepTheRestOfTheDocument) {
    // An opening tag without a matching close is written out as it stands with everything after
    // it, while closed pairs inside are still processed; tags inside an HTML comment count neither
    // as openings nor as closings.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a<a href=\"x\">b<b>c</b>", "a<a href=\"x\">b<b>c</b>"},
        {"<kvSection name=A>text", "<kvSection name=A>text"},
        {"<!-- <a href=x> --><p id=NotInPDF>t", "<!-- <a href=x> --><p ID=\"NotInPDF0\">t"},
        {"<!-- <kvSection name=X> --><kvSection name=Y>y</kvSection>",
         "<!-- <kvSection name=X> --><a name=\"KVBookmark_1000001\"></a>y"},
        {"<a href=1><a href=2></a>tail", "<a href=1><a href=2></a>tail"},
        {"<kvSection name=A><kvSection name=B>b</kvSection>tail",
         "<kvSection name=A><a name=\"KVBookmark_1000001\"></a>btail"},
        {"<kvSection name=A>a</kvSection><kvSection name=B>b",
         "<a name=\"KVBookmark_1000001\"></a>a<kvSection name=B>b"},
    };
    for (const auto& c : cases) {
        // Reset per case since several cases expect the first anchor number.
        ResetBookmarkCounter();
        Doc r;
        EXPECT_EQ(r.parse(c.in), QByteArray(c.out)) << c.in;
    }
}

TEST_F(TagParserTest, ManyUnclosedContainersStayLinear) {
    // Each never-closed section used to send the scan through the rest of the document again.
    QByteArray in;
    // Twenty thousand sections that never close, then one that does: only the last becomes an
    // anchor, and it gets the first number because none of the others took one.
    for (int i = 0; i < 20000; ++i)
        in += "<kvSection name=S" + QByteArray::number(i) + ">text ";
    in += "<kvSection name=Last>done</kvSection>";
    ResetBookmarkCounter();
    Doc r;
    const QByteArray out = r.parse(in);
    EXPECT_TRUE(out.startsWith("<kvSection name=S0>text <kvSection name=S1>"));
    // On failure the last 80 bytes show where the output went wrong.
    EXPECT_TRUE(out.endsWith("<kvSection name=S19999>text <a name=\"KVBookmark_1000001\"></a>done"))
        << out.right(80).constData();
}

namespace {

long addressSpaceInUse() {
    // The first field of /proc/self/statm is the process's total size in pages, so multiplying by
    // the page size gives bytes; -1 when the file cannot be opened.
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toLong() * sysconf(_SC_PAGESIZE);
}

} // namespace

// Deeply nested containers: the depth is capped, deeper mark-up goes out as written, and the run
// stays linear. The child runs under a bound a few megabytes above what it already holds, so a
// quadratic copy or a runaway recursion ends it.
TEST_F(TagParserTest, DeeplyNestedContainersStayLinear) {
    constexpr int kLevels = 20000;
    // The define comes first, so every kvIfDefined level is true and keeps its content.
    QByteArray doc = "<kvDefine name=on>";
    for (int i = 0; i < kLevels; ++i)
        doc += (i % 3 == 0 ? "<kvSection name=s>" : i % 3 == 1 ? "<kvIfDefined name=on>" : "<a href=x.htm>");
    doc += "core";
    for (int i = kLevels - 1; i >= 0; --i)
        doc += (i % 3 == 0 ? "</kvSection>" : i % 3 == 1 ? "</kvIfDefined>" : "</a>");

    // The clock spans the fork and the wait, so it measures the whole child run.
    QElapsedTimer clock;
    clock.start();
    // Forking keeps the address-space bound and the alarm inside the child; the parent learns the
    // outcome only from the exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A child still running after 60 seconds is ended by SIGALRM, which the parent reports as
        // a signal.
        alarm(60);
        // Exit code 4 reports that the address-space bound could not be set.
        if (!vxtest::limitAddressSpace(24 * 1024 * 1024, size_t(addressSpaceInUse()), 3))
            _exit(4);
        try {
            Doc d;
            const QByteArray out = d.parse(doc);
            // The levels within the cap are handled; the rest, "core" with it, is written out as it stands.
            const bool ok = out.count("<a name=\"KVBookmark_") > 50 && out.count("<kvSection name=s>") > 5000 &&
                            out.count("core") == 1 && !out.contains("kvDefine");
            // _exit leaves without running atexit handlers or static destructors in the child's
            // copy of the test process.
            _exit(ok ? 0 : 1);
        } catch (...) {
            _exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A signal means the child never reached its own exit, for instance when the alarm fired.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    // Exit codes 1, 2 and 4 tell wrong output, a thrown exception and an unset bound apart.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Well under a second on a plain build; generous for sanitizers and busy machines.
    EXPECT_LT(clock.elapsed(), 10000);
}
