// The report print tables and the two row builders on the demo databases
// (ACC001 signed in): the tables' layouts, and what the builders compute for
// documents and orders written into the demo for each case.

#include "output/SysDocPrintControl.h"
#include "output/SysReport.h"
#include "session/SysTempTables.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DemoSession.h"

#include <cmath>

namespace {

using testsupport::DialogRecorder;
namespace fs = std::filesystem;

QString corpusText(const std::string& name)
{
    return testsupport::corpusText("output_print.sql", name);
}

} // namespace

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

TEST(PrintTableValues, DocBarCodeAndDocumentKind)
{
    EXPECT_EQ(sdpc_DocBarCode("12345"), "610000012345");
    EXPECT_EQ(sdpc_DocBarCode("ABCDEFGHIJKL"), "61ABCDEFGHIJ");
    EXPECT_EQ(sdpc_DocBarCode("  600001 "), "610000600001");
    const std::pair<const char*, const char*> kinds[] = {
        {"Pro-Forma Invoice", "P"}, {"Picking Slip", "K"}, {"Quotation", "Q"}, {"Sales Order", "S"},
        {"Receipt", "R"},           {"Invoice", ""},       {"", ""},           {"quotation", ""},
    };
    for (const auto& [title, kind] : kinds)
        EXPECT_EQ(sdpc_DocKind(title), kind) << title;
}

class PrintTables : public testsupport::DemoSession {
protected:
    void SetUp() override
    {
        DemoSession::SetUp();
        if (HasFatalFailure())
            return;
        // Items of the cases: a kit of two components, a serial-tracked drill,
        // a service line, each with stock on hand in the branch's warehouse.
        exec("INSERT INTO STKMaster (CO, Branch, StockType, StockCode, LinkCode, Description1, Description2, VATCode, Units, "
             "SugSell, Food, Category1, SerialTrack) VALUES "
             "('01', '001', 'K', 'KIT1', 'KIT1', 'Breakfast hamper', '', '01', 1, 0, 'DRY', 'HAMPER', 'N'), "
             "('01', '001', 'S', 'CMP1', 'CMP1', 'Sugar 2kg', '', '01', 1, 23, 'DRY', 'SUGAR', 'N'), "
             "('01', '001', 'S', 'CMP2', 'CMP2', 'Tea 100s', '', '01', 1, 0, 'DRY', 'TEA', 'N'), "
             "('01', '001', 'S', 'DRL1', 'DRL1', 'Cordless drill', '', '01', 2, 0, 'HW', 'TOOLS', 'Y'), "
             "('01', '001', 'H', 'SRV1', 'SRV1', 'Delivery fee', '', '01', 1, 0, 'SRV', 'FEES', 'N') ;\r\n"
             "INSERT INTO STKKitMaster (CO, Branch, StockCode, KitStockCode, KitLinkCode, KitQty, KitPrintPrice, KitPriceExcl, "
             "KitPriceIncl) VALUES ('01', '001', 'KIT1', 'CMP1', 'CMP1', 2, 'Y', 10, 11.5), "
             "('01', '001', 'KIT1', 'CMP2', 'CMP2', 1, 'N', 0, 0) ;\r\n"
             "INSERT INTO STKBalance (CO, Branch, StockCode, WH, Onhand, SalesOrder) VALUES "
             "('01', '001', 'KIT1', '01', 5, 1), ('01', '001', 'DRL1', '01', 6, 4), ('01', '001', 'DRL1', '02', 2, 0), "
             "('01', '001', 'SRV1', '01', 9, 0) ;\r\n"
             "INSERT INTO STKSerialMst (CO, Branch, StockCode, LinkCode, SerialNo, DEBAccount, DEBDocNo, DocTxTp) VALUES "
             "('01', '001', 'DRL1', 'DRL1', 'SN-1', 'ACC001', 'T100', 'POSASL'), "
             "('01', '001', 'DRL1', 'DRL1', 'SN-2', 'ACC001', 'T100', 'POSASL'), "
             "('01', '001', 'DRL1', 'DRL1', 'SN-3', 'ACC002', 'X9', 'POSASL') ;\r\n"
             "INSERT INTO DEBContacts (CO, Branch, DebtorType, Account, EMail, MailInv) VALUES "
             "('01', '001', 'D', 'ACC001', 'greenway.example', 'Y'), ('01', '001', 'D', 'ACC001', 'extra@x.example', 'N') ;");
        // A document of each VAT indicator; T101 was changed by hand (Status "M").
        exec("INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Name, VATIndicator, Status, SalesRep, "
             "TotalVAT, TotalExcl, TotalIncl, DocDiscount, Profit, Cash, MANVAT, MANTotal, MANDiscount, MANProfit, FinalTotal, "
             "UField1, UField3, UField4, LoyaltyPnts, TranDate) VALUES "
             "('01', '001', '001', 'POSASL', 'T100', 'ACC001', 'Greenway Supermarket', 'I', '0', 'REP01', 15, 100, 115, 1, 20, "
             "0, 0, 0, 0, 0, 0, '" + QString(240, 'u') + "', '', '', 0, '2026/12/17'), "
             "('01', '001', '001', 'POSCSH', 'T101', 'CASH', 'Cash Sales', 'E', 'M', '', 15, 100, 115, 1, 20, 115, 3, 23, 2, "
             "5, 23, '', '', '', 0, '2026/12/17') ;\r\n"
             "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, [LineNo], StockCode, LinkCode, Description1, StockType, Quantity, "
             "BasePrice, VATRate, VATIndicator, PriceExcl, PriceIncl, LineDiscount, Units, WH, SalesRep) VALUES "
             "('01', '001', 'POSASL', 'T100', 1, 'KIT1', 'KIT1', 'Breakfast hamper', 'K', 0, 115, 15, 'I', 100, 115, 23, 1, '01', 'REP01'), "
             "('01', '001', 'POSASL', 'T100', 2, 'DRL1', 'DRL1', 'Cordless drill', 'S', 2, 230, 15, 'E', 200, 230, 20, 2, '01', ''), "
             "('01', '001', 'POSASL', 'T100', 3, 'SRV1', 'SRV1', 'Delivery fee', 'H', 1, 50, 15, 'I', 43.48, 50, 5, 1, '01', ''), "
             "('01', '001', 'POSCSH', 'T101', 1, 'CMP1', 'CMP1', 'Sugar 2kg', 'S', 1, 115, 15, 'E', 115, 132.25, 0, 1, '01', '') ;");
        signIn("ACC001", "GREEN01");
        Session.Params.BRANCH.Set(1, "01");
    }

