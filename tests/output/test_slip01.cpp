// The standard till slip (SLIP1) on real documents of an embedded company
// database, printed through the raw printer into a memory printer and held
// against golden byte files; the slip engine's number formats and blocks.

#include "output/SysPrtSlip01.h"
#include "output/SysSlipEngine.h"
#include "tests/support/Golden.h"
#include "tests/support/SlipFixture.h"

#include <QBuffer>
#include <QPainter>

namespace {

using testsupport::DialogRecorder;

// Prints SLIP1 documents into the memory printer and hands the raw bytes back to the tests. SetUp
// lays the sample documents over the base session, the tests then set parameters and session
// values, and print loads one document and runs the slip entry, which takes no arguments and so
// works from that shared state. Whatever should affect a slip must therefore be set before print
// is called. Golden checks compare exact bytes, while the other checks search the decoded text.
// The SlipEngine tests further down call the number, loyalty and combo functions directly, without
// a session.
class Slip01 : public testsupport::SlipSession {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, so the base version has to be called by hand
        // before the documents are added.
        SlipSession::SetUp();
        addSampleDocuments();
    }

    QByteArray print(const QString& txTp, const QString& docNo)
    {
        loadDocument(txTp, docNo);
        // Some tests print twice, so the check is for one job more than before, not for one job in
        // total.
        const auto before = printer.jobs.size();
        sps1_PrintSlip();
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns bytes.
        EXPECT_EQ(printer.jobs.size(), before + 1);
        // If this print made no job but an earlier one did, the earlier bytes come back, and the
        // failed count above is the message to read.
        return printer.jobs.empty() ? QByteArray() : printer.jobs.back()->bytes;
    }
};

TEST_F(Slip01, CashSaleOnTheCashAccount)
{
    DialogRecorder rec;
    // The blanks around the Y are part of the test value, so the golden slip covers a padded flag.
    param("CO", 93, " Y ");
    Session.PrtMsgText = "Thank you for your support";
    const QByteArray b = print("POSCSH", "123");
    testsupport::expectGolden("slip01_cash_sale", b);
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(printer.jobs.back()->printer, "SLIP-PRN");
    // Stops the test here on an empty call log, as back() needs at least one entry.
    ASSERT_FALSE(sslip_Calls().isEmpty());
    EXPECT_EQ(sslip_Calls().back().Entry, "sps1_PrintSlip");
}

TEST_F(Slip01, AccountSaleWithCombosKitSerialsDiscountsAndAMember)
{
    DialogRecorder rec;
    param("CO", 73, "Y");
    param("CO", 2, "Y");
    param("VIP", 1, " SmartShopper ");
    // The && is the marker that slp_ApplyTemplate replaces with the points. The text behind it has
    // 66 characters, more than the 50 that are kept in the template test below.
    param("VIP", 5, "Well done! You earned && points today, thank you for being a loyal member of our programme");
    const QByteArray b = print("POSASL", "10045");
    testsupport::expectGolden("slip01_account_sale", b);
    EXPECT_TRUE(rec.shown.empty());
    const QString text = testsupport::decodeSlip(b);
    // Read from the stock-sharing branch, sold serials of this document only.
    EXPECT_TRUE(text.contains("*> KIT ITEM BREAKDOWN <*"));
    EXPECT_FALSE(text.contains("RY18-00999"));
    // An account sale leaves the drawer shut, whereas the cash sale in AddressRuleAndOtherTypes
    // shows the pulse.
    EXPECT_FALSE(text.contains("<DRAWER PULSE>"));
}

