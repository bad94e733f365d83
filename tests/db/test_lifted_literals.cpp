// Texts that differ only in their literals share one plan and one prepared
// statement on the embedded engine, and every value still follows the type
// rules it follows written into the text.

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedProcedures.h"
#include "platform/db/TsqlTranslator.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/RawSqlite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;
using testsupport::grid;

namespace {

class Lifted : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Lifted"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[Items] ([RecID] int IDENTITY(1, 1) NOT NULL, "
                                  "[Code] nvarchar(10) NULL, [Qty] int DEFAULT 0 NOT NULL, [Price] money DEFAULT 0 NOT NULL, "
                                  "[Weight] float DEFAULT 0 NOT NULL, [Added] datetime NULL, [Notes] ntext NULL)"))
            << con.lastError().message;
    }

    std::string q(const std::string& sql)
    {
        auto r = con.query(sql);
        if (!r)
            return "ERROR " + std::to_string(con.lastError().nativeCode);
        return grid(*r);
    }

    std::string run(const std::string& sql)
    {
        if (!con.execBatch(sql))
            return "ERROR " + std::to_string(con.lastError().nativeCode);
        return "ok";
    }

    TempDir dir;
    Connection con;
};

struct Case {
    const char* what;
    std::string sql;
    const char* expected; // "ok", a grid, or "ERROR <native code>"
};

// Runs the cases in order; from the second text of the shape on nothing is
// translated or prepared again.
void runShape(Lifted& t, const std::vector<Case>& cases, bool batch)
{
    db::Backend::CacheCounts after{};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.what) + "\n" + c.sql);
        EXPECT_EQ(batch ? t.run(c.sql) : t.q(c.sql), c.expected);
        const auto now = t.con.cacheCounts();
        if (i > 0) {
            EXPECT_EQ(now.translations, after.translations) << "translated again";
            EXPECT_EQ(now.prepares, after.prepares) << "prepared again";
        }
        after = now;
    }
}

TEST_F(Lifted, OneInsertServesEveryValueWithItsTypeRules)
{
    auto ins = [](const std::string& code, const std::string& qty, const std::string& price, const std::string& added) {
        return "INSERT INTO Items (Code, Qty, Price, Added) VALUES (" + code + ", " + qty + ", " + price + ", " + added + ")";
    };
    runShape(*this,
             {
                 {"quoted numbers", ins("'A1'", "'5'", "'12.50'", "'2026/12/17'"), "ok"},
                 {"plain numbers", ins("'A2'", "7", "3.25", "'2026-12-18 10:30:00'"), "ok"},
                 {"'' into numeric columns is 0", ins("'A3'", "''", "' '", "'2026/01/02'"), "ok"},
                 {"a fraction into int loses it", ins("'A4'", "2.9", "1", "'2026/01/03'"), "ok"},
                 {"N'' keeps its characters", ins("N'Grüße'", "1", "0.1", "'2026/01/04'"), "ok"},
                 {"exactly the declared length", ins("'1234567890'", "1", "1", "'2026/01/05'"), "ok"},
                 {"one more than the declared length", ins("'12345678901'", "1", "1", "'2026/01/06'"), "ERROR 8152"},
                 {"text that is no number into int", ins("'A5'", "'abc'", "1", "'2026/01/07'"), "ERROR 245"},
                 {"text that is no number into money", ins("'A6'", "1", "'12,50'", "'2026/01/08'"), "ERROR 8114"},
             },
             true);
    EXPECT_EQ(testsupport::rawQuery(dir.str() + "/Lifted.db", "SELECT Code, Qty, Price, typeof(Qty), typeof(Price) FROM Items ORDER BY RecID"),
              "A1|5|12.5|integer|real;A2|7|3.25|integer|real;A3|0|0|integer|integer;A4|2|1|integer|integer;"
              "Grüße|1|0.1|integer|real;1234567890|1|1|integer|integer");
    EXPECT_EQ(q("SELECT Code, YEAR(Added), DAY(Added) FROM Items WHERE MONTH(Added) = 12 ORDER BY RecID"),
              "A1|2026|17;A2|2026|18");
}

