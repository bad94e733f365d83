// Parameters, VAT rates, slip headings and loyalty points on real embedded
// Common and company databases; error dialogs are recorded.

#include "platform/db/Connection.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysLoadParams.h"
#include "session/SysSession.h"
#include "tests/support/Corpus.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SuiteSession.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;
namespace fs = std::filesystem;

using testsupport::corpusText;

QString sqlOf(const TQuery& q)
{
    return q.SQL.join(QLatin1Char('\n'));
}

const char* kCommonSeed = R"(
INSERT INTO vcSysParmControl (Suite, ParmType, ModCode, ParmNo, ParmName, DefaultValue) VALUES
 ('VELTRIX', 'C', '', 5, 'Company five', 'd-co5'),
 ('VELTRIX', 'B', '', 10, 'Defined only', 'd-br10'),
 ('VELTRIX', 'B', '', 20, 'Stored over', 'd-br20'),
 ('VELTRIX', 'M', 'POS', 7, 'First of two', 'd-pos7-first'),
 ('VELTRIX', 'X', 'POS', 7, 'Second of two', 'd-pos7-second'),
 ('VELTRIX', 'U', '', 3, 'Group three', 'd-user3'),
 ('OTHER', 'B', '', 10, 'Another suite', 'other-suite') ;
)";

const char* kCompanySeed = R"(
INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue) VALUES
 ('01', '', '', '', 5, 'Company five', 'co5'),
 ('01', '', '', '', 400, 'Out of range', 'co400'),
 ('01', '001', '', '', 20, 'Stored over', 'br20'),
 ('01', '001', '', '', 30, 'Not defined', 'br30'),
 ('01', '002', '', '', 20, '', 'other-branch'),
 ('01', '001', '', 'KWPUSER', 20, '', 'user-row'),
 ('02', '', '', '', 5, '', 'other-co'),
 ('01', '001', 'POS', '', 7, '', 'pos7'),
 ('01', '', 'POS', '', 8, '', 'pos8-company-wide'),
 ('01', '', 'CRD', '', 1, '', 'crd1'),
 ('01', '001', 'CRD', '', 2, '', 'crd2-branch'),
 ('01', '', 'GLG', '', 1, '', 'glg1'),
 ('01', '', 'GSM', '', 1, '', 'gsm1'),
 ('01', '001', 'VIP', '', 9, '', 'vip9'),
 ('01', '001', 'SVR', '', 3, '', 'svr3') ;
INSERT INTO SYSGrpParam (CO, UserGroup, ModCode, ParamNo, ParamValue) VALUES
 ('01', 'WEB', '', 3, 'grp3'), ('01', 'WEB', '', 6, 'grp6'), ('01', 'OTHER', '', 3, 'other-group') ;
INSERT INTO SysTax (SeqNo, TaxCode, TaxDesc, TaxRate, FromDate, ToDate) VALUES
 (4, 'B', 'Band 2021', 12, '2021/01/01', '2021/12/31'),
 (3, 'B', 'Band 2020', 10, '2020/01/01', '2020/12/31'),
 (1, 'A', 'Standard', 15, '', ''),
 (2, 'A ', 'Standard new', 16.5, '2024/01/01', ''),
 (5, 'C', 'Old', 5, '', '2019/12/31'),
 (6, 'B', 'July 2020', 11, '2020/07/01', '2020/07/31') ;
)";

// A session signed in to company "01", branch "001" as a user of group "WEB",
// on fresh Common and company databases holding the suite's schema.
class SessionDb : public testsupport::SuiteSession {
protected:
    void seedParams()
    {
        common(kCommonSeed);
        company(kCompanySeed);
    }
};

using Params = SessionDb;
using VATRates = SessionDb;
using SlipTitles = SessionDb;
using Loyalty = SessionDb;

