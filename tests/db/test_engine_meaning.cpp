// What the embedded engine accepts means what it means on SQL Server:
// statements with FROM lists, text compared as the server's default
// collation compares it, table rules that are kept, SET options and
// procedure arguments by name, and the rows a call reports.

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedProcedures.h"
#include "tests/support/QueryCases.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;

namespace {

class EngineMeaning : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Meaning"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("CREATE TABLE F (Id int IDENTITY(1,1) NOT NULL, A int NULL, B nvarchar(20) NULL) ;"
                                  "CREATE TABLE G (A int NULL, B nvarchar(20) NULL) ;"))
            << con.lastError().message;
        reset();
    }

    void reset()
    {
        ASSERT_TRUE(con.execBatch("DELETE FROM F ; DELETE FROM G ;"
                                  "INSERT INTO F (A, B) VALUES (1, 'f1') ; INSERT INTO F (A, B) VALUES (2, 'f2') ;"
                                  "INSERT INTO F (A, B) VALUES (3, 'f3') ;"
                                  "INSERT INTO G (A, B) VALUES (1, 'g1') ; INSERT INTO G (A, B) VALUES (2, 'g2') ;"
                                  "INSERT INTO G (A, B) VALUES (2, 'g2') ; INSERT INTO G (A, B) VALUES (9, 'g9') ;"))
            << con.lastError().message;
    }

    std::string q(const std::string& sql) { return testsupport::queryText(con, sql); }

    // Each batch from the same rows: the rows of F after it, or its error
    // as "ERROR <number>".
    void expectBatches(const std::vector<std::pair<std::string, std::string>>& cases,
                       const std::string& after = "SELECT A, B FROM F ORDER BY A")
    {
        for (const auto& [sql, expected] : cases) {
            SCOPED_TRACE(sql);
            reset();
            if (!con.execBatch(sql)) {
                EXPECT_EQ("ERROR " + std::to_string(con.lastError().nativeCode), expected) << con.lastError().message;
                continue;
            }
            EXPECT_EQ(q(after), expected);
        }
    }

    void expectCases(const testsupport::QueryCases& cases) { testsupport::expectQueryCases(con, cases); }

    TempDir dir;
    Connection con;
};

