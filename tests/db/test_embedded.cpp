// The embedded engine through db::Connection, on real SQLite files: the
// program's T-SQL forms and the SQL Server behaviour they rely on.

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedProcedures.h"
#include "platform/db/LayerSettings.h"
#include "platform/db/TsqlTranslator.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/RawSqlite.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;
using testsupport::grid;

namespace {

class Embedded : public ::testing::Test {
protected:
    void SetUp() override
    {
        suite::registerProcedures();
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Company"))) << con.lastError().message;
        ASSERT_TRUE(con.execBatch(
            "CREATE TABLE [dbo].[STKMaster] ([RecID]                  int IDENTITY(1, 1) NOT NULL, "
            "[CO]  nvarchar(10) NULL, [StockCode]  nvarchar(25), [Description1]  nvarchar(150), [Dept]  nvarchar(10), "
            "[Units] int DEFAULT 0 NOT NULL, [Price] money DEFAULT 0 NOT NULL, [OnHand] float DEFAULT 0 NOT NULL, [Notes] ntext NULL) ;\r\n"
            "CREATE TABLE [dbo].[STKDept] ([RecID] int IDENTITY(1, 1) NOT NULL, [CO] nvarchar(10), [Dept] nvarchar(10), "
            "[Description] nvarchar(50)) ;\r\n"
            "INSERT INTO STKMaster ([CO], [StockCode], [Description1], [Dept], [Units], [Price], [OnHand]) VALUES "
            "('01', 'ABC001', 'Apple juice 1l', 'BEV', '6', '12.50', '24') ;\r\n"
            "INSERT INTO STKMaster ([CO], [StockCode], [Description1], [Dept], [Units], [Price], [OnHand]) VALUES "
            "('01', 'ABC002', '  Banana bread', 'BAK', '1', '30', '3') ;\r\n"
            "INSERT INTO STKMaster ([CO], [StockCode], [Description1], [Dept], [Units], [Price], [OnHand]) VALUES "
            "('01', 'XYZ100', 'Coffee beans', 'BEV', '0', '99.99', '7') ;\r\n"
            "INSERT INTO STKMaster ([CO], [StockCode], [Description1], [Dept], [Units], [Price], [OnHand]) VALUES "
            "('02', 'ABC001', 'Other company', 'BEV', '1', '1', '1') ;\r\n"
            "INSERT INTO STKDept ([CO], [Dept], [Description]) VALUES ('01', 'BEV', 'Beverages') ;\r\n"
            "INSERT INTO STKDept ([CO], [Dept], [Description]) VALUES ('01', 'BAK', 'Bakery') ;"))
            << con.lastError().message;
    }

    std::string q(const std::string& sql) { return testsupport::queryText(con, sql); }

    // Runs SQL on the database file through SQLite alone, as a program
    // other than this engine would.
    void native(const std::string& sql)
    {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "Company.db").c_str(), &h), SQLITE_OK);
        char* msg = nullptr;
        EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "") << "\n" << sql;
        sqlite3_free(msg);
        sqlite3_close(h);
    }

    TempDir dir;
    Connection con;
};

struct QueryCase {
    const char* what;
    const char* sql;
    const char* expected;
};

TEST_F(Embedded, QueryFormsAnswerLikeSqlServer)
{
    const QueryCase cases[] = {
        {"TOP(n) and brackets", "SELECT TOP(2) [StockCode] FROM [dbo].[STKMaster] WITH (NOLOCK) WHERE [CO] = '01' ORDER BY [StockCode]", "ABC001;ABC002"},
        {"TOP n", "SELECT TOP 1 StockCode FROM dbo.STKMaster ORDER BY StockCode DESC", "XYZ100"},
        {"bare NOLOCK hint", "SELECT COUNT(*) AS N FROM STKMaster (NOLOCK)", "4"},
        {"alias star and join", "SELECT T0.*, T1.[Description] FROM STKMaster T0 WITH (NOLOCK) INNER JOIN STKDept T1 WITH (NOLOCK) ON T1.CO = T0.CO AND T1.Dept = T0.Dept WHERE T0.StockCode = 'ABC002'",
         "2|01|ABC002|  Banana bread|BAK|1|30|3|NULL|Bakery"},
        {"left join with null", "SELECT T0.StockCode, COALESCE(T1.Description, '-') FROM STKMaster T0 LEFT JOIN STKDept T1 ON T1.CO = T0.CO AND T1.Dept = T0.Dept WHERE T0.CO = '02'", "ABC001|-"},
        {"group by with sum, max, count", "SELECT Dept, SUM(OnHand) AS S, MAX(Price) AS M, COUNT(*) AS C FROM STKMaster WHERE CO = '01' GROUP BY Dept ORDER BY Dept", "BAK|3|30|1;BEV|31|99.99|2"},
        {"between, in, like", "SELECT StockCode FROM STKMaster WHERE CO IN ('01') AND Price BETWEEN 10 AND 50 AND Description1 LIKE '%JUICE%'", "ABC001"},
        {"scalar subquery with TOP", "SELECT StockCode, (SELECT TOP 1 [Description] FROM STKDept D WHERE D.Dept = S.Dept ORDER BY RecID) AS DeptName FROM STKMaster S WHERE S.RecID = 1", "ABC001|Beverages"},
        {"string concatenation", "SELECT CO + '-' + StockCode AS K FROM STKMaster WHERE RecID = 3", "01-XYZ100"},
        {"numbers add, text concatenates", "SELECT Units + 1, Price + OnHand, '5' + 1, '5' + '1' FROM STKMaster WHERE RecID = 1", "7|36.5|6|51"},
        {"division by a column that is not 0", "SELECT OnHand / Units FROM STKMaster WHERE Units <> 0 AND CO = '01' ORDER BY RecID", "4;3"},
        {"integer division", "SELECT 7 / 2, 7.0 / 2", "3|3.5"},
        {"operator precedence", "SELECT 2 + 3 * 4 - 10 / 5, (2 + 3) * 4, -2 * -3, 10 - 4 - 3", "12|20|6|3"},
        {"CASE with arithmetic", "SELECT CASE WHEN Units = 0 THEN 0 ELSE OnHand / Units END AS PerUnit FROM STKMaster WHERE CO = '01' ORDER BY RecID", "4;3;0"},
        {"SUBSTRING, LTRIM, ROUND", "SELECT SUBSTRING(StockCode, 4, 3), LTRIM(Description1), ROUND(Price / 3, 2) FROM STKMaster WHERE RecID = 2", "002|Banana bread|10"},
        {"ROUND half away from zero", "SELECT ROUND(2.5, 0), ROUND(-2.5, 0), ROUND(1.005, 2)", "3|-3|1.01"},
        {"ISNULL, LEN, LEFT, RIGHT, CHARINDEX", "SELECT ISNULL(Notes, 'none'), LEN('ab  '), LEFT(StockCode, 3), RIGHT(StockCode, 2), CHARINDEX('c0', StockCode) FROM STKMaster WHERE RecID = 1", "none|2|ABC|01|3"},
        {"CONVERT and CAST", "SELECT CONVERT(int, '42'), CAST(Price AS nvarchar(10)), CONVERT(varchar(10), CAST('2026-12-17 10:00:00' AS datetime), 111), CAST('3.5' AS float) FROM STKMaster WHERE RecID = 1", "42|12.50|2026/12/17|3.5"},
        {"text equality ignores case", "SELECT COUNT(*) FROM STKMaster WHERE StockCode = 'abc001' AND Dept = 'bev'", "2"},
        {"ordering ignores case", "SELECT Dept FROM STKDept ORDER BY Dept", "BAK;BEV"},
        {"quoted number against a numeric column", "SELECT StockCode FROM STKMaster WHERE Units = '6' AND Price > '12.4'", "ABC001"},
        {"IN list of quoted numbers", "SELECT COUNT(*) FROM STKMaster WHERE Units IN ('0', '1')", "3"},
        {"DISTINCT", "SELECT DISTINCT Dept FROM STKMaster ORDER BY Dept", "BAK;BEV"},
        {"keyword as alias", "SELECT StockCode AS Full, Dept [Group] FROM STKMaster WHERE RecID = 1", "ABC001|BEV"},
        {"nested comment and N literal", "SELECT /* a /* nested */ comment */ N'Grüße' -- trailing\n", "Grüße"},
        {"date functions", "SELECT YEAR('2026/12/17'), MONTH('2026/12/17'), DATEADD(day, 15, '2026/12/17'), DATEDIFF(month, '2026/01/31', '2026/12/01')", "2026|12|2027-01-01 00:00:00.000|11"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q(c.sql), c.expected) << c.what << "\n" << c.sql;
}

TEST_F(Embedded, ResultsAreTypedAndColumnsFoundWithoutCase)
{
    auto r = con.query("SELECT RecID AS RECID, StockCode, Price, OnHand, Units, Notes FROM STKMaster WHERE RecID = 1");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->recordCount(), 1u);
    EXPECT_EQ(r->columnIndex("recid"), 0);
    EXPECT_EQ(r->value(0, "STOCKCODE").type(), db::ValueType::Text);
    EXPECT_EQ(r->value(0, "price").type(), db::ValueType::Double); // money stays a number with a fraction
    EXPECT_EQ(r->value(0, "OnHand").type(), db::ValueType::Double);
    EXPECT_EQ(r->value(0, "Units").type(), db::ValueType::Integer);
    EXPECT_TRUE(r->value(0, "Notes").isNull());
    EXPECT_TRUE(r->value(0, "NoSuchColumn").isNull());
}

TEST_F(Embedded, HostileLiteralsAreStoredVerbatim)
{
    const char* hostile[] = {
        "#Quote", "TOP(1)", "a ;\r\nDROP TABLE STKMaster ;", "EXEC VELTRIX_GENERATE_NUMBER", "WITH (NOLOCK)", "-- not a comment",
        "/* not a comment */", "O'Brien ''x''", "[dbo].[x]", "tempdb..#x", ":imgBlob", "N'x'", "\"quoted\"",
    };
    for (const char* text : hostile) {
        std::string lit;
        for (const char* p = text; *p; ++p) {
            lit += *p;
            if (*p == '\'')
                lit += '\'';
        }
        ASSERT_TRUE(con.execBatch("DELETE FROM STKDept WHERE Dept = 'H' ;\r\nINSERT INTO STKDept (CO, Dept, Description) VALUES ('01', 'H', '" + lit + "') ;"))
            << text << ": " << con.lastError().message;
        auto r = con.query("SELECT Description FROM STKDept WHERE Dept = 'H'");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->recordCount(), 1u) << text;
        EXPECT_EQ(r->value(0, "Description").toString(), text);
    }
    EXPECT_EQ(q("SELECT COUNT(*) FROM STKMaster"), "4");
}

