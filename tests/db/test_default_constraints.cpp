// Default constraints on the embedded engine as SQL Server has them: every
// default has a name (its own or a made one), a column cannot be dropped
// while its default is there (5074), DROP CONSTRAINT takes the default away,
// and the names live in the database file.

#include "platform/db/Connection.h"
#include "tests/support/ResultGrid.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <regex>
#include <string>

using db::Connection;
using testsupport::embeddedConnString;
using testsupport::TempDir;

namespace {

const char* kProbe =
    "CREATE TABLE [dbo].[Probe] ([RecID] int IDENTITY(1, 1) NOT NULL, [Code] nvarchar(10), "
    "[Qty] int CONSTRAINT [DF_Probe_Qty] DEFAULT 5 NOT NULL, [Note] nvarchar(20) NOT NULL DEFAULT (''), "
    "[Plain] nvarchar(5) NULL) ;\r\n"
    "CREATE TABLE [dbo].[Other] ([RecID] int IDENTITY(1, 1) NOT NULL, [Flag] nvarchar(1) CONSTRAINT [DF_Other_Flag] DEFAULT ('N')) ;\r\n"
    "INSERT INTO Probe (Code, Qty, Note, Plain) VALUES ('A1', 2, 'first', 'p1') ;\r\n"
    "INSERT INTO Probe (Code) VALUES ('B2') ;";

class DefaultConstraints : public ::testing::Test {
protected:
    void SetUp() override { open(); }

    void open(const std::string& name = "Defaults")
    {
        ASSERT_TRUE(con.open(embeddedConnString(dir.str(), name))) << con.lastError().message;
    }
    std::string q(const std::string& sql) { return testsupport::queryText(con, sql); }
    // What a failed statement must leave as it was: the columns, the rows, the names.
    std::string state()
    {
        return q("SELECT COLUMN_NAME, DATA_TYPE, IS_NULLABLE, COLUMN_DEFAULT FROM INFORMATION_SCHEMA.COLUMNS "
                 "WHERE TABLE_NAME = 'Probe' ORDER BY ORDINAL_POSITION") +
               " / " + q("SELECT * FROM Probe ORDER BY RecID") + " / " +
               q("SELECT name FROM sys.default_constraints ORDER BY name");
    }
    std::string madeName(const std::string& column)
    {
        return q("SELECT dc.name FROM sys.default_constraints dc JOIN sys.columns c ON c.object_id = dc.parent_object_id "
                 "AND c.column_id = dc.parent_column_id WHERE dc.parent_object_id = OBJECT_ID('[dbo].[Probe]') AND c.name = '" +
                 column + "'");
    }

