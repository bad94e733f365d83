#include "SysReport.h"

#include "TfrmREP000.h"

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

TReportRequest ReportRequest;
QString DefMailTo;
QString CurRepName;
QString CurRepDescription;
TPrintFormInfo PrintFormInfo;

namespace {
const QString kUnit = QStringLiteral("SysReport");

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

TReportRun& lastRun()
{
    static TReportRun r;
    return r;
}
int& runCount()
{
    static int n = 0;
    return n;
}
} // namespace

void sr_ResetReportParams()
{
    ReportRequest = TReportRequest{};
    ReportRequest.srOutPutType = QStringLiteral("N");
    DefMailTo.clear();
    Session.SelectionCriteria = {qMakePair(QString(), QString())};
}

void sr_RunReport(const QString& ModCode, const QString& RepName)
{
    lastRun() = TReportRun{ModCode, RepName, ReportRequest};
    ++runCount();
    // The viewer has no owner and is freed when it closes, also when it fails.
    auto viewer = std::make_unique<TfrmREP000>();
    viewer->xModCode = ModCode;
    viewer->xRepName = RepName;
    viewer->xDocNo = ReportRequest.srDocNo;
    viewer->xRepTitle = ReportRequest.srRepTitle;
    viewer->xShortTitle = ReportRequest.srShortTitle;
    viewer->xAccount = ReportRequest.srAccount;
    viewer->xOutPutType = ReportRequest.srOutPutType;
    viewer->xWhere01 = ReportRequest.srWhere01;
    viewer->xWhere02 = ReportRequest.srWhere02;
    viewer->xWhere03 = ReportRequest.srWhere03;
    viewer->xWhere04 = ReportRequest.srWhere04;
    viewer->xWhere05 = ReportRequest.srWhere05;
    try {
        sg_ShowModal(*viewer);
    } catch (const std::exception& e) {
        sg_ShowErrorMessage(QStringLiteral("REP000-99"), QString::fromUtf8(e.what()), QStringLiteral("SysReport"),
                            QStringLiteral("sr_RunReport"));
    }
    viewer.reset();
#ifdef __GLIBC__
    // A report's rows and pages are many small blocks that the allocator
    // would keep for the process once freed: give them back to the system.
    malloc_trim(0);
#endif
}

const TReportRun& sr_LastReportRun()
{
    return lastRun();
}

int sr_ReportRunCount()
{
    return runCount();
}

void sr_ResetFormParams()
{
    TPrintFormInfo& f = PrintFormInfo;
    f.srFormTxTp.clear();
    f.srFormDocNo.clear();
    f.srFormCode.clear();
    f.srReportName.clear();
    f.srPrinterName.clear();
    f.srPrinterFrom.clear();
    f.srPrtMsgModCode.clear();
    f.srPrtMsgCode.clear();
    f.srMsgText.clear();
    f.srPrtCopies = 0;
}

bool sr_GetDefaultForm(const QString& TxTp)
{
    TQuery& q = gData->vLoadQuery2;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SYSDefForms WITH (NOLOCK)"),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [TxTp] = ") + QuotedStr(TxTp), QStringLiteral(" ORDER BY [Branch] ")};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: SYSDefForms :-\r") + error, kUnit,
                            QStringLiteral("sr_GetDefaultForm"));
        Session.LastError.Message = QStringLiteral("SQL Error Reading SYSDefForms");
        return false;
    }
    // The session branch's own row wins over the row for every branch,
    // whatever their order.
    int chosen = -1;
    int anyBranch = -1;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString branch = q.AsString(QStringLiteral("Branch")).trimmed();
        if (branch == Session.Branch.Branch.trimmed() && !branch.isEmpty()) {
            chosen = q.RecNo();
            break;
        }
        if (branch.isEmpty() && anyBranch < 0)
            anyBranch = q.RecNo();
    }
    if (chosen < 0)
        chosen = anyBranch;
    if (chosen > 0) {
        q.First();
        while (q.RecNo() < chosen)
            q.Next();
        PrintFormInfo.srFormCode = q.AsString(QStringLiteral("FormCode"));
        PrintFormInfo.srPrtCopies = q.AsInteger(QStringLiteral("PrtCopies"));
        PrintFormInfo.srPrtMsgModCode = q.AsString(QStringLiteral("PrtMsgModCode"));
        PrintFormInfo.srPrtMsgCode = q.AsString(QStringLiteral("PrtMsgCode"));
    }
    q.Close();
    return true;
}

