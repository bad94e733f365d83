// Vouchers, currency vouchers, dispatch notes, till payouts, debtor refunds
// and cage slips on real rows of an embedded company database, printed into
// a memory printer and held against golden byte files.

#include "output/SysCagePrint.h"
#include "output/SysPrtDisb.h"
#include "output/SysPrtSlipDebRefund.h"
#include "output/SysPrtSlip_Dispatch1.h"
#include "output/SysPrtVoucher.h"
#include "output/SysPrt_CCYVoucher.h"
#include "output/SysReport.h"
#include "tests/support/Golden.h"
#include "tests/support/SlipFixture.h"

namespace {

using testsupport::decodeSlip;
using testsupport::DialogRecorder;

class SpecialSlips : public testsupport::SlipSession {
public:
    void SetUp() override
    {
        SlipSession::SetUp();
        Session.Company.COParam80 = "USD";
        company(
            "INSERT INTO POSVouchers (CO, VoucherBranch, VoucherNo, VoucherType, DateCreated, VoucherExpDate, Amount, DocTxTp, DocNo, "
            "TillNo, Account, Name, Description, ReferenceNo, VoucherKey, ExternalNo, CCYCode, CCYAmount, CCYRate) VALUES "
            "('01', '001', 'RV000412', 'R', '2024/01/01', '2024/03/31', 149.5, 'POSCSR', '10051', '004', 'ACC001', 'Acme Hardware CC', "
            "'Faulty kettle', 'RMA-7', 'KEY-412', '', '', 0, 0), "
            "('01', '001', 'PV000001', 'P', '2026/12/01', '2027/12/01', 300, '', '', '004', '', 'Mrs M. Mokoena', 'Pension', '', '', '', '', 0, 0), "
            "('01', '001', 'GV000009', 'G', '2026/12/01', '', 250, 'POSCSH', '99999', '004', '', 'Gift for Thabo', '', '', '', '', '', 0, 0), "
            "('01', '001', 'AV000003', 'A', 'not a date', '2026/12/31', 100, '', '', '004', '', 'ATM Client', '', '', '', '7', '', 0, 0), "
            "('01', '001', 'CV000033', 'D', '2026/12/16', '', 185, '', '', '004', '', 'John Tourist', '', '', '', '', 'USD', 10, 18.5), "
            "('01', '002', 'CV000033', 'D', '2026/12/16', '', 999, '', '', '004', '', 'Other Branch', '', '', '', '', 'EUR', 1, 1) ;\r\n"
            "INSERT INTO DOCHeader (CO, Branch, TxTp, DocNo, SalesRep) VALUES ('01', '003', 'POSCSR', '10051', 'REP07') ;\r\n"
            "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, Quantity, Price, LineTotalIncl) VALUES "
            "('01', '003', 'POSCSR', '10051', 'STK120', '', 'KETTLE 1.7L CORDLESS', 1, 149.5, 149.5), "
            "('01', '003', 'POSCSR', '10051', 'STK121', 'LNK121', 'KETTLE DESCALER', 2, 0, 0) ;\r\n"
            "INSERT INTO DEBDispHdr (CO, Branch, Account, Name, DocNo, DispatchNo, DispDate, DTOTime, Address1, Address2, WH, Notes) VALUES "
            "('01', '003', 'ACC001', 'Acme Hardware CC', '10045', '5012', '2026/12/16', '15:20:00', '', 'Unit 4, Dock Street', '01', 'Call before delivery') ;\r\n"
            "INSERT INTO DEBDispDet (CO, Branch, Account, DispatchNo, StockCode, LinkCode, Description1, Quantity) VALUES "
            "('01', '003', 'ACC001', '5012', 'STK5500', 'STK5500', 'CORDLESS DRILL 18V', 2), "
            "('01', '003', 'ACC001', '5012', 'STK700', '', 'TILES 600X600', 0), "
            "('01', '003', 'ACC001', '5012', 'STK300', '', 'BOEREWORS 1KG', 2.5) ;\r\n"
            "INSERT INTO SYSWH (CO, Branch, WH, WHName) VALUES ('01', '002', '01', 'Main Store Warehouse'), ('01', '001', '01', 'Wrong') ;\r\n"
            "INSERT INTO POSPayOuts (CO, Branch, TillNo, DocNo, TxTp, PayDate, Paytime, Payee, Details, Reference, Amount, GLAcNo, SAPGLAcNo) VALUES "
            "('01', '001', '004', 'D0107', 'POSDBP', '2026/12/16', '10:00:00', 'City Cleaners', 'Window cleaning', 'INV-88', 150, '', ''), "
            "('01', '001', '004', 'D0108', 'POSDSR', '2026/12/16', '10:30:00', 'Head Office', 'Float top-up', 'HO-1', 500, '', ''), "
            "('01', '001', '004', 'R0031', 'DEBRFN', '2026/12/16', '11:00:00', '', 'Overpayment', 'RF-31', 75.25, 'DEBPAY', 'ACC001') ;\r\n"
            "INSERT INTO POSTillCCYTxans (CO, Branch, TxTp, DocNo, CCYCode, CCYAmount) VALUES "
            "('01', '001', 'POSDBP', 'D0107', 'ZAR', 100), ('01', '001', 'POSDBP', 'D0107', 'USD', 50), "
            "('01', '001', 'DEBRFN', 'R0031', 'ZAR', 75.25) ;\r\n"
            "INSERT INTO DEBMaster (CO, Branch, Account, Name) VALUES ('01', '003', 'ACC001', 'Acme Hardware CC'), ('01', '001', 'ACC001', 'Wrong Branch') ;");
    }

