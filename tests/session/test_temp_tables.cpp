// Session temp tables through the company data module: the statement text the
// builder sends, and real tables on an embedded company database.

#include "platform/db/Connection.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "session/SysTempTables.h"

#include "tests/support/DialogRecorder.h"
#include "tests/support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class TempTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Session;
        savedGData_ = gData;
        root_ = QString::fromStdString(tmp_.str()) + QLatin1Char('/');
        Session.Env.AppDir = root_;
        Session.Env.LogsDir = root_ + QStringLiteral("LOGS/");
        Session.LastError = TLastError{};
        Session.SQLBatch1.clear();
        gData = &gd_;
    }
    void TearDown() override
    {
        gData = savedGData_;
        Session = saved_;
    }

    bool connect()
    {
        {
            // The company database exists before the program connects to it.
            db::Connection made;
            if (!made.open(testsupport::embeddedConnString((root_ + QStringLiteral("db")).toStdString(), "Veltrix")))
                return false;
        }
        return gd_.ConnectDB_VTX(QStringLiteral("SQLOLEDB.1"), QStringLiteral("embedded:") + root_ + QStringLiteral("db"),
                                 QStringLiteral("Veltrix"), QStringLiteral("sa"), QStringLiteral("pw"));
    }
    QString dump() const { return readText(root_ + QStringLiteral("SQL/SQLError-Veltrix.TXT")); }

    TempDir tmp_;
    QString root_;
    TgData gd_;
    TSession saved_;
    TgData* savedGData_ = nullptr;
};

struct Field {
    QString name, letter;
    int size;
};

