// The embedded engine's arithmetic, binary values, LIKE and text comparison
// against SQL Server's rules, on real database files.

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedFunctions.h"
#include "platform/db/EmbeddedSchema.h"
#include "platform/db/TsqlTranslator.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/QueryCases.h"
#include "tests/support/Corpus.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/RawSqlite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <sqlite3.h>

#include <filesystem>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;
using testsupport::grid;

namespace {

class EngineRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        suite::registerProcedures();
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Rules"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch(
            "CREATE TABLE [dbo].[Item] ([RecID] int IDENTITY(1, 1) NOT NULL, [Code] nvarchar(15), [Descr] nvarchar(60), "
            "[Qty] int DEFAULT 0 NOT NULL, [Big] bigint DEFAULT 0 NOT NULL, [Price] money DEFAULT 0 NOT NULL, [Pic] image NULL) ;\r\n"
            "CREATE UNIQUE INDEX [Item_idx01] ON [dbo].[Item] ([Code]) ;\r\n"
            "INSERT INTO Item (Code, Descr, Qty, Big, Price) VALUES ('ACC001', 'Apple juice 1l', 6, 9223372036854775807, 12.5) ;\r\n"
            "INSERT INTO Item (Code, Descr, Qty, Big, Price) VALUES ('ACC002', 'Box [x] of 12', 2, 9223372036854775807, 3) ;\r\n"
            "INSERT INTO Item (Code, Descr, Qty, Big, Price) VALUES ('BCC003', '50% off_sale', 0, 1, 1) ;\r\n"
            "INSERT INTO Item (Code, Descr, Qty, Big, Price) VALUES ('XCC004', 'Extra', 1, 1, 1) ;"))
            << con.lastError().message;
    }

    std::string q(const std::string& sql) { return testsupport::queryText(con, sql); }

    void expectCases(const testsupport::QueryCases& cases) { testsupport::expectQueryCases(con, cases); }

    TempDir dir;
    Connection con;
};