    QByteArray job(const std::function<void()>& print)
    {
        const auto before = printer.jobs.size();
        print();
        return printer.jobs.size() > before ? printer.jobs.back()->bytes : QByteArray();
    }
};

TEST_F(SpecialSlips, GoldenSlips)
{
    param("CO", 22, "N");
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"voucher_returns", [] { spv_PrintVoucher("G", "RV000412", "N"); }},
        {"voucher_pension_duplicate", [] { spv_PrintVoucher("G", "PV000001", "Y"); }},
        {"voucher_currency", [] { spvccy_PrintVoucher("D", "CV000033", "N"); }},
        {"dispatch_note",
         [] {
             ss_Disp1_HdrWhere = ss_Disp1_DetWhere = " WHERE [CO] = '01' AND [Branch] = '003' AND [Account] = 'ACC001' AND [DispatchNo] = '5012'";
             ss_Disp1_PrintDispatchNote();
         }},
        {"payout_disbursement_currencies",
         [] {
             Session.Company.COParam30 = "Y";
             sdbp_PrintDisbursement("D0107", "POSDBP");
         }},
        {"payout_replenishment", [] { sdbp_PrintDisbursement("D0108", "POSDSR"); }},
        {"debtor_refund",
         [] {
             sdrf_DocNo = "R0031";
             sdrf_TxTp = "DEBRFN";
             sdrf_PrintRefund();
         }},
    };
    for (const auto& [name, print] : cases) {
        SCOPED_TRACE(name);
        Session.Company.COParam30.clear();
        DialogRecorder rec;
        testsupport::expectGolden(name, job(print));
        EXPECT_TRUE(rec.shown.empty()) << rec.errorNumbers().join(",").toStdString();
    }
}

