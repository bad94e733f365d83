#include "platform/db/Text.h"

#include <gtest/gtest.h>

using namespace db;

TEST(LayerText, CaseFoldingIsAsciiOnly)
{
    EXPECT_EQ(lower("SELECT TOP 1 [Naam]"), "select top 1 [naam]");
    EXPECT_EQ(upper("exec sp_x @p1"), "EXEC SP_X @P1");
    // UTF-8 bytes pass through untouched, whatever the process locale.
    EXPECT_EQ(lower("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9");
    EXPECT_EQ(upper("\xC3\xA9t\xC3\x89"), "\xC3\xA9T\xC3\x89");
    // '@' and '[' sit next to the letters: folding must not move them.
    EXPECT_EQ(lower("@[`"), "@[`");
    EXPECT_EQ(upper("@[`{"), "@[`{");
}

TEST(LayerText, ComparesWithoutCase)
{
    struct Case { const char* a; const char* b; bool equal; };
    for (const Case& c : {Case{"Server", "SERVER", true}, Case{"", "", true}, Case{"abc", "abd", false},
                          Case{"abc", "ab", false}, Case{"@", "`", false}, Case{"[", "{", false},
                          Case{"\xC3\xA9", "\xC3\x89", false}})
        EXPECT_EQ(equalsNoCase(c.a, c.b), c.equal) << c.a << " vs " << c.b;

    EXPECT_TRUE(startsWithNoCase("Embedded:/tmp/x", "embedded:"));
    EXPECT_FALSE(startsWithNoCase("embed", "embedded:"));
    EXPECT_TRUE(containsNoCase("FreeTDS driver", "freetds"));
    EXPECT_TRUE(containsNoCase("x", ""));
    EXPECT_FALSE(containsNoCase("tds", "freetds"));
}

TEST(LayerText, TrimsBlanks)
{
    // trim drops every control character, trimSpace only white space.
    EXPECT_EQ(trim(" \t\x01 Driver=x \r\n\x1F"), "Driver=x");
    EXPECT_EQ(trim("   "), "");
    EXPECT_EQ(trim("a b"), "a b");
    EXPECT_EQ(trimSpace(" \t 12 \v\f\r\n"), "12");
    EXPECT_EQ(trimSpace("\x01" "12"), "\x01" "12");
    EXPECT_EQ(trimSpace(""), "");
}
