// The print-form look-up (SYSDefForms, SysUserForms, SYSForms, SYSMessage)
// on a real embedded company database, the report request reset and run
// record, and the print-audit row builder.

#include "output/SysReport.h"
#include "output/vtSysPrintAudit.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"
#include "tests/support/Corpus.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SuiteSession.h"

#include <QDate>
#include <functional>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

using testsupport::DialogRecorder;
namespace fs = std::filesystem;

QString corpusText(const std::string& name)
{
    return testsupport::corpusText("output_print.sql", name);
}

std::string corpus(const std::string& name)
{
    return corpusText(name).toStdString();
}

// The last statement of the look-up query; the corpus keeps no trailing blanks.
std::string lastSQL()
{
    std::string s = gData->vLoadQuery2.SQL.join(QLatin1Char('\n')).toStdString();
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

class PrintForms : public testsupport::SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        // Forms of the demo's kinds; the printers tell apart who named them.
        company("INSERT INTO SYSForms (FormCode, FormName, DefaultPrinter, ReportName, MsgModCode, MsgMod) VALUES "
                "('QUOTE01', 'Quotation', '', 'QUOTE01', 'DEB', 'QOT01'), "
                "('SLIP1', 'Till slip', 'FORM-PRN', '', 'TIL', 'MSG02'), "
                "('SLIP4', 'Till slip 4', '   ', '', '', '') ;\r\n"
                "INSERT INTO SYSMessage (CO, Branch, ModCode, MsgCode, MsgText) VALUES "
                "('01', '001', 'DEB', 'QOT01', 'Quote valid 7 days'), "
                "('01', '001', 'TIL', 'MSG01', 'Thank you'), "
                "('01', '001', 'TIL', 'MSG02', 'Form message'), "
                "('01', '002', 'TIL', 'MSG01', 'Other branch') ;");
        sr_ResetFormParams();
    }

    bool lookUp(const QString& txTp)
    {
        sr_ResetFormParams();
        PrintFormInfo.srFormTxTp = txTp;
        return sr_GetFormDetails();
    }
};

TEST_F(PrintForms, BranchRowWinsOverTheAllBranchesRowWhateverTheOrder)
{
    DialogRecorder rec;
    // Blank branch sorts first, "009" after "001": both orders around the branch row.
    company("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode) VALUES "
            "('01', '', 'POSCSH', 'SLIP4', 1, '', ''), "
            "('01', '001', 'POSCSH', 'SLIP1', 2, 'TIL', 'MSG01'), "
            "('01', '009', 'POSCSH', 'SLIP4', 3, '', ''), "
            "('02', '001', 'POSCSH', 'SLIP4', 4, '', '') ;");
    ASSERT_TRUE(lookUp("POSCSH"));
    EXPECT_EQ(PrintFormInfo.srFormCode, "SLIP1");
    EXPECT_EQ(PrintFormInfo.srPrtCopies, 2);
    // The row's message codes are used, not the form's.
    EXPECT_EQ(PrintFormInfo.srPrtMsgModCode, "TIL");
    EXPECT_EQ(PrintFormInfo.srPrtMsgCode, "MSG01");
    EXPECT_EQ(PrintFormInfo.srMsgText, "Thank you");
    EXPECT_EQ(PrintFormInfo.srReportName, "");
    EXPECT_EQ(PrintFormInfo.srPrinterName, "FORM-PRN");
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_FALSE(gData->vLoadQuery2.Active());

    // Without the branch row the row for every branch applies.
    company("DELETE FROM SYSDefForms WHERE Branch = '001'");
    ASSERT_TRUE(lookUp("POSCSH"));
    EXPECT_EQ(PrintFormInfo.srFormCode, "SLIP4");
    EXPECT_EQ(PrintFormInfo.srPrtCopies, 1);
}