TEST_F(EngineRules, ProductsPastTheBigintRangeOverflow)
{
    expectCases({
        {"SELECT 4611686018427387904 * 2 AS V", "ERROR 8115: Arithmetic overflow error converting expression to data type bigint."},
        {"SELECT 3037000500 * 3037000500 AS V", "ERROR 8115"},
        {"SELECT -4611686018427387904 * 2 AS V", "-9223372036854775808"},
        {"SELECT 3037000499 * 3037000499 AS V", "9223372030926249001"},
        {"SELECT Qty * Big FROM Item WHERE Code = 'ACC001'", "ERROR 8115"},
        {"SELECT Big * 1, Qty * 2, Qty * 2.5, '4' * 2, '' * 3 FROM Item WHERE Code = 'ACC001'", "9223372036854775807|12|15|8|0"},
        {"SELECT 'x' * 2 AS V", "ERROR 245"},
        {"SELECT NULL * 2 AS V", "NULL"},
        {"SELECT SUM(Big) FROM Item", "ERROR 8115"},
        {"SELECT 2 + 3 * 4 - 10 / 5 * 2, 2 * 3 % 4, COUNT(*) FROM Item", "10|2|4"},
        // Differences past the range, as sums and products.
        {"SELECT CAST(-9223372036854775807 AS bigint) - 2 AS V", "ERROR 8115"},
        {"SELECT 9223372036854775807 - (-1) AS V", "ERROR 8115"},
        {"SELECT -Big - 2 FROM Item WHERE Code = 'ACC001'", "ERROR 8115"},
        {"SELECT -9223372036854775807 - 1 AS V", "-9223372036854775808"},
        {"SELECT Big - 1, Qty - 2.5, '4' - 2, 10 - 2 - 3, 5 - -2, - 3 - 4 FROM Item WHERE Code = 'ACC001'",
         "9223372036854775806|3.5|2|5|7|-7"},
        {"SELECT 'x' - 2 AS V", "ERROR 245"},
        {"SELECT NULL - 2 AS V", "NULL"},
    });
    // A batch with an overflowing product leaves nothing behind.
    EXPECT_FALSE(con.execBatch("UPDATE Item SET Qty = 99 WHERE Code = 'XCC004' ;\r\n"
                               "UPDATE Item SET Big = Big * Qty WHERE Code = 'ACC002' ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8115);
    EXPECT_EQ(q("SELECT Qty, Big FROM Item WHERE Code IN ('XCC004', 'ACC002') ORDER BY Code"), "2|9223372036854775807;1|1");
}

TEST_F(EngineRules, BinaryLiteralsAreBinaryOfAnyLength)
{
    const std::string longHex = "0x" + std::string(64, 'A') + "01";
    auto r = con.query("SELECT 0x0102 AS A, " + longHex + " AS B, 0x1 AS C, 0x AS D, DATALENGTH(0x010203) AS E");
    ASSERT_TRUE(r) << con.lastError().message;
    ASSERT_EQ(r->value(0, "A").type(), db::ValueType::Blob);
    EXPECT_EQ(r->value(0, "A").blob(), (db::Blob{0x01, 0x02}));
    ASSERT_EQ(r->value(0, "B").type(), db::ValueType::Blob);
    EXPECT_EQ(r->value(0, "B").blob().size(), 33u);
    EXPECT_EQ(r->value(0, "B").blob().back(), 0x01);
    EXPECT_EQ(r->value(0, "C").blob(), (db::Blob{0x01}));
    EXPECT_EQ(r->value(0, "D").type(), db::ValueType::Blob);
    EXPECT_TRUE(r->value(0, "D").blob().empty());
    EXPECT_EQ(r->value(0, "E").toInt(), 3);

    expectCases({
        {"SELECT 0x10 + 1, CAST(0x0100 AS int), CAST(0x41 AS varchar(5))", "17|256|A"},
        {"SELECT DATALENGTH(0x01 + 0x0203)", "3"},
    });

    // Stored in an image column as written, long or short, and found again.
    ASSERT_TRUE(con.execBatch("UPDATE Item SET Pic = " + longHex + " WHERE Code = 'ACC001' ;\r\n"
                              "UPDATE Item SET Pic = 0x00FF WHERE Code = 'ACC002' ;"))
        << con.lastError().message;
    auto pics = con.query("SELECT Pic FROM Item WHERE Pic IS NOT NULL ORDER BY Code");
    ASSERT_TRUE(pics);
    ASSERT_EQ(pics->recordCount(), 2u);
    EXPECT_EQ(pics->rows[0][0].blob().size(), 33u);
    EXPECT_EQ(pics->rows[1][0].blob(), (db::Blob{0x00, 0xFF}));
    EXPECT_EQ(q("SELECT Code FROM Item WHERE Pic = 0x00FF"), "ACC002");
}

TEST_F(EngineRules, LikeReadsPatternsAsSqlServerDoes)
{
    struct Case {
        const char* value;
        const char* pattern;
        const char* escape; // nullptr: none
        bool match;
    };
    const Case cases[] = {
        {"abc", "[abc]bc", nullptr, true},
        {"dbc", "[abc]bc", nullptr, false},
        {"ebc", "[a-f]bc", nullptr, true},
        {"gbc", "[a-f]bc", nullptr, false},
        {"Ebc", "[a-f]BC", nullptr, true}, // without regard to case, as = compares
        {"abc", "[^a]bc", nullptr, false},
        {"zbc", "[^a]bc", nullptr, true},
        {"50% off", "50[%]%", nullptr, true},
        {"500 off", "50[%]%", nullptr, false},
        {"a_c", "a[_]c", nullptr, true},
        {"abc", "a[_]c", nullptr, false},
        {"abc", "a_c", nullptr, true},
        {"a[c", "a[[]c", nullptr, true},
        {"a]c", "a]c", nullptr, true},
        {"10%", "10!%", "!", true},
        {"100", "10!%", "!", false},
        {"a_b", "a\\_b", "\\", true},
        {"axb", "a\\_b", "\\", false},
        {"a!b", "a!!b", "!", true},
        {"Box [x] of 12", "%[x]%", nullptr, true}, // [x] is the letter x
        {"Box of 12", "%[x]%", nullptr, true},
        {"Bo of 12", "%[x]%", nullptr, false},
        {"Grüße", "gr_ße", nullptr, true},
        {"abc", "%", nullptr, true},
        {"", "%", nullptr, true},
        {"abcabd", "%ab_", nullptr, true},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%a%a%c", nullptr, false},
    };
    for (const auto& c : cases) {
        std::string sql = std::string("SELECT CASE WHEN N'") + c.value + "' LIKE N'" + c.pattern + "'" +
                          (c.escape ? std::string(" ESCAPE '") + c.escape + "'" : std::string()) +
                          " THEN 1 ELSE 0 END AS M";
        EXPECT_EQ(q(sql), c.match ? "1" : "0") << sql;
    }
    expectCases({
        {"SELECT CASE WHEN 'abc' NOT LIKE '[xyz]%' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN NULL LIKE '%' THEN 1 ELSE 0 END", "0"},
        {"SELECT CASE WHEN 'a' LIKE 'a' ESCAPE 'xy' THEN 1 ELSE 0 END", "ERROR"},
    });
}

// The stock screen's description filter is "%" + what was typed + "%".
TEST_F(EngineRules, DescriptionFiltersFindWhatSqlServerFinds)
{
    expectCases({
        {"SELECT T0.Code FROM Item T0 WHERE T0.Descr LIKE '%[x]%' ORDER BY T0.Descr", "ACC002;XCC004"},
        {"SELECT T0.Code FROM Item T0 WHERE T0.Descr LIKE '%JUICE%'", "ACC001"},
        {"SELECT T0.Code FROM Item T0 WHERE T0.Descr LIKE '%50[%]%'", "BCC003"},
        {"SELECT T0.Code FROM Item T0 WHERE T0.Descr LIKE '%f[_]s%'", "BCC003"},
        {"SELECT T0.Code FROM Item T0 WHERE T0.Descr LIKE '%[0-9][0-9]%' ORDER BY T0.Code", "ACC002;BCC003"},
        {"SELECT COUNT(*) FROM Item WHERE Code LIKE 'ACC%'", "2"},
    });
}

TEST_F(EngineRules, TrailingBlanksOfComparedTextAreIgnored)
{
    expectCases({
        {"SELECT Code FROM Item WHERE Code = 'ACC001 '", "ACC001"},
        {"SELECT Code FROM Item WHERE Code = 'acc001   '", "ACC001"},
        {"SELECT Code FROM Item WHERE Code = ' ACC001'", ""}, // leading blanks count
        {"SELECT COUNT(*) FROM Item WHERE Code > 'ACC001 '", "3"},
        {"SELECT COUNT(*) FROM Item WHERE Code < 'ACC002  '", "1"},
        {"SELECT COUNT(*) FROM Item WHERE Code <= 'ACC002  '", "2"},
        {"SELECT Code FROM Item WHERE Code IN ('XCC004  ', 'nothing') ", "XCC004"},
    });
    ASSERT_TRUE(con.execBatch("UPDATE Item SET Descr = 'Extra  ' WHERE Code = 'XCC004' ;\r\n"
                              "INSERT INTO Item (Code, Descr) VALUES ('YCC005', 'EXTRA') ;"));
    expectCases({
        {"SELECT COUNT(DISTINCT Descr) FROM Item WHERE Code IN ('XCC004', 'YCC005')", "1"},
        {"SELECT COUNT(*) FROM Item WHERE Code IN ('XCC004', 'YCC005') GROUP BY Descr", "2"},
        {"SELECT LEN(Descr), DATALENGTH(Descr) FROM Item WHERE Code = 'XCC004'", "5|14"}, // the value keeps its blanks
    });
    // A key that differs only by trailing blanks is the same key.
    EXPECT_FALSE(con.execBatch("INSERT INTO Item (Code) VALUES ('ACC001  ') ;"));
    EXPECT_EQ(con.lastError().nativeCode, 2627);
}

// However a value reaches a typed column, it converts as SQL Server converts
// it; a failed conversion fails the statement and the batch leaves nothing.
TEST_F(EngineRules, ValuesIntoNumericColumnsConvertAsSqlServerDoes)
{
    struct Case {
        const char* what;
        const char* statement; // runs after an UPDATE of XCC004 in the same batch
        int native;            // 0: succeeds
        const char* check;
        const char* expected;
    };
    const Case cases[] = {
        {"a fraction as text into int", "INSERT INTO Item (Code, Qty) VALUES ('N1', '2.5') ;", 245, nullptr, nullptr},
        {"on update", "UPDATE Item SET Qty = '2.5' WHERE Code = 'ACC001' ;", 245, nullptr, nullptr},
        {"through INSERT ... SELECT", "INSERT INTO Item (Code, Qty) SELECT 'N1', '2.5' ;", 245, nullptr, nullptr},
        {"from a text column", "INSERT INTO Item (Code, Qty) SELECT 'N' + Code, Descr FROM Item WHERE Code = 'XCC004' ;", 245, nullptr, nullptr},
        {"an exponent is no whole number", "INSERT INTO Item (Code, Qty) VALUES ('N1', '1e3') ;", 245, nullptr, nullptr},
        {"past int", "INSERT INTO Item (Code, Qty) VALUES ('N1', 3000000000) ;", 8115, nullptr, nullptr},
        {"past int as text", "INSERT INTO Item (Code, Qty) VALUES ('N1', '3000000000') ;", 248, nullptr, nullptr},
        {"a product past int", "UPDATE Item SET Qty = Qty * 1000000000 WHERE Code = 'ACC001' ;", 8115, nullptr, nullptr},
        {"text into money", "UPDATE Item SET Price = '12,50' WHERE Code = 'ACC001' ;", 8114, nullptr, nullptr},
        {"whole numbers as text, blanks around", "INSERT INTO Item (Code, Qty, Big) VALUES ('N1', ' 12 ', '9223372036854775807') ;", 0,
         "raw:SELECT Qty, Big, typeof(Qty) FROM Item WHERE Code = 'N1'", "12|9223372036854775807|integer"},
        {"'' into numbers is 0", "INSERT INTO Item (Code, Qty, Price) SELECT 'N2', '', '' ;", 0,
         "SELECT Qty, Price FROM Item WHERE Code = 'N2'", "0|0"},
        {"a number with a fraction loses it", "UPDATE Item SET Qty = 7.9, Price = '7.25' WHERE Code = 'ACC002' ;", 0,
         "SELECT Qty, Price FROM Item WHERE Code = 'ACC002'", "7|7.25"},
        {"the rows of INSERT ... SELECT", "INSERT INTO Item (Code, Qty) SELECT 'C' + Code AS K, Qty + 1 FROM Item WHERE Code LIKE 'B%' ;", 0,
         "SELECT Code, Qty FROM Item WHERE Code = 'CBCC003'", "CBCC003|1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = con.execBatch(std::string("UPDATE Item SET Descr = '2.5' WHERE Code = 'XCC004' ;\r\n") + c.statement);
        if (c.native == 0) {
            EXPECT_TRUE(ok) << con.lastError().message;
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(con.lastError().nativeCode, c.native) << con.lastError().message;
            EXPECT_EQ(q("SELECT Descr FROM Item WHERE Code = 'XCC004'"), "Extra"); // nothing of the batch is left
            EXPECT_EQ(q("SELECT COUNT(*) FROM Item WHERE Code LIKE 'N%'"), "0");
        }
        if (c.check) {
            // raw: how the value is stored, read past the engine
            const std::string check = c.check;
            EXPECT_EQ(check.rfind("raw:", 0) == 0 ? testsupport::rawQuery(dir.str() + "/Rules.db", check.substr(4)) : q(check),
                      c.expected);
        }
        con.execBatch("UPDATE Item SET Descr = 'Extra' WHERE Code = 'XCC004' ;");
    }
    EXPECT_FALSE(con.execBatch("INSERT INTO Item (Code, Qty) VALUES ('N9', '2.5') ;"));
    EXPECT_EQ(con.lastError().message, "Conversion failed when converting the varchar value '2.5' to data type int.");

    // Values bound as parameters convert the same way.
    EXPECT_FALSE(con.execParams("UPDATE Item SET Qty = :q WHERE Code = 'ACC001'", {{"q", db::Value(std::string("2.5"))}}));
    EXPECT_EQ(con.lastError().nativeCode, 245);
    EXPECT_TRUE(con.execParams("UPDATE Item SET Qty = :q WHERE Code = 'ACC001'", {{"q", db::Value(std::string("15"))}}));
    EXPECT_EQ(q("SELECT Qty FROM Item WHERE Code = 'ACC001'"), "15");
}

TEST_F(EngineRules, NumbersAreStoredAtTheirColumnsScale)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE Amt ([RecID] int IDENTITY(1, 1) NOT NULL, [K] nvarchar(10), [D] decimal(10,2), "
                              "[M] money, [N] numeric(6,2), [S] smallmoney, [W] decimal(5), [F] float, [T] tinyint, "
                              "[H] smallint, [I] int) ;"))
        << con.lastError().message;
    struct Case {
        const char* statement;
        const char* expected; // the row K = 'x' afterwards (D, M, N, S, W, F) or "ERROR n"
    };
    const Case cases[] = {
        // Half away from zero on the number as written, not on its binary double.
        {"INSERT INTO Amt (K, D, M, N, S, W, F) VALUES ('x', 1.005, 1.23456, 2.675, 0.00005, 2.5, 1.005)",
         "1.01|1.2346|2.68|0.0001|3|1.005"},
        {"INSERT INTO Amt (K, D, M, N, S, W, F) VALUES ('x', -1.005, -1.23455, -2.674, -0.00004, -2.5, -1.005)",
         "-1.01|-1.2346|-2.67|0|-3|-1.005"},
        {"INSERT INTO Amt (K, D, M, S) SELECT 'x', '1.005', ' 7.77777 ', ''", "1.01|7.7778|NULL|0|NULL|NULL"},
        {"INSERT INTO Amt (K, N) SELECT 'x', ''", "ERROR 8114"}, // '' is 0 for money, not for decimal
        {"INSERT INTO Amt (K, D, N) VALUES ('x', 9999.994, 9999.994)", "9999.99|NULL|9999.99|NULL|NULL|NULL"},
        // Whole digits past precision - scale, also after rounding up.
        {"INSERT INTO Amt (K, N) VALUES ('x', 12345.678)", "ERROR 8115"},
        {"INSERT INTO Amt (K, N) VALUES ('x', 9999.995)", "ERROR 8115"},
        {"INSERT INTO Amt (K, N) VALUES ('x', 10000)", "ERROR 8115"},
        {"INSERT INTO Amt (K, W) VALUES ('x', 123456)", "ERROR 8115"},
        {"INSERT INTO Amt (K, S) VALUES ('x', 214748.3648)", "ERROR 8115"},
        {"INSERT INTO Amt (K, M) VALUES ('x', 922337203685478)", "ERROR 8115"},
        // Whole-number columns past their range: the value named for the small ones.
        {"INSERT INTO Amt (K, T) VALUES ('x', 256)", "ERROR 220"},
        {"INSERT INTO Amt (K, T) VALUES ('x', -1)", "ERROR 220"},
        {"INSERT INTO Amt (K, H) VALUES ('x', 32768)", "ERROR 220"},
        {"INSERT INTO Amt (K, I) VALUES ('x', 2147483648)", "ERROR 8115"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        const bool ok = con.execBatch(c.statement);
        const std::string got = ok ? q("SELECT D, M, N, S, W, F FROM Amt WHERE K = 'x'")
                                   : "ERROR " + std::to_string(con.lastError().nativeCode);
        EXPECT_EQ(got, c.expected) << con.lastError().message;
        con.execBatch("DELETE FROM Amt");
    }
    EXPECT_FALSE(con.execBatch("INSERT INTO Amt (K, N) VALUES ('x', 12345.678)"));
    EXPECT_EQ(con.lastError().message, "Arithmetic overflow error converting numeric to data type numeric.");
    EXPECT_FALSE(con.execBatch("INSERT INTO Amt (K, T) VALUES ('x', 300)"));
    EXPECT_EQ(con.lastError().message, "Arithmetic overflow error for data type tinyint, value = 300.");

    // Computed values and bound parameters are stored at the scale too.
    ASSERT_TRUE(con.execBatch("INSERT INTO Amt (K, D, M) VALUES ('x', 10.25, 10.25) ; UPDATE Amt SET D = D / 3, M = M / 3"));
    EXPECT_EQ(q("SELECT D, M FROM Amt"), "3.42|3.4167");
    ASSERT_TRUE(con.execParams("UPDATE Amt SET D = :d, M = :m", {{"d", db::Value(1.005)}, {"m", db::Value(std::string("2.00005"))}}));
    EXPECT_EQ(q("SELECT D, M FROM Amt"), "1.01|2.0001");
    EXPECT_FALSE(con.execParams("UPDATE Amt SET N = :n", {{"n", db::Value(99999.0)}}));
    EXPECT_EQ(con.lastError().nativeCode, 8115);
    EXPECT_EQ(q("SELECT D, M FROM Amt"), "1.01|2.0001");
}

TEST_F(EngineRules, ConversionsAndIntArithmeticOverflowAsSqlServerDoes)
{
    expectCases({
        {"SELECT CAST(123456 AS decimal(4,1)) AS V", "ERROR 8115: Arithmetic overflow error converting int to data type numeric."},
        {"SELECT CAST(999.95 AS decimal(4,1)) AS V", "ERROR 8115"},
        {"SELECT CAST(999.94 AS decimal(4,1)), CAST(1.005 AS decimal(10,2)), CAST(-2.5 AS decimal(5)), CAST(1.23456 AS money)",
         "999.9|1.01|-3|1.2346"},
        {"SELECT TRY_CAST(123456 AS decimal(4,1)), TRY_CAST('' AS decimal(4,1)), CAST('' AS money)", "NULL|NULL|0"},
        {"SELECT CAST('' AS numeric(4,1)) AS V", "ERROR 8114"},
        {"SELECT CAST(2147483647 AS int) + 1 AS V", "ERROR 8115: Arithmetic overflow error converting expression to data type int."},
        {"SELECT 2147483647 + 1 AS V", "ERROR 8115"},
        {"SELECT CAST(-2147483648 AS int) - 1 AS V", "ERROR 8115"},
        {"SELECT CAST(65536 AS int) * 65536 AS V", "ERROR 8115"},
        {"SELECT -CAST(-2147483648 AS int) AS V", "ERROR 8115"},
        {"SELECT -CAST(-9223372036854775808 AS bigint) AS V",
         "ERROR 8115: Arithmetic overflow error converting expression to data type bigint."},
        // A bigint or a number past int's range stays out of int arithmetic.
        {"SELECT CAST(2147483647 AS bigint) + 1, 2147483648 + 1, CAST(2147483646 AS int) + 1, -CAST(5 AS int) * 2",
         "2147483648|2147483649|2147483647|-10"},
        {"SELECT Big - 9223372036854775806, -Qty FROM Item WHERE Code = 'ACC001'", "1|-6"},
        {"SELECT CAST(-9223372036854775808 AS bigint) AS V", "-9223372036854775808"},
    });
}

TEST_F(EngineRules, IdentityAndRowCountSettingsFollowSqlServer)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE Plain ([K] nvarchar(10), [N] int) ;")) << con.lastError().message;
    // SCOPE_IDENTITY: NULL at the start of a batch; an insert into a table
    // without identity leaves it as it was.
    EXPECT_EQ(q("SELECT SCOPE_IDENTITY() AS V"), "NULL");
    ASSERT_TRUE(con.execBatch("INSERT INTO Item (Code) VALUES ('ID1')"));
    EXPECT_EQ(q("SELECT SCOPE_IDENTITY() AS V"), "NULL");
    auto r = con.query("INSERT INTO Item (Code) VALUES ('ID2') ; INSERT INTO Plain (K) VALUES ('a') ; SELECT SCOPE_IDENTITY() AS V");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(grid(*r), q("SELECT RecID FROM Item WHERE Code = 'ID2'"));
    r = con.query("INSERT INTO Plain (K) VALUES ('b') ; SELECT SCOPE_IDENTITY() AS V");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(grid(*r), "NULL");

    // An explicit identity value only under IDENTITY_INSERT ON; the identity is never updated.
    EXPECT_FALSE(con.execBatch("INSERT INTO Item (RecID, Code) VALUES (500, 'ID3')"));
    EXPECT_EQ(con.lastError().nativeCode, 544);
    EXPECT_EQ(con.lastError().message,
              "Cannot insert explicit value for identity column in table 'Item' when IDENTITY_INSERT is set to OFF.");
    ASSERT_TRUE(con.execBatch("SET IDENTITY_INSERT Item ON ; INSERT INTO Item (RecID, Code) VALUES (500, 'ID3')"))
        << con.lastError().message;
    EXPECT_FALSE(con.execBatch("SET IDENTITY_INSERT Amt2 ON"));
    EXPECT_EQ(con.lastError().nativeCode, 1088);
    EXPECT_FALSE(con.execBatch("SET IDENTITY_INSERT Plain ON"));
    EXPECT_EQ(con.lastError().nativeCode, 8106);
    ASSERT_TRUE(con.execBatch("CREATE TABLE #Other ([ID] int IDENTITY(1, 1) NOT NULL, [K] nvarchar(5))"));
    EXPECT_FALSE(con.execBatch("SET IDENTITY_INSERT #Other ON"));
    EXPECT_EQ(con.lastError().nativeCode, 8107);
    ASSERT_TRUE(con.execBatch("SET IDENTITY_INSERT Item OFF ; SET IDENTITY_INSERT #Other ON ; "
                              "INSERT INTO #Other (ID, K) VALUES (7, 'a') ; SET IDENTITY_INSERT #Other OFF"))
        << con.lastError().message;
    EXPECT_FALSE(con.execBatch("INSERT INTO Item (RecID, Code) VALUES (501, 'ID4')"));
    EXPECT_EQ(con.lastError().nativeCode, 544);
    EXPECT_FALSE(con.execBatch("UPDATE Item SET RecID = 9 WHERE Code = 'ID3'"));
    EXPECT_EQ(con.lastError().nativeCode, 8102);
    EXPECT_EQ(q("SELECT RecID FROM Item WHERE Code LIKE 'ID%' ORDER BY RecID"), "5;6;500");
    EXPECT_EQ(q("SELECT ID FROM #Other"), "7");

    // SET ROWCOUNT n would cut rows short: refused, and the batch changes nothing.
    EXPECT_FALSE(con.execBatch("SET ROWCOUNT 1 ; UPDATE Item SET Qty = 3"));
    EXPECT_EQ(con.lastError().nativeCode, 40517);
    EXPECT_EQ(q("SELECT COUNT(*) FROM Item WHERE Qty = 3"), "0");
    EXPECT_TRUE(con.execBatch("SET ROWCOUNT 0 ; UPDATE Item SET Qty = 3 WHERE Code = 'ID1'")) << con.lastError().message;
}

TEST_F(EngineRules, DataLengthCountsTheBytesOfTheDeclaredType)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE Lens ([V] varchar(20), [N] nvarchar(20), [C] char(6), [NC] nchar(4), [I] int, "
                              "[B] bigint, [D] decimal(12,2), [F] float) ; "
                              "INSERT INTO Lens (V, N, C, NC, I, B, D, F) VALUES ('abc', N'abc', 'ab', N'ab', 5, 5, 1.5, 1.5)"))
        << con.lastError().message;
    expectCases({
        {"SELECT DATALENGTH(V), DATALENGTH(N), DATALENGTH(C), DATALENGTH(NC), DATALENGTH(I), DATALENGTH(B), "
         "DATALENGTH(D), DATALENGTH(F) FROM Lens",
         "3|6|6|8|4|8|9|8"},
        {"SELECT DATALENGTH(l.V), DATALENGTH('abcd'), DATALENGTH(N'abcd'), DATALENGTH(CAST(5 AS int)), "
         "DATALENGTH(CONVERT(nvarchar(10), 'ab')), DATALENGTH(NULL) FROM Lens l",
         "3|4|8|4|4|NULL"},
        {"SELECT DATALENGTH(V + 'x') FROM Lens", "ERROR"},
    });
}