    // The dispatcher's part before the builder: request, print form, document.
    bool readDoc(const QString& txTp, const QString& docNo, const QString& formTxTp, const QString& title = {})
    {
        DocPrintRequest = TDocPrintRequest{};
        DocPrintRequest.sdpc_SourceBranch = "001";
        DocPrintRequest.sdpc_TxTp = txTp;
        DocPrintRequest.sdpc_DocNo = docNo;
        DocPrintRequest.sdpc_RePrint = "Y";
        DocPrintRequest.sdpc_DocTitle = title;
        DocPrintState = TDocPrintState{};
        sr_ResetReportParams();
        sr_ResetFormParams();
        ReportRequest.srAccount = "ACC001";
        PrintFormInfo.srFormTxTp = formTxTp;
        PrintFormInfo.srFormBranch = "001";
        PrintFormInfo.srFormDocNo = docNo;
        PrintFormInfo.srReportName = "INV01";
        PrintFormInfo.srMsgText = "Thank you";
        Session.PrtReportName = "INV01";
        return sdpc_Read_Document() && sdpc_Create_PrintTables();
    }
    db::Result hdr() { return sessionRows("SELECT * FROM #PRTINVHDR"); }
    db::Result det() { return sessionRows("SELECT * FROM #PRTINVDET ORDER BY [LineNo], RecID"); }
    // A query's text as the corpus keeps it (plain line ends, no trailing blanks).
    static QString text(const TQuery& q)
    {
        QString t = q.Text();
        t.remove('\r');
        while (t.endsWith(' '))
            t.chop(1);
        return t;
    }
    static double num(const db::Result& r, std::size_t row, const char* col) { return r.value(row, col).toDouble(); }
    static std::string str(const db::Result& r, std::size_t row, const char* col) { return r.value(row, col).toString(); }
};