// The target of an UPDATE or DELETE with a FROM list is the row of the
// join: an alias, the table named again, or a table joined to the list;
// each row once, however many rows of the join match it.
TEST_F(EngineMeaning, UpdateAndDeleteWithAFromListChangeTheRowsTheJoinFinds)
{
    expectBatches({
        {"UPDATE f SET B = g.B FROM F f JOIN G g ON f.A = g.A WHERE g.A = 1", "1|g1;2|f2;3|f3"},
        {"UPDATE f SET B = g.B FROM F AS f INNER JOIN G AS g ON f.A = g.A", "1|g1;2|g2;3|f3"},
        {"UPDATE F SET B = G.B FROM F JOIN G ON F.A = G.A WHERE G.B = 'g2'", "1|f1;2|g2;3|f3"},
        {"UPDATE F SET B = g.B FROM F f JOIN G g ON f.A = g.A WHERE f.A = 2", "1|f1;2|g2;3|f3"},
        {"UPDATE F SET B = g.B FROM G g WHERE F.A = g.A AND g.A = 1", "1|g1;2|f2;3|f3"},
        {"UPDATE F SET F.B = 'x' FROM G WHERE G.A = F.A", "1|x;2|x;3|f3"},
        {"UPDATE f SET B = f.B + g.B, A = f.A * 10 FROM G g INNER JOIN F f ON f.A = g.A WHERE g.A < 9", "3|f3;10|f1g1;20|f2g2"},
        {"UPDATE f SET B = 'none' FROM F f LEFT JOIN G g ON g.A = f.A WHERE g.A IS NULL", "1|f1;2|f2;3|none"},
        {"UPDATE f SET B = 'k' FROM F f WITH (NOLOCK) JOIN G g (NOLOCK) ON f.A = g.A", "1|k;2|k;3|f3"},
        {"UPDATE f SET B = 'y' FROM F f, G g WHERE f.A = g.A AND g.B = 'g9'", "1|f1;2|f2;3|f3"},
        {"UPDATE f SET B = 'z' FROM F f WHERE f.A IN (SELECT A FROM G)", "1|z;2|z;3|f3"},
        {"UPDATE x SET B = 'x' FROM F a JOIN F x ON x.A = a.A + 1 WHERE a.A = 1", "1|f1;2|x;3|f3"},
        {"UPDATE F SET B = 'w' FROM F JOIN F b ON b.A = F.A - 1", "1|f1;2|w;3|w"},
        {"DELETE f FROM F f JOIN G g ON f.A = g.A WHERE g.A = 1", "2|f2;3|f3"},
        {"DELETE FROM F FROM F JOIN G ON F.A = G.A", "3|f3"},
        {"DELETE F FROM F f JOIN G g ON f.A = g.A AND g.B = 'g2'", "1|f1;3|f3"},
        {"DELETE FROM f FROM F AS f LEFT OUTER JOIN G AS g ON g.A = f.A WHERE g.A IS NULL", "1|f1;2|f2"},
        {"DELETE F FROM G WHERE G.A = F.A AND G.A = 2", "1|f1;3|f3"},
        {"DELETE FROM F WHERE A = 2", "1|f1;3|f3"},
        {"DELETE F WHERE A > 1", "1|f1"},
        {"UPDATE F SET B = 'all'", "1|all;2|all;3|all"},
        // Ambiguous and unknown targets are errors, as there.
        {"UPDATE F SET B = 'q' FROM F a JOIN F b ON a.A = b.A", "ERROR 8154"},
        {"UPDATE nothere SET B = 'q' FROM F f", "ERROR 208"},
        {"UPDATE f SET B = 'q' FROM F f JOIN G g ON f.A = g.A WHERE B = 'f1'", "ERROR 209"},
    });
}

// Rows the join finds twice are changed once, and counted once.
TEST_F(EngineMeaning, RowsMatchedTwiceAreChangedOnceAndCountedOnce)
{
    ASSERT_TRUE(con.execBatch("UPDATE f SET A = f.A + 100 FROM F f JOIN G g ON f.A = g.A")) << con.lastError().message;
    EXPECT_EQ(con.rowsAffected(), 2);
    EXPECT_EQ(q("SELECT A FROM F ORDER BY A"), "3;101;102");
    reset();
    ASSERT_TRUE(con.execBatch("DELETE f FROM F f JOIN G g ON f.A = g.A")) << con.lastError().message;
    EXPECT_EQ(con.rowsAffected(), 2);
}

