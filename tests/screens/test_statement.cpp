// "View my Statement" and the statement report on the demo (today
// 2026/12/17, period 18 = December 2026): periods, opening and running
// balances, transaction details, the printed statement's #DEB105R rows and
// the report request it hands on.

#include "output/SysReport.h"
#include "output/TfrmREP000.h"
#include "screens/ModuleForms.h"
#include "screens/TfrmKWP200A.h"
#include "screens/TfrmKWP210.h"
#include "screens/TfrmKWP210A.h"
#include "screens/repDEB105R.h"
#include "session/dialogs/SysFormKit.h"
#include "session/dialogs/TfrmVTX150.h"
#include "session/SysTempTables.h"
#include "platform/report/ReportEngine.h"
#include "suite/demo/DemoReports.h"
#include "tests/screens/AccountScreensFixture.h"
#include "tests/support/StatusMessage.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QImage>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>

using namespace accounttests;

namespace {

class Statement : public AccountScreensFixture {
protected:
    TfrmKWP210* openScreen() { return openModule<TfrmKWP210>("KWP210", "View My Statement"); }

    // The grid as "date|type|doc|debit|credit|balance" lines (the opening line first).
    static QStringList lines(const TfrmKWP210& f)
    {
        QStringList out;
        const TStringGrid& g = *f.grdTxans;
        for (int r = 1; r < g.RowCount(); ++r)
            out << QStringList{g.Cells(0, r), g.Cells(1, r), g.Cells(2, r), g.Cells(5, r), g.Cells(6, r), g.Cells(7, r)}.join('|');
        return out;
    }

    // Types a period into a box and presses Enter, as the customer does.
    static void typePeriod(QLineEdit* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }

    // Status panel 1 as the customer sees it: a message while one is drawn there.
    static QString panel1(const TMdiChildForm& f)
    {
        const testsupport::StatusMessage m = testsupport::statusMessageOf(f.statusBar());
        return m.shown ? m.kind + ": " + m.text : QString();
    }

    // Every row of #DEB105R in insert order, each as column=value texts.
    static QList<QMap<QString, QString>> reportRows()
    {
        QList<QMap<QString, QString>> out;
        auto r = gData->Veltrix.query("SELECT * FROM #DEB105R ORDER BY RecID");
        EXPECT_TRUE(r.has_value()) << gData->Veltrix.lastError().message;
        if (!r)
            return out;
        for (std::size_t i = 0; i < r->recordCount(); ++i) {
            QMap<QString, QString> row;
            for (std::size_t c = 0; c < r->columns.size(); ++c) {
                const db::Value& v = r->value(i, c);
                row.insert(QString::fromStdString(r->columns[c]),
                           v.type() == db::ValueType::Blob ? QStringLiteral("<%1 bytes>").arg(v.blob().size())
                                                           : QString::fromStdString(v.toString()));
            }
            out << row;
        }
        return out;
    }

    // Every text of the printed statement of periods 16 to 18 fits its place.
    void printedTextsFit(const QString& account, const QString& expected);

