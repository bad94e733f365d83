// The print dispatcher on a real embedded company database: which slip or
// report a print reaches by transaction type, parameters and print form,
// copies and the re-print flag of each, and the audit rows written. Slips
// and the report run record their calls; dialogs are recorded.

#include "output/SysDocPrintControl.h"
#include "output/SysReport.h"
#include "output/SysSlipCalls.h"
#include "output/TfrmREP000.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/MemoryPrinter.h"
#include "tests/support/SuiteSession.h"

#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testsupport::DialogRecorder;

} // namespace

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

class Dispatch : public testsupport::SuiteSession {
protected:
    // The slips print real jobs: into memory here.
    testsupport::MemoryPrinter printer;

protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        suite::registerProcedures();
        Session.Branch.SHSTK = "001";
        Session.Branch.SHDEB = "001";
        Session.User.DefAccount = "CASH";
        Session.User.DefaultPrinter = "Generic / Text Only";
        Session.Env.PCName = "WKS-TEST";
        // Documents of every kind the routing tells apart. The header's own
        // branch differs from its source branch in one of them.
        company("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Name, VATIndicator, Status) VALUES "
                "('01', '001', '001', 'POSCSH', 'C100', 'ACC1', 'Acme', 'I', '0'), "
                "('01', '001', '001', 'POSCSH', 'C101', 'CASH', 'Cash Sales', 'I', '0'), "
                "('01', '001', '001', 'POSASL', 'A200', 'ACC1', 'Acme', 'I', '0'), "
                "('01', '003', '001', 'POSCSR', 'R300', 'ACC1', 'Acme', 'I', '0'), "
                "('01', '001', '001', 'DEBPIK', 'P400', 'ACC1', 'Acme', 'I', '0'), "
                "('01', '001', '001', 'DEBPMT', 'M500', 'ACC1', 'Acme', 'I', '0') ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, [LineNo], StockCode, LinkCode, Description1, Quantity) VALUES "
                "('01', '001', 'POSCSH', 'C100', 1, 'S1', 'S1', 'Item', 1), "
                "('01', '003', 'POSCSR', 'R300', 1, 'S1', 'S1', 'Item', 1) ;\r\n"
                "INSERT INTO ORDHeader (CO, Branch, TxTp, DocNo, Account, Name, VATIndicator) VALUES "
                "('01', '001', 'DEBQOT', 'Q600', 'ACC1', 'Acme', 'I'), ('01', '001', 'DEBQOT', 'Q601', 'CASH', 'Cash', 'I') ;\r\n"
                "INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, Account, [LineNo], StockCode, LinkCode, Quantity) VALUES "
                "('01', '001', 'DEBQOT', 'Q600', 'ACC1', 1, 'S1', 'S1', 2) ;\r\n"
                "INSERT INTO POSPayOuts (CO, Branch, DocNo, TxTp, GLAcNo, Amount) VALUES "
                "('01', '001', 'F700', 'DEBRFN', 'DEBPAY', 10), ('01', '001', 'D801', 'POSDSR', '', 20) ;\r\n"
                "INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, VoucherType) VALUES "
                "('01', '001', 'VD1', 'D'), ('01', '001', 'VG1', 'G') ;\r\n"
                "INSERT INTO SYSForms (FormCode, FormName, DefaultPrinter, ReportName) VALUES "
                "('SLIP1', 'Till slip', '', ''), ('SLIP2', 'Slip 2', '', ''), ('SLIP3', 'Slip 3', '', ''), "
                "('SLIP20', 'Slip 20', '', ''), ('SLIP4', 'Slip and report', '', 'SLIP4R'), "
                "('CASHREFUND', 'Refund', '', ''), ('PICK01', 'Nothing', '', ''), "
                "('QUOTE01', 'Quotation', '', 'QUOTE01'), ('PMT01', 'Payment', '', 'PMT01'), "
                "('DISP01', 'Dispatch', '', 'DISP01'), ('VOUCH01', 'Voucher', '', 'VOUCH01'), "
                "('PAY01', 'Payout', '', 'PAY01'), ('PRN1', 'Printer form', 'FORM-PRN', '') ;");
        sslip_ClearCalls();
        Session.Params.POS.Clear();
        Session.Params.BRANCH.Clear();
        Session.Params.TIL.Clear();
    }

    void form(const QString& txTp, const QString& code, int copies)
    {
        company(QString("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', '%1', '%2', %3) ;")
                    .arg(txTp, code)
                    .arg(copies)
                    .toStdString());
    }

    // Fills the request as the screens do and prints; what the print reached.
    struct Outcome {
        bool result = false;
        QStringList slips;   // "entry r<PrtRePrint>" or "entry(args)"
        QStringList reports; // "module name"
        QStringList audits;  // comments of the audit rows, in order
        QStringList errors;  // error numbers shown
        QStringList messages; // their texts
    };
    Outcome print(const QString& txTp, const QString& docNo, const QString& account, const QString& reprint = "N",
                  const QString& branch = "001")
    {
        DialogRecorder rec;
        Outcome out;
        rec.onShow = [&out](TModalForm& m) {
            if (m.formCode() == QLatin1String("REP000"))
                out.reports << sr_LastReportRun().ModCode + " " + sr_LastReportRun().RepName;
        };
        sslip_ClearCalls();
        sr_ResetReportParams();
        ReportRequest.srRepTitle = "Document No.: " + docNo;
        ReportRequest.srOutPutType = "V";
        DocPrintRequest = TDocPrintRequest{};
        DocPrintRequest.sdpc_SourceBranch = branch;
        DocPrintRequest.sdpc_TxTp = txTp;
        DocPrintRequest.sdpc_DocNo = docNo;
        DocPrintRequest.sdpc_Account = account;
        DocPrintRequest.sdpc_RePrint = reprint;
        const int before = auditCount();
        out.result = sdpc_PrintControl();
        for (const TSlipCall& c : sslip_Calls())
            out.slips << (c.Args.isEmpty() ? c.Entry + " r" + QString::number(c.PrtRePrint)
                                           : c.Entry + "(" + c.Args.join(",") + ")");
        // (No answer when a test has dropped the table.)
        auto r = gData->Veltrix.query("SELECT Comment FROM SYSPrintAudit ORDER BY RecID");
        for (std::size_t i = static_cast<std::size_t>(before); r && i < r->recordCount(); ++i)
            out.audits << QString::fromStdString(r->value(i, "Comment").toString());
        out.errors = rec.errorNumbers();
        for (const auto& f : rec.shown)
            if (f.code == QLatin1String("CMN001"))
                out.messages << f.fields.value(QStringLiteral("xMessage")).toString();
        return out;
    }
    int auditCount()
    {
        auto r = gData->Veltrix.query("SELECT COUNT(*) AS n FROM SYSPrintAudit");
        return r ? static_cast<int>(r->value(0, "n").toInt()) : -1;
    }
};

