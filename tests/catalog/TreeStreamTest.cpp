#include "catalog/TreeStream.h"
#include "Sandbox.h"
#include "StreamBytes.h"
#include "platform/Cp1252.h"
#include "platform/ZipArchive.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

using namespace vx;
using vxtest::hex;
using vxtest::shortString;

namespace {

TreeStreamNode welcomeNode() {
    TreeStreamNode n;
    n.properties = {{tpImageIndex, TreeValue::ofInt(1)},
                    {tpNodeType, TreeValue::ofEnum("ntCheckBox")},
                    {tpSelectedIndex, TreeValue::ofInt(1)},
                    {tpState, TreeValue::ofEnum("cbChecked")},
                    {tpText, TreeValue::ofString("Welcome")}};
    return n;
}

TreeStreamNode boldGroupNode() {
    TreeStreamNode n;
    n.className = "TQueltTreeNode";
    TreeValue font;
    font.type = tvObject;
    font.members = {{"Charset", TreeValue::ofInt(1)},           {"Color", TreeValue::ofInt(-16777208)},
                    {"Height", TreeValue::ofInt(-11)},          {"Name", TreeValue::ofString("MS Sans Serif")},
                    {"Pitch", TreeValue::ofEnum("fpVariable")}, {"Style", TreeValue::ofSet({"fsBold"})}};
    n.properties = {{tpFont, font}, {tpParentFont, TreeValue::ofBool(false)}, {tpText, TreeValue::ofString("Retired")}};
    n.record = QStringList{"8", "3", "40938.5", "", "", "0", "0", "1", "1", "0", "1", "", "7", "12345"};
    return n;
}

} // namespace

TEST(TreeStream, GoldenBytes) {
    TreeStream empty;
    EXPECT_EQ(writeTreeStream(empty), hex("00010000 0000FE"));

    TreeStream one;
    one.nodes.push_back(welcomeNode());
    const QByteArray expected = hex("0001 01000000") + hex("00") + hex("00000000") + hex("04 01 01000000") +
                                hex("05 03") + shortString("ntCheckBox") + hex("09 01 01000000") + hex("0A 03") +
                                shortString("cbChecked") + hex("0C 0A") + shortString("Welcome") + hex("FE") +
                                hex("FE");
    EXPECT_EQ(writeTreeStream(one), expected);

    TreeStream defaults;
    TreeStreamNode plain;
    plain.properties = {{tpText, TreeValue::ofString("")}};
    defaults.nodes.push_back(plain);
    EXPECT_EQ(writeTreeStream(defaults), hex("0001 01000000 00 00000000 0C0A00 FE FE"));

    // 254 bytes take one length byte; 255 take FF and an int32.
    EXPECT_EQ(shortString(QByteArray(254, 'a')).left(1), hex("FE"));
    EXPECT_EQ(shortString(QByteArray(254, 'a')).size(), 255);
    EXPECT_EQ(shortString(QByteArray(255, 'a')).left(5), hex("FF FF000000"));
    EXPECT_EQ(shortString(QByteArray(255, 'a')).size(), 260);

    TreeStream group;
    group.nodes.push_back(boldGroupNode());
    const QByteArray g = writeTreeStream(group);
    const QByteArray fontRecord = hex("02 07") + shortString("Charset") + hex("01 01000000") + shortString("Color") +
                                  hex("01 080000FF") + shortString("Height") + hex("01 F5FFFFFF") +
                                  shortString("Name") + hex("0A") + shortString("MS Sans Serif") +
                                  shortString("Pitch") + hex("03") + shortString("fpVariable") + shortString("Style") +
                                  hex("06") + shortString("fsBold") + hex("00") + hex("00");
    EXPECT_TRUE(g.contains(fontRecord));
    // The data block: 14 long strings after the node's end byte, Viewer_Version before Signature.
    EXPECT_TRUE(g.contains(hex("FE 01000000") + "8" + hex("01000000") + "3" + hex("07000000") + "40938.5"));
    EXPECT_TRUE(g.endsWith(hex("01000000") + "7" + hex("05000000") + "12345" + hex("FE")));

    TreeStream back;
    ASSERT_TRUE(readTreeStream(g, back).ok);
    EXPECT_EQ(writeTreeStream(back), g);
}

TEST(TreeStream, NestedLevelsComeBeforeProperties) {
    TreeStream t;
    TreeStreamNode parent = boldGroupNode();
    parent.children.push_back(boldGroupNode());
    parent.children.push_back(welcomeNode());
    parent.children[1].children.push_back(welcomeNode());
    t.nodes.push_back(parent);
    t.nodes.push_back(welcomeNode());
    const QByteArray bytes = writeTreeStream(t);
    TreeStream back;
    ASSERT_TRUE(readTreeStream(bytes, back).ok);
    ASSERT_EQ(back.nodes.size(), 2u);
    ASSERT_EQ(back.nodes[0].children.size(), 2u);
    EXPECT_EQ(back.nodes[0].children[1].children[0].text(), "Welcome");
    EXPECT_EQ(back.nodes[0].record->value(13), "12345");
    // The parent's child count directly follows its class name.
    EXPECT_TRUE(bytes.startsWith(hex("0001 02000000") + shortString("TQueltTreeNode") + hex("02000000")));
}

