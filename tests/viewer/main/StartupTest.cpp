// The command-line rule and the bytes of the start-up request.
#include "viewer/main/StartupRequest.h"

#include <gtest/gtest.h>

using namespace vx::viewer;

namespace {

// A 30-character id, longer than the 25 the request carries, is sent cut to 25 characters but kept
// whole as the pending item.
TEST(StartupCommandLine, Table) {
    const QString id30 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");
    struct Case {
        QStringList args;
        bool uninstall, splash, sends;
        quint32 kind;
        QString sentSource, sentItem, pendingSource, pendingItem;
    } cases[] = {
        {{}, false, true, true, kRequestToFront, "", "", "", ""},
        {{"-silent"}, false, false, false, 0, "", "", "", ""},
        {{"-WW", "-C01234567"}, false, false, true, kRequestOpenItem, "2", "C01234567", "2", "C01234567"},
        {{"-ww", "-c01234567"}, false, false, true, kRequestOpenItem, "2", "C01234567", "2", "C01234567"},
        {{"--WW", "x"}, false, false, true, kRequestOpenItem, "", "", "", ""},
        {{"-US", "-AB-12"}, false, false, true, kRequestOpenItem, "3", "AB-12", "3", "AB-12"},
        {{"-Photos", "-p1", "ignored"}, false, false, true, kRequestOpenItem, "7", "P1", "7", "P1"},
        {{"-EMEA", "-"}, false, false, true, kRequestOpenItem, "", "", "", ""},
        {{"-WW", id30}, false, false, true, kRequestOpenItem, "2", id30.left(25), "2", id30},
        {{"-Uninstall"}, true, false, false, 0, "", "", "", ""},
        {{"-UNINSTALL", "-WW", "-X"}, true, false, false, 0, "", "", "", ""},
        {{"uninstall"}, false, false, false, 0, "", "", "", ""},
    };
    for (const Case& c : cases) {
        const StartupCommand s = StartupCommand::parse(c.args);
        const QString at = c.args.join(' ');
        EXPECT_EQ(s.uninstall, c.uninstall) << qPrintable(at);
        EXPECT_EQ(s.splashPath, c.splash) << qPrintable(at);
        EXPECT_EQ(s.sends, c.sends) << qPrintable(at);
        // The request kind is only checked when something is sent; otherwise it stays 0 in the
        // table.
        if (c.sends) {
            EXPECT_EQ(s.kind, c.kind) << qPrintable(at);
        }
        EXPECT_EQ(s.request.sourceId, c.sentSource) << qPrintable(at);
        EXPECT_EQ(s.request.itemId, c.sentItem) << qPrintable(at);
        EXPECT_EQ(s.startupSourceId, c.pendingSource) << qPrintable(at);
        EXPECT_EQ(s.startupItemId, c.pendingItem) << qPrintable(at);
    }
}

// The layout is a length byte and 25 source bytes, then a length byte and 25 item bytes: 1 + 25 +
// 1 + 25 = 52, with the source padded by zeros, the item length clamped to 25, and "é" written as
// the single byte 0xE9.
TEST(StartupRequestBytes, LayoutAndRoundTrip) {
    TStartupRequest r{"9", QStringLiteral("X\u00e9") + QString(30, 'Q')};
    const QByteArray bytes = r.toBytes();
    ASSERT_EQ(bytes.size(), 52);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[1], '9');
    EXPECT_EQ(bytes[2], '\0');
    EXPECT_EQ(bytes[26], 25);
    EXPECT_EQ(quint8(bytes[28]), 0xE9); // Windows-1252
    const auto back = TStartupRequest::fromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->sourceId, "9");
    EXPECT_EQ(back->itemId, r.itemId.left(25));
}

// Only exactly 52 bytes are accepted; length bytes of 200 are clamped to 25, so the source comes
// back as 25 characters of padding and the item as "ABC" padded out to 25.
TEST(StartupRequestBytes, WrongSizeIgnoredLongLengthClamped) {
    EXPECT_FALSE(TStartupRequest::fromBytes(QByteArray(51, '\0')));
    EXPECT_FALSE(TStartupRequest::fromBytes(QByteArray(53, '\0')));
    QByteArray bytes = TStartupRequest{"2", "ABC"}.toBytes();
    bytes[0] = char(200);
    bytes[26] = char(200);
    const auto r = TStartupRequest::fromBytes(bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->sourceId.size(), 25);
    EXPECT_EQ(r->itemId.left(3), "ABC");
    EXPECT_EQ(r->itemId.size(), 25);
}

} // namespace