TEST_F(PrintTables, LayoutsAreTheTemplatesInterface)
{
    int n = 0;
    for (const char* table : {"PRTINVHDR", "PRTINVDET", "PRTINVSER", "PRTINVKIT"}) {
        ++n;
        CreateTempTable(table);
        for (const TPrintColumn& c : sdpc_PrintTableColumns(table))
            AddTempTableField(c.name, c.type, c.size);
        ASSERT_TRUE(ExecCreateTempTable());
        EXPECT_EQ(gData->vUpdSQL.Text(), corpusText("SysTempTables.ExecCreateTempTable." + std::to_string(n))) << table;
    }
    EXPECT_EQ(sdpc_PrintTableColumns("PRTINVHDR").size(), 113);
    EXPECT_EQ(sdpc_PrintTableColumns("PRTINVDET").size(), 76);
    EXPECT_TRUE(sdpc_Create_PrintTables());
    sdpc_Drop_PrintTables();
    EXPECT_FALSE(gData->Veltrix.query("SELECT * FROM #PRTINVDET").has_value());
}

TEST_F(PrintTables, DocumentBuilderComputations)
{
    DialogRecorder rec;
    Session.Params.POS.Set(17, "Y");
    ASSERT_TRUE(readDoc("POSASL", "T100", "POSASL", "Invoice"));
    EXPECT_EQ(text(gData->vQuery1), corpusText("SysDocPrintControl.sdpc_Read_Document.1").replace("10045", "T100"));
    EXPECT_EQ(text(gData->vQuery2), corpusText("SysDocPrintControl.sdpc_Read_Document.2").replace("10045", "T100"));
    EXPECT_EQ(text(gData->vQuery3), corpusText("SysDocPrintControl.sdpc_Read_Document.5").replace("10045", "T100"));
    ASSERT_TRUE(sdpc_Write_DocPrintTables());
    EXPECT_EQ(rec.errorNumbers(), QStringList{});

    db::Result h = hdr();
    ASSERT_EQ(h.recordCount(), 1u);
    EXPECT_EQ(str(h, 0, "DocBarCode"), "61000000T100");
    EXPECT_EQ(str(h, 0, "DOCType"), "");
    EXPECT_EQ(str(h, 0, "RePrint"), "Y");
    EXPECT_EQ(str(h, 0, "RPrt"), "Y");
    EXPECT_EQ(str(h, 0, "Message"), "Thank you");
    EXPECT_EQ(str(h, 0, "PrintPrices"), "Y");
    EXPECT_EQ(str(h, 0, "TradeName"), "Greenway Fresh");
    EXPECT_EQ(str(h, 0, "SalesrepName"), "Sales Desk");
    EXPECT_EQ(str(h, 0, "SalesrepTelephone"), "011 555 0110");
    // Contacts that mail invoices join the list unless it already holds them.
    EXPECT_EQ(str(h, 0, "Email"), "accounts@greenway.example;manager@greenway.example");
    EXPECT_EQ(DefMailTo, "accounts@greenway.example;manager@greenway.example");
    // A user field holds on the print what the document holds.
    EXPECT_EQ(str(h, 0, "UField1"), std::string(240, 'u'));
    EXPECT_EQ(num(h, 0, "TotalIncl"), 115);
    EXPECT_EQ(num(h, 0, "DOCDiscount"), 1);
    // Not the cash account: the account's balance from the statement procedure.
    EXPECT_NE(num(h, 0, "DEBBalance"), 0);
    EXPECT_EQ(num(h, 0, "DEBBalance"), std::round(num(h, 0, "DEBBalance") * 100) / 100);

    db::Result d = det();
    ASSERT_EQ(d.recordCount(), 5u); // kit line and its two components, drill, fee
    // Kit line: quantity 0 is written as 1, its discount per unit is the whole line discount.
    EXPECT_EQ(num(d, 0, "Quantity"), 1);
    EXPECT_EQ(num(d, 0, "DiscountIncl"), 23);
    EXPECT_EQ(num(d, 0, "DiscountExcl"), 20);
    EXPECT_EQ(num(d, 0, "NettPriceIncl"), 92);
    EXPECT_EQ(num(d, 0, "NettPriceExcl"), 80);
    // Header indicator "I": the base price includes VAT.
    EXPECT_EQ(num(d, 0, "BasePriceIncl"), 115);
    EXPECT_EQ(num(d, 0, "BasePriceExcl"), 100);
    EXPECT_EQ(str(d, 0, "SalesrepName"), "Sales Desk");
    EXPECT_EQ(num(d, 0, "Onhand"), 5);
    EXPECT_EQ(num(d, 0, "SalesOrder"), 1);
    EXPECT_EQ(str(d, 0, "KitStockCode"), "");
    EXPECT_EQ(str(d, 1, "KitStockCode"), "CMP1");
    EXPECT_EQ(str(d, 1, "KITDescription1"), "Sugar 2kg");
    EXPECT_EQ(num(d, 1, "KITQty"), 2);
    EXPECT_EQ(num(d, 1, "KITQuantity"), 0); // the line's quantity as stored
    EXPECT_EQ(str(d, 1, "KitPrintPrice"), "Y");
    EXPECT_EQ(num(d, 1, "KitPriceIncl"), 11.5);
    EXPECT_EQ(str(d, 2, "KitStockCode"), "CMP2");
    EXPECT_EQ(str(d, 1, "StockCode"), "KIT1");
    // Drill: line indicator "E", per-unit discount excl; stock per unit of 2.
    EXPECT_EQ(str(d, 3, "StockCode"), "DRL1");
    EXPECT_EQ(num(d, 3, "DiscountExcl"), 10);
    EXPECT_EQ(num(d, 3, "DiscountIncl"), 11.5);
    EXPECT_EQ(num(d, 3, "Onhand"), 3);
    EXPECT_EQ(num(d, 3, "SalesOrder"), 2);
    EXPECT_EQ(str(d, 3, "SerialTrack"), "Y");
    EXPECT_EQ(str(d, 3, "Descriptions"), "\rSN-1\rSN-2");
    EXPECT_EQ(num(d, 3, "SerialCount"), 2);
    // Service line: no stock, no discount, no nett prices.
    EXPECT_EQ(str(d, 4, "StockType"), "H");
    for (const char* col : {"Onhand", "DiscountExcl", "DiscountIncl", "NettPriceExcl", "NettPriceIncl"})
        EXPECT_EQ(num(d, 4, col), 0) << col;
    EXPECT_EQ(sessionRows("SELECT * FROM #PRTINVKIT").recordCount(), 0u);
}

