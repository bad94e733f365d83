// Look-ups, document numbers, period steps, image loading and the period
// picker on real embedded Common and company databases; error dialogs are
// recorded. The statement texts are checked against the SQL corpus.

#include "platform/db/Connection.h"
#include "platform/db/EmbeddedProcedures.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysLoadCommon.h"
#include "session/SysLoadData.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmVTX003.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Corpus.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempDir.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QApplication>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;
namespace fs = std::filesystem;

const char* kHistoryDate = "2020/01/31"; // a past cash-up: never the server's today

// A picture with bytes a text column would mangle.
const db::Blob kLogo{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0xFF, 0x10};
const db::Blob kSignature{'S', 'I', 'G', 0x00, 0x01, 0x02, 0xFE};

QByteArray bytes(const db::Blob& b)
{
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

// The corpus text of one routine form, as the routine joins its lines with "\n".
QString corpusText(const std::string& name)
{
    return testsupport::corpusText("session_lookups.sql", name);
}

class Lookups : public ::testing::Test {
protected:
    void SetUp() override
    {
        suite::registerProcedures();
        Session = TSession{};
        Session.Env.Suite = "VELTRIX";
        Session.Company.CO = "01";
        Session.Branch.Branch = "001";
        Session.Branch.SHSTK = "002";
        cData = new TcData;
        gData = new TgData;
        ASSERT_TRUE(cData->VeltrixCommon.open(testsupport::embeddedConnString(dir.str(), "Common")));
        ASSERT_TRUE(gData->Veltrix.open(testsupport::embeddedConnString(dir.str(), "Company")));
        const fs::path schema = fs::path(VTX_SUITE_DIR) / "schema";
        ASSERT_TRUE(common().execBatch(testsupport::readFile(schema / "common.sql"))) << common().lastError().message;
        ASSERT_TRUE(company().execBatch(testsupport::readFile(schema / "company.sql"))) << company().lastError().message;

        ASSERT_TRUE(common().execBatch(
            "INSERT INTO vcControl (Suite, Code, Details, DBConnector, DBUser, DBPswd) VALUES "
            "('OTHER', 'CLOUDSVR', 'other suite', 'x', 'x', 'x'), "
            "('VELTRIX', 'CLOUDSVR', 'cloud.example.test', 'SQLOLEDB.1', 'clouduser', 'cloudpw') ;\r\n"
            "INSERT INTO vcSysTxTp (Suite, ModCode, TxTp, TxTpDesc, DrCr, ApplyTax, AllowDiscount, AllowGL, TxTpType) VALUES "
            "('VELTRIX', 'DEB', 'DEBQOT', 'Quotation', 'D', 'Y', 'N', 'Y', 'Q') ;\r\n"
            "INSERT INTO vcMainMenu (Suite, MenuSeq, PgmName, DisplayName) VALUES ('VELTRIX', 1, 'vtxKWP', 'Remote Trade Desk') ;"))
            << common().lastError().message;

        ASSERT_TRUE(company().execBatch(
            std::string("INSERT INTO SYSBranch (CO, Branch, BRName, ShortName, BRBusAddress1, BRBusAddress2, BRBusAddress3, "
                        "BRBusAddress4, BRTel, BRFax, BREmail, BranchCategory, Online) VALUES "
                        "('01', '001', 'Main Branch', 'MAIN', '1 Main Road', 'Parkview', 'Springs', '1559', '011 555 0101', "
                        "'011 555 0102', 'main@example.test', 'H', 'Y') ;\r\n"
                        "INSERT INTO SYSSalesReps (CO, Branch, RepCode, RepName, Telephone, EMail) VALUES "
                        "('02', '001', 'REP07', 'Other Company Rep', '1', '1'), "
                        "('01', '001', 'REP07', 'Rita Seven', '082 555 0707', 'rita@example.test') ;\r\n"
                        "INSERT INTO POSTillMaster (CO, Branch, TillNo, Name, AdminTill) VALUES ('01', '001', '004', 'Today Cashier', 'N') ;\r\n"
                        "INSERT INTO POSTillHistory (CO, Branch, TillNo, CashUpDate, Name, AdminTill) VALUES "
                        "('01', '001', '004', '") +
            kHistoryDate +
            "', 'Past Cashier', 'Y') ;\r\n"
            "INSERT INTO SYSWH (CO, Branch, WH, WHName) VALUES ('01', '001', '01', 'Main Store'), ('01', '002', '01', 'Shared Store') ;\r\n"
            "INSERT INTO SYSMessage (CO, Branch, ModCode, MsgCode, MsgText) VALUES ('01', '001', 'TIL', 'MSG01', 'Thank you') ;\r\n"
            "INSERT INTO SYSCurrencyMst (CCYCode, CCYName, CCYSymbol, CCYNumCode) VALUES ('USD', 'US Dollar', '$', 840) ;\r\n"
            "INSERT INTO SYSAP (CO, AP, FromDate, ToDate, APActive, APOpen) VALUES "
            "('01', 10, '2026/10/01', '2026/10/31', 'Y', 'N'), ('01', 11, '2026/11/01', '2026/11/30', 'Y', 'N'), "
            "('01', 12, '2026/12/01', '2026/12/31', 'Y', 'Y'), ('01', 14, '2027/02/01', '2027/02/28', 'N', 'Y'), "
            "('02', 13, '2027/01/01', '2027/01/31', 'Y', 'Y'), ('02', 15, '2027/03/01', '2027/03/31', 'Y', 'Y') ;\r\n"
            "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES "
            "('01', '001', 'DEB', 'DEBQOT', 100), ('01', '001', 'UTL', 'UTLGRD', 0) ;"))
            << company().lastError().message;
        ASSERT_TRUE(company().execWithBlob(
            "INSERT INTO SYSRepImages (CO, ImageCode, ImageName, ImageData) VALUES ('01', 'IMAGESMALL', 'Logo', :img)", "img", kLogo))
            << company().lastError().message;
        ASSERT_TRUE(company().execWithBlob("INSERT INTO DOCSignatures (CO, Branch, TxTp, DocNo, SignImage) VALUES "
                                           "('01', '001', 'POSASL', '10045', :img)",
                                           "img", kSignature))
            << company().lastError().message;
    }
    void TearDown() override
    {
        delete cData;
        delete gData;
        cData = nullptr;
        gData = nullptr;
    }

public:
    db::Connection& common() { return cData->VeltrixCommon; }
    db::Connection& company() { return gData->Veltrix; }

    void dropTable(const std::string& dbName, const std::string& table)
    {
        db::Connection& c = dbName == "common" ? common() : company();
        ASSERT_TRUE(c.execBatch("DROP TABLE " + table)) << c.lastError().message;
    }

    TempDir dir;
};

// Every scratch slot holds a marker, so that untouched and cleared slots tell apart.
void markScratch()
{
    for (int i = 1; i <= 15; ++i)
        Session.Scratch.S[i] = QStringLiteral("old S%1").arg(i);
    for (int i = 1; i <= 12; ++i) {
        Session.Scratch.I[i] = 1000 + i;
        Session.Scratch.D[i] = 0.5 + i;
    }
    for (int i = 1; i <= 6; ++i)
        Session.Scratch.B[i] = true;
}

// Each slot holds what the routine wrote, else its marker (or nothing when the routine clears).
void expectScratch(const std::map<QString, QVariant>& written, bool cleared)
{
    for (int i = 1; i <= 15; ++i) {
        const QString name = QStringLiteral("S%1").arg(i);
        const auto it = written.find(name);
        const QString want = it != written.end() ? it->second.toString() : cleared ? QString() : QStringLiteral("old S%1").arg(i);
        EXPECT_EQ(Session.Scratch.S[i], want) << name.toStdString();
    }
    for (int i = 1; i <= 12; ++i) {
        const QString name = QStringLiteral("I%1").arg(i);
        const auto it = written.find(name);
        const int want = it != written.end() ? it->second.toInt() : cleared ? 0 : 1000 + i;
        EXPECT_EQ(Session.Scratch.I[i], want) << name.toStdString();
        EXPECT_EQ(Session.Scratch.D[i], cleared ? 0.0 : 0.5 + i) << "D" << i;
    }
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(Session.Scratch.B[i], !cleared) << "B" << i;
}

enum class Q { CommonLookup, CompanyLookup, Images };

TQuery& queryOf(Q q)
{
    switch (q) {
    case Q::CommonLookup: return cData->vcLoadQuery1;
    case Q::Images: return gData->qryImages;
    default: return gData->vLoadQuery1;
    }
}

struct LookupCase {
    std::string label;
    std::string corpusName;               // empty: text not compared with the corpus
    std::function<QVariant(bool)> call;   // true: a key with a row; false: a key without one
    QVariant result;
    std::map<QString, QVariant> written;  // slots written on a row
    bool clears;
    Q query;
    std::string db, table;                // dropped to make the read fail
    QString errorNo, program, routine, message;
    bool exactMessage = false;            // the message carries no database text
};

const QString kLoad = QStringLiteral("SysLoadData");

QString tableMsg(const QString& table)
{
    return QStringLiteral("SQL Error on Table: ") + table + QStringLiteral(" :-\r");
}

std::vector<LookupCase> lookupCases()
{
    const QString history = QString::fromLatin1(kHistoryDate);
    return {
        {"EXE title", "", [](bool hit) { return QVariant(slc_GetEXETitle(hit ? "vtxKWP.exe" : "nosuch.exe")); },
         QStringLiteral("Remote Trade Desk"), {}, false, Q::CommonLookup, "common", "vcMainMenu", "SLC-004",
         "SysLoadCommon", "slc_GetEXETitle", "SQL Error on : vcMainMenu", true},
        {"control settings", "SysLoadCommon.slc_GetControlSettings",
         [](bool hit) { return QVariant(slc_GetControlSettings(hit ? "CLOUDSVR" : "NOSUCH")); }, true,
         {{"S1", "cloud.example.test"}, {"S2", "SQLOLEDB.1"}, {"S3", "clouduser"}, {"S4", "cloudpw"}}, true, Q::CommonLookup,
         "common", "vcControl", "SLC-007", "SysLoadCommon", "slc_GetControlSettings", tableMsg("vcControl")},
        {"transaction type", "SysLoadData.sld_GetTxDesc", [](bool hit) { return QVariant(sld_GetTxDesc(hit ? "DEBQOT" : "XXXXXX")); },
         QStringLiteral("Quotation"), {{"S1", "D"}, {"S2", "Y"}, {"S3", "N"}, {"S4", "Y"}, {"S5", "Q"}}, true, Q::CommonLookup,
         "common", "vcSysTxTp", "800016", kLoad, "sld_GetTxDesc", tableMsg("vcSysTxTp")},
        {"branch", "SysLoadData.sld_GetBranchName", [](bool hit) { return QVariant(sld_GetBranchName("01", hit ? "001" : "999")); },
         QStringLiteral("Main Branch"),
         {{"S1", "001 - Main Branch"}, {"S2", "001 - MAIN"}, {"S3", "MAIN"}, {"S4", "H"}, {"S5", "Y"}, {"S6", "1 Main Road"},
          {"S7", "Parkview"}, {"S8", "Springs"}, {"S9", "1559"}, {"S10", "011 555 0101"}, {"S11", "011 555 0102"},
          {"S12", "main@example.test"}},
         true, Q::CompanyLookup, "company", "SYSBranch", "800017", kLoad, "sld_GetBranchName", tableMsg("SYSBranch")},
        {"sales rep", "SysLoadData.sld_GetSalesrep", [](bool hit) { return QVariant(sld_GetSalesrep("001", hit ? "REP07" : "REP99")); },
         QStringLiteral("Rita Seven"), {}, false, Q::CompanyLookup, "company", "SYSSalesReps", "800020", kLoad, "sld_GetSalesrep",
         tableMsg("SYSSALESREP")},
        {"sales rep e-mail", "SysLoadData.sld_GetSalesrepEmail",
         [](bool hit) { return QVariant(sld_GetSalesrepEmail("001", hit ? "REP07" : "REP99")); }, QStringLiteral("rita@example.test"),
         {}, false, Q::CompanyLookup, "company", "SYSSalesReps", "800020", kLoad, "sld_GetSalesrepEmail", tableMsg("SYSSALESREP")},
        {"sales rep telephone", "SysLoadData.sld_GetSalesrepTelephone",
         [](bool hit) { return QVariant(sld_GetSalesrepTelephone("001", hit ? "REP07" : "REP99")); }, QStringLiteral("082 555 0707"),
         {}, false, Q::CompanyLookup, "company", "SYSSalesReps", "800020", kLoad, "sld_GetSalesrepTelephone",
         tableMsg("SYSSALESREP")},
        {"cashier, no date", "SysLoadData.sld_GetCashierName.1",
         [](bool hit) { return QVariant(sld_GetCashierName("001", hit ? "004" : "009", "  ")); }, QStringLiteral("Today Cashier"),
         {{"S1", "Today Cashier"}, {"S2", "N"}}, true, Q::CompanyLookup, "company", "POSTillMaster", "800020", kLoad,
         "sld_GetCashierName", tableMsg("POSTillMaster")},
        {"cashier, today", "SysLoadData.sld_GetCashierName.1",
         [](bool hit) { return QVariant(sld_GetCashierName("001", hit ? "004" : "009", sg_GetServerDateStr(0))); },
         QStringLiteral("Today Cashier"), {{"S1", "Today Cashier"}, {"S2", "N"}}, true, Q::CompanyLookup, "company", "POSTillMaster",
         "800020", kLoad, "sld_GetCashierName", tableMsg("POSTillMaster")},
        {"cashier, past date", "SysLoadData.sld_GetCashierName.2",
         [history](bool hit) { return QVariant(sld_GetCashierName("001", hit ? "004" : "009", QStringLiteral(" ") + history)); },
         QStringLiteral("Past Cashier"), {{"S1", "Past Cashier"}, {"S2", "Y"}}, true, Q::CompanyLookup, "company", "POSTillHistory",
         "800020", kLoad, "sld_GetCashierName", tableMsg("POSTillHistory")},
        {"warehouse", "SysLoadData.sld_GetWHName", [](bool hit) { return QVariant(sld_GetWHName(hit ? "01" : "99", "001", "01")); },
         QStringLiteral("Main Store"), {}, false, Q::CompanyLookup, "company", "SYSWH", "800021", kLoad, "sld_GetWHName",
         tableMsg("SYSWH")},
        {"warehouse of the stock-sharing branch", "",
         [](bool hit) { return QVariant(sld_GetWHName(hit ? "01" : "99", " ", "")); }, QStringLiteral("Shared Store"), {}, false,
         Q::CompanyLookup, "company", "SYSWH", "800021", kLoad, "sld_GetWHName", tableMsg("SYSWH")},
        {"print message", "SysLoadData.sld_PrintMessage",
         [](bool hit) { return QVariant(sld_PrintMessage("TIL", hit ? "MSG01" : "MSG99")); }, QStringLiteral("Thank you"), {}, false,
         Q::CompanyLookup, "company", "SYSMessage", "800021", kLoad, "sld_PrintMessage", tableMsg("SYSMessage")},
        {"currency", "SysLoadData.sld_GetCCYRate", [](bool hit) { return QVariant(sld_GetCCYRate(hit ? "USD" : "XXX")); },
         QStringLiteral("US Dollar"), {{"S1", "USD - US Dollar"}, {"S2", "$"}, {"I1", 840}}, true, Q::CompanyLookup, "company",
         "SYSCurrencyMst", "800020", kLoad, "sld_GetCCYRate", tableMsg("SysCurrencyMst")},
        {"small image", "SysLoadData.sld_LoadSmallImage",
         [](bool hit) { return QVariant(sld_LoadSmallImage(hit ? "IMAGESMALL" : "NOIMAGE")); }, true, {}, false, Q::Images, "company",
         "SYSRepImages", "999999", kLoad, "sld_LoadSmallImage", tableMsg("SysRepImages")},
        {"signature", "SysLoadData.sld_Load_DOCSignatures",
         [](bool hit) { return QVariant(sld_Load_DOCSignatures("01", "001", "POSASL", hit ? "10045" : "10046")); }, true, {}, false,
         Q::Images, "company", "DOCSignatures", "999999", kLoad, "sld_Load_DOCSignatures", tableMsg("DOCSignatures")},
        {"previous period", "SysLoadData.sld_GetPrevAP", [](bool hit) { return QVariant(sld_GetPrevAP(hit ? 12 : 10, 1)); }, 11,
         {{"I1", 11}, {"S1", "2026/11/01"}, {"S2", "2026/11/30"}, {"S3", "2026/11/01 - 2026/11/30"}}, false, Q::CompanyLookup,
         "company", "SYSAP", "800011", kLoad, "sld_GetPrevAP", tableMsg("SYSAP")},
        {"next period", "SysLoadData.sld_GetNextAP", [](bool hit) { return QVariant(sld_GetNextAP(hit ? 11 : 14)); }, 12,
         {{"I1", 12}, {"S1", "2026/12/01"}, {"S2", "2026/12/31"}, {"S3", "2026/12/01 - 2026/12/31"}}, false, Q::CompanyLookup,
         "company", "SYSAP", "800012", kLoad, "sld_GetNextAP", tableMsg("SYSAP")},
    };
}

QVariant emptyOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: return false;
    case QMetaType::Int: return 0;
    default: return QString();
    }
}