// A #temp table's column rules are checked in the INSERT itself (CHECK
// constraints, no trigger run per row), for a statement run once per row
// and for a text that stores its values past the conversions alike.
TEST_F(EngineRules, TempTableRulesHoldInTheInsertItself)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[#R] ([RecID] int IDENTITY(1, 1) NOT NULL, [K] nvarchar(5) NOT NULL, "
                              "[Q] int DEFAULT 0 NOT NULL, [F] float DEFAULT 0 NOT NULL, [D] decimal(8,2) NULL) ;"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM sqlite_temp_master WHERE type = 'trigger'"), "0");

    const std::vector<std::vector<db::Value>> rows = {
        {std::string("a"), std::string(""), 1.5, 1.005},
        {std::string("b"), 2.9, std::string(" 4 "), std::string("2.675")},
        {std::string("c"), 7LL, 0.0, db::Value()},
    };
    auto fill = [&](const std::vector<std::vector<db::Value>>& values) {
        db::Params p = {{"k", {}}, {"q", {}}, {"f", {}}, {"d", {}}};
        std::size_t n = 0;
        return con.execEach("INSERT INTO #R (K, Q, F, D) VALUES (:k, :q, :f, :d)", p, [&] {
            if (n == values.size())
                return false;
            for (std::size_t c = 0; c < p.size(); ++c)
                p[c].second = values[n][c];
            ++n;
            return true;
        });
    };
    ASSERT_TRUE(fill(rows)) << con.lastError().message;
    EXPECT_EQ(q("SELECT K, Q, F, D FROM #R ORDER BY RecID"), "a|0|1.5|1.01;b|2|4|2.68;c|7|0|NULL");

    auto bad = rows;
    bad[1][0] = std::string("toolong");
    EXPECT_FALSE(fill(bad));
    EXPECT_EQ(con.lastError().nativeCode, 8152);
    bad = rows;
    bad[2][2] = std::string("x");
    EXPECT_FALSE(fill(bad));
    EXPECT_EQ(con.lastError().nativeCode, 8114);
    bad = rows;
    bad[2][3] = 1000000.0;
    EXPECT_FALSE(fill(bad));
    EXPECT_EQ(con.lastError().nativeCode, 8115);
    EXPECT_EQ(q("SELECT COUNT(*) FROM #R"), "3"); // each failed run left nothing

    // Stored past the conversions (no column list): what they would have
    // changed is refused rather than kept.
    struct Case {
        const char* statement;
        int native;
    };
    const Case cases[] = {
        {"INSERT INTO #R VALUES (10, 'toolong', 1, 1, 1)", 8152},
        {"INSERT INTO #R VALUES (10, 'a', 'x', 1, 1)", 8114},
        {"INSERT INTO #R VALUES (10, 'a', 2.5, 1, 1)", 8114},
        {"INSERT INTO #R VALUES (10, 'a', 1, '', 1)", 8114},
        {"INSERT INTO #R VALUES (10, 'a', 3000000000, 1, 1)", 8115},
        {"INSERT INTO #R (K, Q) SELECT TOP 1 'toolong', 1 FROM Item", 8152},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.statement);
        EXPECT_FALSE(con.execBatch(c.statement));
        EXPECT_EQ(con.lastError().nativeCode, c.native) << con.lastError().message;
    }
    EXPECT_EQ(q("SELECT COUNT(*) FROM #R"), "3");
}