TEST_F(Slip01, CreditNoteReprintWithRounding)
{
    DialogRecorder rec;
    Session.PrtRePrint = 1;
    const QByteArray b = print("POSCSR", "77");
    testsupport::expectGolden("slip01_credit_note_reprint", b);
    const QString text = testsupport::decodeSlip(b);
    EXPECT_TRUE(text.contains("*TAX CREDIT-NOTE* - Reprint"));
    EXPECT_FALSE(text.contains("<GS k")); // digits only, no symbol on a re-print
    // Document 77 is padded to ten digits behind the prefix 60, which gives the twelve digits
    // 600000000077.
    EXPECT_TRUE(text.contains("<ESC a 01>600000000077\n"));
    // The two amounts belong together: 100.04 rounded down by 0.04 gives 100.00.
    EXPECT_TRUE(text.contains("Rounded Total.....:     100.00"));
    EXPECT_TRUE(text.contains("Cents Rounded Down.....:       0.04"));
}

TEST_F(Slip01, LogoAndCapturedTotals)
{
    DialogRecorder rec;
    // This stays on for both prints of the test, so the second one shows what the slip does when
    // the picture is gone.
    param("USER", 123, "Y");
    QImage logo(200, 100, QImage::Format_RGB32);
    // A new QImage has undefined pixels, so it must be filled before half of it is painted over.
    logo.fill(Qt::black);
    // White left half, black right half: a mirrored or inverted print would not match the golden
    // file. The painter is a temporary that ends with this statement, so painting is finished
    // before the image is saved.
    QPainter(&logo).fillRect(0, 0, 100, 100, Qt::white);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    logo.save(&buf, "PNG");
    ASSERT_TRUE(gData->Veltrix.execWithBlob("INSERT INTO SYSRepImages (CO, ImageCode, ImageData) VALUES ('01', 'RAWIMAGE', :img)",
                                            "img", db::Blob(png.begin(), png.end())));
    const QByteArray b = print("POSASL", "123456789012");
    testsupport::expectGolden("slip01_logo_captured", b);
    EXPECT_TRUE(rec.shown.empty());
    // Only the first ten digits of 123456789012 fit behind the prefix 60, so the closing 12 is
    // dropped.
    EXPECT_TRUE(testsupport::decodeSlip(b).contains("<GS k EAN13 \"601234567890\">"));

    // Without a stored picture: one blank line before the title.
    gData->Veltrix.execBatch("DELETE FROM SYSRepImages");
    const QString text = testsupport::decodeSlip(print("POSASL", "123456789012"));
    EXPECT_TRUE(text.startsWith(" \n<ESC @><ESC ! '1'><GS B 01>")) << text.left(60).toStdString();
}

TEST_F(Slip01, AddressRuleAndOtherTypes)
{
    DialogRecorder rec;
    // The cash sale of a named customer shows its notes and delivery address.
    company("UPDATE DOCHeader SET Account = 'ACC009' WHERE DocNo = '123'");
    // print loads the document again, so the changed account takes effect here.
    QString text = testsupport::decodeSlip(print("POSCSH", "123"));
    EXPECT_TRUE(text.contains("Notes : not printed for the cash account\nnor this\n====="));
    EXPECT_TRUE(text.contains("<DRAWER PULSE><ESC p '1'>"));

    // Another type: no title line, no address block, no drawer.
    company("UPDATE DOCHeader SET TxTp = 'POSXYZ' WHERE DocNo = '123' ; UPDATE DOCDetails SET TxTp = 'POSXYZ' WHERE DocNo = '123'");
    text = testsupport::decodeSlip(print("POSXYZ", "123"));
    // The reset follows the reverse-print command directly, which shows that no title text stands
    // between them.
    EXPECT_TRUE(text.startsWith("<ESC @><ESC ! '1'><GS B 01><ESC @><ESC 0>")) << text.left(80).toStdString();
    EXPECT_FALSE(text.contains("Notes :"));
    EXPECT_FALSE(text.contains("DRAWER"));
}