TEST_F(Params, StoredValuesMergeOverDefaultsAndTheLastMatchWins)
{
    seedParams();
    DialogRecorder rec;
    par_LoadParams("01", "001");
    EXPECT_TRUE(rec.shown.empty());

    const struct {
        const char* level;
        int no;
        const char* value;      // sfvtx_GetParamValue
        const char* arrayLevel; // nullptr: the level has no array
        const char* element;
    } cases[] = {
        {"CO", 5, "co5", "CO", "co5"},
        {"CO", 400, "co400", nullptr, ""}, // beyond the arrays, still in the table
        {"CO", 99, "", "CO", ""},
        {"BRANCH", 10, "d-br10", "BRANCH", ""}, // default only: nothing stored
        {"BRANCH", 20, "br20", "BRANCH", "br20"},
        {"branch", 30, "br30", "BRANCH", "br30"}, // stored without a definition; level upper-cased
        {"POS", 7, "d-pos7-second", "POS", "pos7"}, // stored over the first of two, the second is read
        {"POS", 8, "", "POS", ""},                  // POS is read for the branch only
        {"CRD", 1, "crd1", "CRD", "crd1"},          // CRD, GLG, GSM are company-wide
        {"CRD", 2, "", "CRD", ""},
        {"GLG", 1, "glg1", "GLG", "glg1"},
        {"GSM", 1, "gsm1", "GSM", "gsm1"},
        {"VIP", 9, "vip9", "VIP", "vip9"},
        {"USER", 3, "grp3", nullptr, ""},
        {"USER", 6, "grp6", nullptr, ""},
        {"SVR", 3, "svr3", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " " + std::to_string(c.no));
        EXPECT_EQ(sfvtx_GetParamValue(c.level, c.no), c.value);
        QString out = QStringLiteral("stale");
        sfvtx_GetParamValue(c.level, c.no, out);
        EXPECT_EQ(out, c.value);
        TParamArray* array = Session.Params.Level(QString::fromLatin1(c.level).toUpper());
        if (c.arrayLevel) {
            ASSERT_NE(array, nullptr);
            EXPECT_EQ((*array)[c.no], c.element);
        } else if (array) {
            EXPECT_EQ((*array)[c.no], QString());
        }
    }
    EXPECT_EQ(Session.Params.Level("USER"), nullptr);
    EXPECT_EQ(Session.Params.Level("SVR"), nullptr);

    // The definitions, then each stored value without one, in load order.
    QStringList order;
    for (const auto& r : Session.Params.ParamTable)
        order << r.Level + QLatin1Char('/') + QString::number(r.ParamNo) + QLatin1Char('=') + r.ParamName + QLatin1Char('=') +
                     r.ParamValue;
    EXPECT_EQ(order, (QStringList{"BRANCH/10=Defined only=d-br10", "BRANCH/20=Stored over=br20", "CO/5=Company five=co5",
                                  "POS/7=First of two=pos7", "USER/3=Group three=grp3", "POS/7=Second of two=d-pos7-second",
                                  "CO/400=Out of range=co400", "BRANCH/30=Not defined=br30", "USER/6==grp6", "CRD/1==crd1",
                                  "GLG/1==glg1", "GSM/1==gsm1", "VIP/9==vip9", "SVR/3==svr3"}));

    EXPECT_EQ(sqlOf(cData->vcLoadQuery1), corpusText("session_params_access.sql", "SysLoadParams.par_Load_ParamControl"));
    EXPECT_EQ(sqlOf(gData->vLoadQuery1), corpusText("session_params_access.sql", "SysLoadParams.par_LoadVATRates"));
}

