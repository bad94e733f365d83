// Batches as SQL Server reads them: every statement word ends the statement
// before it, a statement the engine does not run refuses the batch, the
// whole batch is read before any of it runs, no text nests past the bound,
// and views made with T-SQL.

#include "platform/db/Connection.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/Repeat.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;

namespace {

using testsupport::repeat;

class BatchStatements : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Batches"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("CREATE TABLE F (A int NULL, B nvarchar(10) NULL)")) << con.lastError().message;
    }

    std::string q(const std::string& sql) { return testsupport::queryText(con, sql); }

    // A batch run on an empty F: "rows N" when it ran (N rows in F after
    // it), else "ERROR n" with the rows it left (which must be none).
    std::string outcome(const std::string& batch)
    {
        EXPECT_TRUE(con.execBatch("DELETE FROM F")) << con.lastError().message;
        const bool ok = con.execBatch(batch);
        const db::Error e = con.lastError();
        const std::string rows = q("SELECT COUNT(*) FROM F");
        if (ok)
            return "rows " + rows;
        return "ERROR " + std::to_string(e.nativeCode) + (rows == "0" ? "" : " left rows " + rows);
    }

    void expectOutcomes(const std::vector<std::pair<std::string, std::string>>& cases)
    {
        for (const auto& [batch, expected] : cases) {
            SCOPED_TRACE(batch.substr(0, 300));
            EXPECT_EQ(outcome(batch), expected) << con.lastError().message;
        }
    }

    TempDir dir;
    Connection con;
};

// A SET or PRINT ends where the next statement begins, whatever its word;
// a statement the engine cannot run refuses the whole batch.
TEST_F(BatchStatements, EveryStatementWordEndsASetOrPrintAndNoStepIsSkipped)
{
    expectOutcomes({
        {"SET NOCOUNT ON\nRAISERROR('boom', 16, 1)", "ERROR 50000"},
        {"SET NOCOUNT ON INSERT INTO F (A) VALUES (1) RAISERROR('boom', 16, 1)", "ERROR 50000"},
        {"PRINT 'x' THROW 50001, 'thrown', 1", "ERROR 50001"},
        {"SET NOCOUNT ON;\nTHROW 50001, 'thrown', 1;", "ERROR 50001"},
        {"INSERT INTO F (A) VALUES (1) SET NOCOUNT ON ROLLBACK", "ERROR 40517"},
        {"INSERT INTO F (A) VALUES (1) PRINT 'x' COMMIT", "ERROR 40517"},
        {"SET XACT_ABORT ON SAVE TRANSACTION s INSERT INTO F (A) VALUES (1)", "ERROR 40517"},
        {"SET NOCOUNT ON MERGE F USING F AS S ON F.A = S.A WHEN MATCHED THEN UPDATE SET B = 'm';", "ERROR 40517"},
        {"PRINT 'wait' WAITFOR DELAY '00:00:01' INSERT INTO F (A) VALUES (1)", "ERROR 40517"},
        {"SET NOCOUNT ON DECLARE @n int", "ERROR 40517"},
        {"INSERT INTO F (A) VALUES (1) GOTO done", "ERROR 40517"},
        {"IF 1 = 0 MERGE F USING F AS S ON F.A = S.A WHEN MATCHED THEN DELETE; INSERT INTO F (A) VALUES (1)", "ERROR 40517"},
        {"PRINT 'x' DBCC CHECKDB", "ERROR 40517"},
        {"SET NOCOUNT ON ADD SIGNATURE TO p BY CERTIFICATE c", "ERROR 40517"},
        {"SET NOCOUNT ON DISABLE TRIGGER t ON F", "ERROR 40517"},
        {"ALTER TABLE F ADD Counter int NULL, Signature nvarchar(5) NULL INSERT INTO F (A, Counter) VALUES (1, 2)", "rows 1"},
        {"BEGIN TRAN INSERT INTO F (A) VALUES (1)", "ERROR 40517"},
        {"BEGIN TRY INSERT INTO F (A) VALUES (1) END TRY BEGIN CATCH END CATCH", "ERROR 40517"},
        {"SET NOCOUNT ON USE master", "ERROR 40508"},
        {"SET NOCOUNT ON USE [Batches] INSERT INTO F (A) VALUES (1)", "rows 1"},
        // Severity 10 and below is a message; the batch goes on.
        {"RAISERROR('note', 10, 1) INSERT INTO F (A) VALUES (1)", "rows 1"},
        {"RAISERROR('note %d', 0, 1, 5) WITH NOWAIT; INSERT INTO F (A) VALUES (1)", "rows 1"},
        // THROW only as a statement: as a name it is a name.
        {"INSERT INTO F (A, B) SELECT 1 AS throw, 'b' throw FROM F", "rows 0"},
        {"INSERT INTO F (A) SELECT A throw FROM (SELECT 2 AS A) q", "rows 1"},
        {"THROW 1, 'low', 1", "ERROR 35100"},
        {"SET NOCOUNT ON THROW", "ERROR 10704"},
    });
}