// Every comparison of text is the server's default collation's: case and
// trailing blanks do not count, whatever the sides are (literals,
// expressions, parameters), in grouping, DISTINCT, order, MIN and MAX too.
TEST_F(EngineMeaning, TextComparesWithoutCaseAndTrailingBlanksEverywhere)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE T (N nvarchar(10) NULL) ;"
                              "INSERT INTO T (N) VALUES ('abc') ; INSERT INTO T (N) VALUES ('ABC') ;"
                              "INSERT INTO T (N) VALUES ('Abc  ') ;"
                              "CREATE TABLE O (N nvarchar(10) NULL) ;"
                              "INSERT INTO O (N) VALUES ('a') ; INSERT INTO O (N) VALUES ('B') ; INSERT INTO O (N) VALUES ('c') ;"))
        << con.lastError().message;
    expectCases({
        {"SELECT CASE WHEN 'abc' = 'ABC' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN 'abc' = 'ABC   ' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN N'abc' <> 'ABC' THEN 1 ELSE 0 END", "0"},
        {"SELECT CASE WHEN 'a' < 'B' THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN ' abc' = 'abc' THEN 1 ELSE 0 END", "0"}, // leading blanks count
        {"SELECT COUNT(*) FROM T WHERE UPPER(N) = 'abc'", "3"},
        {"SELECT COUNT(*) FROM T WHERE LOWER(N) = UPPER(N)", "3"},
        {"SELECT COUNT(*) FROM T WHERE N + 'x' = 'ABCX'", "2"},
        {"SELECT COUNT(*) FROM T WHERE 'ABC' IN (N, 'x')", "3"},
        {"SELECT COUNT(*) FROM T WHERE LTRIM(N) IN ('ABC', 'x')", "3"},
        {"SELECT COUNT(*) FROM T WHERE LTRIM(N) NOT IN ('ABC', 'x')", "0"},
        {"SELECT CASE LTRIM('abc') WHEN 'ABC' THEN 'y' ELSE 'n' END", "y"},
        {"SELECT CASE WHEN 'ABC' LIKE 'a%' THEN 1 ELSE 0 END", "1"},
        {"SELECT REPLACE('ABC', 'b', 'x'), REPLACE('aAa', 'A', '-'), REPLACE('abc', '', 'x')", "AxC|---|abc"},
        {"SELECT COUNT(*) FROM (SELECT LTRIM(N) AS X FROM T GROUP BY LTRIM(N)) q", "1"},
        {"SELECT COUNT(*) FROM (SELECT DISTINCT N + '' AS X FROM T) q", "1"},
        {"SELECT COUNT(*) FROM (SELECT DISTINCT N FROM T) q", "1"},
        {"SELECT COUNT(*) FROM (SELECT 'a' AS X UNION SELECT 'A ') q", "1"},
        {"SELECT N FROM O ORDER BY LTRIM(N)", "a;B;c"},
        {"SELECT N FROM O ORDER BY N DESC", "c;B;a"},
        {"SELECT MIN(LTRIM(N)), MAX(N), MAX(UPPER(N)) FROM O WHERE N <> 'c'", "a|B|B"},
        {"SELECT COUNT(*) FROM T a JOIN T b ON UPPER(a.N) = LOWER(b.N)", "9"},
        {"SELECT COUNT(*) FROM T a JOIN O b ON LEFT(a.N, 1) = b.N", "3"},
        {"SELECT CHARINDEX('B', 'abc')", "2"},
        {"SELECT DISTINCT COUNT(*) OVER (PARTITION BY UPPER(N)) FROM T", "3"},
    });
    // Values bound by the caller compare the same way.
    auto r = con.queryParams("SELECT COUNT(*) FROM T WHERE LTRIM(N) = :p AND :p = 'abc'", {{"p", std::string("ABC ")}});
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(testsupport::grid(*r), "3");
    // A unique index holds one of each, whatever the case.
    ASSERT_TRUE(con.execBatch("CREATE TABLE U (C nvarchar(10) NULL) ; CREATE UNIQUE INDEX U_idx01 ON U (C) ;"
                              "INSERT INTO U (C) VALUES ('abc') ;"));
    EXPECT_FALSE(con.execBatch("INSERT INTO U (C) VALUES ('ABC ')"));
    EXPECT_EQ(con.lastError().nativeCode, 2627);
    // Unnamed columns keep the names SQLite gives the text as written.
    r = con.query("SELECT UPPER(N), 'x' FROM T WHERE N = 'abc'");
    ASSERT_TRUE(r) << con.lastError().message;
    ASSERT_EQ(r->columns.size(), 2u);
    EXPECT_EQ(r->columns[0].find("COLLATE"), std::string::npos) << r->columns[0];
    EXPECT_EQ(r->columns[1].find("COLLATE"), std::string::npos) << r->columns[1];
}

// The catalogue's index names compare as any text: the upgrade's look-up by
// LTRIM(NAME) finds an index named in another case.
TEST_F(EngineMeaning, IndexNamesAreFoundInAnyCase)
{
    ASSERT_TRUE(con.execBatch("CREATE INDEX sysbranch_IDX00 ON F (A)")) << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM SysIndexes WHERE LTRIM(NAME) = 'SYSBranch_idx00'"), "1");
    EXPECT_EQ(q("SELECT COUNT(*) FROM SysIndexes WHERE NAME = 'SYSBRANCH_IDX00 '"), "1");
}

