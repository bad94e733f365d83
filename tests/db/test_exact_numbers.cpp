// Decimal and money arithmetic of the embedded engine as SQL Server does it:
// exact values with SQL Server's precision, scale and result types, stored
// exactly, read back as the numbers they are.

#include "platform/db/Connection.h"
#include "tests/support/QueryCases.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;

namespace {

class ExactNumbers : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Exact"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch(
            "CREATE TABLE D (K int NOT NULL, P decimal(10,2) NULL, M money NULL, Q int NULL, Disc decimal(5,2) NULL, "
            "F float NULL, S smallmoney NULL, T nvarchar(20) NULL, W decimal(38,10) NULL) ;"
            "INSERT INTO D (K, P, M, Q, Disc, F, S) VALUES (1, 10, 10, 2, 15, 0.5, 10) ;"
            "CREATE TABLE A (K int NOT NULL, A decimal(10,2) NULL, B decimal(10,2) NULL, C decimal(10,2) NULL) ;"
            "INSERT INTO A (K, A, B, C) VALUES (1, 0.30, 0.10, 0.20)"))
            << con.lastError().message;
    }

    void expectCases(const testsupport::QueryCases& cases) { testsupport::expectQueryCases(con, cases); }

    TempDir dir;
    Connection con;
};

// Each value as SQL Server shows it: CAST to varchar gives the scale the
// result type has.
TEST_F(ExactNumbers, ArithmeticHasSqlServersTypes)
{
    expectCases({
        {"SELECT CAST(P / 3 AS varchar(40)) FROM D", "3.3333333333333"},
        {"SELECT P / 3 FROM D", "3.3333333333333"},
        {"SELECT CAST(M / 3 AS varchar(40)) FROM D", "3.33"}, // money shows two decimals
        {"SELECT CONVERT(varchar(40), M / 3, 2) FROM D", "3.3333"},
        {"SELECT M / 3 FROM D", "3.3333"},
        {"SELECT CAST(P / Q AS varchar(40)) FROM D", "5.0000000000000"},
        {"SELECT CAST(P * (100 - Disc) / 100 AS varchar(40)) FROM D", "8.500000000000000"},
        {"SELECT P * (100 - Disc) / 100 FROM D", "8.5"},
        {"SELECT CAST(12.50 AS varchar)", "12.50"},
        {"SELECT CAST(12.50 * 2 AS varchar)", "25.00"},
        {"SELECT CAST(P + 0.005 AS varchar(20)) FROM D", "10.005"},
        {"SELECT CAST(P * M AS varchar(40)) FROM D", "100.000000"},
        {"SELECT CAST(F * P AS varchar(40)) FROM D", "5"}, // float wins
        {"SELECT CAST(S + S AS varchar(40)) FROM D", "20.00"},
        {"SELECT CAST(2.0 / 3 AS varchar(40))", "0.666666666666"},
        {"SELECT CAST(1 / 3.0 AS varchar(40))", "0.333333"},
        {"SELECT CAST(-P / 3 AS varchar(40)) FROM D", "-3.3333333333333"},
        {"SELECT CAST(P % 3 AS varchar(40)) FROM D", "1.00"},
        {"SELECT CAST(ROUND(P / 3, 2) AS varchar(40)) FROM D", "3.3300000000000"},
        {"SELECT CAST(ABS(-P) AS varchar(40)) FROM D", "10.00"},
        {"SELECT CAST(CAST(1.005 AS decimal(10,2)) AS varchar(20))", "1.01"},
        {"SELECT CAST(CAST('1.005' AS decimal(10,2)) AS varchar(20))", "1.01"},
        {"SELECT CAST(CAST(P AS decimal(4,0)) / 3 AS varchar(40)) FROM D", "3.33333333333"},
        {"SELECT CONVERT(varchar(20), CAST(1234.567 AS money), 1)", "1,234.57"},
        {"SELECT CONVERT(varchar(20), CAST(1234.567 AS money))", "1234.57"},
        {"SELECT CAST(0.5 AS varchar(10))", "0.5"},
        {"SELECT CAST(CAST(2 AS dec(5,1)) / 4 AS varchar(20))", "0.500000000000"},
        {"SELECT CAST(-0.05 AS varchar(10))", "-0.05"},
        {"SELECT P / 0 FROM D", "ERROR 8134"},
        {"SELECT CAST(99999999.99 AS decimal(10,2)) * 1000", "99999999990"},
        {"SELECT CAST(CAST(99999999.99 AS decimal(10,2)) * 1000 AS decimal(10,2))", "ERROR 8115"},
        {"SELECT P + 'x' FROM D", "ERROR 8114"},
        {"SELECT P + '1.5' FROM D", "11.5"},
        {"SELECT CAST(12.5 AS varchar(3))", "ERROR 8115"},
    });
}