TEST_F(BatchStatements, LoopsRunAsSqlServerRunsThem)
{
    expectOutcomes({
        {"SET NOCOUNT ON\nWHILE (SELECT COUNT(*) FROM F) < 3 INSERT INTO F (A) VALUES (1)", "rows 3"},
        {"WHILE 1 = 1 BEGIN INSERT INTO F (A) VALUES (1) IF (SELECT COUNT(*) FROM F) >= 4 BREAK END", "rows 4"},
        {"WHILE (SELECT COUNT(*) FROM F) < 5 BEGIN INSERT INTO F (A) VALUES (1) IF (SELECT COUNT(*) FROM F) < 5 CONTINUE "
         "INSERT INTO F (A) VALUES (2) END",
         "rows 6"},
        {"WHILE (SELECT COUNT(*) FROM F) < 2 BEGIN INSERT INTO F (A) VALUES (1) WHILE 1 = 1 BREAK END", "rows 2"},
        {"WHILE 1 = 0 INSERT INTO F (A) VALUES (1) INSERT INTO F (A) VALUES (2)", "rows 1"},
        {"INSERT INTO F (A) VALUES (1) RETURN INSERT INTO F (A) VALUES (2)", "rows 1"},
        {"IF 1 = 1 RETURN INSERT INTO F (A) VALUES (2)", "rows 0"},
        {"WHILE 1 = 1 BEGIN INSERT INTO F (A) VALUES (1) RETURN END INSERT INTO F (A) VALUES (2)", "rows 1"},
        {"WHILE (SELECT COUNT(*) FROM F) < 2 INSERT INTO F (A) VALUES (1) RAISERROR('late', 16, 1)", "ERROR 50000"},
        {"INSERT INTO F (A) VALUES (1) BREAK", "ERROR 135"},
        {"IF 1 = 1 CONTINUE", "ERROR 136"},
        {"RETURN 5", "ERROR 178"},
        // A loop that never ends is stopped, and undone.
        {"INSERT INTO F (A) VALUES (1) WHILE 1 = 1 PRINT 'x'", "ERROR 50000"},
    });
}

TEST_F(BatchStatements, RaisedErrorsCarryTheirMessage)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"RAISERROR('Order %s has %d lines (%u%%)', 16, 1, 'Q-1', 3, 75)", "Order Q-1 has 3 lines (75%)"},
        {"RAISERROR(N'Missing %s', 11, 1)", "Missing (null)"},
        {"RAISERROR('hex %x', 16, 1, 255) WITH LOG, SETERROR", "hex ff"},
        {"THROW 50123, N'Not today', 2", "Not today"},
    };
    for (const auto& [batch, message] : cases) {
        SCOPED_TRACE(batch);
        EXPECT_FALSE(con.execBatch(batch));
        EXPECT_EQ(con.lastError().message, message);
    }
    EXPECT_FALSE(con.execBatch("RAISERROR(50100, 16, 1)"));
    EXPECT_EQ(con.lastError().nativeCode, 18054);
    EXPECT_FALSE(con.execBatch("THROW 50123, 'x', 2"));
    EXPECT_EQ(con.lastError().nativeCode, 50123);
    // A variable the text never declared.
    EXPECT_FALSE(con.execBatch("RAISERROR(@msg, 16, 1)"));
    EXPECT_EQ(con.lastError().nativeCode, 137);
}