TEST_F(Lifted, OneSelectServesEveryValueWithItsComparisonRules)
{
    ASSERT_EQ(run("INSERT INTO Items (Code, Qty, Price, Weight) VALUES ('abc', 5, 12.5, 0.5) ;"
                  "INSERT INTO Items (Code, Qty, Price, Weight) VALUES ('XYZ', 10, 99.99, 1.25)"),
              "ok");
    auto sel = [](const std::string& code, const std::string& qty) {
        return "SELECT Code, Qty FROM Items WHERE Code = " + code + " AND Qty >= " + qty + " ORDER BY Code";
    };
    runShape(*this,
             {
                 {"text ignores case", sel("'ABC'", "1"), "abc|5"},
                 {"N'' text", sel("N'xyz'", "10"), "XYZ|10"},
                 {"quoted number against int", sel("'abc'", "'5'"), "abc|5"},
                 {"decimal against int", sel("'abc'", "4.5"), "abc|5"},
                 {"no row", sel("'abc'", "6"), ""},
                 {"quote inside the literal", sel("'ab''c'", "0"), ""},
             },
             false);
    auto price = [](const std::string& p) { return "SELECT Code FROM Items WHERE Price = " + p; };
    runShape(*this,
             {
                 {"money equals a decimal", price("12.5"), "abc"},
                 {"money equals the same decimal written otherwise", price("12.50"), "abc"},
                 {"money equals quoted text", price("'99.99'"), "XYZ"},
                 {"money equals an integer", price("99"), ""},
             },
             false);
    auto expr = [](const std::string& a, const std::string& b) { return "SELECT " + a + " + " + b + " AS R"; };
    runShape(*this,
             {
                 {"numbers add", expr("1", "2"), "3"},
                 {"text concatenates", expr("'5'", "'1'"), "51"},
                 {"text and number add", expr("'5'", "1"), "6"},
                 {"decimals add", expr("0.1", "0.2"), "0.3"},
                 {"bigint overflows", expr("9223372036854775807", "1"), "ERROR 8115"},
                 {"text that is no number", expr("'x'", "1"), "ERROR 245"},
             },
             false);
    auto dates = [](const std::string& d, const std::string& n) {
        return "SELECT DATEADD(day, " + n + ", " + d + ") AS D, DATEDIFF(day, " + d + ", '2027-01-01') AS N";
    };
    runShape(*this,
             {
                 {"a date in text", dates("'2026/12/17'", "15"), "2027-01-01 00:00:00.000|15"},
                 {"another form", dates("'2026-12-31 23:00:00'", "1"), "2027-01-01 23:00:00.000|1"},
                 {"no date", dates("'someday'", "1"), "ERROR 241"},
             },
             false);
}