TEST_F(Slip01, FailedLookupsAreReportedAndTheSlipPrintsOn)
{
    company("DROP TABLE STKSerialMst ; DROP TABLE STKKitMaster");
    DialogRecorder rec;
    const QString text = testsupport::decodeSlip(print("POSASL", "10045"));
    // The kit lookup is reported before the serial lookup. ASSERT protects the two index accesses
    // below if fewer dialogs were shown.
    ASSERT_EQ(rec.errorNumbers(), (QStringList{"999999", "SVR-34"}));
    EXPECT_EQ(rec.shown[0].fields.value("xRoutine").toString(), "ss_Slip1_PrintKits");
    EXPECT_EQ(rec.shown[1].fields.value("xRoutine").toString(), "sps1_Read_Serials");
    EXPECT_EQ(rec.shown[1].fields.value("xPrgName").toString(), "SysPrtSlip01");
    EXPECT_FALSE(text.contains("KIT ITEM BREAKDOWN"));
    EXPECT_FALSE(text.contains("Serial Number:"));
    EXPECT_TRUE(text.contains("T O T A L"));
}

TEST_F(Slip01, APrinterThatCannotBeOpenedIsReportedOnce)
{
    printer.failing = {"open"};
    DialogRecorder rec;
    // The helper print is not used here because it expects a new job, and a printer that fails to
    // open leaves none.
    loadDocument("POSCSH", "123");
    sps1_PrintSlip();
    EXPECT_EQ(rec.errorNumbers(), QStringList{"RAW-001"});
    EXPECT_TRUE(printer.jobs.empty());
}