// A syntax error anywhere refuses the batch before any of it runs, in a
// branch that is not taken too; a table that is missing is looked for only
// when its statement runs, as SQL Server resolves names late.
TEST_F(BatchStatements, TheWholeBatchIsReadBeforeAnyOfItRuns)
{
    expectOutcomes({
        {"IF 1 = 0 UPDATE F SET A = = 1\nINSERT INTO F (A) VALUES (1)", "ERROR 102"},
        {"INSERT INTO F (A) VALUES (1)\nIF 1 = 0 BEGIN UPDATE F SET A = = 1 END", "ERROR 102"},
        {"INSERT INTO F (A) VALUES (1) IF 1 = 1 PRINT 'x' ELSE SELECT A FROM F WHERE", "ERROR 102"},
        {"IF 1 = 0 SELECT NoSuchFunction(A) FROM F\nINSERT INTO F (A) VALUES (1)", "ERROR 195"},
        {"INSERT INTO F (A) VALUES (1) IF 1 = 0 DELETE FROM F WHERE A IN (1,)", "ERROR 102"},
        {"IF 1 = 1 PRINT 'x' ELSE IF 1 = 1 RAISERROR('no', 16, 1);\nINSERT INTO F (A) VALUES (1)", "rows 1"},
        {"IF 1 = 0 INSERT INTO Missing (A) VALUES (1)\nINSERT INTO F (A) VALUES (1)", "rows 1"},
        {"INSERT INTO F (A) SELECT 1 WHERE 1 = 1 INSERT INTO F (A) SELECT 2 WHERE NOT 1 = 1", "rows 1"},
        {"IF 1 = 0 INSERT INTO F (A, Nope) VALUES (1, 2)\nINSERT INTO F (A) VALUES (1)", "rows 1"},
        {"CREATE TABLE #t (A int NULL) INSERT INTO #t (A) VALUES (4) INSERT INTO F (A) SELECT A FROM #t DROP TABLE #t",
         "rows 1"},
        {"IF 1 = 1 INSERT INTO Missing (A) VALUES (1)\nINSERT INTO F (A) VALUES (1)", "ERROR 208"},
    });
    // The plan found sound is kept; its other values still run.
    EXPECT_EQ(outcome("IF 1 = 0 INSERT INTO F (A) VALUES (7) INSERT INTO F (A) VALUES (8)"), "rows 1");
    EXPECT_EQ(outcome("IF 1 = 1 INSERT INTO F (A) VALUES (7) INSERT INTO F (A) VALUES (8)"), "rows 2");
    EXPECT_EQ(q("SELECT A FROM F ORDER BY A"), "7;8");
}

// Nesting past the bound is SQL Server's error 191, and the connection goes on.
TEST_F(BatchStatements, DeepNestingIsRefusedNotACrash)
{
    const std::string insert = "INSERT INTO F (A) VALUES (1)";
    expectOutcomes({
        {repeat("IF 1 = 1 ", 100000) + insert, "ERROR 191"},
        {repeat("IF 1 = 1 BEGIN ", 50000) + insert + repeat(" END", 50000), "ERROR 191"},
        {repeat("BEGIN ", 100000) + insert + repeat(" END", 100000), "ERROR 191"},
        {"IF 1 = 0 PRINT 'x' " + repeat("ELSE IF 1 = 0 PRINT 'x' ", 100000) + "ELSE " + insert, "ERROR 191"},
        {"INSERT INTO F (A) SELECT " + repeat("(", 100000) + "1" + repeat(")", 100000), "ERROR 191"},
        {"INSERT INTO F (A) SELECT " + repeat("CASE WHEN 1 = 1 THEN ", 50000) + "1" + repeat(" END", 50000), "ERROR 191"},
        {"INSERT INTO F (A) VALUES (1) UPDATE F SET A = 2 WHERE " + repeat("NOT ", 100000) + "1 = 0", "ERROR 191"},
        {"INSERT INTO F (A) SELECT " + repeat("- ", 100000) + "1", "ERROR 191"},
        {repeat("IF 1 = 1 ", 20) + insert, "rows 1"},
    });
    EXPECT_EQ(outcome(insert), "rows 1");
}