TEST_F(Lifted, OneInListServesEveryValueListOfItsLengthWithItsTypeRules)
{
    ASSERT_EQ(run("INSERT INTO Items (Code, Qty, Price, Weight) VALUES ('abc', 5, 12.5, 0.5) ;"
                  "INSERT INTO Items (Code, Qty, Price, Weight) VALUES ('XYZ', 10, 99.99, 1.25) ;"
                  "INSERT INTO Items (Code, Qty, Price, Weight) VALUES ('', 0, 0, 0)"),
              "ok");
    auto code = [](const std::string& a, const std::string& b) {
        return "SELECT Code FROM Items WHERE Code IN (" + a + ", " + b + ") ORDER BY Code";
    };
    runShape(*this,
             {
                 {"text ignores case", code("'ABC'", "'none'"), "abc"},
                 {"trailing blanks and N''", code("'xyz  '", "N'abc'"), "abc;XYZ"},
                 {"'' is the empty text", code("''", "'q'"), ""},
                 {"a quote inside", code("'ab''c'", "'x''y'"), ""},
                 {"nothing", code("'abd'", "'xy'"), ""},
             },
             false);
    auto qty = [](const std::string& a, const std::string& b) {
        return "SELECT Code FROM Items WHERE Qty IN (" + a + ", " + b + ") ORDER BY Code";
    };
    runShape(*this,
             {
                 {"quoted numbers", qty("'5'", "'10'"), "abc;XYZ"},
                 {"plain numbers", qty("5", "7"), "abc"},
                 {"'' is 0 and blanks around a number go", qty("''", "' 10 '"), ";XYZ"},
                 {"a decimal is compared as it stands", qty("4.5", "10.0"), "XYZ"},
                 {"text that is no number", qty("'1'", "'x'"), "ERROR 245"},
                 {"then the list serves again", qty("'0'", "5"), ";abc"},
             },
             false);
    auto notIn = [](const std::string& a, const std::string& b, const std::string& c) {
        return "SELECT T0.Code FROM Items T0 WHERE T0.Price NOT IN (" + a + ", " + b + ", " + c + ") ORDER BY T0.Code";
    };
    runShape(*this,
             {
                 {"money against decimals and text", notIn("12.50", "'99.99'", "1"), ""},
                 {"money against ''", notIn("''", "1", "2"), "abc;XYZ"},
                 {"money against text that is no number", notIn("'12,50'", "1", "2"), "ERROR 8114"},
                 {"money against integers", notIn("0", "12", "99"), "abc;XYZ"},
             },
             false);
    // A parameter and literals in one list; another length is another plan.
    for (const char* c : {"abc", "XYZ"}) {
        auto r = con.queryParams("SELECT Qty FROM Items WHERE Code IN (:c, 'none')", {{"c", c}});
        ASSERT_TRUE(r) << con.lastError().message;
        EXPECT_EQ(grid(*r), c == std::string("abc") ? "5" : "10");
    }
    EXPECT_EQ(q("SELECT Code FROM Items WHERE Qty IN (5, 10, 0) ORDER BY Code"), ";abc;XYZ");
    EXPECT_EQ(q("SELECT Code FROM Items WHERE Qty IN (5) ORDER BY Code"), "abc");
}

TEST_F(Lifted, TheFirstValueOfAShapeDoesNotDecideHowTheNextReads)
{
    ASSERT_EQ(run("INSERT INTO Items (Code, Qty, Price) VALUES ('abc', 5, 12.5) ;"
                  "INSERT INTO Items (Code, Qty, Price) VALUES ('zero', 0, 0)"),
              "ok");
    // Numbers first: the text that follows in their place still reads as the column's type.
    auto qty = [](const std::string& v) { return "SELECT Code, Qty FROM Items WHERE Qty = " + v + " ORDER BY Code"; };
    runShape(*this,
             {
                 {"a number", qty("5"), "abc|5"},
                 {"a decimal is compared as it is", qty("5.5"), ""},
                 {"text that is no number", qty("'x'"), "ERROR 245"},
                 {"'' is 0", qty("''"), "zero|0"},
                 {"a quoted decimal into int", qty("'5.5'"), "ERROR 245"},
                 {"a quoted number", qty("' 5'"), "abc|5"},
             },
             false);
    auto price = [](const std::string& a, const std::string& b) {
        return "SELECT Code FROM Items WHERE Price IN (" + a + ", " + b + ") ORDER BY Code";
    };
    runShape(*this,
             {
                 {"numbers", price("12", "0"), "zero"},
                 {"text that is no number", price("'12,50'", "1"), "ERROR 8114"},
                 {"'' and quoted decimals", price("''", "'12.50'"), "abc;zero"},
                 {"decimals", price("12.5", "1e0"), "abc"},
             },
             false);
}

