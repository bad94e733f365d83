// The report-language functions ("Veltrix Functions") on a real company
// database, and amounts in words.

#include "output/RepSys.h"
#include "output/SysNumToWords.h"
#include "output/SysReport.h"
#include "platform/report/ReportEngine.h"
#include "session/SysSession.h"
#include "tests/support/SuiteSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

class ReportFunctions : public testsupport::SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        rep_RegisterFunctions();
        auto& c = Session.Company;
        c.COName = "Demo Trading";
        c.COBusAddress1 = "12 Market Street";
        c.COBusAddress2 = "Industria";
        c.COBusAddress3 = "";
        c.COBusAddress4 = "2093 ";
        c.COVatNo = "4012345678";
        c.COPhone = "011 555 0100";
        c.COBankName = "First Bank";
        c.COBranchCode = "250655";
        c.COAccNo = "62001234567";
        auto& b = Session.Branch;
        b.BRName = "Head Office";
        b.ShortName = "HO";
        b.SHDEB = "002"; // customers are kept under another branch
        b.BRBusAddress1 = "1 Branch Road";
        b.BRBusAddress2 = "Town";
        Session.User.UserName = "Web user";
        Session.User.DefAccount = "CASH";
        Session.Env.EXEVersion = "1.0.0";
        Session.SlipTitles = TSlipTitles{};
    }
    static QString call(const QString& name, const QVariantList& args = {}) { return rep_Call(name, args).toString(); }
};

TEST_F(ReportFunctions, FiftySevenFunctionsInRegistrationOrderUnderVeltrixFunctions)
{
    const auto& f = rep_Functions();
    ASSERT_EQ(f.size(), 57);
    EXPECT_EQ(f.first().Name, "CompanyName");
    EXPECT_EQ(f.first().ClassName, "rep_GetCompanyName");
    EXPECT_EQ(f.last().Name, "DefaultCashAccount");
    struct Sig {
        const char* name;
        const char* signature;
        bool hasParams;
    } sigs[] = {
        {"CompanyBankDetails", "function CompanyBankDetails:String;", true},
        {"BranchFax", "function BranchFax:String;", true},
        {"WHName", "function WHName(aCompany: String; aBranch: String; aWH: String): string;", true},
        {"UserName", "function UserName :String;", false},
        {"ReportName", "function ReportName : String;", false},
        {"AmtInWords", "function AmtInWords(aAmount :String) :String;", true},
        {"GetDebtorBalance", "function GetDebtorBalance(aDebAcc: String; aAP: Integer): Double;", true},
        {"GetDBBranchName", "function GetDBBranchName(aModCode: String; aMsgCode: String): String;", true},
        {"GetTenderType3", "function GetTenderType3 :String;", false},
        {"GetLargeImage", "function GetLargeImage : String;", false},
    };
    for (const auto& s : sigs) {
        auto it = std::find_if(f.begin(), f.end(), [&](const TRepFunctionInfo& i) { return i.Name == s.name; });
        ASSERT_NE(it, f.end()) << s.name;
        EXPECT_EQ(it->Signature, s.signature);
        EXPECT_EQ(it->HasParams, s.hasParams) << s.name;
        const report::ReportFunction* r = report::FunctionRegistry::instance().find(s.name);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->category, "Veltrix Functions");
    }
    QStringList names;
    for (const auto& i : f)
        names << i.Name;
    EXPECT_EQ(names.removeDuplicates(), 0);
}