TEST_F(SpecialSlips, VoucherEdgeCases)
{
    DialogRecorder rec;
    // Returns: two slips, each with its own cut and drawer command; the items on the internal copy.
    QString t = decodeSlip(job([] { spv_PrintVoucher("G", "RV000412", "N"); }));
    EXPECT_EQ(t.count("<ESC m>"), 2);
    EXPECT_EQ(t.count("<ESC p '1'>"), 2);
    EXPECT_LT(t.indexOf("CUSTOMER COPY"), t.indexOf("INTERNAL COPY"));
    EXPECT_GT(t.indexOf("** END OF ITEMS LIST **"), t.indexOf("INTERNAL COPY"));
    EXPECT_TRUE(t.contains("VOUCHER VALID FOR 90 DAYS ONLY"));
    EXPECT_TRUE(t.contains("Salesrep.....: REP07/Rita Seven"));
    EXPECT_TRUE(t.contains("<GS k CODE39 \"RV000412\">"));
    // The voucher key instead of the number.
    param("CO", 22, "Y");
    EXPECT_TRUE(decodeSlip(job([] { spv_PrintVoucher("G", "RV000412", "N"); })).contains("<GS k CODE39 \"KEY-412\">"));
    // No issuing document: no sales rep line, also right after a voucher that had one.
    t = decodeSlip(job([] { spv_PrintVoucher("G", "GV000009", "N"); }));
    EXPECT_FALSE(t.contains("Salesrep"));
    EXPECT_TRUE(t.contains("Issuer Name...  :********** "));
    EXPECT_TRUE(t.contains("VOUCHER VALID FOR 0 DAYS ONLY")); // no expiry date
    // A creation date that is no date gives no validity instead of failing.
    t = decodeSlip(job([] { spv_PrintVoucher("G", "AV000003", "N"); }));
    EXPECT_TRUE(t.contains("VOUCHER VALID FOR 0 DAYS ONLY"));
    EXPECT_TRUE(t.contains("Auth No...  : 7"));
    // Pension: no reason, signature or validity lines.
    t = decodeSlip(job([] { spv_PrintVoucher("G", "PV000001", "N"); }));
    EXPECT_FALSE(t.contains("Signature"));
    EXPECT_FALSE(t.contains("VALID FOR"));
    // Unknown voucher: nothing printed, each reported once.
    const auto jobs = printer.jobs.size();
    spv_PrintVoucher("G", "NOSUCH", "N");
    spvccy_PrintVoucher("D", "NOSUCH", "N");
    EXPECT_EQ(printer.jobs.size(), jobs);
    EXPECT_EQ(rec.errorNumbers(), (QStringList{"900002", "900002"}));
    rec.shown.clear();
    // The currency voucher of this branch, its amounts as text, the drawer always.
    t = decodeSlip(job([] { spvccy_PrintVoucher("D", "CV000033", "N"); }));
    EXPECT_TRUE(t.contains("John Tourist [USD] 10.00"));
    EXPECT_TRUE(t.contains("ZAR : 185.00         Rate: 18.5000"));
    EXPECT_FALSE(t.contains("Other Branch"));
    EXPECT_TRUE(t.contains("<DRAWER PULSE>"));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SpecialSlips, CurrencyCodeIsTextNeverAFormat)
{
    Session.Company.CurrencyCode = "%s%n%d";
    DialogRecorder rec;
    const QString t = decodeSlip(job([] { sdbp_PrintDisbursement("D0108", "POSDSR"); }));
    EXPECT_TRUE(t.contains("%s%n%d 500.00    \n")) << t.toStdString();
}

TEST_F(SpecialSlips, PayoutsDispatchAndRefundEdgeCases)
{
    DialogRecorder rec;
    QString t = decodeSlip(job([] { sdbp_PrintDisbursement("D0107", "POSDBP"); }));
    EXPECT_TRUE(t.indexOf("CASHIERS COPY") < t.indexOf("Recipient Signature") &&
                t.indexOf("Recipient Signature") < t.indexOf("RECEIPIENT COPY") &&
                t.indexOf("RECEIPIENT COPY") < t.indexOf("Supervisor Signature"));
    EXPECT_FALSE(t.contains("PAYOUT VALUES")); // company parameter 30 not "Y"
    EXPECT_TRUE(t.contains("ZAR 150.00    \n"));
    t = decodeSlip(job([] { sdbp_PrintDisbursement("D0108", "POSDSR"); }));
    EXPECT_TRUE(t.contains("TILL REPLENISHMENT"));
    EXPECT_FALSE(t.contains("DISBURSEMENT"));
    // With the split and no currency rows: no block.
    Session.Company.COParam30 = "Y";
    EXPECT_FALSE(decodeSlip(job([] { sdbp_PrintDisbursement("D0108", "POSDSR"); })).contains("PAYOUT VALUES"));

    ss_Disp1_HdrWhere = ss_Disp1_DetWhere = " WHERE [CO] = '01' AND [Branch] = '003' AND [Account] = 'ACC001' AND [DispatchNo] = '5012'";
    t = decodeSlip(job([] { ss_Disp1_PrintDispatchNote(); }));
    EXPECT_FALSE(t.contains("Delivery Address:"));
    EXPECT_TRUE(t.contains("Unit 4, Dock Street"));
    EXPECT_FALSE(t.contains("TILES 600X600"));
    EXPECT_TRUE(t.contains("Lines Dispatched : <GS B 01><ESC E 01> 2 <GS B 00><ESC E 00>"));
    EXPECT_TRUE(t.contains("Warehouse   : 01 - Main Store Wareh\n"));

    sdrf_DocNo = "R0031";
    sdrf_TxTp = "DEBRFN";
    t = decodeSlip(job([] { sdrf_PrintRefund(); }));
    EXPECT_EQ(t.count("Account: ACC001\nAcme Hardware CC\n"), 2);
    EXPECT_TRUE(rec.shown.empty());

    // A payout that is not there is reported and nothing printed.
    const auto jobs = printer.jobs.size();
    sdbp_PrintDisbursement("D9999", "POSDBP");
    EXPECT_EQ(printer.jobs.size(), jobs);
    EXPECT_EQ(rec.errorNumbers(), QStringList{"100397"});
}