TEST_F(Lifted, DecimalsAreTheValuesSqliteReadsWritten)
{
    // The value bound for a decimal literal is, bit for bit, the one SQLite
    // makes of the literal in a text.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
    std::mt19937_64 gen(20261217);
    std::vector<std::string> texts = {"0.1", "1.005", "12.50", "99.99", "1e3", "2.5E-3", ".5", "123456789.123456789",
                                      "0.30000000000000004", "1e308", "4.9e-324", "1e400"};
    for (int i = 0; i < 1500; ++i) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%llu.%0*llu", static_cast<unsigned long long>(gen() % 10000000),
                      static_cast<int>(1 + gen() % 6), static_cast<unsigned long long>(gen() % 1000000));
        texts.push_back(buf);
    }
    const auto before = con.cacheCounts();
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        auto r = con.query("SELECT " + t + " AS V");
        ASSERT_TRUE(r) << con.lastError().message;
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, ("SELECT " + t).c_str(), -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        // A decimal written plainly is exact: its nearest double (which
        // SQLite's own reading misses now and then); one with an exponent
        // is a float as SQLite reads it.
        const double want = t.find_first_of("eE") == std::string::npos ? std::strtod(t.c_str(), nullptr)
                                                                       : sqlite3_column_double(st, 0);
        sqlite3_finalize(st);
        const double got = r->value(0, "V").toDouble();
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " vs " << want;
    }
    sqlite3_close(raw);
    EXPECT_LE(con.cacheCounts().translations - before.translations, 1);
}

TEST_F(Lifted, LiteralsThatShapeTheStatementStayWritten)
{
    ASSERT_EQ(run("INSERT INTO Items (Code, Qty) VALUES ('b', 1) ;"
                  "INSERT INTO Items (Code, Qty) VALUES ('a', 3) ;"
                  "INSERT INTO Items (Code, Qty) VALUES ('c', 2)"),
              "ok");
    // ORDER BY and GROUP BY positions.
    EXPECT_EQ(q("SELECT Code, Qty FROM Items ORDER BY 1"), "a|3;b|1;c|2");
    EXPECT_EQ(q("SELECT Code, Qty FROM Items ORDER BY 2"), "b|1;c|2;a|3");
    EXPECT_EQ(q("SELECT Code, Qty FROM Items ORDER BY 2 DESC, 1"), "a|3;c|2;b|1");
    EXPECT_EQ(q("SELECT Code, Qty FROM Items ORDER BY 1"), "a|3;b|1;c|2");
    EXPECT_EQ(q("SELECT Qty % 2, COUNT(*) FROM Items GROUP BY 1 ORDER BY 1"), "0|1;1|2");
    // A position out of range is refused, however it is written.
    EXPECT_EQ(q("SELECT Code FROM Items ORDER BY 2").rfind("ERROR", 0), 0u);
    EXPECT_EQ(q("SELECT Code FROM Items ORDER BY -1").rfind("ERROR", 0), 0u);
    // TOP takes any value.
    EXPECT_EQ(q("SELECT TOP 1 Code FROM Items ORDER BY Code"), "a");
    EXPECT_EQ(q("SELECT TOP 2 Code FROM Items ORDER BY Code"), "a;b");
    EXPECT_EQ(q("SELECT TOP(3) Code FROM Items ORDER BY Code"), "a;b;c");
    // String aliases name their column.
    auto r = con.query("SELECT Qty 'Amount', Code AS 'Item Code' FROM Items WHERE Code = 'a'");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(r->columns, (std::vector<std::string>{"Amount", "Item Code"}));
    r = con.query("SELECT Qty 'Other', Code AS 'Name' FROM Items WHERE Code = 'b'");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(r->columns, (std::vector<std::string>{"Other", "Name"}));
    EXPECT_EQ(grid(*r), "1|b");
    // A column without a name shows its expression as written.
    r = con.query("SELECT 'abc', 7 / 2, N'x' + Code FROM Items WHERE Code = 'c'");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(r->columns, (std::vector<std::string>{"'abc'", "tsql_div(7, 2)", "tsql_add('x', \"Code\")"}));
    EXPECT_EQ(grid(*r), "abc|3|xc");
    // Type lengths, styles and DDL defaults.
    EXPECT_EQ(q("SELECT CAST(Code + 'xyz' AS nvarchar(2)), CONVERT(varchar(10), CONVERT(datetime, '2026-12-17'), 103) FROM Items WHERE Code = 'a'"),
              "ax|17/12/2026");
    EXPECT_EQ(q("SELECT CAST(Code + 'xyz' AS nvarchar(3)) FROM Items WHERE Code = 'a'"), "axy");
    ASSERT_EQ(run("ALTER TABLE Items ADD [Grade] nvarchar(5) DEFAULT 'std' NOT NULL, [Rate] float DEFAULT 1.5 NOT NULL"), "ok");
    EXPECT_EQ(q("SELECT Grade, Rate FROM Items WHERE Code = 'a'"), "std|1.5");
    ASSERT_EQ(run("INSERT INTO Items (Code) VALUES ('d')"), "ok");
    EXPECT_EQ(q("SELECT Grade, Rate FROM Items WHERE Code = 'd'"), "std|1.5");
}

