/*
 * Checks matchesMask against a table of name and mask pairs: letter case is ignored, ? needs
 * exactly one character, "*.*" and "catalog.*" also match names with no dot, "*.KV" rejects a
 * longer extension, an empty mask matches nothing and "*" matches an empty name.
 */
#include "platform/Wildcard.h"

#include <gtest/gtest.h>

using namespace vx;

TEST(Wildcard, WindowsMaskRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    } cases[] = {
        {"x.pbl", "*.PBL", true},       {"X.PBL", "*.pbl", true},   {"noext", "*.*", true},
        {"a.b.c", "*.c", true},         {"abc", "a?c", true},       {"ac", "a?c", false},
        {"abc.KV", "*.KV", true},       {"abc.KVX", "*.KV", false}, {"Catalog.man", "catalog.*", true},
        {"Catalog", "catalog.*", true}, {"x", "", false},           {"", "*", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(QString::fromUtf8(c.name), QString::fromUtf8(c.mask)), c.match)
            << c.name << " " << c.mask;
}