TEST_F(EngineRules, NumericColumnsComparedWithTextConvertTheText)
{
    expectCases({
        {"SELECT Code FROM Item WHERE Qty = '2026XX'",
         "ERROR 245: Conversion failed when converting the varchar value '2026XX' to data type int."},
        {"SELECT T0.Code FROM Item T0 WITH (NOLOCK) WHERE T0.Qty > 'x'", "ERROR 245"},
        {"SELECT Code FROM Item WHERE Qty = '2.5'", "ERROR 245"},
        {"SELECT Code FROM Item WHERE Price = 'abc'", "ERROR 8114"},
        {"SELECT Code FROM Item WHERE Qty = ''", "BCC003"},
        {"SELECT Code FROM Item WHERE Qty = ' 6 '", "ACC001"},
        {"SELECT Code FROM Item WHERE '6' = Qty", "ACC001"},
        {"SELECT T0.Code FROM Item T0 WHERE T0.Qty >= '2' ORDER BY T0.Code", "ACC001;ACC002"},
        {"SELECT Code FROM Item WHERE Qty BETWEEN '' AND '1' ORDER BY Code", "BCC003;XCC004"},
        {"SELECT Code FROM Item WHERE Price = '12.5'", "ACC001"},
        {"SELECT Code FROM Item WHERE Code = '2026XX'", ""}, // text with text: no conversion
        {"SELECT Code FROM Item WHERE Qty IN ('1', 'x')", "ERROR 245"},
        {"SELECT Code FROM Item WHERE Qty IN ('', ' 6 ') ORDER BY Code", "ACC001;BCC003"},
        {"SELECT T0.Code FROM Item T0 WHERE T0.Qty NOT IN ('', '6', 2) ORDER BY T0.Code", "XCC004"},
        {"SELECT Code FROM Item WHERE Code IN ('XCC004  ', N'x') ", "XCC004"},
        {"SELECT COUNT(*) FROM Item T0 WHERE EXISTS (SELECT 1 FROM Item T1 WHERE T1.Qty = 'bad')", "ERROR 245"},
    });
    EXPECT_FALSE(con.execBatch("IF EXISTS (SELECT 1 FROM Item WHERE Qty = 'abc') UPDATE Item SET Qty = 1 ;"));
    EXPECT_EQ(con.lastError().nativeCode, 245);
    EXPECT_FALSE(con.queryParams("SELECT Code FROM Item WHERE Qty = :q", {{"q", db::Value(std::string("2026XX"))}}));
    EXPECT_EQ(con.lastError().nativeCode, 245);
    auto r = con.queryParams("SELECT Code FROM Item WHERE Qty = :q", {{"q", db::Value(std::string(""))}});
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(grid(*r), "BCC003");
}