TEST(TreeStream, EveryPrefixFailsWithoutReadingPastTheEnd) {
    TreeStream t;
    TreeStreamNode parent = boldGroupNode();
    parent.children.push_back(welcomeNode());
    t.nodes.push_back(parent);
    const QByteArray bytes = writeTreeStream(t);
    // The last byte is the end byte, which is never read.
    for (qsizetype n = 1; n < bytes.size() - 1; ++n) {
        TreeStream out;
        const QByteArray prefix = bytes.left(n); // a separate buffer: reading past it is caught by ASan/valgrind
        EXPECT_FALSE(readTreeStream(prefix, out).ok) << n;
        EXPECT_TRUE(out.nodes.empty());
    }
    TreeStream out;
    EXPECT_TRUE(readTreeStream(QByteArray(), out).ok);
    EXPECT_TRUE(out.nodes.empty());
}

TEST(TreeStream, RejectsBadClassesTypesAndHostileCounts) {
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* error;
    } cases[] = {
        {"unknown class", hex("0001 01000000") + shortString("TFooNode") + hex("00000000 FE FE"),
         "Class TFooNode not found"},
        {"bad type byte", hex("0001 01000000 00 00000000 0C 09 00 FE FE"), "Invalid property type"},
        {"huge count", hex("0001 FFFFFF7F"), "Stream read error"},
        {"negative count", hex("0001 FFFFFFFF"), "Stream read error"},
        {"huge string", hex("0001 01000000 FF FFFFFF7F"), "Stream read error"},
        // The record texts of a catalogue node: negative lengths and lengths past the end.
        {"negative record text", hex("0001 01000000") + shortString("TQueltTreeNode") + hex("00000000 FE FFFFFFFF"),
         "Stream read error"},
        {"most negative record text",
         hex("0001 01000000") + shortString("TQueltTreeNode") + hex("00000000 FE 01000000 41 00000080"),
         "Stream read error"},
        {"record text past the end",
         hex("0001 01000000") + shortString("TQueltTreeNode") + hex("00000000 FE 03000000 4142"), "Stream read error"},
    };
    for (const auto& c : cases) {
        TreeStream out;
        const auto r = readTreeStream(c.bytes, out);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.name;
    }
    // Deep nesting is refused, not recursed into without bound.
    QByteArray deep = hex("0001");
    for (int i = 0; i < 2000; ++i)
        deep += hex("01000000 00");
    TreeStream out;
    EXPECT_FALSE(readTreeStream(deep, out).ok);
    // Type 5 strings are read and written back as type 10; index 13 and unknown indexes are kept.
    TreeStream legacy;
    ASSERT_TRUE(readTreeStream(hex("0001 01000000 00 00000000 0C 05 024869 0D FF 01 FE FE"), legacy).ok);
    EXPECT_EQ(legacy.nodes[0].text(), "Hi");
    EXPECT_EQ(writeTreeStream(legacy), hex("0001 01000000 00 00000000 0C 0A 024869 0D FF 01 FE FE"));
}

TEST(TreeStream, NodesBeyondTheLimitAreRefusedWhenClaimed) {
    // Two top-level nodes with a child each: four nodes.
    const QByteArray four =
        hex("0001 02000000") + hex("00 01000000 00 00000000 FE FE") + hex("00 01000000 00 00000000 FE FE") + hex("FE");
    const QByteArray padding(600, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        qint64 maxNodes;
        const char* error; // empty: read
    } cases[] = {
        {"at the limit", four, 4, ""},
        {"one beyond", four, 3, "Too many nodes"},
        {"a top level claiming more", hex("0001 05000000") + padding, 4, "Too many nodes"},
        {"a child level claiming more", hex("0001 01000000 00 04000000") + padding, 4, "Too many nodes"},
        {"a claim its size cannot hold comes first", hex("0001 05000000") + QByteArray(24, '\0'), 4,
         "Stream read error"},
    };
    for (const auto& c : cases) {
        TreeStream out;
        TreeStreamLimits limits;
        limits.maxNodes = c.maxNodes;
        const auto r = readTreeStream(c.bytes, out, nullptr, limits);
        EXPECT_EQ(r.ok, !*c.error) << c.name;
        EXPECT_EQ(r.error, QString::fromUtf8(c.error)) << c.name;
    }
    EXPECT_EQ(TreeStreamLimits().maxNodes, 1'000'000);
}