// A call reports the rows its last writing statement changed: one that
// changes nothing (SET, PRINT, an IF not taken, a query) reports none, and
// a run of execEach counts only the rows it changed.
TEST_F(EngineMeaning, RowsAffectedCountsOnlyRowsTheCallChanged)
{
    ASSERT_TRUE(con.execBatch("UPDATE F SET B = 'x'"));
    EXPECT_EQ(con.rowsAffected(), 3);
    for (const char* sql : {"SET NOCOUNT ON", "PRINT 'x'", "IF 1 = 0 UPDATE F SET B = 'y'", "SELECT A FROM F",
                            "UPDATE F SET B = 'z' WHERE A = 99"}) {
        ASSERT_TRUE(con.execBatch("UPDATE F SET B = 'x'"));
        ASSERT_EQ(con.rowsAffected(), 3);
        SCOPED_TRACE(sql);
        ASSERT_TRUE(con.execBatch(sql)) << con.lastError().message;
        EXPECT_EQ(con.rowsAffected(), 0);
    }
    ASSERT_TRUE(con.execBatch("UPDATE F SET B = 'x'"));
    ASSERT_TRUE(con.query("SELECT A FROM F"));
    EXPECT_EQ(con.rowsAffected(), 0);
    ASSERT_TRUE(con.execBatch("UPDATE F SET B = 'x' WHERE A = 1 ; SELECT A FROM F ; PRINT 'done'"));
    EXPECT_EQ(con.rowsAffected(), 1);
    ASSERT_TRUE(con.execBatch("UPDATE F SET B = 'x' WHERE A < 3 ; CREATE INDEX F_idx09 ON F (B)"));
    EXPECT_EQ(con.rowsAffected(), 2);
    ASSERT_TRUE(con.execBatch("CREATE INDEX F_idx10 ON F (A)"));
    EXPECT_EQ(con.rowsAffected(), 0);

    const std::vector<int> keys = {1, 5, 5, 6, 2};
    std::size_t at = 0;
    db::Params values{{"a", 0}};
    ASSERT_TRUE(con.execEach("IF NOT EXISTS (SELECT 1 FROM G WHERE A = :a) INSERT INTO G (A, B) VALUES (:a, 'new')", values,
                             [&] {
                                 if (at == keys.size())
                                     return false;
                                 values[0].second = keys[at++];
                                 return true;
                             }))
        << con.lastError().message;
    EXPECT_EQ(con.rowsAffected(), 2);
    EXPECT_EQ(q("SELECT COUNT(*) FROM G WHERE B = 'new'"), "2");
}