TEST_F(Embedded, FailedBatchLeavesNothingAndReportsTheNativeError)
{
    bool ok = con.execBatch(
        "INSERT INTO STKDept (CO, Dept, Description) VALUES ('01', 'NEW', 'first') ;\r\n"
        "INSERT INTO STKDept (CO, Dept, Description) VALUES ('01', 'TOOLONGDEPT', 'second') ;\r\n"
        "UPDATE STKMaster SET Units = 99 ;");
    EXPECT_FALSE(ok);
    EXPECT_EQ(con.lastError().nativeCode, 8152);
    EXPECT_EQ(con.lastError().message, "String or binary data would be truncated.");
    EXPECT_EQ(q("SELECT COUNT(*) FROM STKDept WHERE Dept = 'NEW'"), "0");
    EXPECT_EQ(q("SELECT MAX(Units) FROM STKMaster"), "6");

    EXPECT_FALSE(con.execBatch("INSERT INTO NoSuchTable (A) VALUES ('1') ;"));
    EXPECT_EQ(con.lastError().nativeCode, 208);
    EXPECT_EQ(con.lastError().message, "Invalid object name 'NoSuchTable'.");
    EXPECT_FALSE(con.execBatch("SELEC 1 ;"));
    EXPECT_EQ(con.lastError().nativeCode, 102);

    // The connection is usable after failures, and a good batch commits.
    EXPECT_TRUE(con.execBatch("UPDATE STKMaster SET Units = 2 WHERE RecID = 2 ;\r\nUPDATE STKMaster SET Units = 3 WHERE RecID = 3 ;"));
    EXPECT_EQ(con.rowsAffected(), 1);
    EXPECT_EQ(q("SELECT SUM(Units) FROM STKMaster WHERE CO = '01'"), "11");
}

TEST_F(Embedded, SqlServerColumnRules)
{
    struct Case {
        const char* what;
        const char* batch;
        int native; // 0: succeeds
        const char* check;
        const char* expected;
    };
    const Case cases[] = {
        {"too long for nvarchar(10)", "INSERT INTO STKDept (CO, Dept) VALUES ('01', '12345678901') ;", 8152, nullptr, nullptr},
        {"exactly the declared length", "INSERT INTO STKDept (CO, Dept) VALUES ('01', '1234567890') ;", 0, "SELECT Dept FROM STKDept WHERE Dept = '1234567890'", "1234567890"},
        {"too long on update", "UPDATE STKDept SET CO = 'abcdefghijk' ;", 8152, "SELECT COUNT(*) FROM STKDept WHERE CO = '01'", "3"},
        {"'' into int, float and money is 0", "INSERT INTO STKMaster (CO, StockCode, Units, Price, OnHand) VALUES ('09', 'E', '', '', ' ') ;", 0,
         "raw:SELECT Units, Price, OnHand, typeof(Units) FROM STKMaster WHERE CO = '09'", "0|0|0.0|integer"},
        {"'' on update is 0 too", "UPDATE STKMaster SET Units = '' WHERE RecID = 1 ;", 0, "SELECT Units FROM STKMaster WHERE RecID = 1", "0"},
        {"non-numeric text into a number", "INSERT INTO STKMaster (CO, Units) VALUES ('09', 'abc') ;", 245, nullptr, nullptr},
        {"non-numeric text into money", "INSERT INTO STKMaster (CO, Price) VALUES ('09', 'abc') ;", 8114, nullptr, nullptr},
        {"non-numeric text on update", "UPDATE STKMaster SET Price = '12,50' WHERE RecID = 1 ;", 8114, nullptr, nullptr},
        {"numeric text is converted", "UPDATE STKMaster SET Price = ' 7.25 ', Units = '3' WHERE RecID = 2 ;", 0,
         "SELECT Price + 0, Units + 0 FROM STKMaster WHERE RecID = 2", "7.25|3"},
        {"a fraction into int loses it", "UPDATE STKMaster SET Units = 7.9 WHERE RecID = 3 ;", 0, "SELECT Units FROM STKMaster WHERE RecID = 3", "7"},
        {"NULL into NOT NULL", "INSERT INTO STKMaster (CO, Units) VALUES ('09', NULL) ;", 515, nullptr, nullptr},
        {"division by zero", "UPDATE STKMaster SET OnHand = OnHand / Units ;", 8134, nullptr, nullptr},
        {"conversion in an expression", "UPDATE STKMaster SET Units = Units + 'x' WHERE RecID = 1 ;", 245, nullptr, nullptr},
        {"unknown column", "UPDATE STKMaster SET Nope = 1 ;", 207, nullptr, nullptr},
        {"misspelt column is no text", "UPDATE STKMaster SET Units = 1 WHERE \"Nope\" = 'Nope' ;", 207, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        bool ok = con.execBatch(c.batch);
        if (c.native == 0) {
            EXPECT_TRUE(ok) << c.what << ": " << con.lastError().message;
        } else {
            EXPECT_FALSE(ok) << c.what;
            EXPECT_EQ(con.lastError().nativeCode, c.native) << c.what << ": " << con.lastError().message;
        }
        if (c.check) {
            // raw: how the value is stored, read past the engine
            const std::string check = c.check;
            EXPECT_EQ(check.rfind("raw:", 0) == 0 ? testsupport::rawQuery((dir.path() / "Company.db").string(), check.substr(4))
                                                  : q(check),
                      c.expected)
                << c.what;
        }
    }
}

TEST_F(Embedded, IfExistsUpdateElseInsertRunsOneBranch)
{
    auto upsert = [&](const std::string& dept, const std::string& desc) {
        return con.execBatch("IF EXISTS ( SELECT RECID FROM STKDept WHERE Dept = '" + dept + "' ) UPDATE STKDept SET [Description] = '" +
                             desc + "' WHERE Dept = '" + dept + "' ELSE INSERT INTO STKDept ( [CO], [Dept], [Description] ) VALUES ( '01','" +
                             dept + "','" + desc + "') ;");
    };
    ASSERT_TRUE(upsert("BEV", "Drinks")) << con.lastError().message;
    ASSERT_TRUE(upsert("FRZ", "Frozen")) << con.lastError().message;
    ASSERT_TRUE(upsert("FRZ", "Frozen food")) << con.lastError().message;
    EXPECT_EQ(q("SELECT Dept, Description FROM STKDept ORDER BY RecID"), "BEV|Drinks;BAK|Bakery;FRZ|Frozen food");
    // A failing branch fails the batch and leaves nothing of it.
    EXPECT_FALSE(con.execBatch("INSERT INTO STKDept (CO, Dept) VALUES ('01', 'T1') ;\r\n"
                               "IF NOT EXISTS (SELECT 1 FROM STKDept WHERE Dept = 'T2') INSERT INTO STKDept (CO, Dept) VALUES ('01', 'T2-TOO-LONG!') ;"));
    EXPECT_EQ(q("SELECT COUNT(*) FROM STKDept WHERE Dept LIKE 'T%'"), "0");
}

TEST_F(Embedded, TempTablesBelongToTheirConnection)
{
    const std::string create = "CREATE TABLE [dbo].[#INV001] ([RecID]                  int IDENTITY(1, 1) NOT NULL, "
                               "[TranDate]  nvarchar(10) NOT NULL ,[StockCode]  nvarchar(25) NOT NULL ,[Qty]  float DEFAULT 0 NOT NULL, [Pic]  Image) ;";
    const std::string drop = "IF OBJECT_ID('tempdb..#INV001') IS NOT NULL  DROP TABLE #INV001 ;";
    ASSERT_TRUE(con.execBatch(drop)) << con.lastError().message; // dropping what is not there succeeds
    ASSERT_TRUE(con.execBatch(create)) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("INSERT INTO #INV001 (TranDate, StockCode, Qty) SELECT '2026/12/17', StockCode, OnHand FROM STKMaster WHERE CO = '01' ;"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT RecID, StockCode, Qty FROM #INV001 ORDER BY RecID"), "1|ABC001|24;2|ABC002|3;3|XYZ100|7");
    EXPECT_FALSE(con.execBatch("INSERT INTO #INV001 (TranDate, StockCode) VALUES ('2026/12/17', '" + std::string(26, 'x') + "') ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8152);

    // Another connection to the same database does not see it.
    Connection other;
    ASSERT_TRUE(other.open(embeddedConnString(dir.str(), "Company")));
    EXPECT_FALSE(other.query("SELECT * FROM #INV001"));
    EXPECT_EQ(other.lastError().nativeCode, 208);
    ASSERT_TRUE(other.execBatch(create)) << other.lastError().message; // its own, of the same name
    EXPECT_EQ(grid(*other.query("SELECT COUNT(*) FROM #INV001")), "0");
    // The catalogue of the database does not list temp tables.
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.[TABLES] WHERE TABLE_NAME LIKE '#%'"), "0");

    // Drop and re-create gives an empty table; TRUNCATE empties and restarts the identity.
    ASSERT_TRUE(con.execBatch(drop + "\r\n" + create));
    EXPECT_EQ(q("SELECT COUNT(*) FROM #INV001"), "0");
    ASSERT_TRUE(con.execBatch("INSERT INTO #INV001 (TranDate, StockCode) VALUES ('a', 'b') ;\r\nTRUNCATE TABLE #INV001 ;\r\n"
                              "INSERT INTO #INV001 (TranDate, StockCode) VALUES ('c', 'd') ;"));
    EXPECT_EQ(q("SELECT RecID, TranDate FROM #INV001"), "1|c");

    // Closing the connection ends its temp tables.
    con.close();
    ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Company")));
    EXPECT_FALSE(con.query("SELECT * FROM #INV001"));
}

TEST_F(Embedded, AlterColumnKeepsRowsDefaultsIndexesAndIdentity)
{
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  ADD CONSTRAINT [STKMaster_idx00] PRIMARY KEY ([RecID]) ;\r\n"
                              "CREATE NONCLUSTERED INDEX [STKMaster_idx01] ON [dbo].[STKMaster]  ([CO], [StockCode]) WITH (  PAD_INDEX = OFF,  "
                              "DROP_EXISTING = OFF,  STATISTICS_NORECOMPUTE = OFF,  SORT_IN_TEMPDB = OFF,  ONLINE = OFF,  ALLOW_ROW_LOCKS = ON,  "
                              "ALLOW_PAGE_LOCKS = ON)  ON [PRIMARY]  ;\r\n"
                              "ALTER TABLE [dbo].[STKMaster] ADD [Status] nvarchar(1) NOT NULL DEFAULT ('A')  ;\r\n"
                              "DELETE FROM STKMaster WHERE RecID = 4 ;"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT Status FROM STKMaster WHERE RecID = 1"), "A"); // existing rows take the default

    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [Dept] nvarchar(20) ;")) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [Description1] nvarchar(max) ;")) << con.lastError().message;
    EXPECT_EQ(q("SELECT StockCode, Dept, Status FROM STKMaster ORDER BY RecID"), "ABC001|BEV|A;ABC002|BAK|A;XYZ100|BEV|A");
    EXPECT_EQ(q("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE FROM INFORMATION_SCHEMA.[COLUMNS] "
                "WHERE TABLE_NAME = 'stkmaster' AND COLUMN_NAME IN ('DEPT', 'Description1', 'Units') ORDER BY ORDINAL_POSITION"),
              "Description1|nvarchar|-1|YES;Dept|nvarchar|20|YES;Units|int|NULL|NO");
    EXPECT_EQ(q("SELECT name FROM SysIndexes WHERE tbl_name = 'STKMaster' ORDER BY name"), "STKMaster_idx00;STKMaster_idx01");
    // The identity goes on after the highest number ever handed out (4 was deleted).
    ASSERT_TRUE(con.execBatch("INSERT INTO STKMaster (CO, StockCode) VALUES ('01', 'NEW') ;"));
    EXPECT_EQ(q("SELECT RecID, Status, Units FROM STKMaster WHERE StockCode = 'NEW'"), "5|A|0");
    // The new length is enforced, the default still applies.
    EXPECT_FALSE(con.execBatch("INSERT INTO STKMaster (CO, Dept) VALUES ('01', '" + std::string(21, 'd') + "') ;"));

    // Data that would not fit is refused, and the column stays as it was.
    EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [StockCode] nvarchar(3) ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8152);
    EXPECT_EQ(q("SELECT CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.[COLUMNS] WHERE TABLE_NAME = 'STKMaster' AND COLUMN_NAME = 'StockCode'"), "25");
    EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  ALTER COLUMN [Description1] int ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8114);

    // A second primary key and a duplicate index name are refused.
    EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  ADD CONSTRAINT [Other] PRIMARY KEY ([RecID]) ;"));
    EXPECT_EQ(con.lastError().nativeCode, 1779);
    EXPECT_FALSE(con.execBatch("CREATE NONCLUSTERED INDEX [STKMaster_idx01] ON [dbo].[STKDept] ([CO]) ;"));
    EXPECT_EQ(con.lastError().nativeCode, 1913);

    // Dropping a column: refused while an index needs it, else the rows stay.
    EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  DROP COLUMN [StockCode] ;"));
    EXPECT_EQ(con.lastError().nativeCode, 5074);
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[STKMaster]  DROP COLUMN [Notes] ;")) << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.[COLUMNS] WHERE TABLE_NAME = 'STKMaster' AND COLUMN_NAME = 'Notes'"), "0");
    EXPECT_EQ(q("SELECT COUNT(*) FROM STKMaster"), "4");
    ASSERT_TRUE(con.execBatch("DROP TABLE [STKMaster] ;"));
    EXPECT_EQ(q("SELECT COUNT(*) FROM SysIndexes WHERE tbl_name = 'STKMaster'"), "0");
}