TEST_F(PrintForms, FailuresNameTheRequestedTypeAndShowNothing)
{
    DialogRecorder rec;
    company("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES "
            "('01', '002', 'POSASL', 'SLIP1', 1), ('01', '', 'DEBPMT', 'NOFORM', 1), ('01', '', 'POSCSR', 'SLIP1', 1) ;\r\n"
            "INSERT INTO SYSUserForms (CO, UserCode, TxTp, FormCode, PrtCopies, PrinterName) VALUES "
            "('01', 'KWPUSER', 'POSCSR', '', 5, 'USER-PRN'), ('01', 'OTHER', 'POSASL', 'SLIP1', 1, '') ;");
    struct Case {
        const char* txTp;
        const char* message;
    } cases[] = {
        // Only another branch's row (and another user's form): no form code.
        {"POSASL", "NO Print Form Code was Found for : POSASL"},
        // Looked up as POSASL, named as requested.
        {"POSVSA", "NO Print Form Code was Found for : POSVSA"},
        // A user's form with a blank code blanks the default.
        {"POSCSR", "NO Print Form Code was Found for : POSCSR"},
        // Looked up as DEBPMT, whose form has no SYSForms row.
        {"DEBPMC", "SYSFORM Data DOES NOT EXIST for Form: NOFORM"},
        {"DEBQOT", "NO Print Form Code was Found for : DEBQOT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.txTp);
        Session.LastError.Message = "stale";
        EXPECT_FALSE(lookUp(c.txTp));
        EXPECT_EQ(Session.LastError.Message, c.message);
        EXPECT_EQ(PrintFormInfo.srFormTxTp, c.txTp); // the substitution leaves the request alone
    }
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(PrintForms, SubstitutedTypesFindTheirForms)
{
    company("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES "
            "('01', '', 'DEBPMT', 'QUOTE01', 1), ('01', '', 'POSASL', 'SLIP1', 2) ;");
    ASSERT_TRUE(lookUp("DEBPMC"));
    EXPECT_EQ(PrintFormInfo.srFormCode, "QUOTE01");
    ASSERT_TRUE(lookUp("POSVSA"));
    EXPECT_EQ(PrintFormInfo.srFormCode, "SLIP1");
    EXPECT_EQ(PrintFormInfo.srPrtCopies, 2);
}

TEST_F(PrintForms, PrinterPrecedenceUserThenFormThenNone)
{
    company("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES "
            "('01', '', 'POSCSH', 'SLIP1', 1), ('01', '', 'POSASL', 'SLIP1', 1), ('01', '', 'POSCSR', 'SLIP4', 1), "
            "('01', '', 'POSART', 'SLIP4', 1) ;\r\n"
            "INSERT INTO SYSUserForms (CO, UserCode, TxTp, FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode, PrinterName) VALUES "
            "('01', 'KWPUSER', 'POSCSH', 'SLIP1', 3, '', '', 'USER-PRN'), "
            "('01', 'KWPUSER', 'POSASL', 'SLIP1', 1, '', '', '  '), "
            "('01', 'KWPUSER', 'POSART', 'SLIP4', 1, '', '', 'USER-PRN') ;");
    struct Case {
        const char* txTp;
        const char* printer;
    } cases[] = {
        {"POSCSH", "USER-PRN"}, // the user's printer wins over the form's
        {"POSASL", "FORM-PRN"}, // a blank user printer leaves the form's
        {"POSCSR", ""},         // a blank form printer keeps the session's
        {"POSART", "USER-PRN"}, // the user's printer where the form names none
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.txTp);
        ASSERT_TRUE(lookUp(c.txTp));
        EXPECT_EQ(PrintFormInfo.srPrinterName, c.printer);
    }
    ASSERT_TRUE(lookUp("POSCSH"));
    EXPECT_EQ(PrintFormInfo.srPrtCopies, 3); // the user's row overrides the copies too
    // Blank message codes in the user's row take the form's.
    EXPECT_EQ(PrintFormInfo.srMsgText, "Form message");
}

TEST_F(PrintForms, BlankMessageCodesEverywhereReadNoMessage)
{
    company("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', 'POSCSH', 'SLIP4', 1) ;");
    ASSERT_TRUE(lookUp("POSCSH"));
    EXPECT_EQ(PrintFormInfo.srMsgText, "");
    EXPECT_EQ(lastSQL(), "SELECT * FROM SYSForms WITH (NOLOCK) \n WHERE [FormCode] = 'SLIP4'");
}

TEST_F(PrintForms, StatementsMatchTheCorpus)
{
    company("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies) VALUES ('01', '', 'DEBQOT', 'QUOTE01', 1) ;");
    ASSERT_TRUE(sr_GetDefaultForm("DEBQOT"));
    EXPECT_EQ(lastSQL(), corpus("SysReport.sr_GetDefaultForm"));

    ASSERT_TRUE(lookUp("DEBQOT"));
    EXPECT_EQ(PrintFormInfo.srMsgText, "Quote valid 7 days");
    EXPECT_EQ(PrintFormInfo.srReportName, "QUOTE01");
    EXPECT_EQ(lastSQL(), corpus("SysReport.sr_GetFormDetails.3"));

    company("DELETE FROM SYSForms WHERE FormCode = 'QUOTE01'");
    EXPECT_FALSE(lookUp("DEBQOT"));
    EXPECT_EQ(lastSQL(), corpus("SysReport.sr_GetFormDetails.2"));

    company("INSERT INTO SYSUserForms (CO, UserCode, TxTp, FormCode) VALUES ('01', 'KWPUSER', 'DEBQOT', ' ') ;");
    EXPECT_FALSE(lookUp("DEBQOT"));
    EXPECT_EQ(lastSQL(), corpus("SysReport.sr_GetFormDetails.1"));
}

TEST_F(PrintForms, ReadFailuresReportOnceAndAnswerFalse)
{
    company("INSERT INTO SYSDefForms (CO, Branch, TxTp, FormCode, PrtCopies, PrtMsgModCode, PrtMsgCode) VALUES "
            "('01', '', 'DEBQOT', 'QUOTE01', 1, 'DEB', 'QOT01') ;");
    struct Case {
        const char* table;
        const char* errorNo;
        const char* text;
        const char* routine;
        const char* reason;
    } cases[] = {
        {"SYSMessage", "100123", "Error Reading SYSMESSAGE", "sr_GetFormDetails", "SQL Error Reading SYSMESSAGE"},
        {"SYSForms", "100123", "Error Reading SYSFORMS", "sr_GetFormDetails", "SQL Error Reading SYSFORMS"},
        {"SYSUserForms", "900001", "Error Reading SYSUSERFORMS", "sr_GetFormDetails", "SQL Error reading SysUserForms"},
        {"SYSDefForms", "999999", "SQL Error on Table: SYSDefForms :-", "sr_GetDefaultForm", "SQL Error Reading SYSDefForms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        company(std::string("DROP TABLE ") + c.table);
        DialogRecorder rec;
        EXPECT_FALSE(lookUp("DEBQOT"));
        EXPECT_EQ(Session.LastError.Message, c.reason);
        ASSERT_EQ(rec.errorNumbers(), QStringList{c.errorNo});
        const QVariantMap& f = rec.shown.front().fields;
        EXPECT_TRUE(f.value("xMessage").toString().startsWith("\r" + QString(c.text) + "\r")) << f.value("xMessage").toString().toStdString();
        EXPECT_EQ(f.value("xRoutine").toString(), c.routine);
        EXPECT_EQ(f.value("xPrgName").toString(), "SysReport");
        EXPECT_FALSE(gData->vLoadQuery2.Active());
    }
}

TEST(PrintFormReset, EmptiesAllButTheBranch)
{
    PrintFormInfo = TPrintFormInfo{"POSCSH", "002", "99", "SLIP1", 3, "TIL", "M1", "R", "P", "T", ""};
    sr_ResetFormParams();
    EXPECT_EQ(PrintFormInfo.srFormBranch, "002");
    EXPECT_EQ(PrintFormInfo.srPrtCopies, 0);
    for (const QString* f : {&PrintFormInfo.srFormTxTp, &PrintFormInfo.srFormDocNo, &PrintFormInfo.srFormCode,
                             &PrintFormInfo.srPrtMsgModCode, &PrintFormInfo.srPrtMsgCode, &PrintFormInfo.srReportName,
                             &PrintFormInfo.srPrinterName, &PrintFormInfo.srMsgText})
        EXPECT_TRUE(f->isEmpty());
}

TEST(ReportRequest, ResetThenRunPassesTheRequestUntouched)
{
    DialogRecorder rec;
    ReportRequest.srRepTitle = "old";
    DefMailTo = "x@example.test";
    Session.SelectionCriteria = {{"A", "1"}, {"B", "2"}};
    sr_ResetReportParams();
    EXPECT_EQ(DefMailTo, "");
    ASSERT_EQ(Session.SelectionCriteria.size(), 1);
    EXPECT_EQ(Session.SelectionCriteria.front(), qMakePair(QString(), QString()));

    ReportRequest.srWhere01 = " WHERE [CO] = '01'";
    const int before = sr_ReportRunCount();
    sr_RunReport("TIL", "QUOTE01");
    EXPECT_EQ(sr_ReportRunCount(), before + 1);
    const TReportRun& run = sr_LastReportRun();
    EXPECT_EQ(run.ModCode, "TIL");
    EXPECT_EQ(run.RepName, "QUOTE01");
    EXPECT_EQ(run.Request.srOutPutType, "N");
    EXPECT_EQ(run.Request.srRepTitle, "");
    EXPECT_EQ(run.Request.srWhere01, " WHERE [CO] = '01'"); // leading blank kept
    EXPECT_EQ(ReportRequest.srWhere01, " WHERE [CO] = '01'"); // not emptied by the run
}

// --- print audit -------------------------------------------------------------------

void fill(TSysPrintAudit& a)
{
    a.zCO = "01";
    a.zBranch = "001";
    a.zTxTp = "DEBQOT";
    a.zDocNo = "2051";
    a.zModCode = "POS";
    a.zComment = "[SysDocPrintControl] - Re-Print Quotation";
    a.zDTODate = "2026/12/17";
    a.zDTOTime = "09:52:10";
    a.zDTOUser = "KWPUSER";
    a.zDTOMacID = "WKS-SALES01";
}

TEST(PrintAudit, ValidRowGivesTheCorpusInsert)
{
    TSysPrintAudit a;
    a.Prepare();
    fill(a);
    QString result;
    a.GenerateSQL(result);
    EXPECT_EQ(result, "0");
    EXPECT_EQ(a.zErrorCode, "0");
    EXPECT_EQ(a.zErrorMessage, "");
    QString want = corpusText("SysDocPrintControl.sdpc_WritePrintAudit");
    ASSERT_TRUE(want.endsWith(" ;"));
    want.chop(2); // the batch adds " ;"
    EXPECT_EQ(a.zReturnSQL, want);
}

TEST(PrintAudit, ValidationTable)
{
    struct Case {
        const char* label;
        std::function<void(TSysPrintAudit&)> change;
        const char* result;
    } cases[] = {
        {"company blank", [](TSysPrintAudit& a) { a.zCO = "  "; }, "1 - Company Code is Blank"},
        {"branch blank", [](TSysPrintAudit& a) { a.zBranch = ""; }, "2 - Branch Code is Blank"},
        {"module blank", [](TSysPrintAudit& a) { a.zModCode = " "; }, "3 - Module Code is Blank"},
        {"company and module blank: the later check wins", [](TSysPrintAudit& a) { a.zCO = ""; a.zModCode = ""; },
         "3 - Module Code is Blank"},
        {"company and branch blank", [](TSysPrintAudit& a) { a.zCO = ""; a.zBranch = ""; }, "2 - Branch Code is Blank"},
        {"optional fields empty", [](TSysPrintAudit& a) { a.zTxTp = a.zDocNo = a.zPrtTxTp = a.zPrtDocNo = a.zComment = ""; }, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TSysPrintAudit a;
        a.zReturnSQL = "previous";
        fill(a);
        c.change(a);
        const QString result = a.GenerateSQL();
        EXPECT_EQ(result, c.result);
        if (result == "0")
            EXPECT_TRUE(a.zReturnSQL.contains("( '01','001','','','','','POS','','2026/12/17'")) << a.zReturnSQL.toStdString();
        else
            EXPECT_EQ(a.zReturnSQL, "previous");
    }
}

TEST(PrintAudit, DefaultsQuotesAndASecondRun)
{
    TSysPrintAudit a;
    fill(a);
    a.zDTOUser = " ";
    a.zDTOMacID = "";
    a.zComment = "Customer's copy";
    EXPECT_EQ(a.GenerateSQL(), "0");
    EXPECT_TRUE(a.zReturnSQL.endsWith("'Customer''s copy','2026/12/17','09:52:10','SystemUser','00-00-00-00')"))
        << a.zReturnSQL.toStdString();

    // Blank date and time take the workstation's clock, also on an invalid row.
    a.Prepare();
    EXPECT_EQ(a.zCO, "");
    EXPECT_EQ(a.zErrorCode, "0"); // results survive Prepare
    a.zBranch = "001";
    a.zModCode = "POS";
    EXPECT_EQ(a.GenerateSQL(), "1 - Company Code is Blank");
    EXPECT_TRUE(QDate::fromString(a.zDTODate, "yyyy/MM/dd").isValid());
    EXPECT_TRUE(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(a.zDTOTime).hasMatch());

    // A second run after Prepare starts again from "0".
    a.Prepare();
    fill(a);
    EXPECT_EQ(a.GenerateSQL(), "0");
    EXPECT_EQ(a.zErrorMessage, "");
}

} // namespace