TEST_F(Lookups, EachLookupAnswersFromItsRowAndKeepsItsSlotRule)
{
    DialogRecorder rec;
    for (const auto& c : lookupCases()) {
        SCOPED_TRACE(c.label);
        markScratch();
        EXPECT_EQ(c.call(true), c.result);
        expectScratch(c.written, c.clears);
        if (!c.corpusName.empty()) {
            QString want = corpusText(c.corpusName);
            want.replace(QStringLiteral("'2026/12/15'"), QuotedStr(QString::fromLatin1(kHistoryDate)));
            EXPECT_EQ(queryOf(c.query).SQL.join(QLatin1Char('\n')), want);
        }
        EXPECT_FALSE(queryOf(c.query).Active()); // closed again for the next look-up

        // A key without a row answers the empty result; only the clearing rule touches the slots.
        markScratch();
        EXPECT_EQ(c.call(false), emptyOf(c.result));
        expectScratch({}, c.clears);
    }
    EXPECT_TRUE(rec.shown.empty()) << rec.shown.front().fields.value("xMessage").toString().toStdString();
}

TEST_F(Lookups, EachLookupReportsAMissingTableWithItsErrorNumber)
{
    std::set<std::string> dropped;
    for (const auto& c : lookupCases()) {
        SCOPED_TRACE(c.label);
        if (dropped.insert(c.db + "." + c.table).second)
            dropTable(c.db, c.table);
        DialogRecorder rec;
        EXPECT_EQ(c.call(true), emptyOf(c.result));
        ASSERT_EQ(rec.errorNumbers(), QStringList{c.errorNo});
        const QVariantMap& f = rec.shown[0].fields;
        EXPECT_EQ(f.value("xPrgName").toString(), c.program);
        EXPECT_EQ(f.value("xRoutine").toString(), c.routine);
        const QString msg = f.value("xMessage").toString();
        if (c.exactMessage) {
            EXPECT_EQ(msg, QLatin1Char('\r') + c.message);
        } else {
            EXPECT_TRUE(msg.startsWith(QLatin1Char('\r') + c.message)) << msg.toStdString();
            EXPECT_GT(msg.size(), c.message.size() + 1) << "the database's text follows";
        }
        EXPECT_FALSE(queryOf(c.query).Active());
    }
}