// An empty table is made again rather than altered in place (much cheaper
// on a fresh database): the outcome must not differ from a table with rows.
TEST_F(Embedded, ColumnChangesOnAnEmptyTableKeepEverythingATableWithRowsKeeps)
{
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty table" : "table with rows");
        if (empty) {
            ASSERT_TRUE(con.execBatch("DELETE FROM STKDept ;"));
        }
        ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[STKDept]  ADD CONSTRAINT [STKDept_idx00] PRIMARY KEY ([RecID]) ;\r\n"
                                  "CREATE NONCLUSTERED INDEX [STKDept_idx01] ON [dbo].[STKDept]  ([CO], [Dept]) ;\r\n"
                                  "ALTER TABLE [dbo].[STKDept] ADD [Status] nvarchar(1) NOT NULL DEFAULT ('A')  ;\r\n"
                                  "ALTER TABLE [dbo].[STKDept] ADD [Margin] float NOT NULL DEFAULT (0), [Shelf] int NULL ;\r\n"
                                  "ALTER TABLE [dbo].[STKDept]  ALTER COLUMN [Dept] nvarchar(20) ;"))
            << con.lastError().message;
        EXPECT_EQ(q("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, COLUMN_DEFAULT FROM "
                    "INFORMATION_SCHEMA.[COLUMNS] WHERE TABLE_NAME = 'STKDept' ORDER BY ORDINAL_POSITION"),
                  "RecID|int|NULL|NO|NULL;CO|nvarchar|10|YES|NULL;Dept|nvarchar|20|YES|NULL;Description|nvarchar|50|YES|NULL;"
                  "Status|nvarchar|1|NO|('A');Margin|float|NULL|NO|(0);Shelf|int|NULL|YES|NULL");
        EXPECT_EQ(q("SELECT name, indid FROM SysIndexes WHERE tbl_name = 'STKDept' ORDER BY name"),
                  "STKDept_idx00|1;STKDept_idx01|2");
        // The identity goes on after the highest number handed out; the
        // column rules (length, '' into a number) hold on the new columns.
        ASSERT_TRUE(con.execBatch("INSERT INTO STKDept (CO, Dept, Margin, Shelf) VALUES ('01', 'NEW', '', 7.9) ;"))
            << con.lastError().message;
        EXPECT_EQ(q("SELECT RecID, Dept, Status, Margin, Shelf FROM STKDept WHERE Dept = 'NEW'"), "3|NEW|A|0|7");
        EXPECT_FALSE(con.execBatch("INSERT INTO STKDept (CO, Dept) VALUES ('01', '" + std::string(21, 'd') + "') ;"));
        EXPECT_EQ(con.lastError().nativeCode, 8152);
        EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[STKDept] ADD [Status] nvarchar(1) NULL ;"));
        EXPECT_EQ(con.lastError().nativeCode, 2705);
        EXPECT_EQ(q("SELECT COUNT(*) FROM STKDept"), empty ? "1" : "3");
        if (!empty) { // back to the fixture's table for the second round
            ASSERT_TRUE(con.execBatch("DROP TABLE [STKDept] ;\r\nCREATE TABLE [dbo].[STKDept] ([RecID] int IDENTITY(1, 1) "
                                      "NOT NULL, [CO] nvarchar(10), [Dept] nvarchar(10), [Description] nvarchar(50)) ;\r\n"
                                      "INSERT INTO STKDept ([CO], [Dept]) VALUES ('01', 'BEV') ;\r\n"
                                      "INSERT INTO STKDept ([CO], [Dept]) VALUES ('01', 'BAK') ;"));
        }
    }
}

TEST_F(Embedded, CatalogueViewsAnswerLikeSqlServer)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[SYSTillControl] ([RecID] int IDENTITY(1, 1) NOT NULL, [PCName]  nvarchar(50), "
                              "[Key]  nvarchar(max), [Flag] nvarchar(1) NOT NULL, [Amount]  float DEFAULT 0 NOT NULL, [Pic]  image NULL, "
                              "[Extra]  sql_variant NULL, [Memo]  ntext NULL, [Code]  char(3), [Old]  varchar(20) ) ;"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT TABLE_NAME, TABLE_TYPE FROM INFORMATION_SCHEMA.[TABLES]  WHERE TABLE_NAME = 'systillcontrol'"), "SYSTillControl|BASE TABLE");
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES"), "3"); // no engine tables
    EXPECT_EQ(q("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, ORDINAL_POSITION FROM INFORMATION_SCHEMA.[COLUMNS] "
                "WHERE TABLE_NAME = 'SYSTILLCONTROL' ORDER BY ORDINAL_POSITION"),
              "RecID|int|NULL|NO|1;PCName|nvarchar|50|YES|2;Key|nvarchar|-1|YES|3;Flag|nvarchar|1|NO|4;Amount|float|NULL|NO|5;"
              "Pic|image|2147483647|YES|6;Extra|sql_variant|NULL|YES|7;Memo|ntext|1073741823|YES|8;Code|char|3|YES|9;Old|varchar|20|YES|10");
    EXPECT_EQ(q("SELECT TABLE_NAME, COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH  FROM INFORMATION_SCHEMA.[Columns]  WHERE COLUMN_NAME IN "
                "('DESCRIPTION1','DESCRIPTION2','DESCRIPTION3') ORDER BY TABLE_NAME, COLUMN_NAME "),
              "STKMaster|Description1|150");
    EXPECT_EQ(q("SELECT COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'SYSTillControl' AND COLUMN_NAME = 'Amount'"), "(0)");
    // A key made by CREATE TABLE counts as an index of the database.
    ASSERT_TRUE(con.execBatch("CREATE TABLE T2 (RecID int IDENTITY(1,1) NOT NULL, CONSTRAINT [T2_pk] PRIMARY KEY CLUSTERED ([RecID] ASC)) ;"));
    EXPECT_EQ(q("SELECT * FROM SysIndexes  WHERE LTRIM(NAME) = 'T2_pk'"), "T2_pk|T2|1");
    // A key written on a text column refuses duplicates.
    ASSERT_TRUE(con.execBatch("CREATE TABLE T3 ([K] nvarchar(5) NOT NULL CONSTRAINT [T3_pk] PRIMARY KEY, [V] int) ;\r\n"
                              "INSERT INTO T3 (K, V) VALUES ('a', 1) ;"));
    EXPECT_FALSE(con.execBatch("INSERT INTO T3 (K, V) VALUES ('A', 2) ;"));
    EXPECT_EQ(con.lastError().nativeCode, 2627);
    EXPECT_EQ(q("SELECT COUNT(*) FROM SysIndexes WHERE name = 'T3_pk'"), "1");
}