class CageSlips : public SpecialSlips {
public:
    void SetUp() override
    {
        SpecialSlips::SetUp();
        addSampleDocuments();
        company("INSERT INTO STKCageMst (CO, Branch, CageCode, Description, NetPrinter) VALUES "
                "('01', '002', 'CG02', 'TOBACCO CAGE', 'CAGE-PRN-2'), ('01', '002', 'CG01', 'LIQUOR CAGE', 'CAGE-PRN-1'), "
                "('01', '001', 'CG09', 'WRONG BRANCH', 'X') ;\r\n"
                "INSERT INTO STKCageItems (CO, Branch, CageCode, StockCode, LinkCode) VALUES "
                "('01', '002', 'CG01', 'STK200', 'LNK200'), ('01', '002', 'CG02', 'STK100', ''), ('01', '002', 'CG02', 'STK150', 'stk150') ;");
        sr_ResetFormParams();
        PrintFormInfo.srFormBranch = "001";
        PrintFormInfo.srFormTxTp = "POSCSH";
        PrintFormInfo.srFormDocNo = "123";
        ReportRequest.srDocNo = "123";
    }

    int audits()
    {
        auto r = gData->Veltrix.query("SELECT COUNT(*) AS n FROM SYSPrintAudit WHERE Comment = '[SysDocPrintControl] - Print Cage Dispatching Slip'");
        return r ? static_cast<int>(r->value(0, "n").toInt()) : -1;
    }
};

TEST_F(CageSlips, OnlyTheTillsCageIsPrintedOnItsPrinter)
{
    param("TIL", 93, "CG01");
    DialogRecorder rec;
    QStringList linesAtReport;
    rec.onShow = [&](TModalForm&) {
        auto r = gData->Veltrix.query("SELECT CageName, PrintCode, Quantity FROM #PRTCAGELINES");
        for (std::size_t i = 0; r && i < r->recordCount(); ++i)
            linesAtReport << QString::fromStdString(r->value(i, "CageName").toString() + "/" + r->value(i, "PrintCode").toString() + "/" +
                                                    r->value(i, "Quantity").toString());
    };
    const int runs = sr_ReportRunCount();
    EXPECT_TRUE(scage_PrintCageSlips());
    EXPECT_EQ(sr_ReportRunCount(), runs + 1);
    EXPECT_EQ(sr_LastReportRun().ModCode, "TIL");
    EXPECT_EQ(sr_LastReportRun().RepName, "U_SLIP_CAGE01");
    EXPECT_EQ(linesAtReport, QStringList{"LIQUOR CAGE/LNK200/1"});
    EXPECT_EQ(audits(), 1);
    EXPECT_EQ(Session.User.DefaultPrinter, "CAGE-PRN-1");
    EXPECT_EQ(Session.PrtCopies, 1);
    EXPECT_EQ(Session.PrtDirectPrint, "Y");
    // The temp table is gone afterwards.
    EXPECT_FALSE(static_cast<bool>(gData->Veltrix.query("SELECT * FROM #PRTCAGELINES")));
}

TEST_F(CageSlips, NoTillCageOrNoMatchingItemsPrintNothing)
{
    DialogRecorder rec;
    const int runs = sr_ReportRunCount();
    EXPECT_TRUE(scage_PrintCageSlips()); // till parameter 93 empty
    company("DELETE FROM STKCageItems WHERE StockCode <> 'STK150'"); // only a case-different link code left
    param("TIL", 93, "CG02");
    EXPECT_TRUE(scage_PrintCageSlips());
    EXPECT_EQ(sr_ReportRunCount(), runs);
    EXPECT_EQ(audits(), 0);
    EXPECT_EQ(Session.User.DefaultPrinter, "SLIP-PRN");
}

} // namespace