// The plan SQLite makes for a translated statement, on a connection of its
// own with the engine's functions and text order.
std::string queryPlan(const std::string& file, const std::string& tsql)
{
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(raw);
        return "cannot open";
    }
    db::embedded::registerFunctions(raw, nullptr);
    auto plan = db::tsql::translate(tsql);
    std::string out;
    sqlite3_stmt* st = nullptr;
    if (plan.error.isSet() || plan.steps.size() != 1 ||
        sqlite3_prepare_v2(raw, ("EXPLAIN QUERY PLAN " + plan.steps[0].sql).c_str(), -1, &st, nullptr) != SQLITE_OK) {
        out = "cannot plan: " + plan.error.message + sqlite3_errmsg(raw);
    } else {
        while (sqlite3_step(st) == SQLITE_ROW)
            out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    }
    sqlite3_finalize(st);
    sqlite3_close(raw);
    return out;
}

TEST(EngineTextOrder, AccountAndStockLookUpsStillSearchTheirIndexes)
{
    suite::registerProcedures();
    TempDir dir;
    {
        Connection c;
        ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Company")));
        ASSERT_TRUE(c.execBatch(testsupport::readFile(std::filesystem::path(VTX_SUITE_DIR) / "schema" / "company.sql")))
            << c.lastError().message;
        ASSERT_TRUE(c.execBatch("INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ('01', '001', 'ACC001', 'First') ;\r\n"
                                "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ('01', '001', 'SC001', '') ;"))
            << c.lastError().message;
        // Enough rows that the planner's statistics (kept at close) still favour the index.
        std::string more = "INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ";
        std::string stock = "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode) VALUES ";
        for (int i = 0; i < 400; ++i) {
            more += (i ? ", ('01', '001', 'BCC" : "('01', '001', 'BCC") + std::to_string(i) + "', 'More')";
            stock += (i ? ", ('01', '001', 'TC" : "('01', '001', 'TC") + std::to_string(i) + "', '')";
        }
        ASSERT_TRUE(c.execBatch(more + " ;\r\n" + stock)) << c.lastError().message;
        auto r = c.query("SELECT T0.Name FROM DEBMaster T0 WITH (NOLOCK) WHERE T0.CO = '01' AND T0.Branch = '001 ' AND T0.Account = 'acc001  '");
        ASSERT_TRUE(r) << c.lastError().message;
        EXPECT_EQ(grid(*r), "First");
        r = c.query("SELECT StockCode FROM STKMaster WHERE CO = '01' AND Branch = '001' AND StockCode = 'SC001 '");
        ASSERT_TRUE(r) << c.lastError().message;
        EXPECT_EQ(grid(*r), "SC001");
    }
    const std::string file = (dir.path() / "Company.db").string();
    std::string account = queryPlan(file, "SELECT T0.Name FROM DEBMaster T0 WITH (NOLOCK) WHERE T0.CO = '01' AND "
                                          "T0.Branch = '001' AND T0.Account = 'ACC001 '");
    EXPECT_NE(account.find("SEARCH"), std::string::npos) << account;
    EXPECT_NE(account.find("DEBMaster_idx01"), std::string::npos) << account;
    std::string stock = queryPlan(file, "SELECT StockCode, Description1 FROM STKMaster WITH (NOLOCK) WHERE CO = '01' AND "
                                        "Branch = '001' AND StockCode = 'SC001 '");
    EXPECT_NE(stock.find("SEARCH"), std::string::npos) << stock;
    EXPECT_NE(stock.find("STKMaster_idx01"), std::string::npos) << stock;
}

