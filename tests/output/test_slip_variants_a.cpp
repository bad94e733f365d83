// Till slip variants SLIP2, SLIP3, SLIP4 and SLIP12 on the sample documents,
// held against golden byte files, with the points where they differ.

#include "output/SysPrtSlip02.h"
#include "output/SysPrtSlip03.h"
#include "output/SysPrtSlip04.h"
#include "output/SysPrtSlip12.h"
#include "tests/support/Golden.h"
#include "tests/support/SlipFixture.h"

#include <QBuffer>
#include <QPainter>

#include <functional>

namespace {

using testsupport::decodeSlip;
using testsupport::DialogRecorder;

// Prints the same sample documents through SLIP2, SLIP3, SLIP4 and SLIP12, and checks both whole
// slips and single differences. SetUp adds VAT, size and rep data to the lines and switches
// loyalty on through parameter rows. Each test then passes a variant's entry function to printed,
// together with a document type and number. Parameters, the reprint flag and the database are
// shared by all prints within a test, so a setting lasts until it is reset or overwritten.
class SlipVariantsA : public testsupport::SlipSession {
protected:
    void SetUp() override
    {
        SlipSession::SetUp();
        addSampleDocuments();
        // The update of all lines must run first, or it would overwrite the 15.5 rate of STK700.
        // It splits an inclusive amount of 115 into 100 exclusive and 15 VAT. The amounts of
        // STK700 are still split at 1.15; only its rate differs.
        company("UPDATE DOCDetails SET VATRate = 15, PriceExcl = Price / 1.15, PriceIncl = Price, "
                "LineTotalExcl = LineTotalIncl / 1.15, LineVAT = LineTotalIncl - LineTotalIncl / 1.15, Units = 1, SalesRep = 'REP07' ;\r\n"
                "UPDATE DOCDetails SET VATRate = 15.5 WHERE StockCode = 'STK700' ;\r\n"
                "UPDATE DOCDetails SET SizeItem = 'Y', SizeCode = 'XL' WHERE StockCode = 'STK5500' ;\r\n"
                "INSERT INTO STKMaster (CO, Branch, StockCode, LinkCode, Description1, QtyDecimal) VALUES "
                "('01', '002', 'STK200', 'LNK200', 'MILK 2L', 3) ;");
        param("CO", 73, "Y");
        param("VIP", 1, "SmartShopper");
        // The && stands for the points of the sale: document 10045 prints "You earned 42 points".
        param("VIP", 5, "You earned && points");
        param("VIP", 17, "L");
        param("VIP", 21, "Y");
        param("VIP", 23, "Y");
        Session.PrtMsgText = "Thank you";
    }

public:
    // Public because the arrange functions reach it through a SlipVariantsA reference, which gives
    // a derived test class no access to protected members.
    void storeLogo()
    {
        QImage logo(64, 32, QImage::Format_RGB32);
        logo.fill(Qt::white);
        // Black on the left and white on the right, the reverse of the picture in the SLIP1 test.
        // The temporary painter is gone before the image is saved.
        QPainter(&logo).fillRect(0, 0, 32, 32, Qt::black);
        QByteArray png;
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        logo.save(&buf, "PNG");
        // A failed ASSERT leaves only this function. The calling test runs on and would then
        // compare a slip without the picture.
        ASSERT_TRUE(gData->Veltrix.execWithBlob("INSERT INTO SYSRepImages (CO, ImageCode, ImageData) VALUES ('01', 'RAWIMAGE', :img)",
                                                "img", db::Blob(png.begin(), png.end())));
    }
};

struct GoldenCase {
    // Serves both as the name of the golden file and as the trace text of a failure.
    const char* name;
    void (*entry)();
    const char* txTp;
    const char* docNo;
    // May be nullptr, which gives an empty function, so it has to be tested before the call.
    std::function<void(SlipVariantsA&)> arrange;
};

TEST_F(SlipVariantsA, GoldenSlips)
{
    const GoldenCase cases[] = {
        {"slip02_cash_sale", sps2_PrintSlip, "POSCSH", "123", nullptr},
        {"slip02_account_sale_reprint", sps2_PrintSlip, "POSASL", "10045", [](SlipVariantsA&) { Session.PrtRePrint = 1; }},
        {"slip03_cash_sale_reprint", sps3_PrintSlip, "POSCSH", "123", [](SlipVariantsA&) { Session.PrtRePrint = 1; }},
        {"slip03_account_sale", sps3_PrintSlip, "POSASL", "10045", nullptr},
        {"slip04_account_sale", sps4_PrintSlip, "POSASL", "10045",
         [](SlipVariantsA& t) {
             t.param("TIL", 68, "Y");
             t.param("TIL", 15, "Y");
         }},
        {"slip04_cash_return_reprint", sps4_PrintSlip, "POSCSR", "77",
         [](SlipVariantsA& t) {
             t.param("TIL", 68, "Y");
             t.param("TIL", 79, "Y");
             Session.PrtRePrint = 1;
         }},
        {"slip12_account_sale_logo", sps12_PrintSlip, "POSASL", "10045",
         [](SlipVariantsA& t) {
             // The flag and the picture are set together. The picture stays in the database for
             // the following case, while the reset in the loop removes the USER row.
             t.param("USER", 123, "Y");
             t.storeLogo();
         }},
        {"slip12_cash_sale_reprint", sps12_PrintSlip, "POSCSH", "123",
         [](SlipVariantsA& t) {
             t.param("TIL", 68, "Y");
             t.param("TIL", 79, "Y");
             Session.PrtRePrint = 1;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the TIL and USER rows go, as these are the ones the cases add. The CO and VIP rows
        // come from SetUp and must remain for every case, so clearing the whole table would change
        // the later slips.
        Session.Params.ParamTable.erase(
            std::remove_if(Session.Params.ParamTable.begin(), Session.Params.ParamTable.end(),
                           [](const TParamRow& r) { return r.Level == "TIL" || r.Level == "USER"; }),
            Session.Params.ParamTable.end());
        // Without this reset, a reprint case would turn all the cases after it into reprints.
        Session.PrtRePrint = 0;
        if (c.arrange)
            c.arrange(*this);
        // A new recorder for each case, so a dialog is counted against the case that raised it.
        DialogRecorder rec;
        testsupport::expectGolden(c.name, printed(c.entry, c.txTp, c.docNo));
        EXPECT_TRUE(rec.shown.empty());
    }
}

TEST_F(SlipVariantsA, DifferencesBetweenTheVariants)
{
    DialogRecorder rec;
    // SLIP2 and SLIP3 open the drawer before the title, never after the cut.
    for (auto entry : {sps2_PrintSlip, sps3_PrintSlip}) {
        const QString t = decodeSlip(printed(entry, "POSCSH", "123"));
        EXPECT_TRUE(t.startsWith("<DRAWER PULSE><ESC p '1'>")) << t.left(40).toStdString();
        // The slip ends on these commands, so nothing, the drawer pulse included, follows them.
        EXPECT_TRUE(t.endsWith("<ESC P 01><ESC m>"));
    }
    // VAT texts of a 15 % and a 15.5 % line.
    QString t = decodeSlip(printed(sps2_PrintSlip, "POSASL", "10045"));
    EXPECT_TRUE(t.contains("[15%]"));
    EXPECT_TRUE(t.contains("[15.5%]"));
    t = decodeSlip(printed(sps4_PrintSlip, "POSASL", "10045"));
    EXPECT_TRUE(t.contains("VAT.15%"));
    // A whole rate prints without decimals in both variants, but 15.5 is written with one decimal
    // by SLIP2 and with two by SLIP4.
    EXPECT_TRUE(t.contains("VAT.15.50%"));
    // Without till parameter 68 no barcode block at all; the header rep, no line reps.
    EXPECT_FALSE(t.contains("<GS h"));
    EXPECT_TRUE(t.contains("Rep  : REP07/Rita Seven"));
    // The header line is the only rep line, so the count has to be exactly one.
    EXPECT_EQ(t.count("Rep  : "), 1);
    EXPECT_TRUE(t.contains("**>> KIT PROMOTION ITEMS <<**"));
    // With it: reps per line and none in the header.
    param("TIL", 15, "Y");
    param("TIL", 68, "Y");
    t = decodeSlip(printed(sps4_PrintSlip, "POSASL", "10045"));
    EXPECT_EQ(t.count("Rep  : REP07/Rita Seven"), 4); // each printed line
    // The number 10045 is padded to ten digits behind 61.
    EXPECT_TRUE(t.contains("<GS k EAN13 \"610000010045\">"));
    t = decodeSlip(printed(sps12_PrintSlip, "POSASL", "10045"));
    // SLIP12 heads its kit block with the same words as SLIP1, not with the SLIP4 title checked
    // above.
    EXPECT_TRUE(t.contains("*> KIT ITEM BREAKDOWN <*"));
    EXPECT_FALSE(t.contains("Serial Number:"));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SlipVariantsA, Slip12ShowsTheSavingsAsSlip1AndOnlySlip4WaitsForParameter79)
{
    DialogRecorder rec;
    const QString saved = "***  Today you have SAVED R 3  ***";
    EXPECT_TRUE(decodeSlip(printed(sps12_PrintSlip, "POSCSH", "123")).contains(saved));
    // Parameter 79 is not set yet, so SLIP4 leaves out the line that SLIP12 has just printed for
    // the same sale.
    EXPECT_FALSE(decodeSlip(printed(sps4_PrintSlip, "POSCSH", "123")).contains(saved));
    param("TIL", 79, "Y");
    EXPECT_TRUE(decodeSlip(printed(sps4_PrintSlip, "POSCSH", "123")).contains(saved));
    EXPECT_TRUE(decodeSlip(printed(sps12_PrintSlip, "POSCSH", "123")).contains(saved));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SlipVariantsA, Slip2LoyaltyNeedsItsParameters)
{
    DialogRecorder rec;
    QString t = decodeSlip(printed(sps2_PrintSlip, "POSASL", "10045"));
    EXPECT_TRUE(t.contains("* SmartShopper Member *        \nYou earned 42 points\nYou NOW HAVE: 420 Points.\nYour LEVEL IS: Silver"));
    // Removes the loyalty rows from SetUp. CO 73 is put back on the next line, so the missing VIP
    // rows alone account for the missing block.
    Session.Params.ParamTable.clear();
    param("CO", 73, "Y");
    t = decodeSlip(printed(sps2_PrintSlip, "POSASL", "10045"));
    EXPECT_FALSE(t.contains("Member"));
    EXPECT_FALSE(t.contains("Points"));
}

TEST_F(SlipVariantsA, KitQueryFailureNamesTheUnit)
{
    company("DROP TABLE STKKitMaster");
    DialogRecorder rec;
    printed(sps4_PrintSlip, "POSASL", "10045");
    // Dropping one table must raise exactly one dialog. The ASSERT also protects the index
    // accesses below.
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_EQ(rec.shown[0].fields.value("xPrgName").toString(), "SysPrtSlip04");
    // The error carries the variant's own routine name, while the same failure in SLIP1 is
    // reported under ss_Slip1_PrintKits.
    EXPECT_EQ(rec.shown[0].fields.value("xRoutine").toString(), "sps4_PrintKits");
    EXPECT_TRUE(rec.shown[0].fields.value("xMessage").toString().contains("SQL Error on Table: STKKITMASTER :-"));
}

} // namespace