TEST_F(Lookups, DocNoHandsOutConsecutiveNumbersPerSeries)
{
    DialogRecorder rec;
    EXPECT_EQ(sg_GenerateDocNo("01", "001", "DEB", "DEBQOT"), "101");
    EXPECT_EQ(gData->vLoadQuery1.SQL.join(QLatin1Char('\n')), corpusText("SysLoadData.sg_GenerateDocNo"));
    QString docNo = QStringLiteral("stale");
    sg_GenerateDocNo("01", "001", "DEB", "DEBQOT", docNo);
    EXPECT_EQ(docNo, "102");
    EXPECT_EQ(sg_GenerateDocNo("01", "001", "UTL", "UTLGRD"), "1");
    EXPECT_EQ(sg_GenerateDocNo("01", "001", "DEB", "DEBQOT"), "103");
    EXPECT_TRUE(Session.LastError.Message.isEmpty());
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(Lookups, DocNoIsZeroWhenNoNumberCanBeHad)
{
    struct Case {
        std::string label;
        std::function<void(Lookups&)> prepare;
        QString lastError;   // set when the procedure answered 0
        QStringList errors;  // dialogs shown
    };
    const std::vector<Case> cases{
        {"series without a row", [](Lookups&) {}, "ERROR Generating Document No. [POS] - POSPIK", {}},
        {"procedure fails", [](Lookups& t) { t.dropTable("company", "SYSNumbers"); }, "", {"100030"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        c.prepare(*this);
        Session.LastError = {};
        DialogRecorder rec;
        QString docNo = QStringLiteral("stale");
        sg_GenerateDocNo("01", "001", "POS", "POSPIK", docNo);
        EXPECT_EQ(docNo, "0");
        EXPECT_EQ(Session.LastError.Message, c.lastError);
        ASSERT_EQ(rec.errorNumbers(), c.errors);
        if (!c.errors.isEmpty()) {
            const QVariantMap& f = rec.shown[0].fields;
            const QString msg = f.value("xMessage").toString();
            EXPECT_TRUE(msg.startsWith("\rError Reading SYSNUMBERS on GetNumber\rCompany: 01 - Branch: 001\r"
                                       "Module: POS - TxTp: POSPIK\r"))
                << msg.toStdString();
            EXPECT_TRUE(msg.contains("SYSNumbers", Qt::CaseInsensitive)) << msg.toStdString();
            EXPECT_EQ(f.value("xPrgName").toString(), "SysLoadData");
            EXPECT_EQ(f.value("xRoutine").toString(), "sg_GenerateDocNo");
        }
    }
}

TEST_F(Lookups, DocNoThatCannotBeWrittenIsNotReportedAsAFailedRead)
{
    // Another program holds the company database's write lock longer than
    // this connection waits (one second here): the number cannot be counted up.
    std::string connStr = testsupport::embeddedConnString(dir.str(), "Company");
    connStr.replace(connStr.find("Connect Timeout=15"), 18, "Connect Timeout=1");
    ASSERT_TRUE(gData->Veltrix.open(connStr)) << gData->Veltrix.lastError().message;

    static std::atomic<bool> holding{false}, release{false};
    holding = false;
    release = false;
    db::embedded::registerProcedure("vtx_HoldNumbersLock", [](db::embedded::ProcContext& ctx,
                                                              const std::vector<db::Value>&, db::Result&, db::Error& err) {
        if (!ctx.exec("UPDATE SYSNumbers SET Number = Number", {}, err))
            return false;
        holding = true;
        for (int i = 0; i < 3000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return true;
    });
    db::Connection holder;
    ASSERT_TRUE(holder.open(testsupport::embeddedConnString(dir.str(), "Company")));
    std::thread t([&] { EXPECT_TRUE(holder.execBatch("EXEC vtx_HoldNumbersLock")) << holder.lastError().message; });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    DialogRecorder rec;
    QString docNo = QStringLiteral("stale");
    sg_GenerateDocNo("01", "001", "DEB", "DEBQOT", docNo);
    release = true;
    t.join();

    EXPECT_EQ(docNo, "0");
    ASSERT_EQ(rec.errorNumbers(), QStringList{"100030"});
    const QString msg = rec.shown[0].fields.value("xMessage").toString();
    EXPECT_TRUE(msg.startsWith("\rError Updating SYSNUMBERS on GetNumber\rCompany: 01 - Branch: 001\r"
                               "Module: DEB - TxTp: DEBQOT\r"))
        << msg.toStdString();
    EXPECT_TRUE(msg.contains("Lock request time out period exceeded.")) << msg.toStdString();

    // Once the lock is gone the same series hands out its next number.
    rec.shown.clear();
    EXPECT_EQ(sg_GenerateDocNo("01", "001", "DEB", "DEBQOT"), "101");
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(Lookups, PeriodStepsAtTheEdges)
{
    // Company 01 has periods 10, 11, 12 and 14; company 02 has 13 and 15.
    struct Case {
        std::string label;
        std::function<int()> call;
        int want;
        QString from, to;
    };
    const std::vector<Case> cases{
        {"prev 0 of an existing period is itself", [] { return sld_GetPrevAP(12, 0); }, 12, "2026/12/01", "2026/12/31"},
        {"prev 0 of a missing period is the latest before it", [] { return sld_GetPrevAP(13, 0); }, 12, "2026/12/01", "2026/12/31"},
        {"prev 0 after the last period", [] { return sld_GetPrevAP(99, 0); }, 14, "2027/02/01", "2027/02/28"},
        {"prev 1", [] { return sld_GetPrevAP(14, 1); }, 12, "2026/12/01", "2026/12/31"},
        {"prev 3 reaches the first period", [] { return sld_GetPrevAP(14, 3); }, 10, "2026/10/01", "2026/10/31"},
        {"prev 4 asks for more periods than there are", [] { return sld_GetPrevAP(14, 4); }, 0, "", ""},
        {"prev 1 of the first period", [] { return sld_GetPrevAP(10, 1); }, 0, "", ""},
        {"prev 0 before the first period", [] { return sld_GetPrevAP(9, 0); }, 0, "", ""},
        {"next skips a gap and the other company", [] { return sld_GetNextAP(12); }, 14, "2027/02/01", "2027/02/28"},
        {"next of a missing period", [] { return sld_GetNextAP(0); }, 10, "2026/10/01", "2026/10/31"},
        {"next of the last period", [] { return sld_GetNextAP(14); }, 0, "", ""},
    };
    DialogRecorder rec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        markScratch();
        EXPECT_EQ(c.call(), c.want);
        if (c.want == 0)
            expectScratch({}, false);
        else
            expectScratch({{"I1", c.want}, {"S1", c.from}, {"S2", c.to}, {"S3", c.from + " - " + c.to}}, false);
    }
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(Lookups, ImageLoadsReplaceTheStreamAndFailuresLeaveIt)
{
    DialogRecorder rec;
    struct Step {
        std::string label;
        std::function<void(Lookups&)> prepare;
        std::function<bool()> load;
        bool ok;
        QByteArray stream; // the stream after the step
        QStringList errors;
    };
    const std::vector<Step> steps{
        {"logo", [](Lookups&) {}, [] { return sld_LoadSmallImage("IMAGESMALL"); }, true, bytes(kLogo), {}},
        {"signature replaces it", [](Lookups&) {}, [] { return sld_Load_DOCSignatures("01", "001", "POSASL", "10045"); }, true,
         bytes(kSignature), {}},
        {"unknown image code", [](Lookups&) {}, [] { return sld_LoadSmallImage("NOIMAGE"); }, false, bytes(kSignature), {}},
        {"logo of another company", [](Lookups&) { Session.Company.CO = "02"; },
         [] { return sld_LoadSmallImage("IMAGESMALL"); }, false, bytes(kSignature), {}},
        {"logo again", [](Lookups&) { Session.Company.CO = "01"; }, [] { return sld_LoadSmallImage("IMAGESMALL"); }, true,
         bytes(kLogo), {}},
        {"failed signature read", [](Lookups& t) { t.dropTable("company", "DOCSignatures"); },
         [] { return sld_Load_DOCSignatures("01", "001", "POSASL", "10045"); }, false, bytes(kLogo), {"999999"}},
        {"failed logo read", [](Lookups& t) { t.dropTable("company", "SYSRepImages"); },
         [] { return sld_LoadSmallImage("IMAGESMALL"); }, false, bytes(kLogo), {"999999", "999999"}},
    };
    Session.ImageStream = "previous picture";
    gData->vLoadQuery1.SQL = QStringList{"untouched"};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.label);
        s.prepare(*this);
        EXPECT_EQ(s.load(), s.ok);
        EXPECT_EQ(Session.ImageStream, s.stream);
        EXPECT_EQ(rec.errorNumbers(), s.errors);
    }
    // The pictures come through the image query, never the shared look-up query.
    EXPECT_EQ(gData->vLoadQuery1.SQL, QStringList{"untouched"});
}

// --- the period picker --------------------------------------------------------

int rowOfPeriod(QTableWidget* grid, int ap)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0)->text() == QString::number(ap))
            return r;
    return -1;
}