// The customer's document list names no branch and the stock list sorts by
// description: with the statistics the engine keeps (made at the next open
// of a database that has rows and none) the first skips over the branches of
// DOCHeader_idx03, and the second reads STKMaster_idx06 in order instead of
// sorting the whole stock file.
TEST(EngineTextOrder, ListsOverManyRowsTakeTheIndexesThatServeThem)
{
    suite::registerProcedures();
    TempDir dir;
    auto rows = [](const std::string& head, int n, const std::function<std::string(int)>& row) {
        std::string sql;
        for (int i = 0; i < n; i += 500) {
            sql += head;
            for (int k = i; k < std::min(n, i + 500); ++k)
                sql += (k == i ? "" : ", ") + row(k);
            sql += " ;\r\n";
        }
        return sql;
    };
    {
        Connection c;
        ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Company")));
        ASSERT_TRUE(c.execBatch(testsupport::readFile(std::filesystem::path(VTX_SUITE_DIR) / "schema" / "company.sql")))
            << c.lastError().message;
        ASSERT_TRUE(c.execBatch(rows("INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, Account, TranDate) VALUES ", 4000, [](int i) {
            return "('01', '00" + std::to_string(1 + i % 3) + "', '" + (i % 2 ? "POSCSH" : "POSASL") + "', 'D" +
                   std::to_string(i) + "', 'AC" + std::to_string(i % 400) + "', '2026/" + std::to_string(10 + i % 3) + "/01')";
        }))) << c.lastError().message;
        ASSERT_TRUE(c.execBatch(rows("INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1) VALUES ", 3000, [](int i) {
            return "('01', '002', 'S" + std::to_string(i) + "', '', 'Item " + std::to_string(i * 7919 % 3000) + "')";
        }))) << c.lastError().message;
    }
    {
        Connection c; // the next open finds rows without statistics
        ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Company")));
    }
    const std::string file = (dir.path() / "Company.db").string();
    const std::string docs = queryPlan(file, "SELECT T0.*, T1.TxTpDesc FROM DOCHeader T0 INNER JOIN SYSTxTp T1 ON T0.TxTp = "
                                             "T1.TxTp WHERE T0.CO = '01' AND T0.Account = 'AC7' AND T0.TxTp IN ('POSCSH', "
                                             "'POSASL', 'POSCSR', 'POSART') AND T0.TranDate >= '2026/10/01' AND T0.TranDate "
                                             "<= '2026/12/31' ORDER BY T0.TranDate DESC");
    EXPECT_NE(docs.find("DOCHeader_idx03"), std::string::npos) << docs;
    const std::string items = queryPlan(file, "SELECT TOP(500) T0.StockCode, T0.Description1 FROM STKMaster T0 WHERE T0.CO "
                                              "= '01' AND T0.Branch = '002' ORDER BY T0.Description1");
    EXPECT_NE(items.find("STKMaster_idx06"), std::string::npos) << items;
    EXPECT_EQ(items.find("TEMP B-TREE"), std::string::npos) << items;
}