TEST_F(ReportFunctions, SessionValuesWithWarehouseHeadings)
{
    EXPECT_EQ(call("CompanyName"), "01 - Demo Trading");
    EXPECT_EQ(call("CompanyAddress"), "12 Market Street\r\nIndustria\r\n\r\n2093 ");
    EXPECT_EQ(call("CompanyBankDetails"), "Bank Name   : First Bank\r\nBranch Code : 250655\r\nAccount No. : 62001234567");
    EXPECT_EQ(call("BranchName"), "001-Head Office");
    EXPECT_EQ(call("BranchSpecificAddress"), "1 Branch Road\r\nTown\r\n\r\n");
    EXPECT_EQ(call("UserName"), "[KWPUSER] - Web user");
    EXPECT_EQ(call("GetSmallImage"), "01001-LOGO-SMALL-1.jpg");
    EXPECT_EQ(call("GetLargeImage"), "LOGO-FULL-01.jpg");
    EXPECT_EQ(call("GetLblType"), "NORMAL");
    EXPECT_EQ(rep_Call("RePrint").toBool(), false);
    EXPECT_EQ(call("DefaultCashAccount"), "CASH");
    CurRepName = "DEB105R";
    CurRepDescription = "Debtors Statement";
    EXPECT_EQ(call("ReportName"), "(DEB105R) - Debtors Statement");

    Session.SlipTitles.TitleKind = "W";
    Session.SlipTitles.TitleName = "Main warehouse";
    Session.SlipTitles.TitleAddress1 = "14 Market Street";
    Session.SlipTitles.TitleTel = "011 555 0131";
    EXPECT_EQ(call("CompanyName"), "01 - Main warehouse");
    EXPECT_EQ(call("CompanyNameOnly"), "Main warehouse");
    EXPECT_EQ(call("CompanyAddress01"), "14 Market Street");
    EXPECT_EQ(call("CompanyPhone"), "011 555 0131");
    EXPECT_EQ(call("CompanyVATNo"), "4012345678"); // not a warehouse value
}

TEST_F(ReportFunctions, LookUpsInTheCompanyDatabase)
{
    company("INSERT INTO SYSWH (CO, Branch, WH, WHName) VALUES ('01', '001', '01', 'Main'), ('01', '001', '02', 'Overflow'), "
            "('02', '009', '01', 'Elsewhere')");
    company("INSERT INTO SYSBranch (CO, Branch, BRName) VALUES ('01', '001', 'Head Office'), ('01', '007', 'Seventh')");
    company("INSERT INTO SYSMessage (CO, Branch, ModCode, MsgCode, MSGTEXT) VALUES ('01', '001', 'POS', 'MSG01', 'Thank you')");
    company("INSERT INTO SYSTender (CO, TenderType, TenderDesc) VALUES ('01', '01', 'Cash'), ('01', '02', 'Cheque')");
    company("INSERT INTO DEBBalance (CO, Branch, Account, AP, DCurr, D030, D060, D090, D120, D150, D180, DOver) VALUES "
            "('01', '002', 'ACC001', 11, 100, 20, 3, 0.5, 0, 0, 0, 0.25), ('01', '001', 'ACC001', 11, 9999, 0, 0, 0, 0, 0, 0, 0)");
    Session.Params.BRANCH.Set(2, "02");
    Session.Params.BRANCH.Set(10, "02");
    Session.Params.BRANCH.Set(11, "01");
    Session.Params.BRANCH.Set(12, "99");

    EXPECT_EQ(call("WHName", {"", " ", ""}), "Overflow"); // branch parameter 2
    EXPECT_EQ(call("WHName", {"02", "009", "01"}), "Elsewhere");
    EXPECT_EQ(call("WHName", {"01", "001", "77"}), "");
    Session.Params.BRANCH.Set(2, "");
    EXPECT_EQ(call("WHName", {"", "", ""}), ""); // no warehouse to look for

    EXPECT_DOUBLE_EQ(rep_Call("GetDebtorBalance", {"ACC001", 11}).toDouble(), 123.75); // the SHDEB branch's row
    EXPECT_DOUBLE_EQ(rep_Call("GetDebtorBalance", {"ACC001", 12}).toDouble(), 0);
    EXPECT_DOUBLE_EQ(rep_Call("GetDebtorBalance", {"NOSUCH", 11}).toDouble(), 0);

    EXPECT_EQ(call("GetMessage", {"POS", "MSG01"}), "Thank you");
    EXPECT_EQ(call("GetMessage", {"POS", ""}), "");
    EXPECT_EQ(call("GetMessage", {"POS", "NONE"}), "");
    EXPECT_EQ(call("GetDBBranchName", {"", ""}), "Head Office");
    EXPECT_EQ(call("GetDBBranchName", {"01", "007"}), "Seventh");
    EXPECT_EQ(call("GetTenderType1"), "Cheque");
    EXPECT_EQ(call("GetTenderType2"), "Cash");
    EXPECT_EQ(call("GetTenderType3"), "");

    // Read failures become text, never a dialog.
    company("DROP TABLE SYSTender");
    company("DROP TABLE SYSMessage");
    EXPECT_TRUE(call("GetTenderType1").startsWith("ERROR : "));
    EXPECT_TRUE(call("GetMessage", {"POS", "MSG01"}).startsWith("ERROR : "));
    company("DROP TABLE DEBBalance");
    EXPECT_DOUBLE_EQ(rep_Call("GetDebtorBalance", {"ACC001", 11}).toDouble(), 0);
}