TEST_F(Lookups, PeriodPickerShowsThePeriodsOfTheCompanyOnTheCurrentOne)
{
    DialogRecorder rec;
    Session.Period.AP = 12;
    TfrmVTX003 form;
    form.xAP = 77;
    form.xAPFrom = "stale";
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    EXPECT_EQ(form.windowTitle(), "Select an Accounting Period");
    EXPECT_EQ(sg_StatusTextPanel(form.StatusBar1, 0)->text(), "VTX003");
    EXPECT_EQ(sg_StatusTextPanel(form.StatusBar1, 1)->text(), "Select an Accounting Period");
    EXPECT_EQ(form.xAP, 0);
    EXPECT_TRUE(form.xAPFrom.isEmpty());
    EXPECT_EQ(form.Query1.SQL.join('\n'), corpusText("TfrmVTX003.BuildGrid"));
    EXPECT_TRUE(form.Query1.Active());

    QTableWidget* grid = form.grdPeriods;
    QStringList headers;
    for (int c = 0; c < grid->columnCount(); ++c)
        headers << grid->horizontalHeaderItem(c)->text();
    EXPECT_EQ(headers, (QStringList{"Period", "From Date", "To Date", "Active", "Open"}));
    const QStringList want{"10|2026/10/01|2026/10/31|Y|N", "11|2026/11/01|2026/11/30|Y|N", "12|2026/12/01|2026/12/31|Y|Y",
                           "14|2027/02/01|2027/02/28|N|Y"};
    QStringList got;
    for (int r = 0; r < grid->rowCount(); ++r)
        got << QStringList{grid->item(r, 0)->text(), grid->item(r, 1)->text(), grid->item(r, 2)->text(),
                           grid->item(r, 3)->checkState() == Qt::Checked ? "Y" : "N",
                           grid->item(r, 4)->checkState() == Qt::Checked ? "Y" : "N"}
                   .join('|');
    EXPECT_EQ(got, want);
    EXPECT_EQ(grid->currentRow(), rowOfPeriod(grid, 12));
    EXPECT_EQ(form.focusWidget(), grid);
    EXPECT_TRUE(rec.shown.empty());

    form.close();
    EXPECT_FALSE(form.Query1.Active());
}