// SET options the engine runs as SQL Server does by default are accepted;
// one that would change what statements mean is refused, and an unknown
// name is SQL Server's error.
TEST_F(EngineMeaning, SetOptionsAreAcceptedOnlyWithTheMeaningTheEngineGives)
{
    for (const char* sql : {"SET ANSI_NULLS ON", "SET NOCOUNT ON", "SET NOCOUNT OFF", "SET DATEFIRST 7", "SET DATEFORMAT mdy",
                            "SET CONCAT_NULL_YIELDS_NULL ON", "SET QUOTED_IDENTIFIER, ANSI_NULLS, ANSI_WARNINGS ON",
                            "SET XACT_ABORT ON", "SET ARITHABORT OFF", "SET NOEXEC OFF", "SET LANGUAGE us_english",
                            "SET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED", "SET LOCK_TIMEOUT 5000",
                            "SET STATISTICS IO ON", "SET IMPLICIT_TRANSACTIONS OFF", "SET ROWCOUNT 0"}) {
        SCOPED_TRACE(sql);
        EXPECT_TRUE(con.execBatch(std::string(sql) + " ; UPDATE F SET B = 'ok' WHERE A = 1")) << con.lastError().message;
        EXPECT_EQ(con.rowsAffected(), 1);
    }
    const std::vector<std::pair<std::string, int>> refused = {
        {"SET ANSI_NULLS OFF", 40517},     {"SET CONCAT_NULL_YIELDS_NULL OFF", 40517},
        {"SET DATEFIRST 1", 40517},        {"SET NOEXEC ON", 40517},
        {"SET DATEFORMAT dmy", 40517},     {"SET ANSI_WARNINGS OFF", 40517},
        {"SET LANGUAGE Deutsch", 40517},   {"SET IMPLICIT_TRANSACTIONS ON", 40517},
        {"SET QUOTED_IDENTIFIER, ANSI_NULLS OFF", 40517},
        {"SET ROWCOUNT 5", 40517},         {"SET FOO_BAR ON", 195},
        {"SET ANSI_NULLS", 102},           {"SET ANSI_NULLS NOCOUNT ON", 102},
    };
    for (const auto& [sql, number] : refused) {
        SCOPED_TRACE(sql);
        reset();
        EXPECT_FALSE(con.execBatch("UPDATE F SET B = 'no' ; " + sql));
        EXPECT_EQ(con.lastError().nativeCode, number) << con.lastError().message;
        EXPECT_EQ(q("SELECT COUNT(*) FROM F WHERE B = 'no'"), "0");
    }
    EXPECT_FALSE(con.execBatch("SET FOO_BAR ON"));
    EXPECT_EQ(con.lastError().message, "'FOO_BAR' is not a recognized SET option.");
}

// EXEC binds arguments by the procedure's parameter names; an unknown
// name, one too many or a name given twice is SQL Server's error.
TEST_F(EngineMeaning, ProcedureArgumentsBindByName)
{
    db::embedded::registerProcedure("vtx_Pair", {"@First", "@Second", "@Third"},
                                    [](db::embedded::ProcContext&, const std::vector<db::Value>& args, db::Result& out,
                                       db::Error&) {
                                        out.columns = {"A", "B", "C"};
                                        std::vector<db::Value> row(3);
                                        for (std::size_t i = 0; i < args.size() && i < 3; ++i)
                                            row[i] = args[i];
                                        out.rows.push_back(row);
                                        return true;
                                    });
    expectCases({
        {"EXEC vtx_Pair 'a', 'b', 'c'", "a|b|c"},
        {"EXEC vtx_Pair @Third = 'c', @First = 'a', @Second = 'b'", "a|b|c"},
        {"EXEC vtx_Pair 'a', @third = 'c', @SECOND = 'b'", "a|b|c"},
        {"EXEC vtx_Pair @Second = 'b', @First = 'a'", "a|b|NULL"},
        {"EXEC vtx_Pair 'a', 'b', 'c', 'd'", "ERROR 8144"},
        {"EXEC vtx_Pair @First = 'a', @Nope = 'x'", "ERROR 8145"},
        {"EXEC vtx_Pair @First = 'a', @first = 'x'", "ERROR 8143"},
        {"EXEC vtx_Pair @Second = 'b'", "ERROR 201"},
        {"EXEC vtx_Pair @First = 'a', 'b'", "ERROR 119"},
    });
    auto r = con.queryParams("EXEC vtx_Pair @Second = :b, @First = :a", {{"a", 1}, {"b", 2}});
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(testsupport::grid(*r), "1|2|NULL");
}