    TempDir dir;
    Connection con;
};

TEST_F(DefaultConstraints, AColumnWithADefaultIsDroppedOnlyAfterItsDefault)
{
    const std::regex made("DF__Probe__Note__[0-9A-F]{8}");
    const struct {
        const char* what;
        std::string batch;
        int error; // 0: the batch succeeds
        const char* names; // the names the error text gives, "" when none
        const char* after; // a query and its rows after the batch
        const char* rows;
    } cases[] = {
        {"a named default", "ALTER TABLE [dbo].[Probe]  DROP COLUMN [Qty] ;", 5074,
         "The object 'DF_Probe_Qty' is dependent on column 'Qty'.\nALTER TABLE DROP COLUMN Qty failed because one or more "
         "objects access this column.",
         "", ""},
        {"an unnamed default", "ALTER TABLE [dbo].[Probe]  DROP COLUMN [Note] ;", 5074, "made", "", ""},
        {"no default", "ALTER TABLE [dbo].[Probe]  DROP COLUMN [Plain] ;", 0, "",
         "SELECT COUNT(*) FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Probe' AND COLUMN_NAME = 'Plain'", "0"},
        {"the default first, then the column",
         "ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [DF_Probe_Qty] ;\r\nALTER TABLE [dbo].[Probe]  DROP COLUMN [Qty] ;", 0, "",
         "SELECT Code, Note FROM Probe ORDER BY RecID", "A1|first;B2|"},
        {"the default dropped: the column has none",
         "ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [DF_Probe_Qty] ;", 0, "",
         "SELECT COLUMN_DEFAULT, (SELECT COUNT(*) FROM sys.default_constraints WHERE name = 'DF_Probe_Qty') "
         "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Probe' AND COLUMN_NAME = 'Qty'",
         "NULL|0"},
        {"a constraint name nobody has", "ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [DF_Nope] ;", 3728,
         "'DF_Nope' is not a constraint.\nCould not drop constraint. See previous errors.", "", ""},
        {"another table's default", "ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [DF_Other_Flag] ;", 3728, "", "", ""},
        {"a table that is not there", "ALTER TABLE [dbo].[Nope]  DROP CONSTRAINT [DF_Probe_Qty] ;", 4902, "", "", ""},
        {"a later drop fails: the earlier one is undone",
         "ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [DF_Probe_Qty] ;\r\nALTER TABLE [dbo].[Probe]  DROP COLUMN [Note] ;", 5074, "made",
         "", ""},
        {"one of two columns has a default", "ALTER TABLE [dbo].[Probe]  DROP COLUMN [Plain], [Qty] ;", 5074, "", "", ""},
        {"a default added by name",
         "ALTER TABLE [dbo].[Probe]  ADD CONSTRAINT [DF_Probe_Plain] DEFAULT ('pp') FOR [Plain] ;\r\n"
         "INSERT INTO Probe (Code) VALUES ('C3') ;",
         0, "", "SELECT Plain, (SELECT COUNT(*) FROM sys.default_constraints WHERE name = 'DF_Probe_Plain') FROM Probe WHERE Code = 'C3'",
         "pp|1"},
        {"a default added without a name, then dropped by it",
         "ALTER TABLE [dbo].[Probe]  ADD DEFAULT 'q' FOR [Plain] ;", 0, "",
         "SELECT COUNT(*) FROM sys.default_constraints WHERE name LIKE 'DF[_][_]Probe[_][_]Plain[_][_]%' AND is_system_named = 1",
         "1"},
        {"a second default on a column", "ALTER TABLE [dbo].[Probe]  ADD CONSTRAINT [DF_Two] DEFAULT 1 FOR [Qty] ;", 1781, "", "", ""},
        {"a default's name in use", "ALTER TABLE [dbo].[Probe]  ADD CONSTRAINT [DF_Other_Flag] DEFAULT 'x' FOR [Plain] ;", 2714, "",
         "", ""},
        {"a name in use by a table", "ALTER TABLE [dbo].[Probe]  ADD CONSTRAINT [Other] DEFAULT 'x' FOR [Plain] ;", 2714, "", "", ""},
        {"a default for no column", "ALTER TABLE [dbo].[Probe]  ADD CONSTRAINT [DF_X] DEFAULT 'x' FOR [Nope] ;", 1752, "", "", ""},
        {"a default on the identity", "ALTER TABLE [dbo].[Probe]  ADD DEFAULT 1 FOR [RecID] ;", 1754, "", "", ""},
        {"a column added with a named default",
         "ALTER TABLE [dbo].[Probe] ADD [Late] int CONSTRAINT [DF_Probe_Late] DEFAULT (7) NOT NULL ;\r\n"
         "ALTER TABLE [dbo].[Probe]  DROP COLUMN [Late] ;",
         5074, "DF_Probe_Late", "", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        open("Case" + std::to_string(++n)); // a fresh database each

        ASSERT_TRUE(con.execBatch(kProbe)) << con.lastError().message;
        const std::string before = state();
        const std::string madeNote = madeName("Note");
        ASSERT_TRUE(std::regex_match(madeNote, made)) << madeNote;
        const bool ok = con.execBatch(c.batch);
        if (!c.error) {
            ASSERT_TRUE(ok) << con.lastError().message;
            if (*c.after) {
                EXPECT_EQ(q(c.after), c.rows);
            }
            continue;
        }
        ASSERT_FALSE(ok);
        EXPECT_EQ(con.lastError().nativeCode, c.error) << con.lastError().message;
        const std::string names = c.names;
        if (names == "made") {
            EXPECT_NE(con.lastError().message.find("'" + madeNote + "' is dependent on column 'Note'"), std::string::npos)
                << con.lastError().message;
        } else if (names.find('\n') != std::string::npos) {
            EXPECT_EQ(con.lastError().message, names);
        } else if (!names.empty()) {
            EXPECT_NE(con.lastError().message.find(names), std::string::npos) << con.lastError().message;
        }
        // Nothing of a failed batch is left behind.
        EXPECT_EQ(state(), before);
    }
}

// The dropped default is gone from the column: a row without the value is
// refused as SQL Server refuses it, and the name can be given again.
TEST_F(DefaultConstraints, ADroppedDefaultNoLongerFillsItsColumn)
{
    ASSERT_TRUE(con.execBatch(kProbe)) << con.lastError().message;
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [DF_Probe_Qty] ;")) << con.lastError().message;
    EXPECT_FALSE(con.execBatch("INSERT INTO Probe (Code) VALUES ('C3') ;"));
    EXPECT_EQ(con.lastError().nativeCode, 515);
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe] ADD CONSTRAINT [DF_Probe_Qty] DEFAULT (9) FOR [Qty] ;\r\n"
                              "INSERT INTO Probe (Code) VALUES ('C3') ;"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT Qty FROM Probe WHERE Code = 'C3'"), "9");
    EXPECT_EQ(q("SELECT Code, Qty, Note FROM Probe ORDER BY RecID"), "A1|2|first;B2|5|;C3|9|");
}

// The catalogue views agree: the default's row names its table and column
// as OBJECT_ID and INFORMATION_SCHEMA do, and the column points back at it.
TEST_F(DefaultConstraints, CatalogueViewsShowEachDefaultOnce)
{
    ASSERT_TRUE(con.execBatch(kProbe)) << con.lastError().message;
    EXPECT_EQ(q("SELECT dc.name, dc.type, dc.type_desc, dc.definition, dc.is_system_named, "
                "CASE WHEN dc.parent_object_id = OBJECT_ID('Probe') THEN 'Probe' END, i.COLUMN_NAME, "
                "CASE WHEN c.default_object_id = dc.object_id THEN 'back' END "
                "FROM sys.default_constraints dc JOIN sys.columns c ON c.object_id = dc.parent_object_id AND c.column_id = dc.parent_column_id "
                "JOIN INFORMATION_SCHEMA.COLUMNS i ON i.TABLE_NAME = 'Probe' AND i.ORDINAL_POSITION = dc.parent_column_id "
                "WHERE dc.parent_object_id = OBJECT_ID('[dbo].[Probe]') ORDER BY dc.parent_column_id"),
              "DF_Probe_Qty|D|DEFAULT_CONSTRAINT|(5)|0|Probe|Qty|back;" + madeName("Note") + "|D|DEFAULT_CONSTRAINT|('')|1|Probe|Note|back");
    EXPECT_EQ(q("SELECT name, default_object_id FROM sys.columns WHERE object_id = OBJECT_ID('Probe') AND default_object_id = 0 "
                "ORDER BY column_id"),
              "RecID|0;Code|0;Plain|0");
    // "sys" as a table's alias is still the table.
    EXPECT_EQ(q("SELECT sys.Code FROM Probe sys WHERE sys.Qty = 2"), "A1");
    // A default that calls a function, given after the column was made.
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe] ADD [Stamp] datetime NULL ;\r\n"
                              "ALTER TABLE [dbo].[Probe] ADD CONSTRAINT [DF_Probe_Stamp] DEFAULT GETDATE() FOR [Stamp] ;\r\n"
                              "INSERT INTO Probe (Code) VALUES ('C3') ;"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT COUNT(*) FROM Probe WHERE Code = 'C3' AND Stamp IS NOT NULL"), "1");
    // A dropped table takes its defaults along; a new one of that name has its own.
    ASSERT_TRUE(con.execBatch("DROP TABLE [Probe] ;\r\nCREATE TABLE [dbo].[Probe] ([RecID] int IDENTITY(1, 1) NOT NULL, [Qty] int) ;"))
        << con.lastError().message;
    EXPECT_EQ(q("SELECT name FROM sys.default_constraints ORDER BY name"), "DF_Other_Flag");
    ASSERT_TRUE(con.execBatch("CREATE TABLE [dbo].[Again] ([Qty] int CONSTRAINT [DF_Probe_Qty] DEFAULT 1) ;")) << con.lastError().message;
    EXPECT_FALSE(con.execBatch("CREATE TABLE [dbo].[DF_Probe_Qty] ([Qty] int) ;"));
    EXPECT_EQ(con.lastError().nativeCode, 2714);
}

