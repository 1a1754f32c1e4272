// Spell checking: the system dictionary, the user's words, auto-correction and the off state.
#include "platform/SpellChecker.h"
#include "Sandbox.h"

#include <gtest/gtest.h>

#include <QFile>

using vx::SpellChecker;

TEST(SpellChecker, FlagsLearnsCorrectsAndSwitchesOff) {
    auto* box = vxtest::Sandbox::current();
    // Every check below depends on the system en_US Hunspell dictionary, so the test is skipped
    // where that file is absent.
    if (!QFile::exists("/usr/share/hunspell/en_US.dic"))
        GTEST_SKIP() << "hunspell-en-us is not installed";
    const QString folder = box->path("appdata");
    box->writeFile("appdata/american.adm", "varnex\r\nquelt\r\n");
    box->writeFile("appdata/Autocorrect.adu", "teh=the\r\nrecieve=receive\r\n");
    {
        SpellChecker s(folder, "pat");
        ASSERT_TRUE(s.enabled());
        EXPECT_TRUE(s.isCorrect("quote"));
        EXPECT_TRUE(s.isCorrect("varnex")); // from "American.adm"
        EXPECT_FALSE(s.isCorrect("workstaton"));
        EXPECT_TRUE(s.suggestions("workstaton").contains("workstation"));
        // Pairs are start and length: "A fine " is 7 characters, so "workstaton" starts at 7, and
        // it has 10 letters.
        EXPECT_EQ(s.misspelt("A fine workstaton here"), (QList<std::pair<int, int>>{{7, 10}}));
        EXPECT_TRUE(s.addToDictionary("Zorbex"));
        EXPECT_TRUE(s.isCorrect("Zorbex"));
        // A replacement is made only once the word is closed by a following space; with no
        // separator after "teh" there is no result.
        EXPECT_EQ(s.correctTyping("see teh "), "see the ");
        EXPECT_FALSE(s.correctTyping("see teh"));
        EXPECT_TRUE(s.addReplacement("wrkstn", "workstation"));
        EXPECT_EQ(s.suggestions("wrkstn").value(0), "workstation");
    }
    // These run after the first checker has gone out of scope, so its files are on disk before the
    // second checker reads them.
    EXPECT_TRUE(QFile::exists(folder + "/autocurrect.acu")); // seeded from the installer's file
    // The added word goes to a file named after the second constructor argument, which is why the
    // reopened checker still accepts it.
    EXPECT_TRUE(vxtest::readFile(folder + "/pat.adu").contains("Zorbex"));
    SpellChecker again(folder, "pat");
    EXPECT_TRUE(again.isCorrect("Zorbex"));
    EXPECT_EQ(again.suggestions("wrkstn").value(0), "workstation");

    // The third argument names a folder holding no dictionaries: the checker is then off and
    // accepts any word, even a misspelt one.
    SpellChecker off(folder, "pat", box->path("no-dictionaries"));
    EXPECT_FALSE(off.enabled());
    EXPECT_TRUE(off.isCorrect("workstaton"));
}