const QString kP = "[SysDocPrintControl] - ";

TEST_F(Dispatch, SalesDocumentCopiesCarryTheReprintFlagAndOneAuditRowEach)
{
    form("POSCSH", "SLIP1", 2);
    Outcome o = print("POSCSH", "C100", "ACC1", "N");
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.slips, (QStringList{"sps1_PrintSlip r0", "sps1_PrintSlip r1"}));
    EXPECT_EQ(o.audits, (QStringList{kP + "Re-Print Cash Sale", kP + "Re-Print Cash Sale"}));
    EXPECT_TRUE(o.reports.isEmpty());
    EXPECT_EQ(Session.PrtFormCode, "SLIP1");
    EXPECT_EQ(Session.PrtCopies, 2);

    o = print("POSCSH", "C100", "ACC1", "Y");
    EXPECT_EQ(o.slips, (QStringList{"sps1_PrintSlip r1", "sps1_PrintSlip r1"}));
    EXPECT_EQ(o.audits.size(), 2);

    // The audit row carries the request's branch, type and number.
    auto r = gData->Veltrix.query("SELECT * FROM SYSPrintAudit ORDER BY RecID DESC");
    ASSERT_TRUE(r && r->recordCount() > 0);
    EXPECT_EQ(r->value(0, "Branch").toString(), "001");
    EXPECT_EQ(r->value(0, "TxTp").toString(), "POSCSH");
    EXPECT_EQ(r->value(0, "DocNo").toString(), "C100");
    EXPECT_EQ(r->value(0, "ModCode").toString(), "POS");
    EXPECT_EQ(r->value(0, "DTOUser").toString(), "KWPUSER");
    EXPECT_EQ(r->value(0, "DTOMacID").toString(), "WKS-TEST");
}