// The views' snapshot follows the engine's own DDL row by row; after any mix
// of it, in one batch or many, it answers what a fresh connection (which reads
// the whole schema) answers.
TEST_F(Embedded, CatalogueStaysRightAfterMixedDdl)
{
    Connection fresh;
    auto views = [&](Connection& c) {
        std::string out;
        for (const char* sql : {"SELECT * FROM INFORMATION_SCHEMA.TABLES ORDER BY TABLE_NAME",
                                "SELECT * FROM INFORMATION_SCHEMA.COLUMNS ORDER BY TABLE_NAME, ORDINAL_POSITION",
                                "SELECT * FROM SysIndexes ORDER BY name",
                                "SELECT * FROM sys.default_constraints ORDER BY name"}) {
            auto r = c.query(sql);
            out += r ? grid(*r) + "\n" : "ERROR " + c.lastError().message + "\n";
        }
        return out;
    };
    auto expectInStep = [&](const std::string& step) {
        ASSERT_TRUE(fresh.open(embeddedConnString(dir.str(), "Company")));
        EXPECT_EQ(views(con), views(fresh)) << step;
        fresh.close();
    };
    ASSERT_NE(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS"), "0"); // the snapshot is read and in step

    const struct {
        const char* what;
        const char* batch;
        bool ok;
    } steps[] = {
        {"mixed DDL in one batch",
         "CREATE TABLE [dbo].[Probe] ([K] nvarchar(5) NOT NULL CONSTRAINT [Probe_pk] PRIMARY KEY, [V] int) ;\r\n"
         "ALTER TABLE [dbo].[Probe] ADD [Note] nvarchar(20) NOT NULL DEFAULT ('') ;\r\n"
         "CREATE NONCLUSTERED INDEX [Probe_idx01] ON [dbo].[Probe] ([V]) ;\r\n"
         "ALTER TABLE [dbo].[Probe] ALTER COLUMN [Note] nvarchar(60) ;\r\n"
         "ALTER TABLE [dbo].[STKMaster] ADD [Extra] int NOT NULL DEFAULT (0), [Memo2] ntext NULL ;\r\n"
         "ALTER TABLE [dbo].[STKDept] ALTER COLUMN [Description] nvarchar(80) ;\r\n"
         "ALTER TABLE [dbo].[STKDept] DROP COLUMN [CO] ;\r\n"
         "CREATE TABLE [dbo].[Gone] ([RecID] int IDENTITY(1, 1) NOT NULL, [X] nvarchar(3)) ;\r\n"
         "ALTER TABLE [dbo].[Gone] ADD CONSTRAINT [Gone_idx00] PRIMARY KEY ([RecID]) ;\r\n"
         "CREATE TABLE #Work ([RecID] int IDENTITY(1, 1) NOT NULL, [Description1] nvarchar(5)) ;\r\n"
         "CREATE INDEX [Work_idx01] ON #Work ([Description1]) ;",
         true},
        {"keys dropped, a table dropped",
         "ALTER TABLE [dbo].[Probe] DROP CONSTRAINT [Probe_pk] ;\r\nALTER TABLE [dbo].[Gone] DROP CONSTRAINT [Gone_idx00] ;\r\n"
         "DROP TABLE [Gone] ;",
         true},
        {"a key on the identity column, a failing batch rolled back",
         "ALTER TABLE [dbo].[STKDept] ADD CONSTRAINT [STKDept_idx00] PRIMARY KEY ([RecID]) ;\r\n"
         "ALTER TABLE [dbo].[Probe] ADD [Late] int NOT NULL DEFAULT (0) ;\r\nDROP TABLE [STKMaster] ;\r\n"
         "CREATE INDEX [Bad_idx] ON [NoSuchTable] ([X]) ;",
         false},
        {"statement by statement", "ALTER TABLE [dbo].[Probe] ADD [Late] int NOT NULL DEFAULT (0) ;", true},
        {"defaults given and dropped",
         "ALTER TABLE [dbo].[Probe] ADD CONSTRAINT [DF_Probe_V] DEFAULT (3) FOR [V] ;\r\n"
         "ALTER TABLE [dbo].[Probe] DROP CONSTRAINT [DF_Probe_V] ;\r\nALTER TABLE [dbo].[Probe] ADD DEFAULT (4) FOR [V] ;",
         true},
        {"", "ALTER TABLE [dbo].[STKMaster] DROP COLUMN [Memo2] ;", true},
        {"", "CREATE INDEX [STKMaster_idx01] ON [dbo].[STKMaster] ([CO], [StockCode]) ;", true},
        {"", "ALTER TABLE [dbo].[STKMaster] ALTER COLUMN [StockCode] nvarchar(40) ;", true},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(con.execBatch(s.batch), s.ok) << s.batch << ": " << con.lastError().message;
        expectInStep(std::string(s.what) + ": " + s.batch);
    }
    EXPECT_EQ(q("SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'probe' "
                "ORDER BY ORDINAL_POSITION"),
              "K|5;V|NULL;Note|60;Late|NULL");
    EXPECT_EQ(q("SELECT name, tbl_name, indid FROM SysIndexes ORDER BY name"),
              "Probe_idx01|Probe|2;STKMaster_idx01|STKMaster|2");
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME IN ('Gone', '#Work', 'Work')"), "0");
}

// A group of batches is one transaction in which every batch still stands or
// falls alone; column rules left for later by its DDL hold for every row.
TEST_F(Embedded, GroupOfBatchesKeepsEachBatchAloneAndTheColumnRules)
{
    Connection other;
    ASSERT_TRUE(other.open(embeddedConnString(dir.str(), "Company")));
    auto count = [&](Connection& c, const std::string& sql) {
        auto r = c.query(sql);
        return r && !r->rows.empty() ? r->rows[0][0].toString() : "ERROR " + c.lastError().message;
    };

    ASSERT_TRUE(con.beginGroup()) << con.lastError().message;
    EXPECT_FALSE(con.beginGroup()); // one at a time
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[Probe] ([RecID] int IDENTITY(1, 1) NOT NULL, [Code] nvarchar(4)) ;"));
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe] ADD [Qty] int NOT NULL DEFAULT (0) ;"));
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe] ALTER COLUMN [Code] nvarchar(6) ;"));
    // A failing batch goes back alone, whatever it did before failing.
    EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[Probe] ADD [Lost] int NOT NULL DEFAULT (0) ;\r\n"
                               "INSERT INTO Probe (Code, Qty) VALUES ('ABCDEF', '') ;\r\n"
                               "INSERT INTO Probe (Code) VALUES ('ABCDEFG') ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8152); // the rules held for the rows of that batch
    EXPECT_EQ(count(con, "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Probe'"), "3");
    // The rules still hold after that batch went back, also on a query that writes.
    EXPECT_FALSE(con.execBatch("INSERT INTO Probe (Code) VALUES ('ABCDEFG') ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8152);
    EXPECT_FALSE(con.query("INSERT INTO Probe (Code, Qty) VALUES ('ABCDEFG', 1)"));
    EXPECT_EQ(con.lastError().nativeCode, 8152);
    EXPECT_FALSE(con.query("SELECT * FROM NoSuchTable")); // a failed read leaves the group as it is
    ASSERT_TRUE(con.execBatch("INSERT INTO Probe (Code, Qty) VALUES ('ABCDEF', '') ;"));
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe] ADD [Note] nvarchar(3) NOT NULL DEFAULT ('') ;"));
    // Nothing is seen outside the group before it ends.
    EXPECT_EQ(count(other, "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Probe'"), "0");
    ASSERT_TRUE(con.endGroup()) << con.lastError().message;

    EXPECT_EQ(count(other, "SELECT COUNT(*) FROM Probe WHERE Code = 'ABCDEF' AND Qty = 0"), "1");
    EXPECT_EQ(count(other, "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Probe'"), "4");
    // The rules of the last change hold after the group, for every connection.
    EXPECT_FALSE(other.execBatch("INSERT INTO Probe (Code, Note) VALUES ('A', 'ABCD') ;"));
    EXPECT_EQ(other.lastError().nativeCode, 8152);
    EXPECT_FALSE(other.execBatch("UPDATE Probe SET Qty = 'x' ;")); // refused, whichever rule says so first
    ASSERT_TRUE(other.execBatch("UPDATE Probe SET Qty = 2.5 ;"));
    EXPECT_EQ(count(other, "SELECT Qty FROM Probe"), "2");

    // A group that is not kept leaves nothing; batches after it commit alone again.
    ASSERT_TRUE(con.beginGroup());
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[Dropped] ([RecID] int IDENTITY(1, 1) NOT NULL, [X] nvarchar(2)) ;"));
    ASSERT_TRUE(con.execBatch("DELETE FROM Probe ;"));
    ASSERT_TRUE(con.endGroup(false));
    EXPECT_EQ(count(con, "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Dropped'"), "0");
    EXPECT_EQ(count(con, "SELECT COUNT(*) FROM Probe"), "1");
    ASSERT_TRUE(con.execBatch("DELETE FROM Probe ;"));
    EXPECT_EQ(count(other, "SELECT COUNT(*) FROM Probe"), "0");
}

// Reads in a SharedReads scope see one state of the database; whatever
// writes in between commits at once and is never lost with the scope.
TEST_F(Embedded, SharedReadsSeeOneStateAndNeverHoldAWrite)
{
    Connection other;
    ASSERT_TRUE(other.open(embeddedConnString(dir.str(), "Company")));
    auto units = [&](Connection& c) {
        auto r = c.query("SELECT Units FROM STKMaster WHERE CO = '01' AND StockCode = 'ABC001'");
        return r && !r->rows.empty() ? r->rows[0][0].toString() : "ERROR " + c.lastError().message;
    };
    {
        const db::SharedReads reads(con);
        EXPECT_EQ(units(con), "6");
        ASSERT_TRUE(other.execBatch("UPDATE STKMaster SET Units = 7 WHERE CO = '01' AND StockCode = 'ABC001' ;"))
            << other.lastError().message;
        EXPECT_EQ(units(con), "6"); // the scope's state
    }
    EXPECT_EQ(units(con), "7");

    struct Write {
        const char* what;
        std::function<bool()> run;
    };
    const Write writes[] = {
        {"batch", [&] { return con.execBatch("UPDATE STKMaster SET Units = Units + 1 WHERE CO = '01' AND StockCode = 'ABC001' ;"); }},
        {"query that writes", [&] { return con.query("UPDATE STKMaster SET Units = Units + 1 WHERE CO = '01' AND StockCode = 'ABC001'").has_value(); }},
        {"each", [&] {
             int runs = 0;
             return con.execEach("UPDATE STKMaster SET Units = Units + :n WHERE CO = '01' AND StockCode = 'ABC001'",
                                 {{"n", db::Value(1LL)}}, [&] { return runs++ == 0; });
         }},
    };
    int expected = 7;
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        {
            const db::SharedReads reads(con);
            EXPECT_EQ(units(con), std::to_string(expected));
            ASSERT_TRUE(w.run()) << con.lastError().message;
            ++expected;
            // Committed at once: another connection sees it and can write after it.
            EXPECT_EQ(units(other), std::to_string(expected));
            ASSERT_TRUE(other.execBatch("UPDATE STKMaster SET Units = Units + 1 WHERE CO = '01' AND StockCode = 'ABC001' ;"))
                << other.lastError().message;
            ++expected;
            EXPECT_EQ(units(con), std::to_string(expected));
        }
        EXPECT_EQ(units(other), std::to_string(expected));
    }

    // A failed read ends the scope's transaction; the connection goes on, and a group opens in a scope.
    {
        const db::SharedReads reads(con);
        EXPECT_FALSE(con.query("SELECT * FROM NoSuchTable"));
        ASSERT_TRUE(con.beginGroup()) << con.lastError().message;
        ASSERT_TRUE(con.execBatch("UPDATE STKMaster SET Units = 1 WHERE CO = '01' AND StockCode = 'ABC001' ;"));
        ASSERT_TRUE(con.endGroup()) << con.lastError().message;
        EXPECT_EQ(units(other), "1");
    }
}