    static void request(const QString& account, int from, int to, const QString& fromDate, const QString& toDate)
    {
        rep_DEB105R_Account = account;
        rep_DEB105R_FromAP = from;
        rep_DEB105R_ToAP = to;
        rep_DEB105R_FromDate = fromDate;
        rep_DEB105R_ToDate = toDate;
        rep_DEB105R_PrintDate = QStringLiteral("2026/12/17");
    }
};

// --- the statement report -------------------------------------------------------------------

TEST_F(Statement, ReportRowsForACurrentPeriodStatement)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    request("ACC001", 16, 18, "2026/10/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    EXPECT_EQ(described(rec), QStringList{});

    // What every row carries: the account, its terms, the ageing as at the
    // to period (an open-item account: the document buckets), the last
    // payment, and the to date: the server's today, as period 18 is current.
    const QMap<QString, QString> shared{
        {"Account", "ACC001"},
        {"Name", "Greenway Supermarket"},
        {"BusAddress1", "14 Station Road"},
        {"BusAddress2", "Northcliff"},
        {"BusAddress3", "Johannesburg"},
        {"BusAddress4", "Gauteng"},
        {"BusPostCode", "2195"},
        {"Telephone", "011 555 0101"},
        {"Telephone2", ""},
        {"Fax", ""},
        {"EMail", "accounts@greenway.example"},
        {"Terms", "30 Days FROM  Invoice "},
        // Aged as at the statement's date, 2026/12/17: the newest debits
        // make up the balance, 1 day (12/16), 13 days (12/04), 15 and 20
        // days (12/02 and the 1873.29 left of 11/27) old.
        {"D007", "1554.76"},
        {"D014", "1914.81"},
        {"D021", "1918.89"},
        {"DD30", "0"},
        {"DCurr", "3305.48"},
        {"D030", "2082.98"},
        {"D060", "0"},
        {"D090", "0"},
        {"D120", "0"},
        {"D150", "0"},
        {"D180", "0"},
        {"DOver", "0"},
        {"DCurrName", "December"},
        {"D30Name", "November"},
        {"D60Name", "October"},
        {"D90Name", "September"},
        {"D120Name", "August"},
        {"D150Name", "July"},
        {"D180Name", "June"},
        {"TotalBalance", "5388.46"},
        {"StMtDate", "2026/12/17"},
        {"FromAP", "16"},
        {"ToAP", "18"},
        {"FromDate", "2026/10/01"},
        {"ToDate", "2026/12/17"},
        {"AmountDUE", "5388.46"},
        {"LastPaidDate", "2026/11/19"},
        {"LastPaidAmnt", "1338.69"},
    };
    // TranDate|TxTp|DocNo|Details|Reference|Debit|Credit|Balance
    const QStringList expected{
        "2026/10/01|OPENBAL||Opening Balance : 16||0|0|1073.52",
        "2026/10/03|POSASL|200003|Account Sale|GW-PO-7790|1584.68|0|2658.2",
        "2026/10/20|DEBPMT|400002|Payment - Thank You|EFT GREENWAY 0848|0|2658.2|0",
        "2026/10/30|POSASL|200005|Account Sale|GW-PO-7822|1338.69|0|1338.69",
        "2026/11/19|DEBPMT|400004|Payment - Thank You|EFT GREENWAY 0919|0|1338.69|0",
        "2026/11/27|POSASL|200007|Account Sale|GW-PO-7860|2082.98|0|2082.98",
        "2026/12/02|DEBJDR|500001|Interest on overdue balance|INT-0001|45.6|0|2128.58",
        "2026/12/04|POSASL|200008|Account Sale|GW-PO-7881|1914.81|0|4043.39",
        "2026/12/07|POSART|300001|Account Return - Damaged stock|GW-RET-0012|0|209.69|3833.7",
        "2026/12/16|POSASL|200010|Account Sale|GW-PO-7903|1554.76|0|5388.46",
    };
    const auto rows = reportRows();
    QStringList got;
    for (const auto& row : rows) {
        got << QStringList{row["TranDate"], row["TxTp"],  row["DocNo"],  row["Details"],
                           row["Reference"], row["Debit"], row["Credit"], row["Balance"]}
                   .join('|');
        for (auto it = shared.begin(); it != shared.end(); ++it)
            EXPECT_EQ(row.value(it.key()), it.value()) << it.key().toStdString() << " row " << row["RecID"].toStdString();
        // The company logo (the demo's IMAGESMALL picture) on every row.
        EXPECT_EQ(row["ImageSmall"], QStringLiteral("<%1 bytes>").arg(Session.ImageStream.size())) << row["RecID"].toStdString();
    }
    ASSERT_FALSE(Session.ImageStream.isEmpty());
    // Read back, the rows share one copy of the picture.
    {
        auto r = gData->Veltrix.query("SELECT ImageSmall FROM #DEB105R ORDER BY RecID");
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(r->recordCount(), 10u);
        for (std::size_t i = 1; i < r->recordCount(); ++i)
            EXPECT_EQ(r->value(i, 0).sharedBlob(), r->value(0, 0).sharedBlob()) << i;
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r->value(0, 0).blob().data()), static_cast<qsizetype>(r->value(0, 0).blob().size())),
                  Session.ImageStream);
    }
    EXPECT_EQ(got, expected);

    // The statement's own SQL forms.
    EXPECT_EQ(queryText(gData->vQuery2.SQL).replace("'16' AND '18'", "'10' AND '12'"),
              corpusText("screens_statement.sql", "repDEB105R.rep_DEB105R_ExtractData.1"));

    // The request handed on: report "DEB105R" of "DEB" (no statement form is
    // set up for the user), titled with the periods, mailed to the account.
    const int runs = sr_ReportRunCount();
    rep_DEB105R_RunStatementReport();
    ASSERT_EQ(sr_ReportRunCount(), runs + 1);
    const TReportRun& run = sr_LastReportRun();
    EXPECT_EQ(run.ModCode, "DEB");
    EXPECT_EQ(run.RepName, "DEB105R");
    EXPECT_EQ(run.Request.srRepTitle, "Statement Period [16 - 18]");
    EXPECT_EQ(run.Request.srShortTitle, "Statement");
    EXPECT_EQ(run.Request.srOutPutType, "V");
    EXPECT_EQ(run.Request.srAccount, "ACC001");
    EXPECT_EQ(run.Request.srDocNo, "16-18");
    EXPECT_EQ(DefMailTo, "accounts@greenway.example");

    rep_DEB105R_EndStatement();
    EXPECT_EQ(DefMailTo, "");
    EXPECT_FALSE(gData->Veltrix.query("SELECT * FROM #DEB105R").has_value());
}