namespace {

bool formReadFailed(TQuery& q, const QString& errorNo, const QString& text, const QString& reason)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, text + QStringLiteral("\r") + error, kUnit, QStringLiteral("sr_GetFormDetails"));
    Session.LastError.Message = reason;
    return false;
}

} // namespace

bool sr_GetFormDetails()
{
    TPrintFormInfo& f = PrintFormInfo;
    Session.LastError.Message.clear();
    QString txTp = f.srFormTxTp;
    if (txTp == QLatin1String("DEBPMC"))
        txTp = QStringLiteral("DEBPMT");
    else if (txTp == QLatin1String("POSVSA"))
        txTp = QStringLiteral("POSASL");

    if (!sr_GetDefaultForm(txTp))
        return false;

    TQuery& q = gData->vLoadQuery2;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SysUserForms WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [UserCode] = ") + QuotedStr(Session.User.UserCode),
             QStringLiteral(" AND [TxTp] = ") + QuotedStr(txTp)};
    if (!q.Open())
        return formReadFailed(q, QStringLiteral("900001"), QStringLiteral("Error Reading SYSUSERFORMS"),
                              QStringLiteral("SQL Error reading SysUserForms"));
    // The user's own printer, when the user's form names one, goes before
    // the form's printer.
    QString userPrinter;
    if (!q.IsEmpty()) {
        f.srFormCode = q.AsString(QStringLiteral("FormCode"));
        f.srPrtCopies = q.AsInteger(QStringLiteral("PrtCopies"));
        f.srPrtMsgModCode = q.AsString(QStringLiteral("PrtMsgModCode"));
        f.srPrtMsgCode = q.AsString(QStringLiteral("PrtMsgCode"));
        const QString printer = q.AsString(QStringLiteral("PrinterName"));
        if (!isBlank(printer)) {
            userPrinter = printer;
            f.srPrinterName = printer;
            f.srPrinterFrom = QStringLiteral("the user's print form for ") + txTp + QStringLiteral(" (SysUserForms.PrinterName of ") +
                              Session.User.UserCode + QLatin1Char(')');
        }
    }
    q.Close();

    if (isBlank(f.srFormCode)) {
        Session.LastError.Message = QStringLiteral("NO Print Form Code was Found for : ") + f.srFormTxTp;
        return false;
    }

    q.SQL = {QStringLiteral("SELECT * FROM SYSForms WITH (NOLOCK) "),
             QStringLiteral(" WHERE [FormCode] = ") + QuotedStr(f.srFormCode)};
    if (!q.Open())
        return formReadFailed(q, QStringLiteral("100123"), QStringLiteral("Error Reading SYSFORMS"),
                              QStringLiteral("SQL Error Reading SYSFORMS"));
    if (q.IsEmpty()) {
        q.Close();
        Session.LastError.Message = QStringLiteral("SYSFORM Data DOES NOT EXIST for Form: ") + f.srFormCode;
        return false;
    }
    f.srReportName = q.AsString(QStringLiteral("ReportName"));
    if (userPrinter.isEmpty()) {
        const QString formPrinter = q.AsString(QStringLiteral("DefaultPrinter"));
        f.srPrinterName = isBlank(formPrinter) ? QString() : formPrinter;
        f.srPrinterFrom = QStringLiteral("the print form's printer (SYSForms.DefaultPrinter of ") + f.srFormCode + QLatin1Char(')');
    }
    if (isBlank(f.srPrtMsgModCode)) {
        f.srPrtMsgModCode = q.AsString(QStringLiteral("MsgModCode"));
        f.srPrtMsgCode = q.AsString(QStringLiteral("MsgMod"));
    }
    q.Close();

    if (!isBlank(f.srPrtMsgModCode)) {
        q.SQL = {QStringLiteral("SELECT * FROM SYSMessage WITH (NOLOCK) "),
                 QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
                 QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch),
                 QStringLiteral(" AND [ModCode] = ") + QuotedStr(f.srPrtMsgModCode),
                 QStringLiteral(" AND [MsgCode] = ") + QuotedStr(f.srPrtMsgCode)};
        if (!q.Open())
            return formReadFailed(q, QStringLiteral("100123"), QStringLiteral("Error Reading SYSMESSAGE"),
                                  QStringLiteral("SQL Error Reading SYSMESSAGE"));
        if (!q.IsEmpty())
            f.srMsgText = q.AsString(QStringLiteral("MSGTEXT"));
    }
    q.Close();
    return true;
}
