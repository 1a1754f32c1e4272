// The navigation rewrite against its first form (kept here as the reference, which lowered and
// searched the whole text again for every block): the same bytes for documents made from blocks,
// stray tags, headings and quotes.
#include "viewer/pages/MarkupRewrite.h"

#include <gtest/gtest.h>

#include <QList>

#include <random>

using namespace vx::viewer;

namespace {

namespace reference {

// Checks that replaceNavigationBlocks gives exactly the same bytes as the reference loop below, on
// hand-picked documents and on 5000 documents joined from random pieces. The reference lowercases
// only ASCII letters. It finds the first "<tsnav" and the next "</tsnav" after it, ends the block
// 8 bytes past that close, and reads the heading from the first quote within 100 bytes of the word
// heading. Each pass rebuilds the lowered copy and searches from the start again. The fixed seed
// makes any failing document repeat.
QByteArray lowered(const QByteArray& text) {
    QByteArray out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c + ('a' - 'A'));
    return out;
}

QByteArray replaceNavigationBlocks(QByteArray text) {
    bool first = true;
    for (;;) {
        const QByteArray low = lowered(text);
        const qsizetype open = low.indexOf("<tsnav");
        if (open < 0)
            break;
        const qsizetype close = low.indexOf("</tsnav", open);
        if (close < 0)
            break;
        // 8 bytes covers "</tsnav>"; the clamp lets a final "</tsnav" with no '>' end at the
        // text's end.
        const qsizetype end = std::min<qsizetype>(close + 8, text.size());
        const QByteArray block = text.mid(open, end - open);
        QByteArray heading;
        // h is found within the block, but the window is cut from the whole text, so a heading can
        // run past the block's end.
        const qsizetype h = lowered(block).indexOf("heading");
        const QByteArray window = h >= 0 ? text.mid(open + h, 100) : QByteArray();
        const qsizetype quote = window.indexOf('"');
        if (quote >= 0) {
            // For Heading="One", the quote is at 8 in the window, so the slice starts at One", q2
            // is 3 and the heading is One.
            const QByteArray after = text.mid(open + h + quote + 1, 100);
            const qsizetype q2 = after.indexOf('"');
            // If no closing quote comes within 100 bytes, the whole slice becomes the heading.
            heading = q2 >= 0 ? after.left(q2) : after;
        }
        QByteArray replacement;
        if (!first)
            replacement += "<page>\r";
        replacement +=
            "<kvSection name=\"" + heading + "\"></kvSection>\r<p ID=NotInPDF class=\"headlines\">" + heading + "</p>";
        // The search starts over from the beginning after each replacement, so a heading holding
        // "<tsnav" can be found again on the next pass.
        text.replace(open, end - open, replacement);
        first = false;
    }
    return text;
}

} // namespace reference

} // namespace

TEST(MarkupRewriteEquivalence, NavigationBlocksAsBefore) {
    const QList<QByteArray> fixtures = {
        "<body><TSNav Heading=\"One\">x</TSNav>a<tsnav heading=\"Two\"></tsnav>b<TSNAV Heading=\"Three\">y</TSNAV>",
        "<body>a</TSNav><TSNav Heading=\"H\">x",
        "<TSNav Heading=\"A\"></TSNav><TSNav Heading=\"B\">rest",
        "<TSNav Heading=\"Caf\xe9 \x96 1\"></TSNav>",
        "<TSNav x></TSNav>",
        // Headings that hold navigation tags themselves, and windows that run past their block.
        "<TSNav Heading=\"<tsnav heading=</tsnav>\"></TSNav>z",
        "<TSNav Heading=\"<TSNav\"></TSNav>a</tsnav>b<tsnav></tsnav>",
        "<TSNav Heading=x></TSNav>\"after\"",
        "<TSNav heading></TSNav>" + QByteArray(150, 'q') + "\"",
        "<TSNav Heading=\"" + QByteArray(120, 'h') + "</TSNav>",
        "<tsnav</tsnav></tsnav",
    };
    for (const QByteArray& doc : fixtures)
        EXPECT_EQ(replaceNavigationBlocks(doc), reference::replaceNavigationBlocks(doc)) << doc.toStdString();
    const QList<QByteArray> pieces = {"<TSNav ",
                                      "<tsnav>",
                                      "</TSNav>",
                                      "</tsnav",
                                      ">",
                                      "Heading=",
                                      "heading",
                                      "\"",
                                      "\"T\"",
                                      "<TSNav Heading=\"<tsnav",
                                      "x",
                                      " ",
                                      QByteArray(40, 'w'),
                                      "</p>",
                                      "<page>",
                                      "\r\n",
                                      "Heading=\"</TSNav>\""};
    // Seed 6 gives the same 5000 documents each run, each made of 0 to 15 pieces.
    std::mt19937 random(6);
    for (int i = 0; i < 5000; ++i) {
        QByteArray doc;
        const int n = int(random() % 16);
        for (int k = 0; k < n; ++k)
            doc += pieces[int(random() % unsigned(pieces.size()))];
        // ASSERT stops at the first mismatch, so only one failing document is reported.
        ASSERT_EQ(replaceNavigationBlocks(doc), reference::replaceNavigationBlocks(doc)) << doc.toStdString();
    }
}