TEST_F(Statement, ReportOfAnEarlierPeriodEndsOnThatPeriodsLastDate)
{
    // A balance-forward account: the balance buckets, not the document ones.
    exec("UPDATE DEBBalance SET DCurr = 11, D030 = 22, D060 = 33, BCURR = 99 WHERE Account = 'ACC002' AND AP = 17 ;");
    signIn("ACC002", "HILL02");
    DialogRecorder rec;
    request("ACC002", 16, 17, "2026/10/01", "2026/11/30");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 5);
    const QStringList months{"November", "October", "September", "August", "July", "June", "May"};
    const char* const monthColumns[] = {"DCurrName", "D30Name", "D60Name", "D90Name", "D120Name", "D150Name", "D180Name"};
    for (const auto& row : rows) {
        EXPECT_EQ(row["ToDate"], "2026/11/30");
        for (int n = 0; n < 7; ++n)
            EXPECT_EQ(row[monthColumns[n]], months[n]);
        EXPECT_EQ(row["DCurr"], "11");
        EXPECT_EQ(row["D030"], "22");
        EXPECT_EQ(row["D060"], "33");
        EXPECT_EQ(row["TotalBalance"], "66");
        EXPECT_EQ(row["Terms"], "1 Months FROM  Statement ");
    }
    EXPECT_EQ(rows.last()["Balance"], "295.91");
    rep_DEB105R_EndStatement();
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(Statement, AgeingIsAsAtTheStatementsDate)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    // An earlier period is aged as at its last day: the 11/27 invoice is 3 days old on 11/30.
    request("ACC001", 17, 17, "2026/11/01", "2026/11/30");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    auto rows = reportRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0]["ToDate"], "2026/11/30");
    EXPECT_EQ(QStringList({rows[0]["D007"], rows[0]["D014"], rows[0]["D021"], rows[0]["DD30"], rows[0]["AmountDUE"]}),
              QStringList({"2082.98", "0", "0", "0", "2082.98"}));
    rep_DEB105R_EndStatement();
    // The current period is aged as at today, the date the statement prints.
    request("ACC001", 18, 18, "2026/12/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    rows = reportRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0]["ToDate"], "2026/12/17");
    EXPECT_EQ(QStringList({rows[0]["D007"], rows[0]["D014"], rows[0]["D021"], rows[0]["DD30"], rows[0]["AmountDUE"]}),
              QStringList({"1554.76", "1914.81", "1918.89", "0", "5388.46"}));
    rep_DEB105R_EndStatement();
    // A to period still to come is aged as at today too, not as at its last
    // day (when every debit would be over 21 days old).
    request("ACC001", 18, 19, "2026/12/01", "2027/01/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    rows = reportRows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows[0]["StMtDate"], "2026/12/17");
    EXPECT_EQ(QStringList({rows[0]["D007"], rows[0]["D014"], rows[0]["D021"], rows[0]["DD30"], rows[0]["AmountDUE"]}),
              QStringList({"1554.76", "1914.81", "1918.89", "0", "5388.46"}));
    rep_DEB105R_EndStatement();
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(Statement, ALongStatementIsWrittenWholeOrNotAtAll)
{
    // 450 more lines in December: the rows go in several batches.
    QString lines;
    for (int n = 1; n <= 450; ++n)
        lines += QString("INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, TxNo, AP, TranDate, TxTp, DocNo, Details, DrCr, "
                         "Amount) VALUES ('01', '001', 'A', 'ACC001', %1, 18, '2026/12/%2', 'POSASL', '%3', 'Line %1', 'D', 1) ;")
                     .arg(1000 + n)
                     .arg(n == 450 ? "20" : "05")
                     .arg(800000 + n);
    exec(lines);
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    request("ACC001", 18, 18, "2026/12/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    auto rows = reportRows();
    ASSERT_EQ(rows.size(), 455);
    EXPECT_EQ(rows.first()["TxTp"], "OPENBAL");
    EXPECT_EQ(rows.last()["Details"], "Line 1450");
    EXPECT_EQ(rows.last()["Balance"], "5838.46");
    for (const auto& row : rows)
        EXPECT_EQ(row["Name"] + "|" + row["StMtDate"], "Greenway Supermarket|2026/12/17") << row["RecID"].toStdString();
    rep_DEB105R_EndStatement();
    EXPECT_EQ(described(rec), QStringList{});

    // The last line cannot be stored (a database whose details are wider
    // than the suite's, holding more than the statement's column): nothing
    // of the statement is written.
    exec("ALTER TABLE DEBTxan ALTER COLUMN Details nvarchar(200) ;");
    exec("UPDATE DEBTxan SET Details = '" + QString(120, 'x') + "' WHERE DocNo = '800450' ;");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900001"});
    EXPECT_EQ(reportRows().size(), 0);
    rep_DEB105R_EndStatement();
}

TEST_F(Statement, EveryTextTheLedgerHoldsFitsTheStatementsRows)
{
    // Details as wide as the ledger's column, and amounts whose running
    // balance a binary sum would leave with residue: every row is stored
    // whole, its amounts at two decimals.
    const QString details = QString("Details as wide as the ledger holds them ").leftJustified(100, '#');
    exec("INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, TxNo, AP, TranDate, TxTp, DocNo, Details, Reference, DrCr, Amount) "
         "VALUES ('01', '001', 'A', 'ACC001', 991, 18, '2026/12/06', 'POSASL', '123456789012345', '" + details + "', '" +
         QString(50, 'R') + "', 'D', 0.1) ;"
         "INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, TxNo, AP, TranDate, TxTp, DocNo, Details, DrCr, Amount) "
         "VALUES ('01', '001', 'A', 'ACC001', 992, 18, '2026/12/07', 'POSASL', '992', 'x', 'D', 0.2) ;");
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    request("ACC001", 18, 18, "2026/12/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    EXPECT_EQ(described(rec), QStringList{});
    const auto rows = reportRows();
    rep_DEB105R_EndStatement();
    ASSERT_GT(rows.size(), 2);
    bool seen = false;
    for (const auto& row : rows) {
        if (row["DocNo"] == "123456789012345") {
            seen = true;
            EXPECT_EQ(row["Details"], details);
            EXPECT_EQ(row["Reference"], QString(50, 'R'));
        }
        for (const char* amount : {"Debit", "Credit", "Balance", "TotalBalance", "AmountDUE", "LastPaidAmnt"}) {
            const QString v = row[amount];
            EXPECT_TRUE(!v.contains('.') || v.section('.', 1).size() <= 2) << amount << " " << v.toStdString();
        }
    }
    EXPECT_TRUE(seen);
}

TEST_F(Statement, ARowThatCannotBeStoredIsWrittenOutAsItsStatement)
{
    // Details longer than the statement's column (in a database whose
    // details are wider than the suite's), holding a quote and a parameter's
    // name: the row is refused, and the SQL dump shows it as one INSERT with
    // its values written in.
    exec("ALTER TABLE DEBTxan ALTER COLUMN Details nvarchar(200) ;");
    exec("INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, TxNo, AP, TranDate, TxTp, DocNo, Details, DrCr, Amount) "
         "VALUES ('01', '001', 'A', 'ACC001', 990, 18, '2026/12/06', 'POSASL', '990', "
         "'It''s :Name ; a details text longer than fifty characters ....''" + QString(60, '.') + "', 'D', 1) ;");
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    request("ACC001", 18, 18, "2026/12/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900001"});
    EXPECT_EQ(reportRows().size(), 0);
    rep_DEB105R_EndStatement();
    QFile dump(Session.Env.AppDir + "SQL/SQLError-Veltrix.TXT");
    ASSERT_TRUE(dump.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(dump.readAll());
    EXPECT_TRUE(text.startsWith("INSERT INTO #DEB105R ( Account, Name, ")) << text.toStdString();
    EXPECT_TRUE(text.contains("VALUES ( 'ACC001', 'Greenway Supermarket', ")) << text.toStdString();
    EXPECT_TRUE(text.contains(", '2026/12/06', 'POSASL', '990', 'It''s :Name ; a details text longer than fifty "
                              "characters ....''" + QString(60, '.') + "', '', '1', '0', "))
        << text.toStdString();
    EXPECT_FALSE(text.contains(", :")) << text.toStdString();
}

TEST_F(Statement, PrintedStatementShowsEveryLineWhole)
{
    // The demo's statement form over ACC001's rows ("Account Return - Damaged stock")
    // and ACC002's (terms "1 Months FROM  Statement ").
    const struct {
        const char *account, *password, *expected;
    } cases[] = {{"ACC001", "GREEN01", "Account Return - Damaged stock"}, {"ACC002", "HILL02", "1 Months FROM  Statement "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.account);
        signOut();
        signIn(c.account, c.password);
        printedTextsFit(c.account, c.expected);
    }
}

void Statement::printedTextsFit(const QString& account, const QString& expected)
{
    DialogRecorder rec;
    request(account, 16, 18, "2026/10/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    const db::Result r = sessionRows("SELECT * FROM #DEB105R ORDER BY RecID");
    rep_DEB105R_EndStatement();
    report::Dataset data;
    for (const auto& c : r.columns)
        data.columns << QString::fromStdString(c);
    for (const auto& row : r.rows) {
        QVector<QVariant> out;
        for (const db::Value& v : row)
            out << (v.type() == db::ValueType::Blob       ? QVariant(QByteArray(reinterpret_cast<const char*>(v.blob().data()),
                                                                                 static_cast<qsizetype>(v.blob().size())))
                    : v.type() == db::ValueType::Double  ? QVariant(v.toDouble())
                    : v.type() == db::ValueType::Integer ? QVariant(v.toInt())
                                                         : QVariant(QString::fromStdString(v.toString())));
        data.rows << out;
    }
    data.reindex();
    report::Engine engine;
    QString error;
    ASSERT_TRUE(engine.load(QByteArray::fromStdString(suite::demoReports().front().templateText), &error)) << error.toStdString();
    engine.setDataset("SQL01", &data);
    report::Document doc;
    ASSERT_TRUE(engine.run(doc, &error)) << error.toStdString();

    // Measured as the engine lays text out: one point a pixel.
    QImage device(4, 4, QImage::Format_RGB32);
    device.setDotsPerMeterX(qRound(72 / 0.0254));
    device.setDotsPerMeterY(qRound(72 / 0.0254));
    QStringList shown;
    for (const report::Page& page : doc.pages)
        for (const report::Op& op : page.ops) {
            if (op.kind != report::Op::Text || op.text.isEmpty())
                continue;
            shown << op.text;
            const QFontMetricsF fm(doc.fonts[static_cast<std::size_t>(op.font)], &device);
            if (op.flags & Qt::TextWordWrap)
                EXPECT_LE(fm.boundingRect(QRectF(0, 0, op.rect.width(), 1e6), op.flags, op.text).height(), op.rect.height() + 0.5)
                    << op.text.toStdString();
            else
                EXPECT_LE(fm.horizontalAdvance(op.text), op.rect.width()) << op.text.toStdString();
        }
    EXPECT_TRUE(shown.contains(expected)) << shown.join(" | ").toStdString();
}

TEST_F(Statement, TermsTexts)
{
    const struct {
        int value;
        const char *type, *from, *text;
    } cases[] = {
        {0, "D", "I", "C.O.D"},
        {0, "M", "S", "C.O.D"},
        {30, "D", "I", "30 Days FROM  Invoice "},
        {60, "M", "S", "60 Months FROM  Statement "},
        {7, "D", "S", "7 Days FROM  Statement "},
        {1, "", "", "1 Months FROM  Statement "},
        {-5, "D", "I", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rep_DEB105R_TermsText(c.value, c.type, c.from), c.text) << c.value << c.type << c.from;
}

TEST_F(Statement, UsersStatementFormNamesTheReport)
{
    exec("INSERT INTO SYSForms (FormCode, FormName, FormType, ReportName) VALUES ('STMT02', 'Statement', 'R', 'STMT02.rtm') ;"
         "INSERT INTO SYSForms (FormCode, FormName, FormType, ReportName) VALUES ('STMT03', 'Statement', 'R', 'STMT03.RTM') ;"
         "INSERT INTO SYSUserForms (CO, Branch, UserCode, TxTp, FormCode) VALUES ('01', '001', 'KWPUSER', 'DEBSTM', 'STMT02') ;");
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    request("ACC001", 18, 18, "2026/12/01", "2026/12/31");
    ASSERT_TRUE(rep_DEB105R_PrintStatement());
    EXPECT_EQ(sr_LastReportRun().RepName, "STMT02");
    EXPECT_EQ(queryText(gData->vQuery2.SQL), corpusText("screens_statement.sql", "repDEB105R.rep_DEB105R_GetDefaultForm.2"));

    // Only the lower-case extension is taken off.
    exec("UPDATE SYSUserForms SET FormCode = 'STMT03' ;");
    ASSERT_TRUE(rep_DEB105R_PrintStatement());
    EXPECT_EQ(sr_LastReportRun().RepName, "STMT03.RTM");
}

TEST_F(Statement, AccountMissingUnderTheSharedBranchPrintsNothing)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    const int runs = sr_ReportRunCount();
    request("NOSUCH", 16, 18, "2026/10/01", "2026/12/31");
    EXPECT_TRUE(rep_DEB105R_PrintStatement());
    EXPECT_EQ(sr_ReportRunCount(), runs);
    EXPECT_FALSE(gData->Veltrix.query("SELECT * FROM #DEB105R").has_value());
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(Statement, EveryPrintStartsFromEmptyValues)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    request("ACC001", 16, 18, "2026/10/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    rep_DEB105R_EndStatement();

    // The next statement's terms are negative and its ageing fails: nothing
    // of the first statement stands in for them.
    exec("UPDATE DEBMaster SET TermFromValue = -1 WHERE Account = 'ACC001' ;"
         "DROP TABLE SYSAP ;");
    request("ACC001", 16, 18, "2026/10/01", "2026/12/31");
    ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_TRUE(rec.shown[0].fields.value("xMessage").toString().contains("Error on StoredProc DEB_Statement_Balance_Aging :-"));
    const auto rows = reportRows();
    ASSERT_EQ(rows.size(), 10);
    for (const char* column : {"Terms", "D007", "D014", "D021", "DD30", "AmountDUE"})
        EXPECT_EQ(rows[0][column], QString(column) == "Terms" ? "" : "0") << column;
    // What was read afresh is still there.
    EXPECT_EQ(rows[0]["TotalBalance"], "5388.46");
    EXPECT_EQ(rows[9]["Balance"], "5388.46");
    rep_DEB105R_EndStatement();
}

// --- the statement screen -------------------------------------------------------------------

const QStringList kDecember{
    "2026/12/01|OBAL||||2082.98",
    "2026/12/02|DEBJDR|500001|45.60|0.00|2128.58",
    "2026/12/04|POSASL|200008|1914.81|0.00|4043.39",
    "2026/12/07|POSART|300001|0.00|209.69|3833.70",
    "2026/12/16|POSASL|200010|1554.76|0.00|5388.46",
};

TEST_F(Statement, OpensOnTheCurrentPeriodWithRunningBalances)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "View my Statement");
    EXPECT_EQ(sg_StatusTextPanel(f->statusBar(), 0)->text(), "KWP210");
    EXPECT_EQ(sg_StatusTextPanel(f->statusBar(), 1)->text(), "Transaction Statement");
    EXPECT_EQ(f->edAPFrom->text(), "18");
    EXPECT_EQ(f->edAPTo->text(), "18");
    EXPECT_EQ(f->edAPFromDates->text(), "2026/12/01  -  2026/12/31");
    EXPECT_EQ(f->edAPToDates->text(), "2026/12/01  -  2026/12/31");
    // The current balance reads as the grid shows money.
    EXPECT_EQ(f->edBalance->text(), "5,388.46");
    EXPECT_EQ(f->edBalance->text(), f->grdTxans->item(f->grdTxans->rowCount() - 1, TfrmKWP210::colBalance)->text());
    // The opening line: the bucket total of period 17.
    EXPECT_EQ(lines(*f), kDecember);
    EXPECT_EQ(f->grdTxans->Cells(TfrmKWP210::colDetails, 1), "Opening Balance (17)");
    EXPECT_EQ(f->grdTxans->Cells(TfrmKWP210::colAP, 1), "17");
    EXPECT_EQ(f->grdTxans->Cells(TfrmKWP210::colRecID, 1), "0");
    // Hidden columns hold the transaction's own values.
    EXPECT_EQ(f->grdTxans->Cells(TfrmKWP210::colPaymentDue, 3), "2027/01/03");
    EXPECT_EQ(f->grdTxans->Cells(TfrmKWP210::colDocBalance, 3), "1705.12");
    EXPECT_EQ(f->grdTxans->Cells(TfrmKWP210::colAP, 3), "18");
    for (int c = 0; c < 14; ++c)
        EXPECT_EQ(f->grdTxans->isColumnHidden(c), c >= 8) << c;
    // Money shows with separators, right-aligned.
    const QTableWidgetItem* balance = f->grdTxans->item(2, TfrmKWP210::colBalance);
    EXPECT_EQ(balance->text(), "4,043.39");
    EXPECT_EQ(balance->textAlignment() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(queryText(f->Query2.SQL).replace("'17'", "'9'"),
              corpusText("screens_statement.sql", "TfrmKWP210.GetOpeningBalance"));
    EXPECT_EQ(described(rec), QStringList{});
    EXPECT_EQ(panel1(*f), "");
}

TEST_F(Statement, TypedPeriodsAreCheckedAndTheToPeriodRebuilds)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);

    // The boxes take digits only.
    f->edAPFrom->clear();
    QTest::keyClicks(f->edAPFrom, "1a6-");
    EXPECT_EQ(f->edAPFrom->text(), "16");
    QTest::keyClick(f->edAPFrom, Qt::Key_Return);
    EXPECT_EQ(f->edAPFromDates->text(), "2026/10/01  -  2026/10/31");
    EXPECT_EQ(queryText(gData->vQuery1.SQL).replace("'16'", "'10'"), corpusText("screens_statement.sql", "TfrmKWP210.ValidateAP"));
    EXPECT_EQ(lines(*f), kDecember); // not rebuilt yet
    EXPECT_EQ(f->edAPTo->text(), "18");

    typePeriod(f->edAPTo, "18");
    EXPECT_EQ(f->sPrevAP, 15);
    const QStringList expected{
        "2026/10/01|OBAL||||1073.52",
        "2026/10/03|POSASL|200003|1584.68|0.00|2658.20",
        "2026/10/20|DEBPMT|400002|0.00|2658.20|0.00",
        "2026/10/30|POSASL|200005|1338.69|0.00|1338.69",
        "2026/11/19|DEBPMT|400004|0.00|1338.69|0.00",
        "2026/11/27|POSASL|200007|2082.98|0.00|2082.98",
    };
    EXPECT_EQ(lines(*f).mid(0, 6), expected);
    EXPECT_EQ(lines(*f).size(), 10);
    EXPECT_EQ(lines(*f).last(), kDecember.last());
    EXPECT_EQ(queryText(f->Query1.SQL).replace("'16'", "'10'").replace("'18'", "'12'"),
              corpusText("screens_statement.sql", "TfrmKWP210.BuildGrid"));

    // Unknown periods are refused and the statement stays.
    typePeriod(f->edAPFrom, "99");
    EXPECT_EQ(panel1(*f), "Error: The FROM PERIOD is invalid");
    typePeriod(f->edAPTo, "0");
    EXPECT_EQ(panel1(*f), "Error: The TO PERIOD is invalid");
    EXPECT_EQ(lines(*f).size(), 10);

    // An emptied to period takes the from period.
    f->edAPTo->clear();
    typePeriod(f->edAPFrom, "17");
    EXPECT_EQ(f->edAPTo->text(), "17");
    EXPECT_EQ(panel1(*f), "");
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(Statement, FirstPeriodHasNoOpeningBalance)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    typePeriod(f->edAPFrom, "1");
    typePeriod(f->edAPTo, "1");
    // The empty period's own message follows the opening balance's.
    EXPECT_EQ(f->sPrevAP, 0);
    EXPECT_EQ(f->sOpenBal, 0.0);
    EXPECT_EQ(lines(*f), QStringList{"2025/07/01|OBAL||||0.00"});
    EXPECT_EQ(panel1(*f), "Error: No Transactions Found for Selected Period");
    typePeriod(f->edAPTo, "14");
    EXPECT_EQ(panel1(*f), "Error: No Opening Balance Found for : 0");
    EXPECT_EQ(lines(*f).size(), 3);
}

TEST_F(Statement, PreviousAndNextPeriodStopAtTheCurrentOne)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    QTest::mouseClick(f->dxPrevAP, Qt::LeftButton);
    EXPECT_EQ(f->edAPFrom->text(), "17");
    EXPECT_EQ(f->edAPTo->text(), "17");
    EXPECT_EQ(f->edAPToDates->text(), "2026/11/01  -  2026/11/30");
    EXPECT_EQ(lines(*f), (QStringList{"2026/11/01|OBAL||||1338.69", "2026/11/19|DEBPMT|400004|0.00|1338.69|0.00",
                                      "2026/11/27|POSASL|200007|2082.98|0.00|2082.98"}));
    QTest::mouseClick(f->dxNextAP, Qt::LeftButton);
    EXPECT_EQ(lines(*f), kDecember);
    // Already at the current period: both boxes stay on it.
    QTest::mouseClick(f->dxNextAP, Qt::LeftButton);
    EXPECT_EQ(f->edAPFrom->text(), "18");
    EXPECT_EQ(f->edAPTo->text(), "18");
    EXPECT_EQ(lines(*f), kDecember);

    // A range moves as a whole.
    typePeriod(f->edAPFrom, "15");
    typePeriod(f->edAPTo, "16");
    QTest::mouseClick(f->dxNextAP, Qt::LeftButton);
    EXPECT_EQ(f->edAPFrom->text(), "16");
    EXPECT_EQ(f->edAPTo->text(), "17");
    QTest::mouseClick(f->dxNextAP, Qt::LeftButton);
    EXPECT_EQ(f->edAPFrom->text(), "17");
    EXPECT_EQ(f->edAPTo->text(), "18");
    QTest::mouseClick(f->dxNextAP, Qt::LeftButton);
    EXPECT_EQ(f->edAPFrom->text(), "18"); // the to period would pass the current one
    EXPECT_EQ(f->edAPTo->text(), "18");
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(Statement, BalanceForwardOpeningComesFromTheLedgerOnlyWithParameter37)
{
    // The buckets of period 17 say something the transactions do not.
    exec("UPDATE DEBBalance SET DCurr = 500, D030 = 250.5, Dover = 1 WHERE Account = 'ACC002' AND AP = 17 ;");
    const struct {
        const char* param;
        const char* opening;
    } cases[] = {{"Y", "295.91"}, {"N", "751.50"}};
    for (const auto& c : cases) {
        exec(QString("UPDATE SYSParameter SET ParamValue = '%1' WHERE ModCode = 'DEB' AND ParamNo = 37 ;").arg(c.param));
        signOut();
        signIn("ACC002", "HILL02");
        ASSERT_EQ(Session.Customer.AccountType, "BF");
        DialogRecorder rec;
        TfrmKWP210* f = openScreen();
        ASSERT_NE(f, nullptr);
        ASSERT_GE(lines(*f).size(), 2);
        EXPECT_EQ(lines(*f)[0], QString("2026/12/01|OBAL||||") + c.opening) << c.param;
        EXPECT_EQ(f->grdTxans->Cells(TfrmKWP210::colDetails, 1), "Opening Balance (17)");
        EXPECT_EQ(described(rec), QStringList{});
    }
}

TEST_F(Statement, EveryCellShowsWhole)
{
    // At the screen's own size (as it opens in the frame at 1024x768).
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    typePeriod(f->edAPFrom, "16");
    typePeriod(f->edAPTo, "18");
    const TStringGrid& g = *f->grdTxans;
    ASSERT_EQ(f->width(), 990);
    QStringList shown;
    for (int r = 0; r < g.rowCount(); ++r)
        for (int c = TfrmKWP210::colDate; c <= TfrmKWP210::colBalance; ++c) {
            const QModelIndex i = g.model()->index(r, c);
            shown << i.data().toString();
            QStyleOptionViewItem o;
            o.initFrom(&g);
            o.font = g.font();
            EXPECT_LE(g.itemDelegate()->sizeHint(o, i).width(), g.columnWidth(c)) << i.data().toString().toStdString();
        }
    EXPECT_TRUE(shown.contains("EFT GREENWAY 0848")) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("Account Return - Damaged stock")) << shown.join(" | ").toStdString();
}

TEST_F(Statement, UnknownDebitCreditMarkChangesNothing)
{
    exec("INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, TxNo, AP, TranDate, TxTp, DocNo, Details, DrCr, Amount) "
         "VALUES ('01', '001', 'D', 'ACC001', 99, 18, '2026/12/03', 'DEBADJ', '900001', 'Memo line', 'X', 999) ;");
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    QStringList expected = kDecember;
    expected.insert(2, "2026/12/03|DEBADJ|900001|0.00|0.00|2128.58");
    EXPECT_EQ(lines(*f), expected);
}

TEST_F(Statement, EveryFigureCountsDebitsAndCreditsAlike)
{
    // Only "D" and "C" move a balance: the screen's running balance, its
    // "Current Balance" and the printed opening and amount due agree for
    // every mark. The November line is in the ledger's buckets as the back
    // office posts it.
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    const struct {
        const char* mark;
        double moves; // what one line of 999 does to the balance
    } cases[] = {{"D", 999}, {"C", -999}, {"d", 0}, {"X", 0}, {"", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("DrCr '") + c.mark + "'");
        const QString line = "INSERT INTO DEBTxan (CO, Branch, DebtorType, Account, TxNo, AP, TranDate, TxTp, DocNo, Details, DrCr, "
                             "Amount) VALUES ('01', '001', 'A', 'ACC001', 90, %1, '%2', 'DEBADJ', '%3', 'Adjustment', '%4', 999) ;";
        exec(line.arg(17).arg("2026/11/28").arg("900017").arg(c.mark) + line.arg(18).arg("2026/12/03").arg("900018").arg(c.mark) +
             QString("UPDATE DEBBalance SET DCurr = DCurr + %1 WHERE Account = 'ACC001' AND AP = 17 ;").arg(c.moves));
        const double opening = 2082.98 + c.moves, closing = 5388.46 + 2 * c.moves;

        TfrmKWP210* f = openScreen();
        ASSERT_NE(f, nullptr);
        const TStringGrid& g = *f->grdTxans;
        EXPECT_NEAR(g.Float(TfrmKWP210::colBalance, 1), opening, 0.001);
        EXPECT_NEAR(g.Float(TfrmKWP210::colBalance, g.RowCount() - 1), closing, 0.001);
        EXPECT_EQ(f->edBalance->text(), TStringGrid::MoneyText(closing));

        request("ACC001", 18, 18, "2026/12/01", "2026/12/31");
        ASSERT_EQ(rep_DEB105R_FillStatement(), TStatementFill::Filled);
        const auto rows = reportRows();
        ASSERT_EQ(rows.size(), g.RowCount() - 1);
        EXPECT_NEAR(rows.first()["Balance"].toDouble(), opening, 0.001);
        EXPECT_NEAR(rows.last()["Balance"].toDouble(), closing, 0.001);
        EXPECT_NEAR(rows.last()["AmountDUE"].toDouble(), closing, 0.001);
        rep_DEB105R_EndStatement();

        f->close();
        processDeletes();
        exec(QString("DELETE FROM DEBTxan WHERE TxTp = 'DEBADJ' AND DocNo IN ('900017', '900018') ;"
                     "UPDATE DEBBalance SET DCurr = DCurr - %1 WHERE Account = 'ACC001' AND AP = 17 ;")
                 .arg(c.moves));
    }
    EXPECT_EQ(described(rec), QStringList{});
}

TEST_F(Statement, TransactionDetailsOfTheCurrentRow)
{
    signIn("ACC001", "GREEN01");
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    DialogRecorder rec;
    QVariantMap seen;
    rec.onShow = [&seen](TModalForm& m) {
        if (auto* d = qobject_cast<TfrmKWP210A*>(&m)) {
            d->show();
            seen = d->fields();
        }
    };
    auto detailsOf = [&](int row) {
        seen.clear();
        f->grdTxans->setCurrentCell(row - 1, 0);
        QTest::mouseClick(f->dxViewDetails, Qt::LeftButton);
        return seen;
    };

    // An invoice.
    QVariantMap d = detailsOf(3);
    ASSERT_EQ(rec.count("KWP210A"), 1);
    EXPECT_EQ(d["Txan.Date"], "2026/12/04");
    EXPECT_EQ(d["Document No."], "200008");
    EXPECT_EQ(d["Amount"], "1914.81");
    EXPECT_EQ(d["DrCr"], "DR");
    EXPECT_EQ(d["VAT Code/Rate"], "01  [15 %]");
    EXPECT_EQ(d["Txan.Balance"], "1705.12");
    EXPECT_EQ(d["Txan.Type"], "POSASL - Account Sale");
    EXPECT_EQ(d["Source Branch"], "001 - Head Office");
    EXPECT_EQ(d["Period"], "18");
    EXPECT_EQ(d["Payment Due"], "2027/01/03");
    EXPECT_EQ(d["Machine"], "BACKOFFICE");
    EXPECT_EQ(d["Title"], "Transaction Details");

    // A credit without VAT: no VAT code or rate.
    d = detailsOf(4);
    EXPECT_EQ(d["DrCr"], "CR");
    d = detailsOf(2);
    EXPECT_EQ(d["Document No."], "500001");
    EXPECT_EQ(d["VAT Code/Rate"], "");

    // The opening line opens nothing.
    detailsOf(1);
    EXPECT_EQ(rec.count("KWP210A"), 3);
    EXPECT_EQ(rec.errorNumbers(), QStringList{});
}

TEST_F(Statement, ViewDocumentHandsTheDocumentOnExceptForJournals)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    const int before = Session.WindowInstance;

    f->grdTxans->setCurrentCell(1, 0); // the interest journal
    QTest::mouseClick(f->dxViewDocument, Qt::LeftButton);
    EXPECT_EQ(panel1(*f), "Error: Journals have no Documents");
    EXPECT_EQ(Session.WindowInstance, before);

    f->grdTxans->setCurrentCell(2, 0);
    QTest::mouseClick(f->dxViewDocument, Qt::LeftButton);
    EXPECT_EQ(panel1(*f), "");
    ASSERT_EQ(Session.WindowInstance, before + 1);
    EXPECT_EQ(Session.WindowList.last().FormName, "frmKWP200A");
    EXPECT_EQ(Session.WindowList.last().No, before + 1);
    QList<TfrmKWP200A*> views;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TfrmKWP200A*>(w))
            views << track(v);
    ASSERT_EQ(views.size(), 1);
    // The view reads what the statement handed it in the scratch slots.
    EXPECT_EQ(views[0]->box("DocNo")->text(), "200008");
    EXPECT_EQ(views[0]->box("Account")->text(), "ACC001");
    EXPECT_EQ(views[0]->sTxTp, "POSASL");
    EXPECT_EQ(views[0]->sType, 1);

    // The opening line names no document: the view says so.
    f->grdTxans->setCurrentCell(0, 0);
    QTest::mouseClick(f->dxViewDocument, Qt::LeftButton);
    int opened = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* v = qobject_cast<TfrmKWP200A*>(w); v && !views.contains(v)) {
            track(v);
            ++opened;
            EXPECT_EQ(v->sTxTp, "OBAL");
            EXPECT_EQ(panel1(*v), "Error: Document NOT Found");
        }
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(rec.errorNumbers(), QStringList{});
}