// Statistics made while the stock files were small are made again at the
// next open once a file holds ten times as many rows, though no connection
// searched it since (a bulk load): else the stock list, with the items'
// statistics renewed and the prices' not, scans the prices and sorts every
// item.
TEST(EngineTextOrder, StatisticsOfASmallFileAreRenewedOnceItGrewTenfold)
{
    suite::registerProcedures();
    TempDir dir;
    auto load = [&](int from, int to) {
        Connection c;
        ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Company")));
        if (from == 0) {
            ASSERT_TRUE(c.execBatch(testsupport::readFile(std::filesystem::path(VTX_SUITE_DIR) / "schema" / "company.sql")))
                << c.lastError().message;
        }
        for (int i = from; i < to; i += 500) {
            std::string items = "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1) VALUES ";
            std::string prices = "INSERT INTO STKPrice (CO, Branch, StockCode, LinkCode, PriceCode, Excl) VALUES ";
            std::string stock = "INSERT INTO STKBalance (CO, Branch, StockCode, Onhand) VALUES ";
            for (int k = i; k < std::min(to, i + 500); ++k) {
                const std::string code = "'S" + std::to_string(k) + "'", sep = k == i ? "" : ", ";
                items += sep + "('01', '003', " + code + ", '', 'Item " + std::to_string(k * 7919 % 9973) + "')";
                prices += sep + "('01', '003', " + code + ", '', 'P1', 1), ('01', '003', " + code + ", '', 'P2', 2)";
                stock += sep + "('01', '003', " + code + ", 5)";
            }
            ASSERT_TRUE(c.execBatch(items + " ;\r\n" + prices + " ;\r\n" + stock)) << c.lastError().message;
        }
        // The items were searched (their statistics are renewed at close),
        // the prices and balances were not.
        ASSERT_TRUE(c.query("SELECT COUNT(*) FROM STKMaster WHERE CO = '01' AND Branch = '003' AND StockCode LIKE 'S%'"));
    };
    load(0, 40);
    {
        Connection c; // statistics of 40 items
        ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Company")));
    }
    load(40, 4000);
    {
        Connection c; // four thousand items now
        ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Company")));
    }
    const std::string file = (dir.path() / "Company.db").string();
    const std::string items = queryPlan(
        file, "SELECT TOP(500) T0.StockCode, T0.Description1, T1.Excl, T2.Onhand FROM STKMaster T0 INNER JOIN STKPrice T1 "
              "ON (T1.CO = T0.CO) AND (T1.Branch = T0.Branch) AND (T1.StockCode = T0.StockCode) AND (T1.LinkCode = "
              "T0.LinkCode) AND (T1.PriceCode = 'P2') LEFT OUTER JOIN STKBalance T2 ON (T0.CO = T2.CO) AND (T0.Branch = "
              "T2.Branch) AND (T0.StockCode = T2.StockCode) WHERE T0.CO = '01' AND T0.Branch = '003' ORDER BY "
              "T0.Description1");
    EXPECT_NE(items.find("STKMaster_idx06"), std::string::npos) << items;
    EXPECT_EQ(items.find("TEMP B-TREE"), std::string::npos) << items;
}