// The SQL literals are broken off after \x7F because a hex escape takes in every hex digit that
// follows, so the 5 or 7 behind it would become part of the same character.
TEST_F(Slip01, ValuesFromTheDatabaseCarryNoPrinterCommands)
{
    // A drawer kick in descriptions, a cut in the name, a tab and a bell in
    // the notes, a DEL in the reference: each such byte prints as a blank.
    company(QStringLiteral("UPDATE STKMaster SET Description1 = 'HAMMER\x1Bp\x01\x19\x7F""500G' WHERE StockCode = 'STK901' AND Branch = '002' ;\r\n"
                           "UPDATE DOCDetails SET Description1 = 'DRILL\x1Bp0\x19' WHERE StockCode = 'STK5500' AND DocNo = '10045' ;\r\n"
                           "UPDATE DOCHeader SET Name = 'Acme\x1DV\x01Hardware', Notes = 'Back\tgate\x07', "
                           "Reference = 'PO\x7F""7781' WHERE DocNo = '10045' ;")
                .toStdString());
    DialogRecorder rec;
    const QByteArray b = print("POSASL", "10045");
    const QString text = testsupport::decodeSlip(b);
    // An account sale sends no drawer command of its own, so an ESC p here could only come from
    // the data.
    EXPECT_FALSE(text.contains("<ESC p")) << text.toStdString();
    EXPECT_FALSE(text.contains("<0x")) << text.toStdString();
    EXPECT_TRUE(text.contains("Acme V Hardware")) << text.toStdString();
    EXPECT_TRUE(text.contains("DRILL p0 ")) << text.toStdString();
    // The bytes 01, 19 and 7F become three blanks, one for each, so the text keeps its length.
    EXPECT_TRUE(text.contains("HAMMER p   500G")) << text.toStdString();
    // The tab turns into a blank inside the text, but the blank from the closing bell does not
    // appear before the line end.
    EXPECT_TRUE(text.contains("Notes : Back gate\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("PO 7781")) << text.toStdString();
    EXPECT_FALSE(b.contains(QByteArray("\x1DV", 2)));
    EXPECT_FALSE(b.contains(QByteArray("\x1Bp", 2)));
}

TEST(SlipEngine, NumberFormats)
{
    struct Case {
        double v;
        // The width is a minimum and never cuts: 0.04 at width 2 still prints all four characters.
        // The value 2.675 is stored slightly below its decimal form, so rounding the binary value
        // would give 2.67 instead of the wanted 2.68. A result that rounds to zero loses its minus
        // sign.
        int width, decimals;
        bool left;
        const char* want;
    } fmt[] = {
        {2.675, 10, 2, false, "      2.68"}, // halves away from zero on the decimal form
        {1.005, 6, 2, false, "  1.01"},
        {-2.5, 3, 0, false, " -3"},
        {-0.001, 6, 2, false, "  0.00"},
        {1e20, 4, 2, false, "100000000000000000000.00"}, // never an exponent
        {150, 10, 2, true, "150.00    "},
        {0.04, 2, 2, false, "0.04"},
        {99.995, 10, 2, false, "    100.00"},
    };
    for (const auto& c : fmt)
        EXPECT_EQ(slp_Fmt(c.v, c.width, c.decimals, c.left).toStdString(), c.want) << c.v;
    struct NumCase {
        double v;
        // Counts significant digits, not decimals: 1234567.8 at 7 gives 1234568, and
        // 0.000012345678 at 3 gives 0.0000123. Closing zeros are dropped and no exponent appears.
        int digits;
        const char* want;
    } num[] = {{2, 7, "2"}, {2.5, 7, "2.5"}, {1234567.8, 7, "1234568"}, {0.1 + 0.2, 8, "0.3"},
               {10000000, 7, "10000000"}, {0.000012345678, 3, "0.0000123"}, {-1.25, 2, "-1.3"}, {0, 7, "0"}};
    for (const auto& c : num)
        EXPECT_EQ(slp_Num(c.v, c.digits).toStdString(), c.want) << c.v;
    EXPECT_EQ(slp_BarcodeDigits("60", "123").toStdString(), "600000000123");
    // Outer blanks are removed first, then the first ten digits are kept.
    EXPECT_EQ(slp_BarcodeDigits("60", " 123456789012 ").toStdString(), "601234567890");
}

TEST(SlipEngine, LoyaltyTemplatesAndMembers)
{
    EXPECT_EQ(slp_ApplyTemplate("default", "", 12), "default");
    EXPECT_EQ(slp_ApplyTemplate("default", "no marker", 12), "default");
    // The points replace the marker, and of the 60 characters behind it 50 remain.
    EXPECT_EQ(slp_ApplyTemplate("default", "Got &&" + QString(60, 'x'), 12), "Got 12" + QString(50, 'x'));
    QString flag, no;
    slp_ParseMember("VIP-MemberNo-1001-CardNo-555", flag, no);
    EXPECT_EQ(flag, "Y");
    EXPECT_EQ(no, "1001");
    // The same variables are passed again, so the empty flag below proves that the earlier Y is
    // cleared.
    slp_ParseMember("VIP-CARD-555", flag, no);
    EXPECT_EQ(flag, "");
    EXPECT_FALSE(slp_MemberInt("10A1").has_value());
    EXPECT_EQ(slp_MemberInt(" 1001 ").value(), 1001);
}

TEST(SlipEngine, CombosTakeTheLargestSplitCount)
{
    auto line = [](const char* combo, const char* stock, double qty, int split) {
        TSlipRecord r;
        r.Set("PromotionType", "G");
        r.Set("Text1", combo);
        r.Set("Text2", "COMBO");
        r.Set("StockCode", stock);
        r.Set("LinkCode", "");
        r.Set("Description1", stock);
        r.Set("Quantity", qty);
        r.Set("SplitUnits", split);
        r.Set("SplitPriceIncl", 10.0);
        return r;
    };
    // One combo spread over three lines with split counts 2, 3 and 1. The combo quantity is the
    // largest count, 3, and not the sum of 6.
    const TSlipCombos c = slp_ReadCombos({line("C1", "A", 2, 2), line("C1", "B", 3, 3), line("C1", "A", 1, 1)});
    ASSERT_EQ(c.Combos.size(), 1);
    EXPECT_EQ(c.Combos[0].Quantity, 3);
    EXPECT_EQ(c.Combos[0].TotalIncl, 30);
    // The two lines for stock A merge into one item, which leaves A and B.
    ASSERT_EQ(c.Items.size(), 2);
    EXPECT_EQ(c.Items[0].Quantity, 3); // A: 2 + 1
    EXPECT_EQ(c.Count, 1);
}

} // namespace