TEST_F(Dispatch, RoutingTable)
{
    form("POSCSH", "SLIP1", 1);
    form("POSPRC", "SLIP20", 1);
    form("POSPRD", "SLIP2", 1);
    form("POSASL", "SLIP4", 1);
    form("POSCSR", "SLIP1", 0);
    form("DEBPIK", "PICK01", 0);
    form("DEBQOT", "QUOTE01", 1);
    form("DEBPMT", "PMT01", 1);
    form("POSVCS", "SLIP1", 1);
    form("DEBRFN", "CASHREFUND", 1);
    form("POSDBP", "PAY01", 1);
    form("POSDSR", "SLIP1", 1);
    form("DEBDSP", "SLIP1", 1);
    form("DEBDEL", "DISP01", 1);

    const struct Case {
        const char* name;
        std::function<void()> params;
        const char *txTp, *docNo, *account;
        QStringList slips, reports, audits, errors;
    } cases[] = {
        {"cash sale, parameter 63 N", [] {}, "POSCSH", "C100", "ACC1", {"sps1_PrintSlip r0"}, {}, {kP + "Re-Print Cash Sale"}, {}},
        {"cash sale of the cash account, 63 Y: POSPRC", [] { Session.Params.BRANCH.Set(63, "Y"); }, "POSCSH", "C101",
         "CASH", {"sps20_PrintSlip r0"}, {}, {kP + "Re-Print Cash Sale"}, {}},
        {"cash sale of another account, 63 Y: POSPRD; no cage slips after it",
         [] {
             Session.Params.BRANCH.Set(63, "Y");
             Session.Params.TIL.Set(92, "Y");
         },
         "POSCSH", "C100", "ACC1", {"sps2_PrintSlip r0"}, {}, {kP + "Re-Print Cash Sale"}, {}},
        {"account sale: slip and report per copy, then cage slips", [] { Session.Params.TIL.Set(92, "Y"); }, "POSASL",
         "A200", "ACC1", {"sps4_PrintSlip r0", "scage_PrintCageSlips r0"}, {"TIL SLIP4"}, {kP + "Re-Print Account Sale"}, {}},
        {"cash return with 0 copies: nothing", [] {}, "POSCSR", "R300", "ACC1", {}, {}, {}, {}},
        {"picking slip with 0 copies prints one; a code of no slip still audits", [] {}, "DEBPIK", "P400", "ACC1", {}, {},
         {""}, {}},
        {"quotation of an account, 83 Y: the order report", [] { Session.Params.BRANCH.Set(83, "Y"); }, "DEBQOT", "Q600",
         "ACC1", {}, {"TIL QUOTE01"}, {kP + "Re-Print Quotation"}, {}},
        // The type columns hold six characters: no form can be configured for "SLIPQUOTE".
        {"quotation of the cash account, 83 Y: looked up as SLIPQUOTE", [] { Session.Params.BRANCH.Set(83, "Y"); },
         "DEBQOT", "Q601", "CASH", {}, {}, {}, {"900001"}},
        {"debtor payment report under DEB", [] {}, "DEBPMT", "M500", "ACC1", {}, {"DEB PMT01"}, {kP + "Re-Print Debtor Payment"}, {}},
        {"currency voucher without report form", [] {}, "POSVCS", "VD1", "", {"spvccy_PrintVoucher(D,VD1,N)"}, {},
         {kP + "Re-Print Voucher"}, {}},
        {"other voucher without report form", [] {}, "POSVCS", "VG1", "", {"spv_PrintVoucher(G,VG1,N)"}, {},
         {kP + "Re-Print Voucher"}, {}},
        {"voucher not found: reported, nothing printed or audited", [] {}, "POSVCS", "NONE", "", {}, {}, {}, {"900002"}},
        {"debtor refund slip", [] {}, "DEBRFN", "F700", "ACC1", {"sdrf_PrintRefund(F700,DEBRFN)"}, {},
         {kP + "Re-Print Debtors Refund"}, {}},
        {"till disbursement report", [] {}, "POSDBP", "D800", "", {}, {"TIL PAY01"}, {kP + "Print Till Disbursement"}, {}},
        {"till replenishment slip", [] {}, "POSDSR", "D801", "", {"sdbp_PrintDisbursement(D801,POSDSR)"}, {},
         {kP + "Print Till Replenishment"}, {}},
        {"dispatch note slip", [] {}, "DEBDSP", "N900", "ACC1",
         {"ss_Disp1_PrintDispatchNote( WHERE [CO] = '01' AND [Branch] = '001' AND [Account] = 'ACC1' AND [DispatchNo] = "
          "'N900', WHERE [CO] = '01' AND [Branch] = '001' AND [Account] = 'ACC1' AND [DispatchNo] = 'N900')"},
         {}, {kP + "Re-Print Dispatch Note"}, {}},
        {"delivery order report", [] {}, "DEBDEL", "N901", "ACC1", {}, {"TIL DISP01"}, {kP + "Re-Print Delivery Order"}, {}},
        {"no print form: false, nothing printed or audited", [] {}, "POSART", "X1", "ACC1", {}, {}, {}, {"900001"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session.Params.BRANCH.Clear();
        Session.Params.TIL.Clear();
        c.params();
        const Outcome o = print(c.txTp, c.docNo, c.account);
        EXPECT_EQ(o.result, c.errors != QStringList{"900001"});
        EXPECT_EQ(o.slips, c.slips);
        EXPECT_EQ(o.reports, c.reports);
        EXPECT_EQ(o.audits, c.audits);
        EXPECT_EQ(o.errors, c.errors);
    }
}

TEST_F(Dispatch, ReportBranchesHandTheirFiltersAndRequests)
{
    company("UPDATE SYSForms SET ReportName = 'DISP01' WHERE FormCode = 'DISP01' ;");
    form("DEBDSP", "DISP01", 1);
    form("DEBPMT", "PMT01", 1);
    form("POSVCS", "VOUCH01", 2);
    Outcome o = print("DEBDSP", "N900", "ACC1");
    EXPECT_EQ(o.reports, QStringList{"TIL DISP01"});
    EXPECT_EQ(sr_LastReportRun().Request.srWhere01,
              " WHERE [CO] = '01' AND [Branch] = '001' AND [Account] = 'ACC1' AND [DispatchNo] = 'N900'");
    EXPECT_EQ(sr_LastReportRun().Request.srWhere02,
              " WHERE T0.[CO] = '01' AND T0.[Branch] = '001' AND T0.[Account] = 'ACC1' AND T0.[DispatchNo] = 'N900'");
    EXPECT_EQ(sr_LastReportRun().Request.srRepTitle, "Document No.: N900");

    // A debtor payment runs with an emptied report request.
    o = print("DEBPMT", "M500", "ACC1");
    EXPECT_EQ(sr_LastReportRun().Request.srOutPutType, "N");
    EXPECT_EQ(sr_LastReportRun().Request.srRepTitle, "");

    // With a report form every voucher prints the voucher slip, once per copy, its own kind.
    o = print("POSVCS", "VD1", "");
    EXPECT_EQ(o.slips, (QStringList{"spv_PrintVoucher(D,VD1,N)", "spv_PrintVoucher(D,VD1,N)"}));
    EXPECT_EQ(o.audits.size(), 2);
}

TEST_F(Dispatch, ReadsTheDocumentOfItsOwnBranchAndOrdersLinesByParameter15)
{
    form("POSCSR", "SLIP1", 1);
    const struct {
        const char* code;
        const char* orderBy; // "" = none
    } cases[] = {
        {"0", "T0.RecID"},   {"1", "T0.StockCode"}, {"3", "T1.Food, T0.Description1"}, {"8", "T0.[LineNo]"},
        {"9", "T0.[RecID]"}, {"X", "T0.[RecID]"},   {"80", "T0.[RecID]"},               {"10", ""},
        {"", ""},            {"-1", ""},            {" 1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Session.Params.POS.Set(15, c.code);
        const Outcome o = print("POSCSR", "R300", "ACC1");
        EXPECT_EQ(o.slips, QStringList{"sps1_PrintSlip r0"});
        const QString lines = gData->vQuery2.Text();
        // The header's own branch (003) is the branch of the lines.
        EXPECT_TRUE(lines.contains("T0.Branch = '003' AND T0.TxTp = 'POSCSR' AND T0.DocNo = 'R300'")) << lines.toStdString();
        if (*c.orderBy)
            EXPECT_TRUE(lines.endsWith(QString("'R300'ORDER BY ") + c.orderBy)) << lines.toStdString();
        else
            EXPECT_TRUE(lines.endsWith("'R300'")) << lines.toStdString();
        EXPECT_EQ(PrintFormInfo.srFormBranch, "003");
        EXPECT_FALSE(gData->vQuery1.Active());
    }
}

TEST_F(Dispatch, TheFormsPrinterStaysTheSlipPrinterForTheSession)
{
    form("POSCSH", "PRN1", 1);
    company("UPDATE SYSForms SET FormCode = 'SLIP12', DefaultPrinter = 'FORM-PRN' WHERE FormCode = 'PRN1' ;\r\n"
            "UPDATE SYSDefForms SET FormCode = 'SLIP12' WHERE TxTp = 'POSCSH' ;");
    form("POSASL", "SLIP1", 1);
    Outcome o = print("POSCSH", "C100", "ACC1");
    ASSERT_EQ(sslip_Calls().size(), 1);
    EXPECT_EQ(sslip_Calls()[0].Entry, "sps12_PrintSlip");
    EXPECT_EQ(sslip_Calls()[0].Printer, "FORM-PRN");
    o = print("POSASL", "A200", "ACC1");
    ASSERT_EQ(sslip_Calls().size(), 1);
    EXPECT_EQ(sslip_Calls()[0].Printer, "FORM-PRN");
    EXPECT_EQ(Session.User.DefaultPrinter, "FORM-PRN");
}

TEST_F(Dispatch, MissingDocumentsAndAFailedAuditBatchReportAndGoOn)
{
    form("POSCSH", "SLIP1", 1);
    form("DEBQOT", "QUOTE01", 1);
    DialogRecorder rec;
    Outcome o = print("POSCSH", "NOPE", "ACC1");
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.errors, QStringList{"900002"});
    EXPECT_TRUE(o.slips.isEmpty());
    EXPECT_TRUE(o.audits.isEmpty());
    o = print("DEBQOT", "NOPE", "ACC1");
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.errors, QStringList{"900002"});
    EXPECT_TRUE(o.reports.isEmpty());

    // The audit table gone: the batch fails and is reported, the slips still print.
    company("DROP TABLE SYSPrintAudit ;");
    form("POSASL", "SLIP1", 2);
    o = print("POSASL", "A200", "ACC1");
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.slips, (QStringList{"sps1_PrintSlip r0", "sps1_PrintSlip r1"}));
    EXPECT_EQ(o.errors, (QStringList{"900001", "900001"}));
    EXPECT_TRUE(Session.SQLBatch1.isEmpty());
}

