// The connection-string reader and its quoting: quoted and braced values
// are read whole, so no value can add an item or replace one.

#include "platform/db/ConnectionString.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using db::ConnectionString;

TEST(ConnectionStringReader, ReadsPlainQuotedAndBracedValues)
{
    const struct {
        const char *text, *key, *value;
    } cases[] = {
        {"Password=pw1;Data Source=h;", "Password", "pw1"},
        {"Password = pw1 ;Data Source=h;", "Password", "pw1"},       // plain values lose their outer blanks
        {"Password=\"x;Data Source=embedded:/o\";Data Source=h;", "Password", "x;Data Source=embedded:/o"},
        {"Password='x;Data Source=embedded:/o';Data Source=h;", "Password", "x;Data Source=embedded:/o"},
        {"Password=\"a'b\"\"c\";Data Source=h;", "Password", "a'b\"c"}, // the enclosing quote doubled
        {"Password='a\"b''c';Data Source=h;", "Password", "a\"b'c"},
        {"Password=\" pw \";Data Source=h;", "Password", " pw "},      // quoted blanks stay
        {"Password= \"pw\" ;Data Source=h;", "Password", "pw"},
        {"Password={a;b}}c};Data Source=h;", "Password", "a;b}c"},     // ODBC braces, "}}" for "}"
        {"Driver={ODBC Driver 18 for SQL Server};Server=h;", "Driver", "ODBC Driver 18 for SQL Server"},
        {"Password=it's;Data Source=h;", "Password", "it's"},          // a quote inside a plain value is text
        {"Password=a=b;Data Source=h;", "Password", "a=b"},
        {"Password=\"unclosed;Data Source=h;", "Password", "unclosed;Data Source=h;"},
        {"Password=\"\";Data Source=h;", "Password", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const ConnectionString cs = ConnectionString::parse(c.text);
        EXPECT_EQ(cs.get(c.key), c.value);
        if (std::string(c.text).find("unclosed") == std::string::npos)
            EXPECT_EQ(cs.host(), "h");
        else
            EXPECT_EQ(cs.host(), ""); // nothing after an unclosed quote is an item
    }
}

TEST(ConnectionStringReader, QuotedValuesRoundTripAndNeverAddAnItem)
{
    const struct {
        const char *value, *quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"x;Data Source=embedded:/other", "\"x;Data Source=embedded:/other\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"a'b\"c;d", "\"a'b\"\"c;d\""},
        {"{braced}", "\"{braced}\""},
        {" lead", "\" lead\""},
        {"trail\t", "\"trail\t\""},
        {"'", "\"'\""},
        {"\"", "'\"'"},
        {"\";Data Source=embedded:/other;x=\"", "'\";Data Source=embedded:/other;x=\"'"},
        {"';Data Source=embedded:/other;x='\"", "\"';Data Source=embedded:/other;x='\"\"\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ConnectionString::quote(c.value), c.quoted);
        const std::string text = "Provider=SQLOLEDB.1;Password=" + ConnectionString::quote(c.value) +
            ";Initial Catalog=db;Data Source=embedded:/real;";
        const ConnectionString cs = ConnectionString::parse(text);
        EXPECT_EQ(cs.get("Password"), c.value);
        EXPECT_EQ(cs.items().size(), 4u);
        EXPECT_EQ(cs.embeddedFolder(), "/real");
        EXPECT_EQ(cs.database(), "db");
    }
}

TEST(ConnectionStringReader, AQuotedEmbeddedFolderMayHoldASemicolon)
{
    const ConnectionString cs =
        ConnectionString::parse("Initial Catalog=db;Data Source=" + ConnectionString::quote("embedded:/tmp/a;b") + ";");
    EXPECT_TRUE(cs.isEmbedded());
    EXPECT_EQ(cs.embeddedFolder(), "/tmp/a;b");
}

} // namespace
