// Till slip variants SLIP5 to SLIP9 and SLIP20 on real documents, held
// against golden byte files, with the points the variants are known by.

#include "output/SysPrtSlip05.h"
#include "output/SysPrtSlip06.h"
#include "output/SysPrtSlip07.h"
#include "output/SysPrtSlip08.h"
#include "output/SysPrtSlip09.h"
#include "output/SysPrtSlip20.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Golden.h"
#include "tests/support/SlipFixture.h"

#include <functional>

namespace {

using testsupport::decodeSlip;
using testsupport::DialogRecorder;

// Prints sales, returns and currency tenders through SLIP5 to SLIP9 and SLIP20, and checks golden
// files as well as the amounts and numbers that set these variants apart. SetUp fills the
// session's till and currency values and adds documents whose figures the tests rely on. Each test
// passes an entry function and a document to printed and searches the decoded result. The database
// is shared by all prints of a test, and SLIP6 changes it by drawing a number, so the order of its
// prints matters.
class SlipVariantsB : public testsupport::SlipSession {
public:
    void SetUp() override
    {
        suite::registerProcedures();
        SlipSession::SetUp();
        addSampleDocuments();
        // Differs from till 004 on the documents, so a slip shows which of the two it uses: the
        // SLIP7 barcode carries 999.
        Session.User.DefTillNo = "999";
        Session.Company.CCYName = "Rand";
        // Matches the code of the dollar tender on document 123, which SLIP20 prints as [USD].
        Session.Company.COParam80 = "USD";
        Session.Company.COParam81 = "EUR";
        // The update of all lines runs before the inserts, so the new lines keep their own values.
        // The figures of the tile sale add up: 10 at 100 less 5 percent gives 950, and the
        // adhesive adds 250, for a total of 1200. The stored pick number 500 makes 501 the first
        // one drawn. Cash and change on document 123 must both stay filled, as SLIP20 leaves out
        // its currency lines when they are zero.
        company("UPDATE DOCDetails SET VATRate = 15, PriceExcl = Price / 1.15, PriceIncl = Price, "
                "LineTotalExcl = LineTotalIncl / 1.15, SalesRep = 'REP07', Units = 1 ;\r\n"
                "UPDATE DOCHeader SET Address1 = 'PO Box 12', Address2 = 'Germiston', CellPhone = '082 555 0199', "
                "CreditCards = 1200 WHERE DocNo = '10045' ;\r\n"
                "UPDATE DOCHeader SET CreditCards = 20.5 WHERE DocNo = '123' ;\r\n"
                "INSERT INTO SYSNumbers (CO, Branch, ModCode, TxTp, Number) VALUES ('01', '001', 'POS', 'POSPIK', 500) ;\r\n"
                // A tile sale on the till's cash account.
                "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, Name, TranDate, TranTime, "
                "SalesRep, TotalExcl, TotalVAT, TotalIncl, Tendered, TenderChange, Cash) VALUES "
                "('01', '001', '001', 'POSCSH', '004', '4711', 'CASH01', 'CASH SALE', '2026/12/16', '11:00:00', "
                "'REP07', 1043.48, 156.52, 1200, 1200, 0, 1200) ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, Description1, Quantity, Price, PackSize, "
                "LineTotalIncl, StockType, TileSize, NoOfBox, DiscountType, DiscountValue, LineDiscount, VATRate, Weight) VALUES "
                "('01', '001', 'POSCSH', '4711', 'TL600', 'PORCELAIN TILE GREY', 10, 100, 'M2', 950, 'T', '600x600', 3, 'P', 5, 50, 15, 220), "
                "('01', '001', 'POSCSH', '4711', 'ADH20', 'TILE ADHESIVE 20KG', 2, 125, 'BAG', 250, 'N', '', 0, 'V', 0.004, 0, 15, 40) ;\r\n"
                // Account sale and account return for the instalment block.
                "INSERT INTO DOCHeader (CO, Branch, SourceBranch, TxTp, TillNo, DocNo, Account, Name, TranDate, TranTime, "
                "TotalExcl, TotalVAT, TotalIncl) VALUES "
                "('01', '001', '001', 'POSASL', '004', '8001', 'ACC001', 'Acme Hardware CC', '2026/12/16', '12:00:00', 869.57, 130.43, 1000), "
                "('01', '001', '001', 'POSART', '004', '8002', 'ACC001', 'Acme Hardware CC', '2026/12/16', '12:30:00', 217.39, 32.61, 250), "
                "('01', '001', '001', 'POSCSH', '004', '12345', 'CASH01', 'CASH SALE', '2026/12/16', '13:00:00', 8.7, 1.3, 10) ;\r\n"
                "INSERT INTO DOCDetails (CO, Branch, TxTp, DocNo, StockCode, Description1, Quantity, Price, PackSize, LineTotalIncl, "
                "VATRate, DiscountValue) VALUES "
                "('01', '001', 'POSASL', '8001', 'STK130', 'CEMENT 50KG', 10, 100, 'BAG', 1000, 15, 0), "
                "('01', '001', 'POSART', '8002', 'STK130', 'CEMENT 50KG', 2.5, 100, 'BAG', 250, 15, 2.5), "
                "('01', '001', 'POSCSH', '12345', 'STK100', 'WHITE BREAD 700G', 1, 10, 'EACH', 10, 15, 0) ;\r\n"
                // Currency tenders of the cash sale: rand and dollars, change in dollars as a voucher.
                "UPDATE DOCHeader SET Tendered = 70, TenderChange = 5.52, Cash = 58.96 WHERE DocNo = '123' ;\r\n"
                "INSERT INTO DOCPayments (CO, Branch, TxTp, DocNo, PayCode, CCYCode, CCYAmount, CCYChange, VoucherType) VALUES "
                "('01', '001', 'POSCSH', '123', 'CY', 'R', 50, 0, ''), "
                "('01', '001', 'POSCSH', '123', 'CY', 'USD', 20, 1, 'D'), "
                "('01', '001', 'POSCSH', '123', 'CC', '', 0, 0, '') ;");
        Session.PrtMsgText = "Thank you";
    }
};

// The other variant test file has a struct of the same name. The unnamed namespace keeps the two
// apart when they are linked into one program.
struct GoldenCase {
    const char* name;
    void (*entry)();
    const char* txTp;
    const char* docNo;
    std::function<void(SlipVariantsB&)> arrange;
};

TEST_F(SlipVariantsB, GoldenSlips)
{
    // All cases run on one database. The first SLIP6 case draws pick number 501, so adding a SLIP6
    // case before it or changing their order shifts the numbers in the golden files.
    const GoldenCase cases[] = {
        {"slip05_cash_sale_card", sps5_PrintSlip, "POSCSH", "123", nullptr},
        {"slip05_account_sale_reprint", sps5_PrintSlip, "POSASL", "10045", [](SlipVariantsB&) { Session.PrtRePrint = 1; }},
        {"slip06_cash_sale", sps6_PrintSlip, "POSCSH", "123", nullptr},
        {"slip06_account_sale_reprint", sps6_PrintSlip, "POSASL", "10045", [](SlipVariantsB&) { Session.PrtRePrint = 1; }},
        {"slip07_tile_sale", sps7_PrintSlip, "POSCSH", "4711", [](SlipVariantsB& t) { t.param("TIL", 68, "Y"); }},
        {"slip07_account_sale_reprint", sps7_PrintSlip, "POSASL", "10045",
         [](SlipVariantsB& t) {
             t.param("TIL", 68, "Y");
             Session.PrtRePrint = 1;
         }},
        {"slip08_account_sale", sps8_PrintSlip, "POSASL", "8001", nullptr},
        {"slip08_account_return_reprint", sps8_PrintSlip, "POSART", "8002", [](SlipVariantsB&) { Session.PrtRePrint = 1; }},
        {"slip09_account_sale", sps9_PrintSlip, "POSASL", "10045", [](SlipVariantsB& t) { t.param("TIL", 15, "Y"); }},
        {"slip09_cash_sale_reprint", sps9_PrintSlip, "POSCSH", "12345", [](SlipVariantsB&) { Session.PrtRePrint = 1; }},
        {"slip20_cash_sale_currencies", sps20_PrintSlip, "POSCSH", "123", [](SlipVariantsB& t) { t.param("TIL", 68, "Y"); }},
        {"slip20_account_sale_reprint", sps20_PrintSlip, "POSASL", "10045",
         [](SlipVariantsB& t) {
             t.param("CO", 73, "Y");
             t.param("VIP", 1, "SmartShopper");
             t.param("VIP", 21, "Y");
             t.param("VIP", 23, "Y");
             Session.PrtRePrint = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole table can be cleared here because this SetUp adds no parameter rows of its
        // own. A case that needs some adds them in its arrange function, which therefore has to
        // run after this line.
        Session.Params.ParamTable.clear();
        Session.PrtRePrint = 0;
        if (c.arrange)
            c.arrange(*this);
        DialogRecorder rec;
        testsupport::expectGolden(c.name, printed(c.entry, c.txTp, c.docNo));
        // Lists the error numbers on failure, so the cause can be seen without a debugger.
        EXPECT_TRUE(rec.shown.empty()) << rec.errorNumbers().join(",").toStdString();
    }
}

TEST_F(SlipVariantsB, Slip5And6)
{
    DialogRecorder rec;
    QString t = decodeSlip(printed(sps5_PrintSlip, "POSASL", "10045"));
    EXPECT_FALSE(t.contains("CORDLESS DRILL")); // no item lines
    // SLIP5 prints this total with two decimals, while SLIP6 below prints a plain 4.
    EXPECT_TRUE(t.contains("Total Line Items  : 13.00"));
    // The amount is the CreditCards value that SetUp puts on the header of document 10045.
    EXPECT_TRUE(t.contains("Card Value :    1200.00"));
    // Every print of SLIP6 draws a new pick number.
    t = decodeSlip(printed(sps6_PrintSlip, "POSCSH", "123"));
    // The last three digits are the stored 500 plus one. The second print below must show 502,
    // although the document is the same.
    EXPECT_TRUE(t.contains("Number : 004501"));
    EXPECT_TRUE(t.contains("Total Line Items  : 4"));
    t = decodeSlip(printed(sps6_PrintSlip, "POSCSH", "123"));
    EXPECT_TRUE(t.contains("Number : 004502"));
    EXPECT_EQ(t.count("Number : 004502"), 2); // the slip and its picking slip
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SlipVariantsB, BarcodesAndInstalments)
{
    DialogRecorder rec;
    // Without till parameter 68 only ESC @ stands where the barcode would be.
    QString t = decodeSlip(printed(sps7_PrintSlip, "POSCSH", "4711"));
    EXPECT_FALSE(t.contains("<GS h"));
    EXPECT_TRUE(t.contains("Discount..........:      50.00")); // the lines' discounts summed
    // The parameter stays set for the rest of the test, so the SLIP9 and SLIP8 prints below run
    // with it too.
    param("TIL", 68, "Y");
    t = decodeSlip(printed(sps7_PrintSlip, "POSCSH", "4711"));
    // Made of 6, the session's till 999 and the document number padded to eight digits, 00004711.
    EXPECT_TRUE(t.contains("<GS k EAN13 \"699900004711\">"));
    // SLIP7 prints the symbol without the digits below it, whereas SLIP9 repeats them on the same
    // line.
    EXPECT_FALSE(t.contains("\n699900004711"));
    t = decodeSlip(printed(sps9_PrintSlip, "POSCSH", "12345"));
    // Here the document number follows the 6 directly, and zeros fill up the right side to twelve
    // digits.
    EXPECT_TRUE(t.contains("<GS k EAN13 \"612345000000\">612345000000\n"));

    struct Case {
        const char* txTp;
        const char* docNo;
        // Each text must be followed directly by a line end. The sale takes a balance of 0.00 to
        // 1000.00 with an instalment of 200.00, while the return lowers it to -250.00 and asks for
        // none.
        QStringList lines;
    } cases[] = {
        {"POSASL", "8001",
         {"         Previous Balance :       0.00", "         Current Purchase :    1000.00", "         New Balance      :    1000.00",
          "         Installment      :     200.00"}},
        {"POSART", "8002",
         {"         Current Credit   :     250.00", "         New Balance      :    -250.00", "         Installment      :       0.00"}},
    };
    for (const auto& c : cases) {
        t = decodeSlip(printed(sps8_PrintSlip, c.txTp, c.docNo));
        for (const QString& line : c.lines)
            EXPECT_TRUE(t.contains(line + "\n")) << c.docNo << " " << line.toStdString();
    }
    // Only the header total changes, the line still says 1000, so the instalment is seen to follow
    // the header. A sale of 250 gives none; where between 250 and 1000 it begins is not fixed by
    // these cases.
    company("UPDATE DOCHeader SET TotalIncl = 250 WHERE DocNo = '8001'");
    EXPECT_TRUE(decodeSlip(printed(sps8_PrintSlip, "POSASL", "8001")).contains("Installment      :       0.00"));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SlipVariantsB, Slip20CurrencyLines)
{
    DialogRecorder rec;
    QString t = decodeSlip(printed(sps20_PrintSlip, "POSCSH", "123"));
    // The tender code R takes its name from the company's currency name, while the USD line below
    // has dots in place of a name.
    EXPECT_TRUE(t.contains("[R] Rand..............:       50.00\n"));
    EXPECT_TRUE(t.contains("[USD] ................:       20.00\n"));
    // The change of 1 comes from the payment row with voucher type D and is printed in bold, which
    // is switched off again at the end of the line.
    EXPECT_TRUE(t.contains("<ESC E 01>USD Change Voucher..        1.00<GS B 00><ESC E 00>"));
    // No cash and no change: no currency lines.
    company("UPDATE DOCHeader SET Cash = 0, TenderChange = 0 WHERE DocNo = '123'");
    // The payment rows are still in the table, so it is the zero cash and change on the header
    // that suppress the lines.
    t = decodeSlip(printed(sps20_PrintSlip, "POSCSH", "123"));
    EXPECT_FALSE(t.contains("[USD]"));
    EXPECT_TRUE(rec.shown.empty());
}

} // namespace