TEST_F(Embedded, ProceduresAndServerFunctions)
{
    ASSERT_TRUE(con.execBatch(
        "CREATE TABLE SYSNumbers ([RecID] int IDENTITY(1, 1) NOT NULL, [CO] nvarchar(10), [Branch] nvarchar(10), [ModCode] nvarchar(6), "
        "[TxTp] nvarchar(12), [FieldCode] nvarchar(40), [Number] int DEFAULT 0 NOT NULL) ;\r\n"
        "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES ('01', '001', 'DEB', 'DEBQOT', 100) ;"));
    EXPECT_EQ(q("EXEC VELTRIX_GENERATE_NUMBER '01','001','DEB','DEBQOT'"), "101");
    EXPECT_EQ(q("EXECUTE [dbo].[VELTRIX_GENERATE_NUMBER] '01','001','deb','debqot'"), "102");
    EXPECT_EQ(q("EXEC VELTRIX_GENERATE_NUMBER '01','002','DEB','DEBQOT'"), "0"); // no such series
    auto r = con.query("EXEC VELTRIX_GENERATE_NUMBER '01','001','DEB','DEBQOT'");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(0, "NUMBER").type(), db::ValueType::Integer);
    // The number stays used when the caller's batch then fails.
    EXPECT_FALSE(con.execBatch("INSERT INTO STKDept (Dept) VALUES ('" + std::string(11, 'x') + "') ;"));
    EXPECT_EQ(q("EXEC VELTRIX_GENERATE_NUMBER '01','001','DEB','DEBQOT'"), "104");

    EXPECT_FALSE(con.query("EXEC DEB_No_Such_Procedure '01'"));
    EXPECT_EQ(con.lastError().nativeCode, 2812);
    EXPECT_EQ(con.lastError().message, "Could not find stored procedure 'DEB_No_Such_Procedure'.");

    EXPECT_EQ(q("SELECT FULLTEXTSERVICEPROPERTY('IsFullTextInstalled') AS Installed"), "0");
    auto now = con.query("SELECT current_timestamp as SDate");
    ASSERT_TRUE(now);
    EXPECT_EQ(now->columns[0], "SDate");
    EXPECT_EQ(now->value(0, "SDate").toString().size(), 23u); // yyyy-mm-dd hh:nn:ss.zzz
}

TEST_F(Embedded, ReadOnlyQueriesReadAndRefuseEveryChange)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE SYSNumbers ([CO] nvarchar(10), [Branch] nvarchar(10), [ModCode] nvarchar(6), "
                              "[TxTp] nvarchar(12), [Number] int DEFAULT 0 NOT NULL) ;\r\n"
                              "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES ('01', '001', 'DEB', 'DEBQOT', 100) ;"));
    const std::string before = q("SELECT StockCode, Price FROM STKMaster ORDER BY RecID") + q("SELECT Number FROM SYSNumbers") +
                               q("SELECT COUNT(*) FROM STKDept");
    auto r = con.queryReadOnly("SELECT StockCode FROM STKMaster WITH (NOLOCK) WHERE CO = '01' AND Dept = 'BEV' ORDER BY StockCode");
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(r->rows.size(), 2u);
    for (const char* sql : {
             "UPDATE STKMaster SET Price = 0",
             "DELETE FROM STKDept",
             "INSERT INTO STKDept (Dept) VALUES ('NEW')",
             "SELECT * FROM STKDept; DELETE FROM STKDept",
             "SELECT * INTO #Copy FROM STKMaster",
             "EXEC VELTRIX_GENERATE_NUMBER '01','001','DEB','DEBQOT'",
             "DROP TABLE STKDept",
             "IF EXISTS (SELECT 1 FROM STKDept) UPDATE STKMaster SET Price = 1",
         }) {
        EXPECT_FALSE(con.queryReadOnly(sql)) << sql;
        EXPECT_EQ(con.lastError().sqlState, "42000") << sql << ": " << con.lastError().message;
    }
    EXPECT_EQ(q("SELECT StockCode, Price FROM STKMaster ORDER BY RecID") + q("SELECT Number FROM SYSNumbers") +
                  q("SELECT COUNT(*) FROM STKDept"),
              before);
    // The connection writes as before afterwards.
    EXPECT_TRUE(con.execBatch("UPDATE STKDept SET Description = 'Drinks' WHERE Dept = 'BEV' ;"));
}

TEST_F(Embedded, AReadOnlyResultPastItsLimitFailsAndKeepsNothing)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE Big (T nvarchar(200), L varbinary(max)) ;"));
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(con.execBatch("INSERT INTO Big (T, L) VALUES (REPLICATE('x', 100), 0x" + std::string(2000, 'A') + ") ;"))
            << con.lastError().message;
    // 50 texts of 100 characters; the logo of 1000 bytes on every row counts once.
    EXPECT_FALSE(con.queryReadOnly("SELECT T FROM Big", 2000));
    EXPECT_EQ(con.lastError().sqlState, "HY001") << con.lastError().message;
    EXPECT_TRUE(con.queryReadOnly("SELECT T, L FROM Big", 20000)) << con.lastError().message;
    EXPECT_FALSE(con.queryReadOnly("SELECT T, L FROM Big", 4000));
    auto all = con.queryReadOnly("SELECT T, L FROM Big");
    ASSERT_TRUE(all) << con.lastError().message;
    EXPECT_EQ(all->rows.size(), 50u);
    // The connection reads and writes as before afterwards.
    EXPECT_TRUE(con.execBatch("DELETE FROM Big ;")) << con.lastError().message;
}

TEST(EmbeddedClock, PinnedBySettingOrByTheFolder)
{
    TempDir dir;
    Connection con;
    db::LayerSettings::instance().embeddedClock = "2026-02-28 09:15:00";
    ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Common")));
    EXPECT_EQ(grid(*con.query("SELECT current_timestamp as SDate, GETDATE()")), "2026-02-28 09:15:00.000|2026-02-28 09:15:00.000");
    db::LayerSettings::instance().embeddedClock.clear();

    std::ofstream(dir.path() / "engine.conf") << "# demo day\nclock = 2026-12-17 08:00:00\n";
    ASSERT_TRUE(con.open(embeddedConnString(dir.str(), "Common")));
    EXPECT_EQ(grid(*con.query("SELECT current_timestamp as SDate")), "2026-12-17 08:00:00.000");
}

TEST(EmbeddedConnection, OpensByFolderAndCatalogueAndMakesAFileOnlyWhenAsked)
{
    TempDir dir;
    Connection con;
    std::string folder = (dir.path() / "sub" / "dir").string();
    const std::string plain = "Provider=MSOLEDBSQL;Integrated Security=SSPI;Initial Catalog=VTXCommon;Server=embedded:" +
                              folder + ";Connect Timeout=15;Encrypt=Optional;;";
    // A database that is not there is the server's refusal; nothing is made.
    for (const char* item : {"", "Create If Missing=False;", "Create If Missing=;", "Create If Missing=1;"}) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(con.open(plain + item));
        EXPECT_FALSE(con.isConnected());
        EXPECT_EQ(con.lastError().message, "Cannot open database \"VTXCommon\" requested by the login. The login failed.");
        EXPECT_EQ(con.lastError().nativeCode, 4060);
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "sub"));
    }
    ASSERT_TRUE(con.open(plain + "create if missing = true;"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "VTXCommon.db"));
    ASSERT_TRUE(con.execBatch("CREATE TABLE Kept (K int) ;"));
    // Once made, it opens as any other database, the same file.
    ASSERT_TRUE(con.open(plain));
    EXPECT_TRUE(con.query("SELECT K FROM Kept").has_value());
    EXPECT_TRUE(con.isConnected());
    EXPECT_TRUE(con.isEmbedded());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(folder) / "VTXCommon.db"));
    con.close();
    EXPECT_FALSE(con.isConnected());
    EXPECT_FALSE(con.execBatch("SELECT 1 ;"));
    EXPECT_EQ(con.lastError().nativeCode, 3704);
    EXPECT_FALSE(con.query("SELECT 1"));
    // A catalogue name may not leave the folder.
    EXPECT_FALSE(con.open(embeddedConnString(dir.str(), "../escape")));
    EXPECT_EQ(con.lastError().nativeCode, 4060);
}

TEST_F(Embedded, BlobParameter)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE SYSRepImages ([RecID] int IDENTITY(1, 1) NOT NULL, [ImgCode] nvarchar(20), [Img] image NULL) ;\r\n"
                              "INSERT INTO SYSRepImages (ImgCode) VALUES ('IMGMAIN') ;"));
    db::Blob png{0x89, 'P', 'N', 'G', 0, 1, 2, 0xFF, '\'', ';'};
    ASSERT_TRUE(con.execWithBlob("UPDATE SYSRepImages SET [Img] = :imgBlob WHERE ImgCode = 'IMGMAIN'", "imgBlob", png)) << con.lastError().message;
    EXPECT_EQ(con.rowsAffected(), 1);
    auto r = con.query("SELECT Img FROM SYSRepImages WHERE ImgCode = 'imgmain'");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(0, "Img").blob(), png);
    EXPECT_FALSE(con.execWithBlob("UPDATE SYSRepImages SET [Img] = :imgBlob", "other", png));
}

} // namespace