// The names are kept in the database: after a reopen the column is still
// held by its default, and once the default is dropped it stays dropped.
TEST_F(DefaultConstraints, NamesSurviveAReopen)
{
    ASSERT_TRUE(con.execBatch(kProbe)) << con.lastError().message;
    const std::string note = madeName("Note");
    con.close();
    open();
    EXPECT_EQ(madeName("Note"), note);
    EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[Probe]  DROP COLUMN [Note] ;"));
    EXPECT_EQ(con.lastError().nativeCode, 5074);
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [" + note + "] ;")) << con.lastError().message;
    con.close();
    open();
    EXPECT_EQ(madeName("Note"), "");
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe]  DROP COLUMN [Note] ;")) << con.lastError().message;
    EXPECT_EQ(q("SELECT Code, Qty FROM Probe ORDER BY RecID"), "A1|2;B2|5");
}

// A #temp table's defaults have names too, for the connection's life.
TEST_F(DefaultConstraints, TempTablesKeepTheRule)
{
    ASSERT_TRUE(con.execBatch("CREATE TABLE #Work ([A] int DEFAULT 0 NOT NULL, [B] int CONSTRAINT [DF_Work_B] DEFAULT 1, [C] int) ;"))
        << con.lastError().message;
    EXPECT_FALSE(con.execBatch("ALTER TABLE #Work DROP COLUMN [B] ;"));
    EXPECT_EQ(con.lastError().nativeCode, 5074);
    ASSERT_TRUE(con.execBatch("ALTER TABLE #Work DROP CONSTRAINT [DF_Work_B] ;\r\nALTER TABLE #Work DROP COLUMN [B], [C] ;"))
        << con.lastError().message;
    EXPECT_FALSE(con.execBatch("ALTER TABLE #Work DROP COLUMN [A] ;"));
    EXPECT_EQ(con.lastError().nativeCode, 5074);
    ASSERT_TRUE(con.execBatch("DROP TABLE #Work ;\r\nCREATE TABLE #Work ([A] int, [B] int) ;\r\nALTER TABLE #Work DROP COLUMN [A] ;"))
        << con.lastError().message;
}