// Rules written into a table are kept or the text is refused: UNIQUE holds
// (NULL once, as SQL Server counts it), a filtered index keeps its filter;
// CHECK, FOREIGN KEY and an identity not numbered from 1 by 1 are refused.
TEST_F(EngineMeaning, TableRulesAreKeptOrRefused)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE K (Id int IDENTITY(1,1) NOT NULL, C nvarchar(10) NULL UNIQUE, D int NULL, "
                              "E int NULL, CONSTRAINT UQ_K_DE UNIQUE NONCLUSTERED (D, E))"))
        << con.lastError().message;
    ASSERT_TRUE(con.execBatch("INSERT INTO K (C, D, E) VALUES ('a', 1, 2)")) << con.lastError().message;
    const std::vector<std::pair<std::string, int>> duplicates = {
        {"INSERT INTO K (C) VALUES ('A ')", 2627},
        {"INSERT INTO K (D, E) VALUES (1, 2)", 2627},
        {"INSERT INTO K (C, D) VALUES (NULL, 5) ; INSERT INTO K (C, D) VALUES (NULL, 6)", 2627},
        {"INSERT INTO K (D, E) VALUES (7, NULL) ; INSERT INTO K (D, E) VALUES (7, NULL)", 2627},
        {"UPDATE K SET C = 'b' ; INSERT INTO K (C) VALUES ('B')", 2627},
    };
    for (const auto& [sql, number] : duplicates) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(con.execBatch(sql));
        EXPECT_EQ(con.lastError().nativeCode, number) << con.lastError().message;
        EXPECT_EQ(q("SELECT COUNT(*) FROM K"), "1");
    }
    EXPECT_TRUE(con.execBatch("INSERT INTO K (C, D, E) VALUES (NULL, 7, NULL) ; INSERT INTO K (C, D, E) VALUES ('n', 8, NULL)"))
        << con.lastError().message;
    // The constraint's index is no index of the catalogue's own.
    EXPECT_EQ(q("SELECT name FROM SysIndexes WHERE tbl_name = 'K' ORDER BY name"), "UQ__K__C;UQ_K_DE");
    ASSERT_TRUE(con.execBatch("ALTER TABLE K ADD CONSTRAINT UQ_K_Id UNIQUE (Id, C)")) << con.lastError().message;
    // Three rows hold a NULL there: a duplicate key, and no column made.
    EXPECT_FALSE(con.execBatch("ALTER TABLE K ADD Z nvarchar(5) NULL CONSTRAINT UQ_K_Z UNIQUE"));
    EXPECT_EQ(con.lastError().nativeCode, 1505) << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'K' AND COLUMN_NAME = 'Z'"), "0");
    ASSERT_TRUE(con.execBatch("DELETE FROM K WHERE C IS NULL OR C = 'n' ;"
                              "ALTER TABLE K ADD Z nvarchar(5) NULL CONSTRAINT UQ_K_Z UNIQUE"))
        << con.lastError().message;
    EXPECT_TRUE(con.execBatch("UPDATE K SET Z = 'z' WHERE C = 'a' ; INSERT INTO K (C) VALUES ('q')")) << con.lastError().message;
    EXPECT_FALSE(con.execBatch("UPDATE K SET Z = 'Z' WHERE C = 'q'"));
    EXPECT_EQ(con.lastError().nativeCode, 2627);
    // A constraint is dropped as one; the table keeps no key for it.
    ASSERT_TRUE(con.execBatch("ALTER TABLE K DROP CONSTRAINT UQ_K_Z ; UPDATE K SET Z = 'Z' WHERE C = 'q'"))
        << con.lastError().message;
    ASSERT_TRUE(con.execBatch("ALTER TABLE K ADD CONSTRAINT PK_K PRIMARY KEY (Id)")) << con.lastError().message;
    EXPECT_FALSE(con.execBatch("ALTER TABLE K DROP CONSTRAINT UQ_K_Z"));
    EXPECT_EQ(con.lastError().nativeCode, 3728);

    // A filtered unique index holds in its rows only.
    ASSERT_TRUE(con.execBatch("CREATE TABLE W (A int NULL, B nvarchar(10) NULL) ;"
                              "CREATE UNIQUE NONCLUSTERED INDEX W_idx01 ON W (B) WHERE A = 1 AND B IS NOT NULL WITH (ONLINE = OFF) ON [PRIMARY] ;"
                              "INSERT INTO W (A, B) VALUES (2, 'x') ; INSERT INTO W (A, B) VALUES (2, 'x') ;"
                              "INSERT INTO W (A, B) VALUES (1, NULL) ; INSERT INTO W (A, B) VALUES (1, NULL) ;"
                              "INSERT INTO W (A, B) VALUES (1, 'y') ;"))
        << con.lastError().message;
    EXPECT_FALSE(con.execBatch("INSERT INTO W (A, B) VALUES (1, 'Y')"));
    EXPECT_EQ(con.lastError().nativeCode, 2627);
    EXPECT_TRUE(con.execBatch("INSERT INTO W (A, B) VALUES (3, 'Y')")) << con.lastError().message;

    const std::vector<std::pair<std::string, int>> refused = {
        {"CREATE TABLE X (A int NULL CHECK (A > 0))", 40517},
        {"CREATE TABLE X (A int NULL, CONSTRAINT CK_X CHECK (A > 0))", 40517},
        {"CREATE TABLE X (A int NULL, CHECK (A > 0))", 40517},
        {"CREATE TABLE X (A int NULL REFERENCES F (Id))", 40517},
        {"CREATE TABLE X (A int NULL, CONSTRAINT FK_X FOREIGN KEY (A) REFERENCES F (Id))", 40517},
        {"CREATE TABLE X (A int NULL, FOREIGN KEY (A) REFERENCES F (Id))", 40517},
        {"ALTER TABLE F ADD CONSTRAINT CK_F CHECK (A > 0)", 40517},
        {"CREATE TABLE X (Id int IDENTITY(100,10) NOT NULL, A int NULL)", 40517},
        {"CREATE TABLE X (Id int IDENTITY(100,1) NOT NULL, A int NULL)", 40517},
        {"CREATE TABLE X (Id int IDENTITY(1,2) NOT NULL, A int NULL)", 40517},
        {"CREATE TABLE X (A int NULL, CONSTRAINT Q_X (A))", 102},
    };
    for (const auto& [sql, number] : refused) {
        SCOPED_TRACE(sql);
        EXPECT_FALSE(con.execBatch(sql));
        EXPECT_EQ(con.lastError().nativeCode, number) << con.lastError().message;
    }
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'X'"), "0");
    EXPECT_TRUE(con.execBatch("CREATE TABLE X (Id int IDENTITY(1, 1) NOT NULL, A int NULL)")) << con.lastError().message;
}

