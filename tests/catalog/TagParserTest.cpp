// The general tag scanner and its text helpers.
#include "catalog/TagParser.h"

#include <gtest/gtest.h>

using namespace vx;

// Known schemes are matched without regard to case and removed; https and mailto stay whole as
// lkNone; text before the first "::" becomes the prefix; a query is split at '&' into params.
TEST(SplitLink, Table) {
    struct Case {
        const char* href;
        TLinkKind kind;
        const char* prefix;
        const char* path;
        QList<QByteArray> params;
    } cases[] = {
        {"doc.htm", TLinkKind::lkNone, "", "doc.htm", {}},
        {"kvp://Folder/doc.htm", TLinkKind::lkKvp, "", "Folder/doc.htm", {}},
        {"HTTP://host/a?x=1&y=2", TLinkKind::lkHttp, "", "host/a", {"x=1", "y=2"}},
        {"ftp://host/f", TLinkKind::lkFtp, "", "host/f", {}},
        {"System://App/Name", TLinkKind::lkSystem, "", "App/Name", {}},
        {"https://host/", TLinkKind::lkNone, "", "https://host/", {}},
        {"mailto:a@b", TLinkKind::lkNone, "", "mailto:a@b", {}},
        {"WW::kvp://doc.htm", TLinkKind::lkKvp, "WW", "doc.htm", {}},
        {"a::b::c", TLinkKind::lkNone, "a", "b::c", {}},
        {"", TLinkKind::lkNone, "", "", {}},
    };
    for (const auto& c : cases) {
        QByteArray prefix, path;
        QList<QByteArray> params;
        EXPECT_EQ(SplitLink(c.href, prefix, path, &params), c.kind) << c.href;
        EXPECT_EQ(prefix, c.prefix) << c.href;
        EXPECT_EQ(path, c.path) << c.href;
        EXPECT_EQ(params, c.params) << c.href;
        QString sprefix, spath;
        // The QString overload must find the same kind, also when no params list is given.
        EXPECT_EQ(SplitLink(QString::fromLatin1(c.href), sprefix, spath, nullptr), c.kind) << c.href;
    }
    // Without a params list the query is not split off and stays in the path.
    QByteArray prefix, path;
    SplitLink("http://h/a?b", prefix, path, nullptr);
    EXPECT_EQ(path, "h/a?b");
}

// Items are appended to the list without clearing it; a trailing separator stays on the last item,
// a lone "/" is one item, and empty text adds nothing.
TEST(SplitAtChar, Table) {
    struct Case {
        const char* text;
        QList<QByteArray> items;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a/b", {"a", "b"}},
        {"a/b/", {"a", "b/"}},
        {"/a", {"", "a"}},
        {"a//b", {"a", "", "b"}},
        {"/", {"/"}},
    };
    for (const auto& c : cases) {
        QList<QByteArray> list{"kept"};
        SplitAtChar(c.text, '/', list);
        EXPECT_EQ(list.takeFirst(), "kept");
        EXPECT_EQ(list, c.items) << c.text;
        QStringList slist;
        SplitAtChar(QString::fromLatin1(c.text), u'/', slist);
        // The QString version is held only to the same item count.
        EXPECT_EQ(slist.size(), c.items.size()) << c.text;
    }
}

// Quotes are removed only when the text starts and ends with the same quote character; a lone
// quote or a mismatched pair is returned unchanged.
TEST(Unquote, Table) {
    EXPECT_EQ(Unquote(QByteArray("\"a b\"")), "a b");
    EXPECT_EQ(Unquote(QByteArray("'a b'")), "a b");
    EXPECT_EQ(Unquote(QByteArray("\"\"")), "");
    EXPECT_EQ(Unquote(QByteArray("\"")), "\"");
    EXPECT_EQ(Unquote(QByteArray("\"a'")), "\"a'");
    EXPECT_EQ(Unquote(QByteArray("a")), "a");
}

// A container handler gets the tag's content and may call Parse on it; the inner tag's pos is
// counted within that content, which is why it is 7 while the outer one is 18.
TEST(TagParser, HandlersMayParseAgainAndErrorsReachTheCaller) {
    struct P : TTagParser {
        void RegisterTags() override {
            TTagParser::RegisterTags();
            AddContainerTag("up", [](TTagParser& self, const QByteArray&, const TNameValueList&,
                                     const QByteArray& content, qsizetype pos, QByteArray& out) {
                out = "[" + QByteArray::number(pos) + ":" + self.Parse(content).toUpper() + "]";
            });
            AddTag("boom", [](TTagParser&, const QByteArray&, const TNameValueList&, const QByteArray&, qsizetype,
                              QByteArray&) { throw std::runtime_error("boom"); });
            // A tag registered with an empty handler is dropped with its attributes, leaving only
            // the following "y".
            AddTag("gone", {});
        }
    } p;
    p.RegisterTags();
    EXPECT_EQ(p.Parse("x<up>a<up>b</up>c</up><gone a=1>y"), "x[18:A[7:B]C]y");
    // An exception thrown by a handler passes out of Parse to the caller.
    EXPECT_THROW(p.Parse("<boom>"), std::runtime_error);
    // Tag lookup ignores case: "UP" finds the tag registered as "up".
    EXPECT_EQ(p.FindTag("UP").Kind, TTagKind::tkContainer);
    EXPECT_EQ(p.FindTag("nope").Kind, TTagKind::tkUnregistered);
}