TEST_F(Statement, PrintStatementChecksThePeriodsThenAsks)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    const int runs = sr_ReportRunCount();

    // A to period typed but never confirmed is still checked.
    f->edAPTo->setText("77");
    QTest::mouseClick(f->dxPrintStatement, Qt::LeftButton);
    EXPECT_EQ(panel1(*f), "Error: The TO PERIOD is invalid");
    EXPECT_EQ(rec.count("CMN004"), 0);
    EXPECT_EQ(sr_ReportRunCount(), runs);

    // "No" prints nothing.
    f->edAPFrom->setText("17");
    f->edAPTo->setText("18");
    rec.replies = {"NO"};
    QTest::mouseClick(f->dxPrintStatement, Qt::LeftButton);
    ASSERT_EQ(rec.count("CMN004"), 1);
    EXPECT_EQ(sr_ReportRunCount(), runs);

    rec.replies = {"YES"};
    QTest::mouseClick(f->dxPrintStatement, Qt::LeftButton);
    EXPECT_EQ(rec.count("CMN004"), 2);
    ASSERT_EQ(sr_ReportRunCount(), runs + 1);
    EXPECT_EQ(sr_LastReportRun().RepName, "DEB105R");
    EXPECT_EQ(sr_LastReportRun().Request.srRepTitle, "Statement Period [17 - 18]");
    EXPECT_EQ(rep_DEB105R_FromDate, "2026/11/01");
    EXPECT_EQ(rep_DEB105R_ToDate, "2026/12/17");
    EXPECT_EQ(rep_DEB105R_PrintDate, "2026/12/17");
    EXPECT_FALSE(gData->Veltrix.query("SELECT * FROM #DEB105R").has_value());
}