TEST_F(Lifted, ManyRowsInOneInsertGoInWithTheirValues)
{
    for (int round = 0; round < 2; ++round) {
        std::string sql = "INSERT INTO Items (Code, Qty, Price) VALUES ";
        for (int i = 0; i < 300; ++i)
            sql += (i ? ", ('" : "('") + std::to_string(round) + "-" + std::to_string(i) + "', '" + std::to_string(i) +
                   "', " + std::to_string(i) + ".25)";
        ASSERT_EQ(run(sql), "ok") << round;
    }
    EXPECT_EQ(q("SELECT COUNT(*), SUM(Qty), SUM(Price) FROM Items"), "600|89700|89850");
    EXPECT_EQ(q("SELECT Code, Qty, Price FROM Items WHERE Code = '1-299'"), "1-299|299|299.25");
}

TEST_F(Lifted, LiteralsHoldingSqlStayData)
{
    const std::string texts[] = {
        "it''s", "a -- b", "x; DELETE FROM Items; --", "/* c */", ":name", "@@rowcount", "[Qty]", "\"Code\"", "\x01L", "''''",
    };
    for (const auto& lit : texts) {
        SCOPED_TRACE(lit);
        ASSERT_EQ(run("DELETE FROM Items; INSERT INTO Items (Code, Notes) VALUES ('k', '" + lit + "')"), "ok");
        std::string plain;
        for (std::size_t i = 0; i < lit.size(); ++i) {
            plain += lit[i];
            if (lit[i] == '\'')
                ++i; // written doubled
        }
        EXPECT_EQ(q("SELECT Notes FROM Items WHERE Code = 'k'"), plain);
        EXPECT_EQ(q("SELECT COUNT(*) FROM Items WHERE Code = 'k' AND Notes = '" + lit + "'"), "1");
        EXPECT_EQ(q("SELECT '" + lit + "' AS T"), plain);
    }
    EXPECT_EQ(q("SELECT COUNT(*) FROM Items"), "1");
    // A text with the marker byte where a literal would be is another text.
    EXPECT_EQ(q("SELECT 'x' AS c"), "x");
    EXPECT_EQ(q("SELECT \x01L AS c"), "ERROR 207");
    EXPECT_EQ(q("SELECT 'y' AS c"), "y");
}