// A database made before defaults had names: its defaults get made names
// at the first open, so the rule and the look-up hold for it too. A table
// made outside the engine later has defaults without names, which keep
// nobody from dropping their column.
TEST_F(DefaultConstraints, ADatabaseFromBeforeGetsNamesForItsDefaults)
{
    ASSERT_TRUE(con.execBatch(kProbe)) << con.lastError().message;
    const std::string note = madeName("Note");
    con.close();
    auto native = [&](const std::string& sql) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open((dir.str() + "/Defaults.db").c_str(), &h), SQLITE_OK);
        char* msg = nullptr;
        EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
        sqlite3_free(msg);
        sqlite3_close(h);
    };
    native("DROP TABLE _tsql_defaults");
    open();
    // Every default has a made name now, the one a fresh database gives.
    EXPECT_EQ(q("SELECT COUNT(*), SUM(is_system_named) FROM sys.default_constraints"), "3|3");
    EXPECT_EQ(madeName("Note"), note);
    EXPECT_FALSE(con.execBatch("ALTER TABLE [dbo].[Probe]  DROP COLUMN [Qty] ;"));
    EXPECT_EQ(con.lastError().nativeCode, 5074);
    const std::string qty = madeName("Qty");
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Probe]  DROP CONSTRAINT [" + qty + "] ;\r\n"
                              "ALTER TABLE [dbo].[Probe]  DROP COLUMN [Qty] ;"))
        << con.lastError().message;
    con.close();

    native("CREATE TABLE Outside (RecID INTEGER PRIMARY KEY, Flag TEXT DEFAULT 'N')");
    open();
    EXPECT_EQ(q("SELECT COUNT(*) FROM sys.default_constraints WHERE parent_object_id = OBJECT_ID('Outside')"), "0");
    ASSERT_TRUE(con.execBatch("ALTER TABLE [dbo].[Outside]  DROP COLUMN [Flag] ;")) << con.lastError().message;
}

} // namespace