// The customer's path: the printed statement, its data grid, a saved
// filter on one transaction type; the grid and the report then hold exactly
// that type's rows.
TEST_F(Statement, PrintedStatementFilteredToOneTypeShowsItsRowsInGridAndReport)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    QStringList gridTypes, reportTypes, datasetTypes;
    int allRows = 0;
    rec.onShow = [&](TModalForm& m) {
        if (auto* d = qobject_cast<TfrmVTX150*>(&m)) {
            d->show();
            d->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            QTest::mouseClick(d->FilterControl->btnAdd, Qt::LeftButton);
            qobject_cast<QComboBox*>(d->FilterControl->grdConditions->cellWidget(0, 0))->setCurrentText("TxTp");
            qobject_cast<QComboBox*>(d->FilterControl->grdConditions->cellWidget(0, 1))->setCurrentText("=");
            QTest::keyClicks(qobject_cast<QLineEdit*>(d->FilterControl->grdConditions->cellWidget(0, 2)), "POSASL");
            QTest::keyClick(d, Qt::Key_F10);
            return;
        }
        auto* v = qobject_cast<TfrmREP000*>(&m);
        if (!v)
            return;
        v->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return v->Opened() || !v->isVisible(); }, 20000));
        ASSERT_TRUE(v->Opened());
        allRows = static_cast<int>(v->Dataset(1).rows.size());
        QTest::keyClick(v, Qt::Key_G, Qt::ControlModifier);
        QTest::mouseClick(v->btnFilter, Qt::LeftButton);
        TDataGrid* g = v->grdData[0];
        const int type = static_cast<int>(v->Dataset(1).columns.indexOf("TxTp"));
        for (int r = 0; r < g->model()->rowCount(); ++r)
            if (!g->isRowHidden(r))
                gridTypes << g->model()->data(g->model()->index(r, type)).toString();
        for (const auto& row : v->Dataset(1).rows)
            datasetTypes << row[type].toString();
        for (const auto& page : v->Document().pages)
            for (const auto& op : page.ops)
                if (op.text.startsWith("POS") || op.text.startsWith("DEB") || op.text == "OPENBAL")
                    reportTypes << op.text;
        if (const char* shots = std::getenv("VTX_SCREENSHOT_DIR"))
            v->grab().save(QString::fromLocal8Bit(shots) + "/rep000-statement-grid.png");
    };
    rec.replies = {"YES", DialogRecorder::kDriven, "CLOSE"};
    QTest::mouseClick(f->dxPrintStatement, Qt::LeftButton);
    rec.onShow = nullptr;
    ASSERT_EQ(rec.count("VTX150"), 1);
    ASSERT_GT(allRows, 2);
    ASSERT_FALSE(gridTypes.isEmpty());
    EXPECT_LT(gridTypes.size(), allRows);
    EXPECT_EQ(gridTypes, QStringList(gridTypes.size(), "POSASL"));
    EXPECT_EQ(datasetTypes, gridTypes);
    EXPECT_EQ(reportTypes, gridTypes);
    EXPECT_EQ(rec.errorNumbers(), QStringList{});
}