TEST_F(ExactNumbers, DecimalsAreExact)
{
    expectCases({
        {"SELECT K FROM A WHERE A - B - C = 0", "1"},
        {"SELECT CASE WHEN A - B - C = 0 THEN 'zero' ELSE 'not' END FROM A", "zero"},
        {"SELECT CAST(0.30 - 0.10 - 0.20 AS varchar(20))", "0.00"},
    });
    ASSERT_TRUE(con.execBatch("CREATE VIEW VA AS SELECT K, A FROM A")) << con.lastError().message;
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(con.execBatch("INSERT INTO A (K, A) VALUES (2, 0.10)")) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("INSERT INTO A (K, A) VALUES (2, 0.1)")) << con.lastError().message;
    expectCases({
        {"SELECT CASE WHEN SUM(A) = 1 THEN 'one' ELSE 'not' END FROM A WHERE K = 2", "one"},
        {"SELECT CAST(SUM(A) AS varchar(40)) FROM A WHERE K = 2", "1.00"},
        {"SELECT CAST(AVG(A) AS varchar(40)) FROM A WHERE K = 2", "0.100000"},
        {"SELECT CAST(SUM(A) - 1 AS varchar(40)) FROM A WHERE K = 2", "0.00"},
        {"SELECT SUM(A) * 3 FROM A WHERE K = 2", "3"},
        {"SELECT CAST(SUM(CASE WHEN K = 2 THEN A ELSE -A END) AS varchar(40)) FROM A", "0.70"},
        {"SELECT AVG(K) FROM A", "1"},                   // an int's average is an int
        {"SELECT CAST(SUM(DISTINCT A) AS varchar(40)) FROM A", "0.40"},
        {"SELECT (SELECT SUM(A) FROM A WHERE K = 2) - (SELECT SUM(A) FROM A WHERE K = 1)", "0.7"},
        {"SELECT TOP 1 CAST(SUM(A) OVER (ORDER BY K) AS varchar(40)) FROM A WHERE K = 2", "1.00"},
        {"SELECT TOP 1 SUM(A) OVER (PARTITION BY K) FROM A WHERE K = 2", "1"},
        {"SELECT CASE WHEN SUM(A) = 1 THEN 'one' ELSE 'not' END FROM VA WHERE K = 2", "one"},
        {"SELECT TOP 1 AVG(K) OVER (ORDER BY K) FROM A", "1"},
    });
}

// Stored values keep their exact value; an UPDATE stores what SQL Server
// stores, and the screens read them back as the same numbers.
TEST_F(ExactNumbers, StoredValuesAreExact)
{
    ASSERT_TRUE(con.execBatch("UPDATE D SET P = P / 3, M = M / 3, Q = P / 4 WHERE K = 1")) << con.lastError().message;
    expectCases({
        {"SELECT P, M, Q FROM D", "3.33|3.3333|2"},
        {"SELECT CAST(P AS varchar(20)), CAST(M AS varchar(20)) FROM D", "3.33|3.33"},
    });
    ASSERT_TRUE(con.execBatch("INSERT INTO D (K, P, W) VALUES (2, 12.345, 1.5 * 3)")) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("INSERT INTO D (K, P) SELECT 3, P * 2 FROM D WHERE K = 2")) << con.lastError().message;
    expectCases({
        {"SELECT P, W FROM D WHERE K = 2", "12.35|4.5"},
        {"SELECT P FROM D WHERE K = 3", "24.7"},
        {"UPDATE D SET P = 123456789.00 WHERE K = 3", "ERROR 8115"},
        // More digits than a stored double keeps exactly: refused, not rounded away.
        {"UPDATE D SET W = CAST('1234567890.1234567891' AS decimal(38,10)) WHERE K = 3", "ERROR 8115"},
    });
    auto r = con.query("SELECT P, M FROM D WHERE K = 1");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(r->rows[0][0].type(), db::ValueType::Double);
    EXPECT_DOUBLE_EQ(r->rows[0][0].toDouble(), 3.33);
    EXPECT_DOUBLE_EQ(r->rows[0][1].toDouble(), 3.3333);
}

} // namespace
