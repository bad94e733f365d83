#pragma once
// A signed-in session with what receipt slips read: company and branch
// headings, escape strings, parameters, tills, sales reps, transaction
// types, stock items of the stock-sharing branch "002" (the session branch
// is "001"), a memory printer and a pinned clock. loadDocument() reads a
// stored document into gData's vQuery1..vQuery3 the way the dispatcher does.

#include "output/SysSlipCalls.h"
#include "output/SysSlipEngine.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/MemoryPrinter.h"
#include "tests/support/SuiteSession.h"

namespace testsupport {

class SlipSession : public SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        TSessionCompany& co = Session.Company;
        co.COName = "Veltrix Traders (Pty) Ltd";
        co.CORegNo = "2001/012345/07";
        co.COVatNo = "4012345678";
        co.CCYSymbol = "R";
        co.CurrencyCode = "ZAR";
        TSessionBranch& br = Session.Branch;
        br.BRName = "Springs Main Branch";
        br.ShortName = "SPRINGS";
        br.BRBusAddress1 = "1 Main Road";
        br.BRBusAddress2 = "Parkview";
        br.BRBusAddress3 = "";
        br.BRBusAddress4 = "Springs 1559";
        br.BRTel = "011 555 0101";
        br.BRFax = "";
        br.BREmail = "main@example.test";
        br.SHSTK = "002";
        br.SHDEB = "003";
        Session.User.DefAccount = "CASH01";
        Session.User.DefaultPrinter = "SLIP-PRN";
        Session.EscBoldReverseOn = QByteArray("\x1D\x42\x01\x1B\x45\x01", 6);
        Session.EscBoldOn = QByteArray("\x1B\x45\x01", 3);
        Session.EscBoldReverseOff = QByteArray("\x1D\x42\x00\x1B\x45\x00", 6);
        Session.PrtRePrint = 0;
        Session.PrtMsgText.clear();
        slp_SetClock({[] { return QStringLiteral("2026/12/17"); }, [] { return QStringLiteral("10:15:00"); }});
        sslip_ClearCalls();

        common("INSERT INTO vcSysTxTp (Suite, ModCode, TxTp, TxTpDesc) VALUES "
               "('VELTRIX', 'POS', 'POSCSH', 'Cash Sale'), ('VELTRIX', 'POS', 'POSASL', 'Account Sale'), "
               "('VELTRIX', 'POS', 'POSCSR', 'Cash Return'), ('VELTRIX', 'POS', 'POSART', 'Account Return') ;");
        company("INSERT INTO POSTillMaster (CO, Branch, TillNo, Name) VALUES ('01', '001', '004', 'Thandi Cashier'), "
                "('01', '002', '004', 'Wrong Branch Cashier') ;\r\n"
                "INSERT INTO SYSSalesReps (CO, Branch, RepCode, RepName) VALUES ('01', '001', 'REP07', 'Rita Seven') ;");
    }

    void TearDown() override
    {
        slp_SetClock({});
        SuiteSession::TearDown();
    }