TEST_F(BatchStatements, ViewsAreMadeUsedChangedAndDropped)
{
    ASSERT_TRUE(con.execBatch("INSERT INTO F (A, B) VALUES (1, 'one') INSERT INTO F (A, B) VALUES (2, 'two')"));
    ASSERT_TRUE(con.execBatch("CREATE VIEW [dbo].[VF] AS SELECT A, A * 2 AS Twice, B FROM F WITH (NOLOCK) WHERE B <> 'x'"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT Twice, B FROM VF WHERE A = '2'"), "4|two");
    EXPECT_EQ(q("SELECT v.B FROM VF v JOIN F ON F.A = v.A WHERE v.B = 'ONE '"), "one");
    ASSERT_TRUE(con.execBatch("CREATE VIEW VCols (Code, Name) AS SELECT TOP 1 A, B FROM F ORDER BY A DESC"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT Code, Name FROM VCols"), "2|two");
    EXPECT_EQ(q("SELECT TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME LIKE 'V%' ORDER BY TABLE_NAME"),
              "VCols|VIEW;VF|VIEW");

    ASSERT_TRUE(con.execBatch("ALTER VIEW VF AS SELECT A FROM F WHERE A > 1")) << con.lastError().message;
    EXPECT_EQ(q("SELECT * FROM VF"), "2");

    const std::vector<std::pair<std::string, std::string>> refused = {
        {"INSERT INTO F (A) VALUES (3) ; CREATE VIEW V2 AS SELECT A FROM F", "ERROR 111"},
        {"CREATE VIEW V2 AS SELECT A FROM F ; INSERT INTO F (A) VALUES (3)", "ERROR 111"},
        {"CREATE VIEW V2 AS SELECT A FROM F INSERT INTO F (A) VALUES (3)", "ERROR 111"},
        {"IF 1 = 1 CREATE VIEW V2 AS SELECT A FROM F", "ERROR 111"},
        {"SET NOCOUNT ON CREATE VIEW V2 AS SELECT A FROM F", "ERROR 111"},
        {"CREATE VIEW VF AS SELECT A FROM F", "ERROR 2714"},
        {"CREATE VIEW F AS SELECT 1 AS A", "ERROR 2714"},
        {"CREATE VIEW V2 AS SELECT A FROM Missing", "ERROR 208"},
        {"CREATE VIEW V2 AS SELECT Nope FROM F", "ERROR 207"},
        {"CREATE VIEW #V2 AS SELECT A FROM F", "ERROR 4103"},
        {"ALTER VIEW Missing AS SELECT A FROM F", "ERROR 208"},
        {"DROP VIEW F", "ERROR 3705"},
        {"DROP TABLE VF", "ERROR 3705"},
        {"DROP VIEW Missing", "ERROR 3701"},
        {"CREATE VIEW V2 AS DELETE FROM F", "ERROR 102"},
        {"CREATE VIEW V2 AS SELECT A FROM F ORDER BY A", "ERROR 1033"},
    };
    for (const auto& [batch, expected] : refused) {
        SCOPED_TRACE(batch);
        EXPECT_FALSE(con.execBatch(batch));
        EXPECT_EQ("ERROR " + std::to_string(con.lastError().nativeCode), expected) << con.lastError().message;
    }
    EXPECT_EQ(q("SELECT COUNT(*) FROM F"), "2"); // nothing of a refused batch ran
    ASSERT_TRUE(con.execBatch("CREATE TABLE #T (A int NULL)"));
    EXPECT_FALSE(con.execBatch("CREATE VIEW V2 AS SELECT A FROM #T"));
    EXPECT_EQ(con.lastError().nativeCode, 4508);

    ASSERT_TRUE(con.execBatch("DROP VIEW VF, [dbo].[VCols] ; DROP VIEW IF EXISTS VF")) << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'VIEW'"), "0");
    // The name is free again.
    ASSERT_TRUE(con.execBatch("CREATE VIEW VF AS SELECT B FROM F")) << con.lastError().message;
    EXPECT_EQ(q("SELECT B FROM VF ORDER BY B"), "one;two");
}

} // namespace