TEST_F(Lifted, ParametersAndProceduresTakeLiftedLiterals)
{
    db::embedded::registerProcedure("lift_Echo", [](db::embedded::ProcContext&, const std::vector<db::Value>& args,
                                                    db::Result& out, db::Error&) {
        out.columns = {"T", "V"};
        for (const auto& a : args)
            out.rows.push_back({static_cast<long long>(a.type()), a});
        return true;
    });
    auto echo = [&](const std::string& sql) {
        auto r = con.query(sql);
        return r ? grid(*r) : "ERROR " + std::to_string(con.lastError().nativeCode);
    };
    const auto t = [](db::ValueType v) { return std::to_string(static_cast<int>(v)); };
    const std::string I = t(db::ValueType::Integer), D = t(db::ValueType::Double), S = t(db::ValueType::Text);
    EXPECT_EQ(echo("EXEC lift_Echo 'ACC001', 5, 2.5"), S + "|ACC001;" + I + "|5;" + D + "|2.5");
    const auto counts = con.cacheCounts();
    EXPECT_EQ(echo("EXEC lift_Echo N'O''Brien', 7, 0.25"), S + "|O'Brien;" + I + "|7;" + D + "|0.25");
    EXPECT_EQ(echo("EXEC lift_Echo '42', 0, 1e2"), S + "|42;" + I + "|0;" + D + "|100");
    EXPECT_EQ(con.cacheCounts().translations, counts.translations);
    EXPECT_EQ(echo("EXEC lift_Echo 'y', -7, -0.25"), S + "|y;" + I + "|-7;" + D + "|-0.25");
    EXPECT_EQ(echo("EXEC lift_Echo 'x', 99999999999999999999, 1"), "ERROR 8115");

    ASSERT_EQ(run("INSERT INTO Items (Code, Qty) VALUES ('p', 4)"), "ok");
    for (int qty : {4, 5}) {
        auto r = con.queryParams("SELECT Code, :q AS Q FROM Items WHERE Qty = :q AND Code = 'P' AND Price = 0",
                                 {{"q", qty}});
        ASSERT_TRUE(r) << con.lastError().message;
        EXPECT_EQ(grid(*r), qty == 4 ? "p|4" : "");
    }
    // The two forms of saving one row, one plan each.
    const auto save = [](const std::string& code, int qty) {
        return "IF EXISTS (SELECT RecID FROM Items WHERE Code = '" + code + "') UPDATE Items SET Qty = " +
               std::to_string(qty) + " WHERE Code = '" + code + "' ELSE INSERT INTO Items (Code, Qty) VALUES ('" + code +
               "', " + std::to_string(qty) + ")";
    };
    ASSERT_EQ(run(save("p", 8)), "ok");
    const auto before = con.cacheCounts();
    ASSERT_EQ(run(save("q", 9)), "ok");
    ASSERT_EQ(run(save("p", 10)), "ok");
    EXPECT_EQ(con.cacheCounts().translations, before.translations);
    EXPECT_EQ(q("SELECT Code, Qty FROM Items ORDER BY Code"), "p|10;q|9");
}

// Translating a long list costs in proportion to its length: 8 times the
// items take at most about 8 times the steps (tokens and items looked at),
// never the 64 times of a walk back over the list per item. Steps, not time:
// the same on any machine, however loaded.
TEST(LiftedScale, LongListsTranslateInLinearTime)
{
    const std::vector<std::pair<const char*, std::string (*)(int)>> forms = {
        {"UPPER IN", [](int i) { return "'C" + std::to_string(i) + "'"; }},
        {"LEN IN", [](int i) { return std::to_string(i); }},
        {"select list", [](int i) { return "'x" + std::to_string(i) + "'"; }},
        {"ORDER BY list", [](int i) { return "Qty + " + std::to_string(i); }},
    };
    auto text = [&](std::size_t form, int n) {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += (i ? ", " : "") + forms[form].second(i);
        switch (form) {
        case 0: return "SELECT Code FROM Items WHERE UPPER(Code) IN (" + list + ")";
        case 1: return "SELECT Code FROM Items WHERE LEN(Code) IN (" + list + ") ORDER BY 1";
        case 2: return "SELECT " + list + " FROM Items ORDER BY 1, 2";
        default: return "SELECT Code FROM Items ORDER BY " + list;
        }
    };
    auto steps = [&](const std::string& sql) {
        db::tsql::Shape shape;
        db::tsql::shapeOf(sql, shape);
        const std::uint64_t before = db::tsql::translationSteps();
        auto plan = db::tsql::translate(shape);
        EXPECT_FALSE(plan.error.isSet()) << plan.error.message;
        return static_cast<double>(db::tsql::translationSteps() - before);
    };
    for (std::size_t f = 0; f < forms.size(); ++f) {
        SCOPED_TRACE(forms[f].first);
        const double small = steps(text(f, 4000)), large = steps(text(f, 32000));
        EXPECT_GE(small, 4000.0); // the counter sees the list at all
        EXPECT_LE(large / small, 8.5) << small << " steps for 4,000 items, " << large << " for 32,000";
    }
}