TEST_F(ReportFunctions, SelectionCriteriaText)
{
    sr_ResetReportParams();
    EXPECT_EQ(call("SelectionCriteria"), "...: \r");
    EXPECT_EQ(rep_Call("SelectionCriteriaLines").toInt(), 1);
    Session.SelectionCriteria = {{"Date", "2025/07/01"}, {"Account ", "A1"}};
    EXPECT_EQ(call("SelectionCriteria"), "Date......: 2025/07/01\rAccount...: A1\r");
    EXPECT_EQ(rep_Call("SelectionCriteriaLines").toInt(), 2);
}

TEST_F(ReportFunctions, TemplatesCallTheFunctions)
{
    report::Engine e;
    QString err;
    EXPECT_EQ(e.evaluate("AmtInWords('7') + '|' + CompanyName() + '|' + GetDebtorBalance('X', 1)", &err).toString(),
              "SEVEN RANDS ONLY |01 - Demo Trading|0")
        << err.toStdString();
}

TEST(AmountInWords, NumbersAndAmounts)
{
    struct N {
        long long n;
        const char* words;
    } numbers[] = {
        {0, "ZERO "},
        {7, "SEVEN "},
        {21, "TWENTY ONE "},
        {10, " TEN "},
        {110, "ONE HUNDRED  TEN "},
        {115, "ONE HUNDRED  FIFTEEN "},
        {100, "ONE HUNDRED "},
        {20000, "TWENTY THOUSAND "},
        {1001000, "ONE MILLION ONE THOUSAND "},
        {1000000, "ONE MILLION "},
        {110000000, "ONE HUNDRED  TEN MILLION "}, // the blank of the empty tens word, as for 110
        {2147483647, "TWO BILLION ONE HUNDRED FORTY SEVEN MILLION FOUR HUNDRED EIGHTY THREE THOUSAND SIX HUNDRED FORTY SEVEN "},
        {5000000000LL, "FIVE BILLION "},
        {-5, ""},
    };
    for (const auto& c : numbers)
        EXPECT_EQ(NumberToWords(c.n).toStdString(), c.words) << c.n;

    struct A {
        const char* text;
        const char* words;
    } amounts[] = {
        {"123.45", "ONE HUNDRED TWENTY THREE RANDS AND FORTY FIVE  CENTS "},
        {"7.00", "SEVEN RANDS ONLY "},
        {"0.05", "ZERO RANDS AND FIVE  CENTS "},
        {"-1.50", "RANDS AND FIFTY  CENTS "},
        {"not a number", "ZERO RANDS ONLY "},
        {"", "ZERO RANDS ONLY "},
        {"0.29", "ZERO RANDS AND TWENTY NINE  CENTS "}, // 0.29 * 100 is 28.999... in binary
        {"1.234", "ONE RANDS AND TWENTY THREE  CENTS "},
        {"0.999", "ONE RANDS ONLY "},
        {"3000000000.10", "THREE BILLION RANDS AND  TEN  CENTS "},
        {"1e300", "#ERR"},
        {"1.005", "ONE RANDS AND ONE  CENTS "}, // 100.49999... cents in binary
        {"1.015", "ONE RANDS AND TWO  CENTS "},
        {"-2.675", "RANDS AND SIXTY EIGHT  CENTS "},
        {"nan", "#ERR"},
        {"inf", "#ERR"},
        {"-inf", "#ERR"},
        {"NaN", "#ERR"},
        {"Infinity", "#ERR"},
        {"-Infinity", "#ERR"},
    };
    for (const auto& c : amounts)
        EXPECT_EQ(rep_Call("AmtInWords", {QString::fromLatin1(c.text)}).toString().toStdString(), c.words) << c.text;
}