TEST_F(Lookups, PeriodPickerIsDrivenByKeysMouseAndNavigation)
{
    struct Case {
        std::string label;
        std::function<void(TfrmVTX003&)> act;
        int ap;
        QString from, to;
    };
    const auto clickRow = [](TfrmVTX003& f, int ap, bool twice) {
        QTableWidget* g = f.grdPeriods;
        const QPoint at = g->visualItemRect(g->item(rowOfPeriod(g, ap), 1)).center();
        // A real double click arrives as a click followed by the double-click event.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, at);
        if (twice)
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, at);
    };
    const auto tabToAndEnter = [](TfrmVTX003& f, QWidget* target) {
        f.grdPeriods->setFocus();
        for (int i = 0; i < 6 && QApplication::focusWidget() != target; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return);
    };
    const std::vector<Case> cases{
        {"Enter takes the current period", [](TfrmVTX003& f) { QTest::keyClick(f.grdPeriods, Qt::Key_Return); }, 12, "2026/12/01",
         "2026/12/31"},
        {"keypad Enter after moving down",
         [](TfrmVTX003& f) {
             QTest::keyClick(f.grdPeriods, Qt::Key_Down);
             QTest::keyClick(f.grdPeriods, Qt::Key_Enter);
         },
         14, "2027/02/01", "2027/02/28"},
        {"double click on a row", [&](TfrmVTX003& f) { clickRow(f, 10, true); }, 10, "2026/10/01", "2026/10/31"},
        {"Select after clicking a row",
         [&](TfrmVTX003& f) {
             clickRow(f, 11, false);
             QTest::mouseClick(f.dxSelect, Qt::LeftButton);
         },
         11, "2026/11/01", "2026/11/30"},
        {"Esc leaves without a choice", [](TfrmVTX003& f) { QTest::keyClick(f.grdPeriods, Qt::Key_Escape); }, 0, "", ""},
        // Enter presses the side button that has the focus.
        {"Tab to Exit and Enter leaves without a choice", [&](TfrmVTX003& f) { tabToAndEnter(f, f.dxExit); }, 0, "", ""},
        {"Tab to Select and Enter takes the current period", [&](TfrmVTX003& f) { tabToAndEnter(f, f.dxSelect); }, 12,
         "2026/12/01", "2026/12/31"},
        {"Exit leaves without a choice",
         [&](TfrmVTX003& f) {
             clickRow(f, 11, false);
             QTest::mouseClick(f.dxExit, Qt::LeftButton);
         },
         0, "", ""},
    };
    Session.Period.AP = 12;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TfrmVTX003 form;
        QSignalSpy finished(&form, &QDialog::finished);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        c.act(form);
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.ap ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.Query1.Active());
        EXPECT_EQ(form.xAP, c.ap);
        EXPECT_EQ(form.xAPFrom, c.from);
        EXPECT_EQ(form.xAPTo, c.to);
        EXPECT_EQ(form.xAPDates, c.ap ? c.from + " - " + c.to : QString());
    }
}