public:
    void param(const char* level, int no, const QString& value)
    {
        Session.Params.ParamTable.append(TParamRow{QString::fromLatin1(level), no, QString(), value});
    }

    // Header, lines (in RecID order, with the stock columns the dispatcher
    // joins) and payments of a DOC document of branch "001".
    void loadDocument(const QString& txTp, const QString& docNo)
    {
        const QString key = " WHERE T0.CO = '01' AND T0.Branch = '001' AND T0.TxTp = '" + txTp + "' AND T0.DocNo = '" + docNo + "'";
        TQuery& h = gData->vQuery1;
        h.Close();
        h.SQL = {"SELECT T0.* FROM DOCHeader T0" + key};
        ASSERT_TRUE(h.Open()) << h.ErrorText().toStdString();
        ASSERT_FALSE(h.IsEmpty());
        TQuery& l = gData->vQuery2;
        l.Close();
        l.SQL = {"SELECT T0.*, T1.KitFunction, T1.KitPrint, T1.QtyDecimal FROM DOCDetails T0 "
                 "LEFT JOIN STKMaster T1 ON T1.CO = T0.CO AND T1.Branch = '002' AND T1.StockCode = T0.StockCode "
                 "AND T1.LinkCode = T0.LinkCode" + key + " ORDER BY T0.RecID"};
        ASSERT_TRUE(l.Open()) << l.ErrorText().toStdString();
        TQuery& p = gData->vQuery3;
        p.Close();
        p.SQL = {"SELECT T0.* FROM DOCPayments T0" + key};
        ASSERT_TRUE(p.Open()) << p.ErrorText().toStdString();
    }

    // Stock of the sharing branch, serials, loyalty, and four documents:
    // cash sale "123" on the cash account with a rewards card; account sale
    // "10045" with combos, a kit, serials, discounts and a member; cash
    // return "77" of a named customer with the cents rounded down; account
    // sale "123456789012" with captured ("W") totals.
    void addSampleDocuments()
    {
        company(
            "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, KitFunction, KitPrint, SerialTrack) VALUES "
            "('01', '002', 'STK900', '', 'TOOL KIT DELUXE', 'Y', '2', 'N'), "
            "('01', '001', 'STK900', '', 'TOOL KIT (wrong branch)', 'Y', '1', 'N'), "
            "('01', '002', 'STK901', '', 'HAMMER 500G', '', '', 'N'), "
            "('01', '002', 'STK902', '', 'SCREWDRIVER SET', '', '', 'N'), "
            "('01', '002', 'STK5500', 'STK5500', 'CORDLESS DRILL 18V', '', '1', 'Y') ;\r\n"
            "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitPrintPrice, KitPriceIncl) VALUES "
            "('01', '002', 'STK900', 'STK902', '', 2, 'N', 175), ('01', '002', 'STK900', 'STK901', '', 1, 'Y', 149) ;\r\n"
            "INSERT INTO STKSerialMst (CO, Branch, StockCode, LinkCode, SerialNo, DEBAccount, DEBDocNo, DocTxTp) VALUES "
            "('01', '001', 'STK5500', 'STK5500', 'RY18-00412', 'ACC001', '10045', 'POSASL'), "
            "('01', '001', 'STK5500', 'STK5500', 'RY18-00413', 'ACC001', '10045', 'POSASL'), "
            "('01', '001', 'STK5500', 'STK5500', 'RY18-00999', 'ACC001', '10046', 'POSASL') ;\r\n"
            "INSERT INTO POSVIPTxan (CO, VIPNo, DrCr, Points) VALUES ('01', 1001, 'D', 500), ('01', 1001, 'C', 80) ;\r\n"
            "INSERT INTO POSVIPProgress (SeqNo, Description, Level, MaxLevel) VALUES (1, 'Silver', 0, 499), (2, 'Gold', 500, 999) ;");

        // A cash sale on the till's own cash account, with a rewards card.
        company("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, Name, TranDate, TranTime, "
                "Notes, DeliveryAddress1, TotalExcl, TotalVAT, TotalIncl, Tendered, TenderChange, Cash, UField3, UField4) VALUES "
                "('01', '001', '001', 'POSCSH', '004', '123', 'CASH01', 'CASH SALE', '2026/12/14', '08:05:10', "
                "'not printed for the cash account', 'nor this', 56.07, 8.41, 64.48, 100, 35.52, 64.48, "
                "'Balance:R 120.50#brThank you for shopping#brSee you soon', 'ORVANE-CARD-7788') ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, Quantity, Price, PackSize, "
                "LineTotalIncl, BasePrice, Weight) VALUES "
                "('01', '001', 'POSCSH', '123', 'STK100', '', 'WHITE BREAD 700G', 2, 15.99, 'EACH', 31.98, 17.49, 1.4), "
                "('01', '001', 'POSCSH', '123', 'STK200', 'LNK200', 'MILK 2L', 1, 32.5, '2L', 32.5, 32.5, 2.05) ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, Quantity, FreeLineInd, PackSize) VALUES "
                "('01', '001', 'POSCSH', '123', 'STK150', '', 'SWEETS MIX', 1, 'Y', 'EACH') ;");

        // An account sale: combos, a kit, serial numbers, discounts, a member.
        company("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, Name, TranDate, TranTime, "
                "SalesRep, Reference, VATNumber, BaseType, BaseRef, LicenseNo, LicenseExpDate, Notes, DeliveryAddress1, "
                "DeliveryAddress3, TotalExcl, TotalVAT, TotalIncl, TotalLineDisc, LoyaltyPnts, UField4) VALUES "
                "('01', '001', '001', 'POSASL', '004', '10045', 'ACC001', 'Acme Hardware CC', '2026/12/15', '14:30:00', "
                "'REP07', 'PO-7781', '4099887766', 'DEBQOT', 'Q2051', 'LIC-55', '2027/06/30', '  Deliver to back gate  ', "
                "'12 Dock Street', 'Germiston', 3025.39, 453.81, 3479.20, 279.80, 42, 'VIP-MemberNo-1001-CardNo-88442211') ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, Quantity, Price, PackSize, "
                "LineTotalIncl, BasePrice, Weight, PromotionType, Text1, Text2, SplitUnits, SplitPriceExcl, SplitPriceIncl, "
                "StockType, DiscountType, DiscountValue, LineDiscount, Promotion, PromotionCode, NoOfBox, BarCode) VALUES "
                "('01', '001', 'POSASL', '10045', 'STK300', '', 'BOEREWORS 1KG', 2, 50, 'KG', 100, 50, 2, 'G', 'C1', 'BRAAI COMBO', 2, 86.96, 100, 'N', '', 0, 0, '', '', 0, ''), "
                "('01', '001', 'POSASL', '10045', 'STK900', '', 'TOOL KIT DELUXE', 1, 499, 'SET', 499, 499, 3.5, '', '', '', 0, 0, 0, 'K', '', 0, 0, '', '', 0, ''), "
                "('01', '001', 'POSASL', '10045', 'STK301', '', 'CHARCOAL 4KG', 3, 0, 'BAG', 0, 0, 12, 'G', 'C1', 'BRAAI COMBO', 3, 86.96, 100, 'N', '', 0, 0, '', '', 0, ''), "
                "('01', '001', 'POSASL', '10045', 'STK5500', 'STK5500', 'CORDLESS DRILL 18V', 2, 1299, 'EACH', 2338.2, 1299, 3, '', '', '', 0, 0, 0, 'N', 'P', 10, 259.8, '', '', 0, ''), "
                "('01', '001', 'POSASL', '10045', 'STK700', '', 'TILES 600X600', 4, 50, 'M2', 180, 55, 40, 'V', '', '', 0, 0, 0, 'N', 'V', 5, 20, 'Y', 'VAR01', 2, '6009876543210'), "
                "('01', '001', 'POSASL', '10045', 'STK800', '', 'GAS CYLINDER 9KG', 1, 0, 'EACH', 0, 0, 9, '', '', '', 0, 0, 0, 'E', '', 0, 0, '', '', 0, '') ;");

        // A cash return to a named customer with the cents rounded down, printed again.
        company("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, Name, TranDate, TranTime, "
                "TotalExcl, TotalVAT, TotalIncl, RoundingDown, Tendered, Cash) VALUES "
                "('01', '001', '001', 'POSCSR', '004', '77', 'ACC002', 'Bongani Dlamini', '2026/12/16', '16:45:59', "
                "86.99, 13.05, 100.04, 0.04, 100, 100) ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, Quantity, Price, PackSize, "
                "LineTotalIncl, BasePrice) VALUES "
                "('01', '001', 'POSCSR', '77', 'STK120', '', 'KETTLE 1.7L CORDLESS', 1, 100.04, 'EACH', 100.04, 100.04) ;");

        // An account sale with captured ("W") totals and lines and a long number.
        company("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, Name, TranDate, TranTime, "
                "TotalExcl, TotalVAT, TotalIncl, Status, ManTotal, ManVAT, ManDiscount, FinalTotal, Tendered, Cash) VALUES "
                "('01', '001', '001', 'POSASL', '004', '123456789012', 'ACC001', 'Acme Hardware CC', '2026/12/17', '09:00:00', "
                "1, 1, 1, 'W', 230, 30, 0, 230, 999, 999) ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, LinkCode, Description1, Quantity, Price, PackSize, "
                "LineTotalIncl, Status, ManQty, ManPrice, ManTotal) VALUES "
                "('01', '001', 'POSASL', '123456789012', 'STK130', '', 'CEMENT 50KG', 9, 9, 'BAG', 81, 'W', 2.5, 92, 230) ;");
    }

    // The job printed by one call of a slip entry.
    QByteArray printed(void (*entry)(), const QString& txTp, const QString& docNo)
    {
        loadDocument(txTp, docNo);
        const auto before = printer.jobs.size();
        entry();
        EXPECT_EQ(printer.jobs.size(), before + 1);
        return printer.jobs.size() > before ? printer.jobs.back()->bytes : QByteArray();
    }

    MemoryPrinter printer;
};

} // namespace testsupport