TEST_F(PrintTables, CashAccountManualTotalsAndExclusivePrices)
{
    DialogRecorder rec;
    ASSERT_TRUE(readDoc("POSCSH", "T101", "POSCSH", "Receipt"));
    ASSERT_TRUE(sdpc_Write_DocPrintTables());
    db::Result h = hdr();
    ASSERT_EQ(h.recordCount(), 1u);
    for (const char* col : {"DEBBalance", "DOCBalance", "DOCPaid"})
        EXPECT_EQ(num(h, 0, col), 0) << col;
    EXPECT_EQ(str(h, 0, "DOCType"), "R");
    // Status "M": the MAN totals; TotalExcl is MANTotal less MANVAT.
    EXPECT_EQ(num(h, 0, "TotalIncl"), 23);
    EXPECT_EQ(num(h, 0, "TotalVAT"), 3);
    EXPECT_EQ(num(h, 0, "TotalExcl"), 20);
    EXPECT_EQ(num(h, 0, "DOCDiscount"), 2);
    EXPECT_EQ(num(h, 0, "Profit"), 5);
    EXPECT_EQ(num(h, 0, "Cash"), 23);
    db::Result d = det();
    ASSERT_EQ(d.recordCount(), 1u);
    // Header indicator "E": the base price excludes VAT.
    EXPECT_EQ(num(d, 0, "BasePriceExcl"), 115);
    EXPECT_EQ(num(d, 0, "BasePriceIncl"), 132.25);
    EXPECT_EQ(num(d, 0, "SuggSellIncl"), 23);
    EXPECT_EQ(num(d, 0, "SuggSellExcl"), 20);
    EXPECT_EQ(str(d, 0, "SerialTrack"), "N"); // POS parameter 17 is not "Y"
}