// Every cell of a data grid, row by row.
QStringList gridRows(const QTableView* grid)
{
    QStringList rows;
    const QAbstractItemModel* m = grid->model();
    for (int r = 0; m && r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m->columnCount(); ++c)
            cells << m->headerData(c, Qt::Horizontal).toString() + "=" + m->index(r, c).data().toString();
        rows << cells.join('|');
    }
    return rows;
}

TEST_F(Dispatch, EveryCopyOfAReportPrintsTheSameDocument)
{
    // Two copies of a report whose template asks for a stored message; the
    // user opens the data grids of each copy before closing its viewer.
    const std::string tpl = R"J({"format": "vtx-report", "mainDataset": "SQL01",
      "bands": [{"type": "title", "height": 10, "items": [
        {"type": "expr", "x": 0, "y": 0, "w": 180, "h": 8, "expr": "GetMessage('TIL', 'MSG07') + ' ' + WHName('', '', '01')"},
        {"type": "expr", "x": 0, "y": 8, "w": 180, "h": 8, "expr": "GetDBBranchName('', '') + ' ' + GetDebtorBalance('ACC1', 1)"}]},
        {"type": "detail", "height": 6, "items": [{"type": "field", "x": 0, "y": 0, "w": 60, "field": "Name"}]}]})J";
    ASSERT_TRUE(gData->Veltrix.execWithBlob(
        "INSERT INTO SysReports (CO, ModCode, RepName, Template, Description, SQL01, SQL02, ReportTemplate) VALUES "
        "('01', 'TIL', 'INV2', '', 'Invoice', 'SELECT * FROM #PRTINVHDR', 'SELECT * FROM #PRTINVDET', :tpl)",
        "tpl", db::Blob(tpl.begin(), tpl.end())))
        << gData->Veltrix.lastError().message;
    company("INSERT INTO SYSForms (FormCode, FormName, DefaultPrinter, ReportName) VALUES ('INV2', 'Invoice', '', 'INV2') ;\r\n"
            "INSERT INTO SYSMessage (CO, Branch, ModCode, MsgCode, MsgText) VALUES ('01', '001', 'TIL', 'MSG07', 'Thank you') ;\r\n"
            "UPDATE DOCHeader SET TotalIncl = 115, TotalExcl = 100, TotalVAT = 15 WHERE DocNo = 'C100' ;\r\n"
            "UPDATE DOCDetails SET BasePrice = 115, VATRate = 15, Price = 115 WHERE DocNo = 'C100' ;");
    form("POSCSH", "INV2", 2);

    struct Copy {
        QStringList header, lines;
    };
    std::vector<Copy> copies;
    DialogRecorder rec;
    rec.onShow = [&](TModalForm& m) {
        auto* v = dynamic_cast<TfrmREP000*>(&m);
        if (!v)
            return;
        v->show();
        (void)QTest::qWaitFor([&] { return v->Opened() || !v->isVisible(); }, 20000);
        ASSERT_TRUE(v->Opened());
        QTest::mouseClick(v->btnGrid, Qt::LeftButton);
        copies.push_back({gridRows(v->grdData[0]), gridRows(v->grdData[1])});
        QTest::keyClick(v->focusWidget() ? v->focusWidget() : v, Qt::Key_Escape);
    };
    rec.defaultReply = DialogRecorder::kDriven;
    sr_ResetReportParams();
    ReportRequest.srOutPutType = "V";
    DocPrintRequest = TDocPrintRequest{};
    DocPrintRequest.sdpc_SourceBranch = "001";
    DocPrintRequest.sdpc_TxTp = "POSCSH";
    DocPrintRequest.sdpc_DocNo = "C100";
    DocPrintRequest.sdpc_Account = "ACC1";
    DocPrintRequest.sdpc_RePrint = "Y";
    EXPECT_TRUE(sdpc_PrintControl());
    EXPECT_EQ(rec.errorNumbers(), QStringList{});

    ASSERT_EQ(copies.size(), 2u);
    ASSERT_EQ(copies[0].header.size(), 1);
    EXPECT_TRUE(copies[0].header[0].contains("|Name=Acme|")) << copies[0].header[0].toStdString();
    EXPECT_TRUE(copies[0].header[0].contains("|TotalIncl=115|")) << copies[0].header[0].toStdString();
    ASSERT_EQ(copies[0].lines.size(), 1);
    EXPECT_TRUE(copies[0].lines[0].contains("|BasePriceExcl=100|")) << copies[0].lines[0].toStdString();
    EXPECT_EQ(copies[1].header, copies[0].header);
    EXPECT_EQ(copies[1].lines, copies[0].lines);
}