TEST_F(Params, AFailedStepIsReportedAndTheLoadGoesOn)
{
    const struct {
        bool inCommon;
        const char* table;
        QStringList errors;
        const char* message;
        const char* routine;
        QList<std::pair<const char*, int>> emptyAfter; // readers now empty
        QList<std::tuple<const char*, int, const char*>> values;
        int vatRows;
    } cases[] = {
        {true, "vcSysParmControl", {"999999"}, "SQL Error on Table: vcSysParmControl :-", "par_Load_ParamControl",
         {{"BRANCH", 10}}, {{"BRANCH", 20, "br20"}, {"USER", 3, "grp3"}, {"POS", 7, "pos7"}}, 6},
        {false, "SYSParameter", QStringList{"800001", "800002"} + QStringList(14, QStringLiteral("800003")), "SQL Error on Table: SYSParameter",
         "par_LoadParam_CO", {{"CO", 400}}, {{"BRANCH", 20, "d-br20"}, {"USER", 3, "grp3"}}, 6},
        {false, "SYSGrpParam", {"800003"}, "SQL Error on Table: SYSGrpParam", "par_LoadParam_UserGroup", {{"USER", 6}},
         {{"USER", 3, "d-user3"}, {"BRANCH", 20, "br20"}, {"VIP", 9, "vip9"}}, 6},
        {false, "SysTax", {"800003"}, "SQL Error on Table: SysTax", "par_LoadVATRates", {}, {{"SVR", 3, "svr3"}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        fresh();
        seedParams();
        {
            DialogRecorder ok;
            par_LoadParams("01", "001");
            ASSERT_TRUE(ok.shown.empty());
        }
        const std::string drop = std::string("DROP TABLE ") + c.table + " ;";
        if (c.inCommon)
            common(drop);
        else
            company(drop);

        DialogRecorder rec;
        par_LoadParams("01", "001");
        EXPECT_EQ(rec.errorNumbers(), c.errors);
        ASSERT_FALSE(rec.shown.empty());
        const auto& f = rec.shown[0].fields;
        EXPECT_TRUE(f.value("xMessage").toString().startsWith(QStringLiteral("\r") + c.message + QStringLiteral("\r")))
            << f.value("xMessage").toString().toStdString();
        EXPECT_EQ(f.value("xPrgName").toString(), "SysLoadParams");
        EXPECT_EQ(f.value("xRoutine").toString(), c.routine);

        for (const auto& [level, no] : c.emptyAfter)
            EXPECT_EQ(sfvtx_GetParamValue(level, no), QString()) << level << " " << no;
        for (const auto& [level, no, value] : c.values)
            EXPECT_EQ(sfvtx_GetParamValue(level, no), value) << level << " " << no;
        // The arrays keep what the first load stored.
        EXPECT_EQ(Session.Params.BRANCH[20], "br20");
        EXPECT_EQ(Session.Params.CO[5], "co5");
        EXPECT_EQ(Session.VATTable.size(), c.vatRows);
    }

    // The branch read reports the table in capitals; the module reads
    // follow it and each name their own routine.
    fresh();
    seedParams();
    company("DROP TABLE SYSParameter ;");
    DialogRecorder rec;
    par_LoadParams("01", "001");
    ASSERT_EQ(rec.shown.size(), 16u);
    EXPECT_TRUE(rec.shown[1].fields.value("xMessage").toString().startsWith("\rSQL Error on Table: SYSPARAMETER\r"));
    EXPECT_EQ(rec.shown[1].fields.value("xRoutine").toString(), "par_LoadParam_Branch");
    for (std::size_t i = 2; i < rec.shown.size(); ++i)
        EXPECT_EQ(rec.shown[i].fields.value("xRoutine").toString(), "par_LoadParam_Module");
}

TEST_F(VATRates, TheLastRowCoveringTheDateWins)
{
    seedParams();
    DialogRecorder rec;
    par_LoadParams("01", "001");
    ASSERT_EQ(Session.VATTable.size(), 6);
    // Rows in SeqNo order, as stored.
    const TVATRow& first = Session.VATTable[0];
    EXPECT_EQ(first.VATCode, "A");
    EXPECT_EQ(first.Description, "Standard");
    EXPECT_DOUBLE_EQ(first.VATRate, 15.0);
    EXPECT_EQ(Session.VATTable[2].FromDate, "2020/01/01");
    EXPECT_EQ(Session.VATTable[2].ToDate, "2020/12/31");

    const struct {
        const char* code;
        const char* date;
        double rate;
    } cases[] = {
        {"B", "2019/12/31", 0},    {"B", "2020/01/01", 10}, {"B", "2020/07/15", 11}, {"B", "2020/07/31", 11},
        {"B", "2020/08/01", 10},   {"B", "2020/12/31", 10}, {"B", "2021/01/01", 12}, {"B", "2021/12/31", 12},
        {"B", "2022/01/01", 0},    {" B ", "2021/06/30", 12}, {"A", "2000/01/01", 15}, {"A", "2023/12/31", 15},
        {"A", "2024/01/01", 16.5}, {"A", "2100/01/01", 16.5}, {"A", "1999/12/31", 0},  {"C", "1999/12/31", 0},
        {"C", "2000/01/01", 5},    {"C", "2019/12/31", 5},  {"C", "2020/01/01", 0},  {"Z", "2020/01/01", 0},
        {"A", "", 16.5}, // blank: today's server date
        {"A", "   ", 16.5},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(sfvtx_GetVATRate(c.code, c.date), c.rate) << "'" << c.code << "' " << c.date;
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SlipTitles, BranchParametersChooseTheHeadingAndItsLogo)
{
    company(R"(
INSERT INTO SysWH (CO, Branch, WH, WHName, WHAddress1, WHAddress2, WHAddress3, WHAddress4, WHTel, WHFax, WHEMail, WHImageCode) VALUES
 ('01', '001', '02', 'North Depot', '1 North Rd', 'Northgate', 'Northville', '0001', '011 100', '011 101', 'north@example.com', 'WHIMG'),
 ('01', '001', '03', 'South Depot', '2 South Rd', '', '', '', '', '', '', ''),
 ('01', '001', '04', 'Yard', '  ', 'Back', '', '', '', '', '', 'YARD'),
 ('02', '001', '05', 'Elsewhere', '5 Far Rd', '', '', '', '', '', '', '') ;
)");
    Session.Company.COName = QStringLiteral("Acme Trading");
    Session.Branch.BRBusAddress1 = QStringLiteral("10 Main St");
    Session.Branch.BRBusAddress4 = QStringLiteral("2000");
    Session.Branch.BRTel = QStringLiteral("011 555");
    Session.Branch.BRFax = QStringLiteral("011 556");
    Session.Branch.BREmail = QStringLiteral("shop@example.com");

    const struct {
        const char* p140;
        const char* p148;
        const char* defWH;
        const char* kind;
        const char* name;
        const char* coName;
        const char* address1;
        const char* image;
    } cases[] = {
        {"", "", "02", "N", "Acme Trading", "", "10 Main St", "IMAGESMALL"},
        {"", "LOGO2", "02", "N", "Acme Trading", "", "10 Main St", "LOGO2"},
        {"N", "", "02", "N", "Acme Trading", "", "10 Main St", "IMAGESMALL"},
        {"Y", "", " 01 ", "N", "Acme Trading", "", "10 Main St", "IMAGESMALL"}, // the branch's own warehouse
        {"Y", "", "04", "N", "Acme Trading", "", "10 Main St", "IMAGESMALL"},   // no first address line
        {"Y", "", "05", "N", "Acme Trading", "", "10 Main St", "IMAGESMALL"},   // another company's warehouse
        {"Y", "LOGO2", "02", "W", "North Depot", "Acme Trading", "1 North Rd", "WHIMG"},
        {"Y", "LOGO2", "03", "W", "South Depot", "Acme Trading", "2 South Rd", "LOGO2"},
        {"Y", "", "03", "W", "South Depot", "Acme Trading", "2 South Rd", "IMAGESMALL"},
    };
    DialogRecorder rec;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.p140) + "/" + c.p148 + "/" + c.defWH);
        Session.Params.ParamTable = {{"BRANCH", 1, "Main warehouse", "01"},
                                     {"BRANCH", 140, "Warehouse heading", c.p140},
                                     {"BRANCH", 148, "Slip logo", c.p148}};
        Session.User.DefWH = QString::fromLatin1(c.defWH);
        Session.SlipTitles = TSlipTitles{};
        Session.SlipTitles.TitleCOName = QStringLiteral("stale");
        su_Get_Slip_Titles();
        const TSlipTitles& t = Session.SlipTitles;
        EXPECT_EQ(t.TitleKind, c.kind);
        EXPECT_EQ(t.TitleName, c.name);
        EXPECT_EQ(t.TitleCOName, c.coName);
        EXPECT_EQ(t.TitleAddress1, c.address1);
        EXPECT_EQ(t.TitleImageCode, c.image);
    }
    EXPECT_TRUE(rec.shown.empty());

    // The full warehouse heading, and the statement that read it.
    Session.Params.ParamTable = {{"BRANCH", 1, "", "01"}, {"BRANCH", 140, "", "Y"}};
    Session.User.DefWH = QStringLiteral("02");
    su_Get_Slip_Titles();
    const TSlipTitles& t = Session.SlipTitles;
    EXPECT_EQ(QStringList({t.TitleAddress1, t.TitleAddress2, t.TitleAddress3, t.TitleAddress4, t.TitleTel, t.TitleFax, t.TitleEMail}),
              QStringList({"1 North Rd", "Northgate", "Northville", "0001", "011 100", "011 101", "north@example.com"}));
    EXPECT_EQ(sqlOf(gData->vLoadQuery1), corpusText("session_lookups.sql", "SysFuncVeltrix.su_Get_Slip_Titles"));

    // The company heading stays when the warehouse cannot be read.
    Session.Params.ParamTable.append({"BRANCH", 148, "", "LOGO2"});
    Session.User.DefWH = QStringLiteral("02");
    company("DROP TABLE SYSWH ;");
    su_Get_Slip_Titles();
    EXPECT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_TRUE(rec.shown.back().fields.value("xMessage").toString().startsWith("\rSQL Error on Table: SysWH :-\r"));
    EXPECT_EQ(rec.shown.back().fields.value("xPrgName").toString(), "SysFuncVeltrix");
    EXPECT_EQ(rec.shown.back().fields.value("xRoutine").toString(), "su_Get_Slip_Titles");
    EXPECT_EQ(t.TitleKind, "N");
    EXPECT_EQ(t.TitleName, "Acme Trading");
    EXPECT_EQ(t.TitleAddress1, "10 Main St");
    EXPECT_EQ(t.TitleImageCode, "LOGO2");
}