// The layer keeps one shape for its connection: after a long text, a short
// one is read afresh (its own tokens and literals) and the long text's
// buffers are given back.
TEST(LiftedScale, AShapeReusedAfterALongTextHoldsOnlyTheShortOne)
{
    std::string list;
    for (int i = 0; list.size() < (1 << 20); ++i)
        list += (i ? ", " : "") + std::to_string(i);
    const std::string large = "SELECT Code FROM Items WHERE LEN(Code) IN (" + list + ")";
    const std::string small = "SELECT Code FROM Items WHERE Code = 'a' AND Qty > 5";
    db::tsql::Shape shape;
    db::tsql::shapeOf(large, shape);
    ASSERT_FALSE(db::tsql::translate(shape).error.isSet());
    db::tsql::shapeOf(small, shape);
    EXPECT_LT(shape.tokens.capacity(), 1000u);
    EXPECT_LT(shape.key.capacity(), 1000u);
    ASSERT_EQ(shape.literals.size(), 2u);
    db::tsql::Shape fresh;
    db::tsql::shapeOf(small, fresh);
    const auto reused = db::tsql::translate(shape), own = db::tsql::translate(fresh);
    ASSERT_FALSE(reused.error.isSet());
    ASSERT_EQ(reused.steps.size(), 1u);
    EXPECT_EQ(reused.steps[0].sql, own.steps[0].sql);
    EXPECT_EQ(reused.steps[0].lits, own.steps[0].lits);
}

// A plan made for one text never changes what another text of the same
// shape means: each text answers on a connection that ran another text of
// its shape just before exactly as on a fresh connection.
TEST_F(Lifted, AWarmPlanAnswersAsAFreshOne)
{
    ASSERT_EQ(run("INSERT INTO Items (Code, Qty, Price) VALUES ('abc', 5, 12.5) ;"
                  "INSERT INTO Items (Code, Qty, Price) VALUES ('x', 2, 0) ;"
                  "INSERT INTO Items (Code, Qty, Price) VALUES ('zz', 10, 2.5)"),
              "ok");
    const std::vector<std::string> forms = {
        "SELECT TOP $ Code FROM Items ORDER BY Code",
        "SELECT TOP ($) Code FROM Items ORDER BY Code",
        "SELECT Code FROM Items WHERE Qty = $ ORDER BY Code",
        "SELECT Code FROM Items WHERE Code = $",
        "SELECT Code FROM Items WHERE Qty IN ($, 10) ORDER BY Code",
        "SELECT Code FROM Items WHERE Qty BETWEEN $ AND 10 ORDER BY Code",
        "SELECT Code FROM Items WHERE Code LIKE $",
        "SELECT $ AS V",
        "SELECT Code $ FROM Items WHERE Qty = 2",
        "SELECT Code, Qty FROM Items ORDER BY $",
        "SELECT Code FROM Items GROUP BY Code HAVING COUNT(*) >= $ ORDER BY Code",
        "SELECT $ + 1 AS V",
        "SELECT -$ AS V",
        "SELECT UPPER($) AS V",
        "SELECT CAST($ AS int) AS V",
        "SELECT SUBSTRING('abcdef', $, 2) AS V",
        "SELECT DATEADD(day, $, '2026-01-01') AS V",
        "SELECT CASE WHEN Qty > $ THEN 'a' ELSE 'b' END AS V FROM Items ORDER BY Code",
    };
    const std::vector<std::string> values = {"2", "'2'", "2.5", "'x'", "N'x'", "''", "0", "1e1"};
    auto answer = [&](Connection& c, const std::string& sql) {
        auto r = c.query(sql);
        if (!r)
            return "ERROR " + std::to_string(c.lastError().nativeCode);
        std::string cols;
        for (const auto& n : r->columns)
            cols += n + ",";
        return cols + ":" + grid(*r);
    };
    auto fill = [](std::string form, const std::string& v) { return form.replace(form.find('$'), 1, v); };
    int n = 0;
    for (const auto& form : forms) {
        std::map<std::string, std::string> fresh;
        for (const auto& v : values) {
            Connection c;
            ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Lifted")));
            fresh[v] = answer(c, fill(form, v));
        }
        for (const auto& a : values)
            for (const auto& b : values) {
                if (a == b)
                    continue;
                Connection c;
                ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Lifted")));
                answer(c, fill(form, a));
                EXPECT_EQ(answer(c, fill(form, b)), fresh[b]) << "after " << fill(form, a) << "\n" << fill(form, b);
                ++n;
            }
    }
    EXPECT_GT(n, 1000);
}

} // namespace
