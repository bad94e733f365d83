// The embedded engine's functions are T-SQL's, each with its own meaning,
// arguments and result: SQLite's own functions are refused (195), as are
// T-SQL's with arguments SQL Server does not take (174).

#include "platform/db/Connection.h"
#include "tests/support/QueryCases.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;

namespace {

class EngineFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Functions"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("CREATE TABLE F (K int NOT NULL, T nvarchar(20) NULL, N int NULL) ;"
                                  "INSERT INTO F (K, T, N) VALUES (1, N'abc', 2) ;"
                                  "INSERT INTO F (K, T, N) VALUES (2, N'Grüße', 3)"))
            << con.lastError().message;
    }

    void expectCases(const testsupport::QueryCases& cases) { testsupport::expectQueryCases(con, cases); }

    TempDir dir;
    Connection con;
};

TEST_F(EngineFunctions, SqliteFunctionsAreNotThere)
{
    expectCases({
        {"SELECT LENGTH('abc')", "ERROR 195: 'LENGTH' is not a recognized built-in function name."},
        {"SELECT INSTR('abc', 'b')", "ERROR 195"},
        {"SELECT DATE('now')", "ERROR 195"},
        {"SELECT datetime('now')", "ERROR 195"},
        {"SELECT SUBSTR('abc', 1, 1)", "ERROR 195"},
        {"SELECT IFNULL(NULL, 1)", "ERROR 195"},
        {"SELECT typeof(K) FROM F", "ERROR 195"},
        {"SELECT RANDOM()", "ERROR 195"},
        {"SELECT hex('a')", "ERROR 195"},
        {"SELECT [LEN]('a')", "ERROR 195"},
        {"SELECT dbo.Unknown(1)", "ERROR 195"},
        {"SELECT K FROM F WHERE printf('%d', K) = '1'", "ERROR 195"},
        // Refused in a branch that would not run too: the batch is read whole.
        {"IF 1 = 0 SELECT LENGTH('x') ELSE SELECT 1", "ERROR 195"},
        {"SELECT CURRENT_DATE", "ERROR 207"},
        // Tables named with their columns are no calls.
        {"WITH c (x) AS (SELECT 1) SELECT x FROM c", "1"},
        {"SELECT COUNT(*) FROM F (NOLOCK)", "2"},
    });
    EXPECT_TRUE(con.execBatch("INSERT INTO F (K) VALUES (3) ; INSERT F (K) SELECT 4")) << con.lastError().message;
}

TEST_F(EngineFunctions, ArgumentsAreCounted)
{
    expectCases({
        {"SELECT MIN(1, 2)", "ERROR 174"},
        {"SELECT MAX(K, N) FROM F", "ERROR 174"},
        {"SELECT TRIM('xa', 'x')", "ERROR 174"},
        {"SELECT ROUND(1.5)", "ERROR 174"},
        {"SELECT SUBSTRING('abc', 2)", "ERROR 174"},
        {"SELECT COALESCE(1)", "ERROR 174"},
        {"SELECT LEN('a', 'b')", "ERROR 174"},
        {"SELECT GETDATE(1)", "ERROR 174"},
        // Types made text with another meaning are refused.
        {"SELECT CAST('10:00' AS time)", "ERROR 40517"},
        {"SELECT CONVERT(xml, '<a/>')", "ERROR 40517"},
    });
}

TEST_F(EngineFunctions, FunctionsHaveTsqlMeaning)
{
    expectCases({
        {"SELECT LOG(EXP(1)), LOG(8, 2), LOG10(1000), ROUND(PI(), 4)", "1|3|3|3.1416"},
        {"SELECT LOG(0)", "ERROR 3623"},
        {"SELECT LOG(8, 1)", "ERROR 3623"},
        {"SELECT SQRT(-1)", "ERROR 3623"},
        {"SELECT CHAR(65), CHAR(256), CHAR(-1), CHAR(128), CHAR(233)", "A|NULL|NULL|€|é"},
        {"SELECT ASCII('A'), ASCII(N'€'), ASCII(''), NCHAR(8364), UNICODE(N'€'), NCHAR(70000)", "65|128|NULL|€|8364|NULL"},
        {"SELECT SUBSTRING('abcdef', -1, 4), SUBSTRING('abc', 0, 2), SUBSTRING('abc', 2, 10), SUBSTRING(N'Grüße', 3, 2)",
         "ab|a|bc|üß"},
        {"SELECT SUBSTRING('abc', 1, -1)", "ERROR 537"},
        {"SELECT UPPER(T), LOWER(N'ÀÉÎ Ω Я') FROM F WHERE K = 2", "GRÜßE|àéî ω я"},
        {"SELECT POWER(2, -1), POWER(2, 10), CAST(POWER(2.0, -1) AS varchar(10))", "0|1024|0.5"},
        {"SELECT CEILING(5), CEILING(1.2), FLOOR(-1.5)", "5|2|-2"},
        {"SELECT AVG(N), SUM(N) FROM F", "2|5"},
        {"SELECT ABS(-2147483648), ABS(CAST(-5 AS int))", "2147483648|5"},
    });
}

} // namespace
