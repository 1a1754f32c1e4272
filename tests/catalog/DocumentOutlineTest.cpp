// The outline of a paginated document: the section title of each page.
#include "catalog/DocumentOutline.h"
#include "catalog/KVSections.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace vx;

TEST(DocumentOutline, SectionTitleForPage) {
    TKVSection root;
    root.AddChild("Intro");
    root.AddChild("Specs")->AddChild("Detail");
    root.AddChild("Prices");
    TDocumentOutline o;
    o.Assign(root);
    ASSERT_EQ(o.Children.size(), 3u);
    EXPECT_EQ(o.Children[1]->Children[0]->Parent, o.Children[1].get());

    // Before anything is placed the last section names every page.
    EXPECT_EQ(o.SectionTitleForPage(1), "Prices");
    EXPECT_EQ(o.SectionTitleForPage(-1), "");

    const int h = 1000;
    const QString a1 = o.Children[0]->Anchor, a2 = o.Children[1]->Anchor, a21 = o.Children[1]->Children[0]->Anchor,
                  a3 = o.Children[2]->Anchor;
    QStringList titles;
    // Page 1: Intro a little below the top. Page 2: Specs half-way down. Page 3: its Detail.
    // Page 4: Prices exactly at the top.
    o.NoteAnchor(a1, 20, 1, 0);
    o.EndOfPage(h);
    titles << o.SectionTitleForPage(1);
    o.NoteAnchor(a2, h + h / 2, 2, h);
    o.EndOfPage(2 * h);
    titles << o.SectionTitleForPage(2);
    o.NoteAnchor(a21, 2 * h + 10, 3, 2 * h);
    o.EndOfPage(3 * h);
    titles << o.SectionTitleForPage(3);
    o.NoteAnchor(a3, 3 * h, 4, 3 * h);
    o.NoteAnchor("", 3 * h, 4, 3 * h);
    o.NoteAnchor(a1, 10, 4, 3 * h); // above the page top: ignored
    o.EndOfPage(4 * h);
    titles << o.SectionTitleForPage(4);
    titles << o.SectionTitleForPage(9);
    EXPECT_EQ(titles, QStringList({"Intro", "Intro", "Specs", "Prices", "Prices"}));
    EXPECT_EQ(o.Children[1]->StartPage, 3);
    EXPECT_EQ(o.Children[1]->EndPage, 3);
    EXPECT_EQ(o.Children[0]->StartPage, 1);
    EXPECT_EQ(o.SectionTitleForPage(-1), "");
}

TEST(DocumentOutline, PagesWithoutAnAnchorBelongToTheSectionGoingOn) {
    // Sections A (top of page 1), H (never drawn: inside a hidden block), C (half-way down page 3).
    TKVSection root;
    root.AddChild("A");
    root.AddChild("H");
    root.AddChild("C");
    TDocumentOutline o;
    o.Assign(root);
    const int h = 1000;
    QStringList titles;
    o.NoteAnchor(o.Children[0]->Anchor, 0, 1, 0);
    o.EndOfPage(h);
    titles << o.SectionTitleForPage(1);
    o.EndOfPage(2 * h); // page 2: no anchor, still in A although the later sections are not placed yet
    titles << o.SectionTitleForPage(2);
    o.NoteAnchor(o.Children[2]->Anchor, 2 * h + h / 2, 3, 2 * h);
    o.EndOfPage(3 * h);
    titles << o.SectionTitleForPage(3);
    o.EndOfPage(4 * h);
    titles << o.SectionTitleForPage(4) << o.SectionTitleForPage(7);
    EXPECT_EQ(titles, QStringList({"A", "A", "A", "C", "C"}));
}