namespace {

class EmbeddedParams : public Embedded {
protected:
    void SetUp() override
    {
        Embedded::SetUp();
        ASSERT_TRUE(con.execBatch("CREATE TABLE GridLayouts ([RecID] int IDENTITY(1, 1) NOT NULL, [UserID] nvarchar(20), "
                                  "[GridName] nvarchar(50), [Layout] ntext NULL, [Cols] bigint NULL, [Width] float NULL, "
                                  "[Image] image NULL)"))
            << con.lastError().message;
    }
};

TEST_F(EmbeddedParams, EveryTypeIsBoundAndReadBack)
{
    db::Blob bytes{0, 1, 0xFF, '\'', ';', 0, ':'};
    struct Case {
        const char* what;
        const char* column;
        db::Value value;
    } cases[] = {
        {"text", "Layout", db::Value(std::string("It's ; DROP TABLE x -- :no [y] Grüße"))},
        {"empty text", "Layout", db::Value(std::string())},
        {"integer", "Cols", db::Value(9223372036854775807LL)},
        {"negative", "Cols", db::Value(-42)},
        {"double", "Width", db::Value(2.5)},
        {"blob", "Image", db::Value(bytes)},
        {"null", "Layout", db::Value()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(con.execParams(std::string("DELETE FROM GridLayouts; INSERT INTO GridLayouts (UserID, GridName, ") +
                                       c.column + ") VALUES ('U1', :name, :v)",
                                   {{"name", c.what}, {":v", c.value}}))
            << con.lastError().message;
        auto r = con.queryParams(std::string("SELECT ") + c.column + " AS V, :v AS Echo FROM GridLayouts WHERE GridName = :NAME",
                                 {{"name", c.what}, {"v", c.value}});
        ASSERT_TRUE(r) << con.lastError().message;
        ASSERT_EQ(r->recordCount(), 1u);
        EXPECT_EQ(r->value(0, "V"), c.value);
        EXPECT_EQ(r->value(0, "Echo"), c.value);
    }
}

TEST_F(EmbeddedParams, IfExistsUpdateElseInsertUsesTheParametersInBothBranches)
{
    const std::string save =
        "IF EXISTS (SELECT RecID FROM GridLayouts WHERE UserID = :user AND GridName = :grid) "
        "UPDATE GridLayouts SET Layout = :layout, Cols = :cols, Width = :width, Image = :img "
        "WHERE UserID = :user AND GridName = :grid "
        "ELSE INSERT INTO GridLayouts (UserID, GridName, Layout, Cols, Width, Image) "
        "VALUES (:user, :grid, :layout, :cols, :width, :img)";
    auto saveLayout = [&](const std::string& user, const std::string& layout, int cols) {
        return con.execParams(save, {{"user", user},
                                     {"grid", "frmKWP200.grdLines"},
                                     {"layout", layout},
                                     {"cols", cols},
                                     {"width", 12.75},
                                     {"img", db::Blob{1, 2, 3}}});
    };
    ASSERT_TRUE(saveLayout("ACC001", "first\r\nlayout", 3)) << con.lastError().message;
    ASSERT_TRUE(saveLayout("ACC001", "second 'layout'", 4)) << con.lastError().message;
    ASSERT_TRUE(saveLayout("ACC002", "other user", 5)) << con.lastError().message;
    EXPECT_EQ(q("SELECT UserID, Layout, Cols, Width, DATALENGTH(Image) FROM GridLayouts ORDER BY UserID"),
              "ACC001|second 'layout'|4|12.75|3;ACC002|other user|5|12.75|3");
}

TEST_F(EmbeddedParams, RunsAsOneTransactionAndRefusesAMissingValue)
{
    EXPECT_FALSE(con.execParams("INSERT INTO GridLayouts (UserID, Cols) VALUES (:u, 1); "
                                "INSERT INTO GridLayouts (UserID, Cols) VALUES (:u, 'x')",
                                {{"u", "A"}}));
    EXPECT_TRUE(con.lastError().isSet());
    EXPECT_EQ(q("SELECT COUNT(*) FROM GridLayouts"), "0");

    // A token without a value is SQL Server's error, not a silent NULL; a
    // ":word" inside a literal or a bracketed name is no token.
    EXPECT_FALSE(con.execParams("INSERT INTO GridLayouts (UserID, GridName) VALUES (:u, :g)", {{"u", "A"}}));
    EXPECT_EQ(con.lastError().nativeCode, 137);
    EXPECT_NE(con.lastError().message.find(":g"), std::string::npos) << con.lastError().message;
    EXPECT_FALSE(con.execBatch("INSERT INTO GridLayouts (UserID) VALUES (:u)"));
    EXPECT_EQ(q("SELECT COUNT(*) FROM GridLayouts"), "0");
    ASSERT_TRUE(con.execParams("INSERT INTO GridLayouts (UserID, GridName) VALUES (:u, ':g [:h]')", {{"u", "A"}}))
        << con.lastError().message;
    EXPECT_EQ(con.rowsAffected(), 1);
    EXPECT_EQ(q("SELECT UserID, GridName FROM GridLayouts"), "A|:g [:h]");
}

// One INSERT run once per set of values: every value stored as given, all
// rows or none.
TEST_F(EmbeddedParams, ExecEachStoresEveryRowExactlyOrNone)
{
    const std::string sql = "INSERT INTO GridLayouts (UserID, GridName, Layout, Cols, Width) VALUES (:u, :g, :l, :c, :w)";
    const std::string longText(100000, 'L');
    struct Row {
        const char* user;
        std::string grid;
        db::Value layout;
    };
    const std::vector<Row> rows = {
        {"quote", "It's ''x'' ; DROP TABLE GridLayouts --", db::Value(std::string("a ':u' [:g] \"q\""))},
        {"control", std::string("tab\tcr\rlf\nnul") + '\0' + "end\x01\x1b", db::Value(std::string("\x7f\x02"))},
        {"long", "Grüße € 日本", db::Value(longText)},
        {"null", "", db::Value()},
    };
    // The values in another order than the text's, as a caller may give them.
    db::Params values{{"w", 0.0}, {"c", 0LL}, {"l", db::Value()}, {"g", ""}, {"u", ""}};
    std::size_t n = 0;
    auto next = [&](const std::vector<Row>& of) {
        return [&] {
            if (n == of.size())
                return false;
            values[4].second = std::string(of[n].user);
            values[3].second = of[n].grid;
            values[2].second = of[n].layout;
            values[1].second = static_cast<long long>(n) * 1000000000000LL;
            values[0].second = 0.1 * static_cast<double>(n);
            ++n;
            return true;
        };
    };
    ASSERT_TRUE(con.execEach(sql, values, next(rows))) << con.lastError().message;
    EXPECT_EQ(con.rowsAffected(), 4);
    auto r = con.query("SELECT UserID, GridName, Layout, Cols, Width FROM GridLayouts ORDER BY RecID");
    ASSERT_TRUE(r) << con.lastError().message;
    ASSERT_EQ(r->recordCount(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(rows[i].user);
        EXPECT_EQ(r->value(i, "UserID").toString(), rows[i].user);
        EXPECT_EQ(r->value(i, "GridName").toString(), rows[i].grid);
        EXPECT_EQ(r->value(i, "Layout"), rows[i].layout);
        EXPECT_EQ(r->value(i, "Cols").toInt(), static_cast<long long>(i) * 1000000000000LL);
        EXPECT_EQ(r->value(i, "Width").toDouble(), 0.1 * static_cast<double>(i));
    }

    // The third row's name is longer than its column: none of the rows stays,
    // nor any of a group's batch, while the group's other batches do.
    const std::vector<Row> failing = {{"a", "1", db::Value()}, {"b", "2", db::Value()}, {"c", std::string(51, 'x'), db::Value()},
                                      {"d", "4", db::Value()}};
    n = 0;
    EXPECT_FALSE(con.execEach(sql, values, next(failing)));
    EXPECT_EQ(con.lastError().nativeCode, 8152) << con.lastError().message;
    EXPECT_EQ(n, 3u); // no value asked for after the failure
    EXPECT_EQ(q("SELECT COUNT(*) FROM GridLayouts"), "4");
    ASSERT_TRUE(con.beginGroup());
    ASSERT_TRUE(con.execBatch("DELETE FROM GridLayouts WHERE UserID = 'null'"));
    n = 0;
    EXPECT_FALSE(con.execEach(sql, values, next(failing)));
    ASSERT_TRUE(con.endGroup(true)) << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM GridLayouts"), "3");

    // A caller whose values fail midway (here: it throws) leaves nothing and
    // no transaction behind.
    n = 0;
    EXPECT_FALSE(con.execEach(sql, values, [&] {
        if (n++ == 2)
            throw std::runtime_error("no more values");
        values[4].second = "thrown";
        values[3].second = "x";
        return true;
    }));
    EXPECT_NE(con.lastError().message.find("no more values"), std::string::npos) << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM GridLayouts WHERE UserID = 'thrown'"), "0");
    ASSERT_TRUE(con.execParams("INSERT INTO GridLayouts (UserID) VALUES (:u)", {{"u", "after"}})) << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM GridLayouts"), "4");

    // No rows at all is a success that changes nothing.
    EXPECT_TRUE(con.execEach(sql, values, [] { return false; })) << con.lastError().message;
    EXPECT_EQ(con.rowsAffected(), 0);
}

TEST_F(EmbeddedParams, ProcedureArgumentsAndQueryForms)
{
    // A procedure's argument taken from a parameter.
    db::embedded::registerProcedure("vtx_EchoArgs", [](db::embedded::ProcContext&, const std::vector<db::Value>& args,
                                                       db::Result& out, db::Error&) {
        out.columns = {"A", "B"};
        out.rows.push_back({args.at(0), args.at(1)});
        return true;
    });
    auto r = con.queryParams("EXEC vtx_EchoArgs :first, 'lit'", {{"first", 77}});
    ASSERT_TRUE(r) << con.lastError().message;
    EXPECT_EQ(grid(*r), "77|lit");

    auto stock = con.queryParams("SELECT TOP 1 StockCode FROM STKMaster WITH (NOLOCK) WHERE CO = :co AND "
                                 "Description1 LIKE :pat + '%' AND Price > :min ORDER BY StockCode",
                                 {{"co", "01"}, {"pat", "Co"}, {"min", 50.0}});
    ASSERT_TRUE(stock) << con.lastError().message;
    EXPECT_EQ(grid(*stock), "XYZ100");
}

} // namespace

namespace {

// A view's column written as a conversion has that type's length, as SQL
// Server gives it (SQLite itself gives such a column no type).
TEST_F(Embedded, ViewColumnsConvertedToATextTypeHaveItsLength)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE VBase (Id int NULL, Name nvarchar(10) NULL)")) << con.lastError().message;
    native("CREATE VIEW VNames AS SELECT CAST(Id AS nvarchar(40)) AS Code, Name, "
           "tsql_convert('varchar(12)', Id) AS Other, Id + 1 AS Next, CAST(Name AS nvarchar(25)) Whole FROM VBase");
    EXPECT_EQ(q("SELECT COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = "
                "'VNames' ORDER BY ORDINAL_POSITION"),
              "Code|nvarchar|40;Name|nvarchar|10;Other|varchar|12;Next||NULL;Whole|nvarchar|25");
}

// Every statement of a text runs, or the batch fails and leaves nothing.
TEST_F(Embedded, TheWholeTextRunsOrTheBatchFails)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE T (a int NULL)"));
    struct Case {
        const char* sql;
        bool ok;
        const char* rows; // of T afterwards
    } cases[] = {
        {"SELECT 1 AS BEGIN ; INSERT INTO T VALUES (1) ; INSERT INTO T VALUES (2)", true, "1;2"},
        {"SELECT 1 AS [CASE] ; INSERT INTO T VALUES (1) ; INSERT INTO T VALUES (2)", true, "1;2"},
        {"SELECT 1 AS END ; INSERT INTO T VALUES (1) ; INSERT INTO T VALUES (2)", true, "1;2"},
        {"SELECT 1 AS CASE ; INSERT INTO T VALUES (1) ; INSERT INTO T VALUES (2)", true, "1;2"},
        {"INSERT INTO T VALUES (1) ; CREATE TABLE U (a int) junk ; INSERT INTO T VALUES (2)", false, ""},
        {"INSERT INTO T VALUES (1) ; CREATE TABLE U (a int) ON [PRIMARY] TEXTIMAGE_ON [PRIMARY]", true, "1"},
        {"INSERT INTO T VALUES (1) ; CREATE INDEX IX_T ON T (a) junk", false, ""},
        {"INSERT INTO T VALUES (1) ; CREATE INDEX IX_T ON T (a) INCLUDE (a) WITH (FILLFACTOR = 90) ON [PRIMARY]", true, "1"},
        {"INSERT INTO T VALUES (1) ; TRUNCATE TABLE U junk", false, ""},
        {"INSERT INTO T VALUES (1) ; ALTER TABLE T ADD CONSTRAINT PK_T PRIMARY KEY (a) junk", false, ""},
        // A statement word starts the next statement, ';' or not, as SQL Server reads it.
        {"INSERT INTO T VALUES (1) ; UPDATE T SET a = 2 WHERE a = 1 INSERT INTO T VALUES (3)", true, "2;3"},
        {"SET NOCOUNT ON\nINSERT INTO T VALUES (1)\nPRINT 'x' INSERT INTO T VALUES (2)", true, "1;2"},
        {"IF 1 = 0 INSERT INTO T VALUES (1) INSERT INTO T VALUES (2)", true, "2"},
        {"IF 1 = 0 SET NOCOUNT ON ELSE INSERT INTO T VALUES (1) INSERT INTO T VALUES (2)", true, "1;2"},
        {"IF 1 = 1 IF 1 = 0 INSERT INTO T VALUES (1) ELSE INSERT INTO T VALUES (2) INSERT INTO T VALUES (3)", true, "2;3"},
        {"BEGIN INSERT INTO T VALUES (1) END INSERT INTO T VALUES (2)", true, "1;2"},
        {"INSERT INTO T (a) SELECT 1 UNION ALL SELECT 2 SELECT 3", true, "1;2"},
        {"INSERT INTO T VALUES (1) ; ALTER TABLE T DROP COLUMN a junk", false, ""},
        {"INSERT INTO T VALUES (1) ; ALTER TABLE T DROP CONSTRAINT DF_x junk", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        ASSERT_TRUE(con.execBatch("DELETE FROM T; DROP TABLE IF EXISTS U"));
        EXPECT_EQ(con.execBatch(c.sql), c.ok) << con.lastError().message;
        if (!c.ok) {
            EXPECT_EQ(con.lastError().nativeCode, 102) << con.lastError().message;
        }
        EXPECT_EQ(q("SELECT a FROM T ORDER BY a"), c.rows);
    }
    // A query with text left over fails too.
    EXPECT_EQ(q("SELECT 1 AS A FROM T ORDER BY a DESC LIMIT 1"), "ERROR 102: Incorrect syntax near 'LIMIT'.");
    // A variable no text declared is refused, not set to nothing.
    ASSERT_TRUE(con.execBatch("DELETE FROM T"));
    EXPECT_FALSE(con.execBatch("SET @n = 1 INSERT INTO T VALUES (1)"));
    EXPECT_EQ(con.lastError().nativeCode, 137) << con.lastError().message;
    EXPECT_EQ(q("SELECT a FROM T"), "");
}

} // namespace

namespace {

std::string repeat(const std::string& s, int n)
{
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Hostile texts end in an error (or a result), quickly, and the connection
// is still there; none crashes the program or throws.
TEST_F(Embedded, HostileTextsFailCleanly)
{
    const std::string tooDeep = "Some part of your SQL statement is nested too deeply";
    struct Case {
        std::string what, sql;
        int code; // 0: must succeed
    } cases[] = {
        {"parentheses", "SELECT " + repeat("(", 5000) + "1" + repeat(")", 5000), 191},
        {"CASEs", "SELECT " + repeat("CASE WHEN 1 = 1 THEN ", 5000) + "1" + repeat(" END", 5000), 191},
        {"BEGINs", repeat("BEGIN ", 10000) + "SELECT 1" + repeat(" END", 10000), 191},
        {"IFs", repeat("IF 1 = 1 ", 20000) + "SELECT 1", 191},
        {"unary minus", "SELECT " + repeat("- ", 200000) + "1", 191},
        {"1 MB of +", "SELECT 1" + repeat(" + 1", 250000), 191},
        {"a long + chain still runs", "SELECT 1" + repeat(" + 1", 500), 0},
        {"STR of a huge length", "SELECT LEN(STR(1, 2147483647)) AS L", 0},
        {"REPLICATE of nothing", "SELECT LEN(REPLICATE('', 9223372036854775807)) AS L", 0},
        {"smallest bigint / -1", "SELECT (-9223372036854775807 - 1) / -1", 8115},
        {"bigint + 1", "SELECT 9223372036854775807 + 1", 8115},
        {"DATEADD far away", "SELECT DATEADD(day, 9223372036854775807, '2026-01-01')", 517},
        {"DATEADD of years", "SELECT DATEADD(year, 9000, '2026-01-01')", 517},
        {"EXEC with a huge number", "EXEC sp_who 99999999999999999999999", 8115},
        {"EXEC with a huge float", "EXEC sp_who 1e999", 8115},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Work, not time: the translator's steps stay within a fixed number
        // per character (a deep text costs up to one pass per level of the
        // nesting bound), where a walk back per token would cost millions.
        const std::uint64_t before = db::tsql::translationSteps();
        auto r = con.query(c.sql);
        EXPECT_LE(db::tsql::translationSteps() - before, 1000 * c.sql.size());
        if (c.code == 0) {
            EXPECT_TRUE(r.has_value()) << con.lastError().message;
        } else {
            EXPECT_FALSE(r.has_value());
            EXPECT_EQ(con.lastError().nativeCode, c.code) << con.lastError().message;
        }
        EXPECT_TRUE(con.execBatch(c.sql) == (c.code == 0)) << con.lastError().message;
    }
    EXPECT_EQ(q("SELECT LEN(STR(1, 2147483647)) AS L"), "8000");
    EXPECT_EQ(q("SELECT 1" + repeat(" + 1", 500) + " AS N"), "501");
    EXPECT_TRUE(con.isConnected());
}

} // namespace

namespace {

TEST_F(Embedded, ArithmeticAndConversionsFailAsSqlServerDoes)
{
    struct Case {
        const char* sql;
        const char* expected; // rows, or "ERROR <code>"
    } cases[] = {
        {"SELECT CAST(3000000000 AS int) AS V", "ERROR 8115"},
        {"SELECT CAST(1e308 AS int) AS V", "ERROR 8115"},
        {"SELECT CAST(1e308 AS bigint) AS V", "ERROR 8115"},
        {"SELECT CAST(-32769 AS smallint) AS V", "ERROR 8115"},
        {"SELECT CAST(256 AS tinyint) AS V", "ERROR 8115"},
        {"SELECT CAST(2147483647 AS int) AS V", "2147483647"},
        {"SELECT CAST(2.7 AS int) AS V", "2"},
        {"SELECT CAST(-2.7 AS int) AS V", "-2"},
        {"SELECT TRY_CAST(3000000000 AS int) AS V", "NULL"},
        {"SELECT 9223372036854775807 + 1 AS V", "ERROR 8115"},
        {"SELECT 1 % 0 AS V", "ERROR 8134"},
        {"SELECT 7 % 3 AS V, -7 % 3 AS W, 7.5 % 2 AS X", "1|-1|1.5"},
        {"SELECT TOP (-1) StockCode FROM STKMaster", "ERROR 1014"},
        {"SELECT TOP (1) StockCode FROM STKMaster ORDER BY StockCode", "ABC001"},
        {"SELECT TOP 0 StockCode FROM STKMaster", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        std::string got = q(c.sql);
        if (std::string(c.expected).rfind("ERROR", 0) == 0)
            EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << got;
        else
            EXPECT_EQ(got, c.expected);
    }
}

} // namespace

TEST_F(Embedded, CatalogueViewsReadTheSameFromANewConnection)
{
    // Every class of column type, the table's columns then added to and altered.
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[TypeSpread] ([RecID] int IDENTITY(1, 1) NOT NULL, [N] nvarchar(12), "
                              "[NMax] nvarchar(max) NOT NULL, [V] varchar(7) DEFAULT ('x'), [C] char(2), [NC] nchar(3), "
                              "[VB] varbinary(16), [B] binary(4), [NT] ntext NULL, [T] text NULL, [Img] image NULL, "
                              "[Var] sql_variant NULL, [I] int DEFAULT 0 NOT NULL, [SI] smallint, [BI] bigint, "
                              "[F] float DEFAULT 0 NOT NULL, [M] money DEFAULT 0 NOT NULL, [D] decimal(10, 2), "
                              "[Dt] datetime, [Bt] bit) ;\r\n"
                              "ALTER TABLE [dbo].[TypeSpread] ADD [Added] nvarchar(5) NOT NULL DEFAULT ('') ;\r\n"
                              "ALTER TABLE [dbo].[TypeSpread] ALTER COLUMN [N] nvarchar(40) ;"))
        << con.lastError().message;
    const std::string columns = "SELECT TABLE_NAME, COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, DATA_TYPE, "
                                "CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION FROM INFORMATION_SCHEMA.COLUMNS "
                                "WHERE TABLE_NAME = 'TypeSpread' ORDER BY ORDINAL_POSITION";
    const std::string expected =
        "TypeSpread|RecID|1|NULL|NO|int|NULL|10;TypeSpread|N|2|NULL|YES|nvarchar|40|NULL;"
        "TypeSpread|NMax|3|NULL|NO|nvarchar|-1|NULL;TypeSpread|V|4|('x')|YES|varchar|7|NULL;"
        "TypeSpread|C|5|NULL|YES|char|2|NULL;TypeSpread|NC|6|NULL|YES|nchar|3|NULL;"
        "TypeSpread|VB|7|NULL|YES|varbinary|16|NULL;TypeSpread|B|8|NULL|YES|binary|4|NULL;"
        "TypeSpread|NT|9|NULL|YES|ntext|1073741823|NULL;"
        "TypeSpread|T|10|NULL|YES|text|2147483647|NULL;"
        "TypeSpread|Img|11|NULL|YES|image|2147483647|NULL;"
        "TypeSpread|Var|12|NULL|YES|sql_variant|NULL|NULL;TypeSpread|I|13|(0)|NO|int|NULL|10;"
        "TypeSpread|SI|14|NULL|YES|smallint|NULL|NULL;TypeSpread|BI|15|NULL|YES|bigint|NULL|NULL;"
        "TypeSpread|F|16|(0)|NO|float|NULL|53;TypeSpread|M|17|(0)|NO|money|NULL|19;"
        "TypeSpread|D|18|NULL|YES|decimal|NULL|NULL;TypeSpread|Dt|19|NULL|YES|datetime|NULL|NULL;"
        "TypeSpread|Bt|20|NULL|YES|bit|NULL|NULL;TypeSpread|Added|21|('')|NO|nvarchar|5|NULL";
    EXPECT_EQ(q(columns), expected);