TEST_F(PrintTables, PickingSlipsLeaveOutLinesWithoutStockOnlyWhenAsked)
{
    DialogRecorder rec;
    exec("UPDATE STKBalance SET Onhand = 0 WHERE StockCode = 'KIT1' ;");
    for (const char* til96 : {"Y", "N"}) {
        Session.Params.TIL.Set(96, til96);
        ASSERT_TRUE(readDoc("POSASL", "T100", "DEBPIK"));
        ASSERT_TRUE(sdpc_Write_DocPrintTables());
        db::Result d = det();
        QStringList codes;
        for (std::size_t i = 0; i < d.recordCount(); ++i)
            codes << QString::fromStdString(str(d, i, "StockCode"));
        if (*til96 == 'Y')
            EXPECT_EQ(codes, (QStringList{"DRL1", "SRV1"}));
        else
            EXPECT_EQ(codes, (QStringList{"KIT1", "KIT1", "KIT1", "DRL1", "SRV1"}));
    }
    // A payment has a header row and no line rows.
    ASSERT_TRUE(readDoc("POSASL", "T100", "DEBPMT"));
    ASSERT_TRUE(sdpc_Write_DocPrintTables());
    EXPECT_EQ(hdr().recordCount(), 1u);
    EXPECT_EQ(det().recordCount(), 0u);
}