TEST(TreeStream, JsonRoundTrip) {
    TreeStream t;
    TreeStreamNode parent = boldGroupNode();
    parent.children.push_back(welcomeNode());
    t.nodes.push_back(parent);
    const QJsonArray json = treeStreamToJson(t);
    EXPECT_EQ(json[0].toObject()["props"].toObject()["Font"].toObject()["Style"].toArray()[0].toString(), "fsBold");
    EXPECT_EQ(json[0].toObject()["record"].toObject()["Signature"].toString(), "12345");
    TreeStream back;
    ASSERT_TRUE(treeStreamFromJson(json, back));
    EXPECT_EQ(writeTreeStream(back), writeTreeStream(t));
}

// Texts of a load share blocks: each reads as its own text, ends with a null character, survives
// the arena and detaches when changed, leaving its neighbours as they were.
TEST(TreeStream, ArenaTextsBehaveAsTheirOwnStrings) {
    std::vector<QString> texts;
    {
        TextArena arena;
        const QByteArray cp = QByteArray("caf\xe9 \x80") + QByteArray(300, 'x');
        texts.push_back(arena.text("first"));
        texts.push_back(arena.text(""));
        texts.push_back(arena.text(QByteArrayView(cp.constData(), 6)));
        texts.push_back(arena.text(cp)); // a long text gets its own block
        for (int i = 0; i < 1000; ++i)   // more than one block
            texts.push_back(arena.text(QByteArray::number(i)));
    }
    EXPECT_EQ(texts[0], QStringLiteral("first"));
    EXPECT_TRUE(texts[1].isEmpty());
    EXPECT_EQ(texts[2], QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
    EXPECT_EQ(texts[3].size(), 306);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(texts[size_t(4 + i)], QString::number(i));
    EXPECT_EQ(texts[0].utf16()[5], 0);
    texts[0].append(QStringLiteral("-changed"));
    texts[4].replace(0, 1, QStringLiteral("Z"));
    EXPECT_EQ(texts[0], QStringLiteral("first-changed"));
    EXPECT_EQ(texts[4], QStringLiteral("Z"));
    EXPECT_EQ(texts[5], QStringLiteral("1"));
    EXPECT_EQ(texts[2], QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"));
    // The last holder of a block may grow in place without touching anything else.
    QString last = texts.back();
    texts.clear();
    EXPECT_TRUE(last.isDetached()); // the arena gave back the references it took for the block
    last.append(QStringLiteral("+more"));
    EXPECT_EQ(last, QStringLiteral("999+more"));

    // Every length and every place of a byte above 0x80, as read in chunks of 16 and 8 bytes.
    {
        TextArena arena;
        for (int n = 1; n <= 40; ++n) {
            for (int at = -1; at < n; ++at) {
                QByteArray bytes(n, 'a');
                for (int i = 0; i < n; ++i)
                    bytes[i] = char('a' + i % 26);
                if (at >= 0)
                    bytes[at] = '\x80';
                ASSERT_EQ(arena.text(bytes), fromCp1252(bytes)) << n << " " << at;
            }
        }
    }

    // The same cut out of the bytes of a load, at every place in them: the texts that end near the
    // end of the bytes are widened without reading past it, a byte above 0x80 anywhere in a chunk
    // read past the text's end changes nothing, and the texts set into fresh fields are the same.
    for (int n = 1; n <= 40; ++n) {
        QByteArray source(64, '\x80'); // non-ASCII past every text
        for (int i = 0; i < source.size(); ++i)
            if (i % 3)
                source[i] = char('a' + i % 26);
        TextArena arena(source);
        for (qsizetype from = 0; from + n <= source.size(); ++from) {
            const QByteArrayView cut(source.constData() + from, n);
            ASSERT_EQ(arena.text(cut), fromCp1252(cut.data(), cut.size())) << n << " " << from;
            QString field;
            arena.assign(field, cut);
            ASSERT_EQ(field, fromCp1252(cut.data(), cut.size())) << n << " " << from;
            const QByteArray ascii = QByteArray(cut.data(), cut.size()).replace('\x80', 'z');
            QByteArray inPlace = source;
            inPlace.replace(from, n, ascii);
            TextArena own(inPlace);
            ASSERT_EQ(own.text(QByteArrayView(inPlace.constData() + from, n)), QString::fromLatin1(ascii));
        }
    }
    {
        TextArena arena;
        QString kept = QStringLiteral("kept");
        arena.assign(kept, "new"); // a field that holds a text is replaced as by any assignment
        EXPECT_EQ(kept, QStringLiteral("new"));
        QString empty;
        arena.assign(empty, "");
        EXPECT_TRUE(empty.isEmpty());
        EXPECT_FALSE(empty.isNull()); // as fromCp1252 gives it
    }

    // Blocks filled with the most texts they hold (one character each) count their holders right.
    {
        TextArena arena;
        for (int i = 0; i < 3000; ++i)
            texts.push_back(arena.text(QByteArray(1, char('a' + i % 26))));
    }
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(texts[size_t(i)], QString(QChar('a' + i % 26)));
    last = texts[2999];
    texts.clear();
    EXPECT_TRUE(last.isDetached());
}