// A file whose text columns and indexes were made with SQLite's own NOCASE
// (as every earlier version made them) opens and compares the new way.
TEST(EngineTextOrder, FilesMadeBeforeOpenAndCompareWithoutTrailingBlanks)
{
    TempDir dir;
    const std::string file = (dir.path() / "Old.db").string();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               "CREATE TABLE \"Acc\" (\"RecID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                               "\"Account\" nvarchar(10) COLLATE NOCASE);"
                               "CREATE INDEX \"Acc_idx01\" ON \"Acc\" (\"Account\");"
                               "INSERT INTO \"Acc\" (\"Account\") VALUES ('B1'), ('a1'), ('C1'), ('A2');",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    }
    Connection c;
    ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Old"))) << c.lastError().message;
    auto r = c.query("SELECT Account FROM Acc WHERE Account = 'A1  ' OR Account >= 'c1 ' ORDER BY Account");
    ASSERT_TRUE(r) << c.lastError().message;
    EXPECT_EQ(grid(*r), "a1;C1");
    ASSERT_TRUE(c.execBatch("INSERT INTO Acc (Account) VALUES ('B0') ;"));
    r = c.query("SELECT Account FROM Acc ORDER BY Account");
    ASSERT_TRUE(r);
    EXPECT_EQ(grid(*r), "a1;A2;B0;B1;C1");
    EXPECT_NE(queryPlan(file, "SELECT RecID FROM Acc WHERE Account = 'B1 '").find("Acc_idx01"), std::string::npos);
}

} // namespace