TEST_F(Lookups, PeriodPickerAfterAFailedReadCanOnlyBeLeft)
{
    dropTable("company", "SYSAP");
    DialogRecorder rec;
    TfrmVTX003 form;
    QSignalSpy finished(&form, &QDialog::finished);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    ASSERT_EQ(rec.errorNumbers(), QStringList{"900001"});
    const QVariantMap& f = rec.shown[0].fields;
    EXPECT_TRUE(f.value("xMessage").toString().startsWith("\rSQL Error on Table: SYSAP :-\r"));
    EXPECT_EQ(f.value("xPrgName").toString(), "VTX003");
    EXPECT_EQ(f.value("xRoutine").toString(), "BuildGrid");
    EXPECT_EQ(form.grdPeriods->rowCount(), 0);

    QTest::keyClick(form.grdPeriods, Qt::Key_Return);
    QTest::mouseClick(form.dxSelect, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.dxExit, Qt::LeftButton);
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(form.xAP, 0);
}

TEST_F(Lookups, PeriodPickerThroughTheModalSeam)
{
    // How an opener's test answers the picker: the recorder's reply picks the current period or leaves.
    struct Case {
        QString reply;
        int ap;
        QString dates;
    };
    Session.Period.AP = 11;
    for (const auto& c : std::vector<Case>{{"SELECT", 11, "2026/11/01 - 2026/11/30"}, {"CLOSE", 0, ""}}) {
        SCOPED_TRACE(c.reply.toStdString());
        DialogRecorder rec;
        rec.replies = {c.reply};
        TfrmVTX003 form;
        const int r = sg_ShowModal(form);
        EXPECT_EQ(r, c.ap ? QDialog::Accepted : QDialog::Rejected);
        ASSERT_EQ(rec.count("VTX003"), 1);
        EXPECT_EQ(form.xAP, c.ap);
        EXPECT_EQ(form.xAPDates, c.dates);
        EXPECT_FALSE(form.Query1.Active());
    }
}

} // namespace