TEST_F(Loyalty, MemberPointsAndLevel)
{
    company(R"(
INSERT INTO POSVIPTxan (CO, VIPNo, DrCr, Points) VALUES
 ('01', 100234, 'D', 500), ('01', 100234, 'C', 100), ('01', 100234, 'R', 50), ('01', 100234, 'D', 0),
 ('01', 300, 'D', 100000), ('01', 400, 'C', 20) ;
INSERT INTO POSVIPProgress (SeqNo, Description, Level, MaxLevel) VALUES
 (1, 'Bronze', 0, 299), (2, 'Silver', 300, 599), (3, 'Gold', 600, 9999) ;
)");
    const struct {
        int vip;
        int points;
        const char* level;
        int seq, low, high;
    } cases[] = {
        {100234, 350, "Silver", 2, 300, 599},
        {200, 0, "Bronze", 1, 0, 299},     // no transactions
        {300, 100000, "", 0, 0, 0},        // above every level
        {400, -20, "", 0, 0, 0},           // credits only
    };
    DialogRecorder rec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vip);
        EXPECT_EQ(su_SumMemberPoints(c.vip), c.points);
        Session.Scratch.I[1] = Session.Scratch.I[2] = Session.Scratch.I[3] = Session.Scratch.I[4] = -1;
        EXPECT_EQ(sfvtx_Get_VIPMember_Level(c.vip), c.level);
        EXPECT_EQ(Session.Scratch.I[1], c.seq);
        EXPECT_EQ(Session.Scratch.I[2], c.low);
        EXPECT_EQ(Session.Scratch.I[3], c.high);
        EXPECT_EQ(Session.Scratch.I[4], c.points);
    }
    EXPECT_TRUE(rec.shown.empty());

    sfvtx_Get_VIPMember_Level(100234);
    EXPECT_EQ(sqlOf(gData->vLoadQuery1), corpusText("session_lookups.sql", "SysFuncVeltrix.su_SumMemberPoints"));
    EXPECT_EQ(sqlOf(gData->vQuery10), corpusText("session_lookups.sql", "SysFuncVeltrix.sfvtx_Get_VIPMember_Level"));

    company("DROP TABLE POSVIPProgress ;");
    EXPECT_EQ(sfvtx_Get_VIPMember_Level(100234), QString());
    company("DROP TABLE POSVIPTxan ;");
    EXPECT_EQ(su_SumMemberPoints(100234), 0);
    EXPECT_EQ(rec.errorNumbers(), (QStringList{"999999", "999999"}));
    EXPECT_EQ(rec.shown[0].fields.value("xRoutine").toString(), "sfvtx_Get_VIPMember_Level");
    EXPECT_TRUE(rec.shown[0].fields.value("xMessage").toString().startsWith("\rSQL Error on Table: POSVIPProgress :-\r"));
    EXPECT_EQ(rec.shown[1].fields.value("xRoutine").toString(), "su_SumMemberPoints");
    EXPECT_TRUE(rec.shown[1].fields.value("xMessage").toString().startsWith("\rSQL Error on Table: POSVIPTxan :-\r"));
}

} // namespace