// Letters outside ASCII compare without regard to case too (accents
// count, as in the server's default collation); a COLLATE that tells case
// apart is refused.
TEST_F(EngineMeaning, LettersOfOtherScriptsCompareWithoutCase)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE N (S nvarchar(20) NULL) ; CREATE UNIQUE INDEX N_idx01 ON N (S) ;"
                              "INSERT INTO N (S) VALUES (N'Éz') ; INSERT INTO N (S) VALUES (N'éa') ;"
                              "INSERT INTO N (S) VALUES (N'Ωmega') ; INSERT INTO N (S) VALUES (N'Жук') ;"))
        << con.lastError().message;
    expectCases({
        {"SELECT CASE WHEN N'É' = N'é' THEN 1 ELSE 0 END, CASE WHEN N'é' = 'e' THEN 1 ELSE 0 END", "1|0"},
        {"SELECT S FROM N WHERE S = N'ÉA'", "éa"},
        {"SELECT S FROM N WHERE S IN (N'ωMEGA', N'жук ')", "Ωmega;Жук"},
        {"SELECT S FROM N WHERE S LIKE N'é%' ORDER BY S", "éa;Éz"},
        {"SELECT S FROM N WHERE S < N'ω' ORDER BY S DESC", "Éz;éa"},
        {"SELECT REPLACE(N'ÉCOLE', N'é', 'e'), CHARINDEX(N'Ж', N'абвж')", "eCOLE|4"},
        {"SELECT CASE WHEN 'abc' = 'ABC' COLLATE Latin1_General_CI_AS THEN 1 ELSE 0 END", "1"},
        {"SELECT CASE WHEN 'abc' = 'ABC' COLLATE Latin1_General_CS_AS THEN 1 ELSE 0 END", "ERROR 40517"},
        {"SELECT S FROM N ORDER BY S COLLATE Latin1_General_BIN", "ERROR 40517"},
        {"SELECT S FROM N WHERE S = 'x' COLLATE Nonsense", "ERROR 448"},
    });
    EXPECT_FALSE(con.execBatch("INSERT INTO N (S) VALUES (N'ÉA')"));
    EXPECT_EQ(con.lastError().nativeCode, 2627);
    EXPECT_FALSE(con.execBatch("CREATE TABLE C (S nvarchar(5) COLLATE Latin1_General_CS_AS NULL)"));
    EXPECT_EQ(con.lastError().nativeCode, 40517);
    EXPECT_TRUE(con.execBatch("CREATE TABLE C (S nvarchar(5) COLLATE SQL_Latin1_General_CP1_CI_AS NULL)")) << con.lastError().message;
}