TEST(AmountInWords, ReadTheFigureTheMaskPrints)
{
    // Halves in decimal that binary holds a hair below or above.
    for (double v : {1.005, 1.015, 0.285, 2.675, 1.045, 8.325, 1234.565, 99999.995, 0.125, 4.35, 1e12 + 0.005, -0.015}) {
        const QString printed = report::formatValue(v, QStringLiteral("0.00"));
        EXPECT_EQ(AmountToWords(v).toStdString(), AmountToWords(printed.toDouble()).toStdString()) << v << " printed " << printed.toStdString();
    }
    EXPECT_EQ(report::formatValue(1.005, QStringLiteral("#,##0.00")), QStringLiteral("1.01"));
}

// A figure shows at most 15 significant digits, what a double carries
// exactly: with two decimals, amounts up to 9,999,999,999,999.99. Past them
// the figure prints "#" marks and the words are refused with "#ERR", never
// changed (rounded to 15 digits) and never empty. Through a report run, the
// field's mask and the template's call of AmtInWords on the same row.
TEST(AmountInWords, FiguresAndWordsEndWhereTheDigitsStopBeingExact)
{
    rep_RegisterFunctions();
    const std::string nines = "NINE TRILLION NINE HUNDRED NINETY NINE BILLION NINE HUNDRED NINETY NINE MILLION NINE "
                              "HUNDRED NINETY NINE THOUSAND NINE HUNDRED NINETY NINE ";
    struct Case {
        double amount;
        const char* figure; // nullptr: "#" marks only
        std::string words;
    } cases[] = {
        {9999999999999.99, "9,999,999,999,999.99", nines + "RANDS AND NINETY NINE  CENTS "}, // the largest exact
        {-9999999999999.99, "-9,999,999,999,999.99", "RANDS AND NINETY NINE  CENTS "},      // negative rands have no words
        {10000000000000.00, nullptr, "#ERR"},                                                // the first with 16 digits
        {99999999999999.99, nullptr, "#ERR"}, // 15 digits would make it 100,000,000,000,000.00
        {9e16, nullptr, "#ERR"},
        {-9e16, nullptr, "#ERR"},
        {9999999999999.995, "9,999,999,999,999.99", nines + "RANDS AND NINETY NINE  CENTS "}, // the double lies below the half
        {-0.01, "-0.01", "ZERO RANDS AND ONE  CENTS "},
        {0.005, "0.01", "ZERO RANDS AND ONE  CENTS "},
        {1e-20, "0.00", "ZERO RANDS ONLY "},
    };
    const char* tpl = R"J({"format": "vtx-report", "font": {"family": "DejaVu Sans", "size": 9},
      "bands": [{"type": "detail", "height": 6, "items": [
        {"type": "field", "x": 0, "y": 0, "w": 90, "field": "Amt", "mask": "#,##0.00", "align": "right"},
        {"type": "expr", "x": 90, "y": 0, "w": 90, "expr": "AmtInWords(SQL01.Amt)"}]}]})J";
    report::Dataset d;
    d.columns = {"Amt"};
    for (const auto& c : cases)
        d.rows.push_back({c.amount});
    report::Engine e;
    QString err;
    ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
    e.setDataset("SQL01", &d);
    report::Document doc;
    ASSERT_TRUE(e.run(doc, &err)) << err.toStdString();
    ASSERT_EQ(doc.pages.size(), 1u);
    const auto& ops = doc.pages[0].ops;
    ASSERT_EQ(ops.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.amount);
        const QString figure = ops[2 * i].text;
        if (c.figure) {
            EXPECT_EQ(figure.toStdString(), c.figure);
        } else {
            EXPECT_FALSE(figure.isEmpty());
            EXPECT_EQ(figure, QString(figure.size(), QLatin1Char('#'))) << figure.toStdString();
        }
        EXPECT_EQ(ops[2 * i + 1].text.toStdString(), c.words);
        EXPECT_EQ(AmountToWords(c.amount).toStdString(), c.words);
    }
    EXPECT_EQ(AmountToWords(std::numeric_limits<double>::infinity()).toStdString(), "#ERR");
    EXPECT_EQ(AmountToWords(std::nan("")).toStdString(), "#ERR");
    // Non-numbers as a template makes them, through the script host.
    for (const char* expr : {"AmtInWords(1/0)", "AmtInWords(-1/0)", "AmtInWords(0/0)", "AmtInWords(Infinity)"}) {
        QString error;
        EXPECT_EQ(e.evaluate(expr, &error).toString().toStdString(), "#ERR") << expr << " " << error.toStdString();
    }
}

} // namespace