    Connection other;
    ASSERT_TRUE(other.open(embeddedConnString(dir.str(), "Company"))) << other.lastError().message;
    EXPECT_EQ(testsupport::queryText(other, columns), expected);
    EXPECT_EQ(testsupport::queryText(other, "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS"),
              q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS"));
}

namespace {

// Rows refused by the column rules of table Old: each statement and the error it gets.
void expectOldRulesHold(Connection& con, const char* step)
{
    const struct {
        const char* sql;
        int native;
    } refused[] = {
        {"INSERT INTO Old (Code) VALUES ('ABCDEFGH') ;", 8152},
        {"INSERT INTO Old (Code, Note) VALUES ('A', 'ABCD') ;", 8152},
        {"UPDATE Old SET Code = 'ABCDEFGH' ;", 8152},
        // Stored past the conversions (no column list): the rule itself refuses.
        {"INSERT INTO Old VALUES (10, 'A', 'x', '') ;", 8114},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(std::string(step) + ": " + r.sql);
        EXPECT_FALSE(con.execBatch(r.sql));
        EXPECT_EQ(con.lastError().nativeCode, r.native) << con.lastError().message;
    }
}

} // namespace

// A table of an older version has no rules in its definition: triggers give
// them, and follow a column added while it has rows. A table made again
// (a column altered) or made new carries them in its definition instead.
TEST_F(Embedded, RulesOfAnOlderTableLiveInTriggersUntilItIsMadeAgain)
{
    native("CREATE TABLE Old (\"RecID\" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
           "\"Code\" nvarchar(6) COLLATE NOCASE, \"Qty\" int NOT NULL DEFAULT 0);"
           "INSERT INTO Old (Code, Qty) VALUES ('ABC', 2);");
    const std::string triggers = "SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'Old'";
    auto count = [&](const std::string& sql) {
        sqlite3* r = nullptr;
        sqlite3_open_v2((dir.path() / "Company.db").c_str(), &r, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(r, sql.c_str(), -1, &st, nullptr);
        const int n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : -1;
        sqlite3_finalize(st);
        sqlite3_close(r);
        return n;
    };

    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Old] ADD [Note] nvarchar(3) NOT NULL DEFAULT ('') ;"))
        << con.lastError().message;
    EXPECT_GT(count(triggers), 0);
    expectOldRulesHold(con, "column added");

    ASSERT_TRUE(con.beginGroup());
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Old] ALTER COLUMN [Code] nvarchar(7) ;")) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[Fresh] ([RecID] int IDENTITY(1, 1) NOT NULL, [X] nvarchar(2)) ;"));
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Fresh] ADD [Y] int NOT NULL DEFAULT (0) ;"));
    ASSERT_TRUE(con.endGroup()) << con.lastError().message;
    EXPECT_EQ(count(triggers), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
    EXPECT_EQ(q("SELECT Code, Qty, Note FROM Old"), "ABC|2|");
    ASSERT_TRUE(con.execBatch("INSERT INTO Old (Code) VALUES ('ABCDEFG') ;")) << con.lastError().message;
    expectOldRulesHold(con, "made again");
    EXPECT_FALSE(con.execBatch("INSERT INTO Fresh (X, Y) VALUES ('ABC', 1) ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8152);
    EXPECT_FALSE(con.execBatch("INSERT INTO Fresh VALUES (10, 'A', 'x') ;"));
    EXPECT_EQ(con.lastError().nativeCode, 8114);
}

// A table's columns read once are read again after any change to it, made
// here or by another connection; every form of query finds the same rows.
TEST_F(Embedded, ColumnsAskedForFollowChangesFromAnyConnection)
{
    const std::string dept = "SELECT COLUMN_NAME, CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS "
                             "WHERE TABLE_NAME = 'stkdept' ORDER BY ORDINAL_POSITION";
    EXPECT_EQ(q(dept), "RecID|NULL;CO|10;Dept|10;Description|50");
    Connection other;
    ASSERT_TRUE(other.open(embeddedConnString(dir.str(), "Company"))) << other.lastError().message;
    ASSERT_TRUE(other.execBatch("ALTER TABLE [dbo].[STKDept] ADD [Shelf] nvarchar(4) NULL ;")) << other.lastError().message;
    EXPECT_EQ(q(dept), "RecID|NULL;CO|10;Dept|10;Description|50;Shelf|4");
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[STKDept] ALTER COLUMN [Shelf] nvarchar(8) ;")) << con.lastError().message;
    EXPECT_EQ(q(dept), "RecID|NULL;CO|10;Dept|10;Description|50;Shelf|8");

    const struct {
        const char* sql;
        const char* expected;
    } forms[] = {
        {"SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'STKDEPT ' AND COLUMN_NAME = 'shelf'", "1"},
        {"SELECT TABLE_NAME, COLUMN_NAME FROM INFORMATION_SCHEMA.COLUMNS WHERE COLUMN_NAME IN ('shelf', 'DEPT', 'Nope') "
         "ORDER BY TABLE_NAME, COLUMN_NAME",
         "STKDept|Dept;STKDept|Shelf;STKMaster|Dept"},
        {"SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'NoSuchTable'", "0"},
        {"SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = NULL", "0"},
        {"SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS", "14"},
        {"SELECT c.name FROM sys.columns c WHERE c.object_id = OBJECT_ID('STKDept') AND c.column_id = 5", "Shelf"},
    };
    for (const auto& f : forms)
        EXPECT_EQ(q(f.sql), f.expected) << f.sql;

    ASSERT_TRUE(other.execBatch("DROP TABLE [STKDept] ;"));
    EXPECT_EQ(q(dept), "");
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS"), "9");
}

// Names in use and columns, looked up while the catalogue snapshot is in
// step (in a group of batches, as the upgrade runs): every object of the
// database counts, by the engine's NOCASE, trailing blanks aside.
TEST_F(Embedded, DdlLookUpsWithTheSnapshotInStepFindEveryName)
{
    ASSERT_TRUE(con.execBatch("CREATE NONCLUSTERED INDEX [STKDept_idx01] ON [dbo].[STKDept] ([Dept]) ;"));
    ASSERT_TRUE(con.beginGroup());
    const struct {
        const char* sql;
        int native; // 0: succeeds
    } steps[] = {
        {"CREATE NONCLUSTERED INDEX [stkmaster] ON [dbo].[STKDept] ([CO]) ;", 1913},
        {"CREATE NONCLUSTERED INDEX [STKDEPT_IDX01 ] ON [dbo].[STKMaster] ([CO]) ;", 1913},
        {"ALTER TABLE [dbo].[STKMaster] ADD CONSTRAINT [stkdept_idx01] PRIMARY KEY ([RecID]) ;", 2714},
        {"CREATE TABLE [dbo].[STKMASTER ] ([RecID] int IDENTITY(1, 1) NOT NULL) ;", 2714},
        {"CREATE TABLE [dbo].[Own] ([RecID] int IDENTITY(1, 1) NOT NULL, [V] int CONSTRAINT [own] DEFAULT (0)) ;", 2714},
        {"ALTER TABLE [dbo].[STKMaster] ADD CONSTRAINT [STKMaster_pk] PRIMARY KEY ([NoSuchColumn]) ;", 1911},
        {"ALTER TABLE [dbo].[STKMaster] ALTER COLUMN [recid] int ;", 4928},
        {"ALTER TABLE [dbo].[STKMaster] ALTER COLUMN [NoSuchColumn] int ;", 4924},
        {"ALTER TABLE [dbo].[STKMaster] ALTER COLUMN [units] int NOT NULL ;", 0},
        {"ALTER TABLE [dbo].[STKMaster] ADD CONSTRAINT [STKMaster_pk] PRIMARY KEY ([recid]) ;", 0},
        {"ALTER TABLE [dbo].[STKDept] ADD CONSTRAINT [STKDept_pk] PRIMARY KEY ([Dept], [CO]) ;", 0},
        {"CREATE NONCLUSTERED INDEX [stkmaster_PK] ON [dbo].[STKDept] ([CO]) ;", 1913},
        {"CREATE NONCLUSTERED INDEX [STKDept_PK ] ON [dbo].[STKMaster] ([CO]) ;", 1913},
    };
    for (const auto& s : steps) {
        ASSERT_NE(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS"), "0"); // the snapshot read and in step
        EXPECT_EQ(con.execBatch(s.sql), s.native == 0) << s.sql;
        if (s.native) {
            EXPECT_EQ(con.lastError().nativeCode, s.native) << s.sql << ": " << con.lastError().message;
        }
    }
    ASSERT_TRUE(con.endGroup()) << con.lastError().message;
    EXPECT_EQ(q("SELECT name, tbl_name, indid FROM SysIndexes ORDER BY name"),
              "STKDept_idx01|STKDept|2;STKDept_pk|STKDept|2;STKMaster_pk|STKMaster|1");
    EXPECT_EQ(q("SELECT DATA_TYPE, IS_NULLABLE FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'STKMaster' AND "
                "COLUMN_NAME = 'Units'"),
              "int|NO");
    EXPECT_EQ(q("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Own'"), "0");
}

// A new connection reads each table's columns from its CREATE text when the
// engine wrote it, else from SQLite: both read alike.
TEST_F(Embedded, ColumnsReadAlikeFromTheEnginesTextAndFromAnyOther)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[Own] ([RecID] int IDENTITY(1, 1) NOT NULL, [a] decimal(10, 2) DEFAULT (5), "
                              "[b c] nvarchar(4) NOT NULL DEFAULT ('x,y'), [d] int NULL, [e] nvarchar(max) DEFAULT ('(') ) ;"))
        << con.lastError().message;
    native("CREATE TABLE Other (RecID INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, a decimal( 10 , 2 ) DEFAULT 5, "
           "\"b c\" nvarchar(4) NOT NULL DEFAULT ( 'x,y' ), d int, e nvarchar(-1) DEFAULT '(')");
    Connection fresh;
    ASSERT_TRUE(fresh.open(embeddedConnString(dir.str(), "Company"))) << fresh.lastError().message;
    const std::string expected = "RecID|1|NULL|NO|int|NULL|10;a|2|(5)|YES|decimal|NULL|NULL;b c|3|('x,y')|NO|nvarchar|4|NULL;"
                                 "d|4|NULL|YES|int|NULL|10;e|5|('(')|YES|nvarchar|-1|NULL";
    for (const char* table : {"Own", "Other"})
        EXPECT_EQ(testsupport::queryText(fresh, std::string("SELECT COLUMN_NAME, ORDINAL_POSITION, COLUMN_DEFAULT, IS_NULLABLE, "
                                                            "DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION FROM "
                                                            "INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = '") +
                                                    table + "' ORDER BY ORDINAL_POSITION"),
                  expected)
            << table;
}