TEST_F(Dispatch, AVoucherIsReadInTheRequestsBranchAndAMissingOneIsReported)
{
    company("INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, VoucherType, Name, Amount) VALUES "
            "('01', '002', 'VD2', 'D', 'Other Branch', 10), ('01', '002', 'VG2', 'G', 'Other Branch', 20) ;");
    form("POSVCS", "SLIP1", 1);
    for (const char* no : {"VD2", "VG2"}) {
        SCOPED_TRACE(no);
        const auto jobs = printer.jobs.size();
        const Outcome o = print("POSVCS", no, "", "N", "002");
        EXPECT_EQ(o.errors, QStringList{});
        EXPECT_EQ(o.audits, QStringList{kP + "Re-Print Voucher"});
        EXPECT_EQ(printer.jobs.size(), jobs + 1);
    }
    // Not in the request's branch: reported, nothing printed, no audit row.
    const auto jobs = printer.jobs.size();
    const Outcome o = print("POSVCS", "VD2", "", "N", "001");
    EXPECT_EQ(o.errors, QStringList{"900002"});
    EXPECT_TRUE(o.messages.value(0).contains("VD2")) << o.messages.value(0).toStdString();
    EXPECT_TRUE(o.audits.isEmpty());
    EXPECT_EQ(printer.jobs.size(), jobs);
}