// The exact batch line, read back from the dump of a company connection that
// is not open (every batch then fails and is dumped as sent).
TEST_F(TempTables, StatementTextPerColumnType)
{
    struct Case {
        const char* name;
        QString table;
        std::vector<Field> fields;
        QString line;
    };
    const QString id = QStringLiteral("[RecID]                  int IDENTITY(1, 1) NOT NULL, ");
    const Case cases[] = {
        {"example", QStringLiteral("INV001"),
         {{"TranDate", "C", 10}, {"StockCode", "C", 25}},
         QStringLiteral("CREATE TABLE [dbo].[#INV001] ([RecID]                  int IDENTITY(1, 1) NOT NULL, "
                        "[TranDate]  nvarchar(10) NOT NULL ,[StockCode]  nvarchar(25) NOT NULL ) ;")},
        {"image then float last", QStringLiteral(" PRT01 "),
         {{"Logo", "P", 0}, {"Amount", "F", 7}},
         QStringLiteral("CREATE TABLE [dbo].[#PRT01] (") + id + "[Logo]  Image, [Amount]  float DEFAULT 0 NOT NULL) ;"},
        {"max text, money, int", QStringLiteral("X1"),
         {{"Notes", "X", 0}, {"Price", "M", 0}, {"Qty", "I", 3}},
         QStringLiteral("CREATE TABLE [dbo].[#X1] (") + id +
             "[Notes]  nvarchar(max) NOT NULL ,[Price]  money DEFAULT 0 NOT NULL, [Qty]  int DEFAULT 0 NOT NULL) ;"},
        {"letters are exact", QStringLiteral("X2"),
         {{"A", "c", 5}, {"B", "I", 0}},
         QStringLiteral("CREATE TABLE [dbo].[#X2] (") + id + "[A]  [B]  int DEFAULT 0 NOT NULL) ;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogRecorder rec;
        CreateTempTable(c.table);
        const QString name = c.table.trimmed();
        EXPECT_EQ(dump(), QStringLiteral("IF OBJECT_ID('tempdb..#") + name + "') IS NOT NULL  DROP TABLE #" + name +
                              " ;\r\n");
        for (const Field& f : c.fields)
            AddTempTableField(f.name, f.letter, f.size);
        EXPECT_FALSE(ExecCreateTempTable());
        EXPECT_EQ(dump(), c.line + "\r\n");
        EXPECT_EQ(rec.errorNumbers(), (QStringList{"900001", "900001"}));
        EXPECT_TRUE(Session.SQLBatch1.isEmpty());
    }
}

TEST_F(TempTables, CreatesFillsRecreatesAndDropsARealTable)
{
    ASSERT_TRUE(connect());
    DialogRecorder rec;

    EXPECT_TRUE(DropTempTable(QStringLiteral("INV001"))) << "dropping a missing table succeeds";
    CreateTempTable(QStringLiteral("INV001"));
    AddTempTableField(QStringLiteral("TranDate"), QStringLiteral("C"), 10);
    AddTempTableField(QStringLiteral("StockCode"), QStringLiteral("C"), 25);
    AddTempTableField(QStringLiteral("Notes"), QStringLiteral("X"), 0);
    AddTempTableField(QStringLiteral("Qty"), QStringLiteral("I"), 0);
    AddTempTableField(QStringLiteral("Price"), QStringLiteral("M"), 0);
    AddTempTableField(QStringLiteral("Logo"), QStringLiteral("P"), 0);
    AddTempTableField(QStringLiteral("Weight"), QStringLiteral("F"), 0);
    ASSERT_TRUE(ExecCreateTempTable());
    EXPECT_TRUE(rec.shown.empty());

    sg_AddSQL(QStringLiteral("INSERT INTO #INV001 (TranDate, StockCode, Notes) VALUES ('2026/12/17', 'ABC', 'n')"),
              QStringLiteral("NEW"));
    sg_AddSQL(QStringLiteral("INSERT INTO #INV001 (TranDate, StockCode, Notes, Qty) VALUES ('2026/12/18', 'XYZ', '', 4)"),
              QString());
    ASSERT_TRUE(gd_.vtx_ExecSQL(1));
    auto r = gd_.Veltrix.query("SELECT RecID, StockCode, Qty, Price, Weight, Logo FROM #INV001 ORDER BY RecID");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->recordCount(), 2u);
    EXPECT_EQ(r->value(0, "RecID").toInt(), 1);
    EXPECT_EQ(r->value(1, "RecID").toInt(), 2);
    EXPECT_EQ(r->value(0, "Qty").toInt(), 0);
    EXPECT_EQ(r->value(1, "Qty").toInt(), 4);
    EXPECT_EQ(r->value(0, "Price").toDouble(), 0.0);
    EXPECT_EQ(r->value(0, "Weight").toDouble(), 0.0);
    EXPECT_TRUE(r->value(0, "Logo").isNull());

    // The size of a "C" column holds.
    sg_AddSQL(QStringLiteral("INSERT INTO #INV001 (TranDate, StockCode, Notes) VALUES ('2026/12/17/x', 'A', '')"),
              QStringLiteral("NEW"));
    EXPECT_FALSE(gd_.vtx_ExecSQL(1));
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900001"});

    // Created again: dropped first, so it comes back empty.
    CreateTempTable(QStringLiteral("INV001"));
    AddTempTableField(QStringLiteral("StockCode"), QStringLiteral("C"), 25);
    ASSERT_TRUE(ExecCreateTempTable());
    r = gd_.Veltrix.query("SELECT COUNT(*) AS N FROM #INV001");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(0, "N").toInt(), 0);

    EXPECT_TRUE(DropTempTable(QStringLiteral(" INV001 ")));
    EXPECT_FALSE(gd_.Veltrix.query("SELECT COUNT(*) AS N FROM #INV001").has_value());
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900001"});
}

TEST_F(TempTables, UnknownLetterMakesTheCreateFail)
{
    ASSERT_TRUE(connect());
    DialogRecorder rec;
    CreateTempTable(QStringLiteral("BAD"));
    AddTempTableField(QStringLiteral("A"), QStringLiteral("C"), 5);
    AddTempTableField(QStringLiteral("B"), QStringLiteral("Z"), 5);
    EXPECT_FALSE(ExecCreateTempTable());
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900001"});
    EXPECT_FALSE(gd_.Veltrix.query("SELECT * FROM #BAD").has_value());
}

} // namespace