TEST_F(PrintTables, LoyaltyCardText)
{
    DialogRecorder rec;
    Session.Params.CO.Set(93, "Y");
    const struct {
        const char* uf3;
        const char* orvane;
    } cases[] = {
        {"Name: Lerato \"Lee\" Dube#brCard Number: 7700123#brBalance: 150.00#brEnjoy",
         "Orvane Rewards \rCard Number: 7700123\rName: Lerato \"Lee\" Dube\rBalance: 150.00\r\rEnjoy\r"},
        // A backslash stays as typed (it once broke the object and emptied the tables).
        {"Name: C:\\Temp#brCard Number: 9", "Orvane Rewards \rCard Number: 9\rName: C:\\Temp\rBalance: \r\r\r"},
        {"   ", "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uf3);
        exec(QString("UPDATE DOCHeader SET UField3 = '%1' WHERE DocNo = 'T100' ;").arg(QString(c.uf3).replace("'", "''")));
        ASSERT_TRUE(readDoc("POSASL", "T100", "POSASL"));
        ASSERT_TRUE(sdpc_Write_DocPrintTables());
        db::Result h = hdr();
        ASSERT_EQ(h.recordCount(), 1u);
        EXPECT_EQ(str(h, 0, "Orvane"), c.orvane);
        EXPECT_EQ(det().recordCount(), 5u);
    }
    Session.Params.CO.Set(93, "N");
    ASSERT_TRUE(readDoc("POSASL", "T100", "POSASL"));
    ASSERT_TRUE(sdpc_Write_DocPrintTables());
    EXPECT_EQ(str(hdr(), 0, "Orvane"), "");
    EXPECT_EQ(rec.errorNumbers(), QStringList{});
}

TEST_F(PrintTables, OrderBuilderListsEverySerialOfTheItem)
{
    DialogRecorder rec;
    exec("INSERT INTO ORDHeader (CO, Branch, SourceBranch, TxTp, DocNo, Account, Name, VATIndicator, SalesRep, TotalIncl, "
         "DocDiscount) VALUES ('01', '001', '001', 'DEBQOT', 'Q1', 'ACC001', 'Greenway Supermarket', 'I', 'WEB01', 230, 0) ;\r\n"
         "INSERT INTO ORDDetails (CO, Branch, TxTp, DocNo, Account, [LineNo], StockCode, LinkCode, Description1, StockType, "
         "Quantity, BasePrice, VATRate, VATIndicator, PriceExcl, PriceIncl, Units, WH, SerialCount) VALUES "
         "('01', '001', 'DEBQOT', 'Q1', 'ACC001', 1, 'DRL1', 'DRL1', 'Cordless drill', 'S', 1, 230, 15, 'I', 200, 230, 1, '01', 7) ;\r\n"
         "UPDATE STKMaster SET SugSell = 345 WHERE StockCode = 'DRL1' ;");
    Session.Params.POS.Set(17, "Y");
    Session.Params.BRANCH.Set(1, "");
    DocPrintRequest = TDocPrintRequest{};
    DocPrintRequest.sdpc_SourceBranch = "001";
    DocPrintRequest.sdpc_TxTp = "DEBQOT";
    DocPrintRequest.sdpc_DocNo = "Q1";
    DocPrintRequest.sdpc_RePrint = "N";
    DocPrintRequest.sdpc_DocTitle = "Quotation";
    DocPrintState = TDocPrintState{};
    sr_ResetFormParams();
    PrintFormInfo.srFormTxTp = "DEBQOT";
    PrintFormInfo.srFormDocNo = "Q1";
    PrintFormInfo.srReportName = "QUOTE01";
    ASSERT_TRUE(sp_Read_OrderDocument());
    EXPECT_EQ(text(gData->vQuery1), corpusText("SysDocPrintControl.sp_Read_OrderDocument.1").replace("2051", "Q1"));
    EXPECT_EQ(text(gData->vQuery2), corpusText("SysDocPrintControl.sp_Read_OrderDocument.2").replace("2051", "Q1"));
    EXPECT_EQ(DocPrintRequest.sdpc_Account, "ACC001");
    ASSERT_TRUE(sdpc_Create_PrintTables());
    ASSERT_TRUE(sdpc_Write_OrderPrintTables());
    EXPECT_EQ(rec.errorNumbers(), QStringList{});

    db::Result h = hdr();
    ASSERT_EQ(h.recordCount(), 1u);
    EXPECT_EQ(str(h, 0, "SourceBranch"), "001");
    EXPECT_EQ(str(h, 0, "RPrt"), "N");
    EXPECT_EQ(str(h, 0, "PrintPrices"), "Y");
    EXPECT_EQ(str(h, 0, "DOCType"), "Q");
    EXPECT_EQ(str(h, 0, "SalesrepName"), "Web Orders");
    EXPECT_EQ(str(h, 0, "Orvane"), "");
    EXPECT_TRUE(h.value(0, "ImageSmall").isNull());
    db::Result d = det();
    ASSERT_EQ(d.recordCount(), 1u);
    EXPECT_EQ(num(d, 0, "SerialCount"), 0); // left at the table's default
    EXPECT_EQ(num(d, 0, "SalesOrder"), 0);
    EXPECT_EQ(num(d, 0, "Onhand"), 8); // both warehouses when the branch names none
    // The stock master's suggested sell price, as a document's rows carry it.
    EXPECT_EQ(num(d, 0, "SuggSellIncl"), 345);
    EXPECT_EQ(num(d, 0, "SuggSellExcl"), 300);
    db::Result s = sessionRows("SELECT * FROM #PRTINVSER ORDER BY SerialNo");
    ASSERT_EQ(s.recordCount(), 3u); // every serial of the item, whoever bought it
    EXPECT_EQ(str(s, 0, "SerialNo"), "SN-1");
    EXPECT_EQ(str(s, 2, "SerialNo"), "SN-3");
    EXPECT_EQ(num(s, 0, "LineNo"), 1);
    EXPECT_EQ(str(s, 0, "PrintCode"), "DRL1");
}

TEST_F(PrintTables, TheLogoAndTheSignatureGoIntoTheHeaderRowAsImages)
{
    DialogRecorder rec;
    const db::Blob logo = {0x89, 'P', 'N', 'G', 0, 1, 2, 0xFF};
    const db::Blob sign = {'S', 'I', 'G', 0};
    {
        db::Connection c;
        ASSERT_TRUE(c.open(suite::demoConnectionString(folder(), suite::kDemoCompanyDB)));
        ASSERT_TRUE(c.execWithBlob("UPDATE SysRepImages SET ImageData = :img WHERE ImageCode = 'IMAGESMALL'", "img", logo));
        ASSERT_TRUE(c.execBatch("INSERT INTO DOCSignatures (CO, Branch, TxTp, DocNo) VALUES ('01', '001', 'POSASL', 'T100') ;"));
        ASSERT_TRUE(c.execWithBlob("UPDATE DOCSignatures SET SignImage = :img WHERE DocNo = 'T100'", "img", sign));
    }
    Session.SlipTitles.TitleImageCode = "IMAGESMALL";
    ASSERT_TRUE(readDoc("POSASL", "T100", "POSASL"));
    ASSERT_TRUE(sdpc_Write_DocPrintTables());
    db::Result h = hdr();
    ASSERT_EQ(h.recordCount(), 1u);
    EXPECT_EQ(h.value(0, "ImageSmall").blob(), logo);
    EXPECT_EQ(h.value(0, "ImageSign").blob(), sign);
    EXPECT_EQ(rec.errorNumbers(), QStringList{});
}

} // namespace