// A file whose indexes were built in the order of ASCII letters only has
// them built again once, in the order the engine now compares in; one where
// that would make two keys of a unique index the same keeps its order.
TEST(EngineTextOrderOfFiles, FilesMadeBeforeAreOrderedOnceAndStayConsistent)
{
    TempDir dir;
    auto make = [&](const std::string& name, const char* rows) {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / (name + ".db")).string().c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw,
                               (std::string("CREATE TABLE \"Acc\" (\"RecID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                            "\"Account\" nvarchar(10) COLLATE NOCASE);"
                                            "CREATE UNIQUE INDEX \"Acc_idx01\" ON \"Acc\" (\"Account\");"
                                            "INSERT INTO \"Acc\" (\"Account\") VALUES ") + rows)
                                   .c_str(),
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
    };
    auto version = [&](const std::string& name) {
        sqlite3* raw = nullptr;
        sqlite3_open((dir.path() / (name + ".db")).string().c_str(), &raw);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, "PRAGMA user_version", -1, &st, nullptr);
        sqlite3_step(st);
        const long long v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close(raw);
        return v;
    };
    make("Old", "('Éz'), ('éa'), ('b'), ('Ab'), (NULL);");
    make("Clash", "('Éa'), ('éa'), ('b'), (NULL), (NULL);");
    for (int round = 0; round < 2; ++round) {
        Connection c;
        ASSERT_TRUE(c.open(embeddedConnString(dir.str(), "Old"))) << c.lastError().message;
        EXPECT_EQ(testsupport::queryText(c, "SELECT Account FROM Acc WHERE Account = N'ÉA'"), "éa");
        EXPECT_EQ(testsupport::queryText(c, "SELECT Account FROM Acc WHERE Account >= N'éb' ORDER BY Account"), "Éz");
        EXPECT_EQ(testsupport::queryText(c, "SELECT Account FROM Acc ORDER BY Account"), "NULL;Ab;b;éa;Éz");
        EXPECT_FALSE(c.execBatch("INSERT INTO Acc (Account) VALUES (N'éZ')"));
        EXPECT_EQ(c.lastError().nativeCode, 2627);
        // Its unique index takes NULL once now, as SQL Server's does.
        EXPECT_FALSE(c.execBatch("INSERT INTO Acc (Account) VALUES (NULL)"));
        EXPECT_EQ(c.lastError().nativeCode, 2627);

        Connection k;
        ASSERT_TRUE(k.open(embeddedConnString(dir.str(), "Clash"))) << k.lastError().message;
        EXPECT_EQ(testsupport::queryText(k, "SELECT COUNT(*) FROM Acc WHERE Account = N'éA'"), "1");
        const std::string key = "B" + std::to_string(round);
        EXPECT_TRUE(k.execBatch("INSERT INTO Acc (Account) VALUES ('" + key + "')")) << k.lastError().message;
        EXPECT_EQ(testsupport::queryText(k, "SELECT COUNT(*) FROM Acc WHERE Account = 'b" + std::to_string(round) + " '"), "1");
        // Its rows hold NULL twice already: that index keeps SQLite's rule.
        EXPECT_TRUE(k.execBatch("INSERT INTO Acc (Account) VALUES (NULL)")) << k.lastError().message;
    }
    EXPECT_EQ(version("Old"), 1);
    EXPECT_EQ(version("Clash"), 2);
}

} // namespace