TEST_F(Dispatch, ASlipThatCannotBePrintedSaysWhichSettingNamedThePrinter)
{
    printer.failing = {"open"};
    form("POSCSH", "SLIP3", 1);
    Session.User.DefaultPrinterFrom = "the user's default printer (SYSUser.DefaultPrinter of KWPUSER)";
    Outcome o = print("POSCSH", "C100", "ACC1");
    ASSERT_EQ(o.errors, QStringList{"RAW-001"});
    EXPECT_TRUE(o.messages[0].contains("Generic / Text Only")) << o.messages[0].toStdString();
    EXPECT_TRUE(o.messages[0].contains("named by the user's default printer (SYSUser.DefaultPrinter of KWPUSER)"))
        << o.messages[0].toStdString();

    company("UPDATE SYSForms SET DefaultPrinter = 'FORM-PRN' WHERE FormCode = 'SLIP3' ;");
    o = print("POSCSH", "C100", "ACC1");
    ASSERT_EQ(o.errors, QStringList{"RAW-001"});
    EXPECT_TRUE(o.messages[0].contains("FORM-PRN")) << o.messages[0].toStdString();
    EXPECT_TRUE(o.messages[0].contains("named by the print form's printer (SYSForms.DefaultPrinter of SLIP3)"))
        << o.messages[0].toStdString();
}

TEST_F(Dispatch, ASlipWhoseJobFailsIsNotRecordedAsPrinted)
{
    form("POSCSH", "SLIP3", 1);
    for (const char* step : {"open", "write", "endDoc", "close"}) {
        SCOPED_TRACE(step);
        printer.failing = {step};
        Outcome o = print("POSCSH", "C100", "ACC1");
        EXPECT_EQ(o.errors, QStringList{"RAW-001"});
        EXPECT_TRUE(o.audits.isEmpty()) << o.audits.join("|").toStdString();
    }
    printer.failing.clear();
    Outcome o = print("POSCSH", "C100", "ACC1");
    EXPECT_TRUE(o.errors.isEmpty());
    EXPECT_EQ(o.audits.size(), 1);
}

} // namespace