TEST_F(Statement, PeriodPickerFillsTheBoxWithoutRebuilding)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    f->edAPFrom->setText("12");
    rec.replies = {"SELECT"};
    QTest::mouseClick(f->btnAPFrom, Qt::LeftButton);
    ASSERT_EQ(rec.count("VTX003"), 1);
    EXPECT_EQ(f->edAPFrom->text(), "18");
    EXPECT_EQ(f->edAPFromDates->text(), "2026/12/01  -  2026/12/31");
    // Leaving the picker without a choice keeps what the box held.
    f->edAPTo->setText("17");
    rec.replies = {"CLOSE"};
    QTest::mouseClick(f->btnAPTo, Qt::LeftButton);
    EXPECT_EQ(f->edAPTo->text(), "17");
    EXPECT_EQ(lines(*f), kDecember);
}

TEST_F(Statement, KeyboardShortcutsOfTheNavigationBarAndTabThroughTheScreen)
{
    signIn("ACC001", "GREEN01");
    DialogRecorder rec;
    TfrmKWP210* f = openScreen();
    ASSERT_NE(f, nullptr);
    f->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    f->grdTxans->setFocus();
    QTest::keyClick(f->grdTxans, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(f->edAPFrom->text(), "17");
    QTest::keyClick(f->grdTxans, Qt::Key_Right, Qt::ControlModifier);
    EXPECT_EQ(f->edAPFrom->text(), "18");
    const int runs = sr_ReportRunCount();
    rec.replies = {"YES"};
    QTest::keyClick(f->grdTxans, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(rec.count("CMN004"), 1);
    EXPECT_EQ(sr_ReportRunCount(), runs + 1);
    // Tab: back from the statement each period box after its look-up
    // button; on from it round to the navigation bar.
    f->grdTxans->setFocus();
    auto key = [](Qt::Key k) { QTest::keyClick(QApplication::focusWidget(), k); };
    const QList<QWidget*> back{f->btnAPTo, f->edAPTo, f->btnAPFrom, f->edAPFrom};
    for (QWidget* w : back) {
        key(Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }
    // Space on "View Txan Details" opens the details of the row the cursor was on.
    f->grdTxans->setFocus();
    f->grdTxans->setCurrentCell(1, 0);
    for (int i = 0; i < 20 && QApplication::focusWidget() != f->dxViewDetails; ++i)
        key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f->dxViewDetails);
    key(Qt::Key_Space);
    EXPECT_EQ(rec.count("KWP210A"), 1);
    // Esc closes the screen.
    QPointer<TfrmKWP210> alive(f);
    QTest::keyClick(f->grdTxans, Qt::Key_Escape);
    processDeletes();
    EXPECT_TRUE(alive.isNull());
}

} // namespace
