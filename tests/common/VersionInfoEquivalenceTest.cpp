// The version block search against its first form (kept here as the reference, which parsed up to
// the block size after every begin marker): the same block, or none, for files made from markers,
// pairs and stray bytes.
#include "common/VersionInfo.h"

#include <gtest/gtest.h>

#include <QList>

#include <random>

using namespace vx;

namespace {

// The markers as the writer makes them, so that this program holds no copy of one either.
QByteArray beginText() {
    // An empty entry list encodes to just the two markers. Everything up to and including the
    // first NUL is the begin marker.
    const QByteArray empty = EncodeVersionBlock({});
    return empty.left(empty.indexOf('\0') + 1);
}
QByteArray endText() {
    const QByteArray empty = EncodeVersionBlock({});
    // The rest, minus its final NUL, is the end marker, so an encoded empty block is the begin
    // marker, then the end marker, then a NUL.
    return empty.mid(beginText().size()).chopped(1);
}

// A literal with its NUL bytes.
template <size_t N> QByteArray z(const char (&text)[N]) {
    // N counts the literal's own terminator, which is dropped while embedded NULs stay, so
    // z("A\0") is two bytes.
    return QByteArray(text, N - 1);
}

namespace reference {

// Every text read after a begin marker must end within this many bytes of where parsing started.
constexpr qsizetype kMaxBlockSize = 16 * 1024;

// Keys are 1 to 64 ASCII letters; anything else, such as "Bad_Key", rejects the block.
bool isKey(QByteArrayView key) {
    if (key.isEmpty() || key.size() > 64)
        return false;
    for (char c : key) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

std::optional<VersionBlockEntries> parseBlock(QByteArrayView data, qsizetype pos) {
    const QByteArray end = endText();
    const qsizetype limit = std::min(data.size(), pos + kMaxBlockSize);
    VersionBlockEntries entries;
    auto readText = [&](QByteArrayView& out) {
        // Searching only the first limit bytes makes any text whose NUL lies past the window fail,
        // as in the fixture with 16 KiB of 'x'.
        const qsizetype nul = data.first(limit).indexOf('\0', pos);
        if (nul < 0)
            return false;
        out = data.sliced(pos, nul - pos);
        pos = nul + 1;
        return true;
    };
    for (;;) {
        QByteArrayView key;
        if (!readText(key))
            return std::nullopt;
        // The end marker appears where a key would and ends the entry list.
        if (key == QByteArrayView(end))
            break;
        QByteArrayView value;
        if (!isKey(key) || !readText(value))
            return std::nullopt;
        entries.append({QString::fromLatin1(key), QString::fromUtf8(value)});
    }
    // A block counts only if it has a Translation value of exactly eight characters that parses as
    // hexadecimal, so "040904E" is rejected.
    for (const auto& e : entries) {
        if (e.first == QLatin1String("Translation")) {
            bool ok = false;
            e.second.toUInt(&ok, 16);
            if (ok && e.second.size() == 8)
                return entries;
        }
    }
    return std::nullopt;
}

std::optional<VersionBlockEntries> scanForBlock(QByteArrayView data) {
    const QByteArray begin = beginText();
    // Searching again from at + 1 finds later or overlapping begin markers, so a broken block does
    // not hide a valid one after it, as with b + b + b.
    for (qsizetype at = data.indexOf(begin); at >= 0; at = data.indexOf(begin, at + 1)) {
        if (auto block = parseBlock(data, at + begin.size()))
            return block;
    }
    return std::nullopt;
}

} // namespace reference

} // namespace

TEST(VersionBlockEquivalence, SameBlockAsBefore) {
    // e carries the NUL that ends the end marker, so b + entries + e forms a complete block by
    // hand.
    const QByteArray b = beginText(), e = endText() + '\0';
    const QByteArray good = EncodeVersionBlock({{"Translation", "040904E4"}, {"FileVersion", "1.2.3.4"}});
    const QList<QByteArray> fixtures = {
        good,
        "junk" + good + "more",
        b + z("A\0") + good,
        b + z("Translation\0") + z("040904E4\0") + e,
        b + z("Translation\0") + z("040904E\0") + e,
        b + z("Translation\0") + z(" 40904E4\0") + e,
        b + z("A\0") + b + z("Translation\0") + z("040904E4\0") + e,
        b + z("Bad_Key\0x\0") + e + good,
        b + z("A\0") + QByteArray(16 * 1024, 'x') + z("\0") + z("Translation\0") + z("040904E4\0") + e,
        good.chopped(1),
        b + b + b,
    };
    // Each fixture must give the same result from FindVersionBlock and from the reference scanner;
    // the hex dump identifies any that fails.
    for (const QByteArray& data : fixtures)
        EXPECT_EQ(FindVersionBlock(data), reference::scanForBlock(data)) << data.toHex().toStdString();
    const QList<QByteArray> pieces = {b,
                                      e,
                                      "A",
                                      "Translation",
                                      "040904E4",
                                      "0409",
                                      "FileVersion",
                                      "1.2",
                                      QByteArray(1, '\0'),
                                      QByteArray(2, '\0'),
                                      "x_y",
                                      z("Translation\0"),
                                      z("040904e4\0"),
                                      QByteArray(3000, 'p'),
                                      "\xc3\xa9"};
    // A fixed seed keeps the 3000 random files the same on every run. Each file joins up to 23
    // pieces drawn from markers, keys, values, NULs and long filler.
    std::mt19937 random(7);
    for (int i = 0; i < 3000; ++i) {
        QByteArray data;
        const int n = int(random() % 24);
        for (int k = 0; k < n; ++k)
            data += pieces[int(random() % unsigned(pieces.size()))];
        // ASSERT stops at the first mismatch, so one failing file is reported rather than many.
        ASSERT_EQ(FindVersionBlock(data), reference::scanForBlock(data)) << data.toHex().toStdString();
    }
}
