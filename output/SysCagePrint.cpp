#include "SysCagePrint.h"

#include "SysReport.h"
#include "SysSlipCalls.h"
#include "SysSlipEngine.h"
#include "vtSysPrintAudit.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysTempTables.h"

QString scage_CageCode;
QString scage_CageName;
QString scage_NetPrinter;

namespace {

const QString kUnit = QStringLiteral("SysCagePrint");

void report(TQuery& q, const QString& errorNo, const QString& text, const QString& routine)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, text + QStringLiteral("\r") + error, kUnit, routine);
}

bool scage_Read_Document()
{
    TQuery& q = gData->vQuery11;
    q.Close();
    q.SQL = {QStringLiteral("SELECT T0.TxTp, T0.DocNo, T0.StockCode, T0.LinkCode, T0.Description1, T0.Description2, ") +
             QStringLiteral(" T0.Quantity, T0.Price, T0.PriceExcl, T0.PriceIncl, T0.LineTotalExcl, ") +
             QStringLiteral(" T0.LineVAT, T0.LineTotalIncl, T0.LineTotal, ") +
             QStringLiteral(" T1.Account, T1.Name, T1.TranDate, T1.TranTime, T1.TillNo ") + QStringLiteral(" FROM DOCDetails T0 ") +
             QStringLiteral(" INNER JOIN DOCHEader T1 ") + QStringLiteral(" ON T0.CO = T1.CO ") + QStringLiteral(" AND T0.Branch = T1.Branch ") +
             QStringLiteral(" AND T0.TxTp = T1.TxTp ") + QStringLiteral(" AND T0.DocNo = T1.DocNo ") + QStringLiteral(" WHERE T0.CO = ") +
             QuotedStr(Session.Company.CO) + QStringLiteral(" AND T0.Branch = ") + QuotedStr(PrintFormInfo.srFormBranch) +
             QStringLiteral(" AND T0.TxTp = ") + QuotedStr(PrintFormInfo.srFormTxTp) + QStringLiteral(" AND T0.DocNo = ") +
             QuotedStr(ReportRequest.srDocNo) + QStringLiteral(" ORDER BY T0.RecID ")};
    if (!q.Open()) {
        report(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DOCDetails :-"), QStringLiteral("scage_Read_Document"));
        return false;
    }
    return !q.IsEmpty();
}

bool scage_Read_CageCodes()
{
    TQuery& q = gData->vQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT CageCode, Description, NetPrinter ") + QStringLiteral(" FROM STKCageMst WITH (NOLOCK)") +
             QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) + QStringLiteral(" AND Branch = ") +
             QuotedStr(Session.Branch.SHSTK) + QStringLiteral(" ORDER BY CageCode")};
    if (!q.Open()) {
        report(q, QStringLiteral("900001"), QStringLiteral("Error Reading STKCageMst"), QStringLiteral("scage_Read_CageCodes"));
        Session.LastError.Message = QStringLiteral("SQL Error reading STKCageMst");
        return false;
    }
    return !q.IsEmpty();
}

bool scage_CreateCageLines()
{
    CreateTempTable(QStringLiteral("PRTCAGELINES"));
    const std::pair<const char*, int> text[] = {{"CageName", 50},   {"Account", 20},   {"Name", 100},     {"TillNo", 10},
                                                {"DocNo", 40},      {"TxTp", 10},      {"TranDate", 10},  {"TranTime", 10},
                                                {"StockCode", 25},  {"LinkCode", 25},  {"PrintCode", 25}, {"Description1", 150},
                                                {"Description2", 150}};
    for (const auto& [name, size] : text)
        AddTempTableField(QString::fromLatin1(name), QStringLiteral("C"), size);
    for (const char* name : {"Quantity", "Price", "PriceExcl", "PriceIncl", "LineVAT", "LineTotal", "LineTotalExcl", "LineTotalIncl"})
        AddTempTableField(QString::fromLatin1(name), QStringLiteral("F"), 0);
    return ExecCreateTempTable();
}

bool scage_Read_CageItems(const QString& cageCode)
{
    TQuery& q = gData->vQuery2;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM STKCageItems WITH (NOLOCK)") + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
             QStringLiteral(" AND Branch = ") + QuotedStr(Session.Branch.SHSTK) + QStringLiteral(" AND CageCode = ") + QuotedStr(cageCode)};
    if (!q.Open()) {
        report(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKCageItems :-"), QStringLiteral("scage_Read_CageItems"));
        return false;
    }
    return !q.IsEmpty();
}

bool scage_InsertCageLine()
{
    const TQuery& l = gData->vQuery11;
    const QString link = l.AsString(QStringLiteral("LinkCode"));
    QStringList values = {scage_CageName,
                          l.AsString(QStringLiteral("Account")),
                          l.AsString(QStringLiteral("Name")),
                          l.AsString(QStringLiteral("TillNo")),
                          l.AsString(QStringLiteral("DocNo")),
                          l.AsString(QStringLiteral("TxTp")),
                          l.AsString(QStringLiteral("TranDate")),
                          l.AsString(QStringLiteral("TranTime")),
                          l.AsString(QStringLiteral("StockCode")),
                          link,
                          slp_Trim(link).isEmpty() ? l.AsString(QStringLiteral("StockCode")) : link,
                          l.AsString(QStringLiteral("Description1")),
                          l.AsString(QStringLiteral("Description2"))};
    for (const char* f : {"Quantity", "Price", "PriceExcl", "PriceIncl", "LineVAT", "LineTotal", "LineTotalExcl", "LineTotalIncl"})
        values << slp_Num(l.AsFloat(QString::fromLatin1(f)), 15);
    QStringList quoted;
    for (const QString& v : values)
        quoted << QuotedStr(v);
    sg_AddSQL(QStringLiteral("INSERT INTO #PRTCAGELINES ( ") +
                  QStringLiteral("[CageName], [Account], [Name], [TillNo], [DocNo], [TxTp], [TranDate], [TranTime], ") +
                  QStringLiteral("[StockCode], [LinkCode], [PrintCode], [Description1], [Description2], ") +
                  QStringLiteral("[Quantity], [Price], [PriceExcl], [PriceIncl], [LineVAT], [LineTotal], ") +
                  QStringLiteral("[LineTotalExcl], [LineTotalIncl] ") + QStringLiteral(") VALUES ( ") + quoted.join(QLatin1Char(',')) +
                  QStringLiteral(")"),
              QString());
    return true;
}

void scage_ClearPrintParams()
{
    Session.PrtFormCode.clear();
    Session.PrtMsgCode.clear();
    Session.PrtReportName.clear();
    Session.PrtPrinterName.clear();
    Session.PrtMsgText.clear();
    Session.PrtDirectPrint.clear();
    Session.PrtCopies = 1;
}

bool scage_PrintCage()
{
    sg_AddSQL(QStringLiteral("TRUNCATE TABLE dbo.#PRTCAGELINES "), QStringLiteral("NEW"));
    gData->vtx_ExecSQL(1);
    sg_ClearSQL();

    int count = 0;
    TQuery& items = gData->vQuery2;
    TQuery& lines = gData->vQuery11;
    for (items.First(); !items.Eof(); items.Next())
        for (lines.First(); !lines.Eof(); lines.Next())
            if (lines.AsString(QStringLiteral("StockCode")) == items.AsString(QStringLiteral("StockCode")) &&
                lines.AsString(QStringLiteral("LinkCode")) == items.AsString(QStringLiteral("LinkCode"))) {
                scage_InsertCageLine();
                ++count;
            }
    gData->vtx_ExecSQL(1);
    sg_ClearSQL();
    if (count == 0)
        return true;

    scage_ClearPrintParams();
    Session.PrtDirectPrint = QStringLiteral("Y");
    // Only the cage this till serves gets its slip here.
    if (slp_Trim(scage_CageCode) != slp_Trim(sfvtx_GetParamValue(QStringLiteral("TIL"), 93)))
        return true;

    TSysPrintAudit audit;
    audit.Prepare();
    audit.zCO = Session.Company.CO;
    audit.zBranch = Session.Branch.Branch;
    audit.zTxTp = PrintFormInfo.srFormTxTp;
    audit.zDocNo = PrintFormInfo.srFormDocNo;
    audit.zModCode = QStringLiteral("POS");
    audit.zComment = QStringLiteral("[SysDocPrintControl] - Print Cage Dispatching Slip");
    audit.zDTODate = sg_GetServerDateStr(0);
    audit.zDTOTime = sg_GetTimeStr();
    audit.zDTOUser = Session.User.UserCode;
    audit.zDTOMacID = Session.Env.PCName;
    if (audit.GenerateSQL().trimmed() != QLatin1String("0"))
        return false;
    sg_AddSQL(audit.zReturnSQL, QString());
    gData->vtx_ExecSQL(1);
    sg_ClearSQL();

    Session.User.DefaultPrinter = scage_NetPrinter;
    Session.User.DefaultPrinterFrom = QStringLiteral("the cage's printer (NetPrinter of cage ") + scage_CageCode + QLatin1Char(')');
    sr_RunReport(QStringLiteral("TIL"), QStringLiteral("U_SLIP_CAGE01"));
    return true;
}

} // namespace

bool scage_PrintCageSlips()
{
    sslip_RecordCall(QStringLiteral("scage_PrintCageSlips"));
    if (!scage_Read_Document() || !scage_Read_CageCodes() || !scage_CreateCageLines())
        return true;
    TQuery& cages = gData->vQuery1;
    for (cages.First(); !cages.Eof(); cages.Next()) {
        scage_CageCode = cages.AsString(QStringLiteral("CageCode"));
        scage_CageName = cages.AsString(QStringLiteral("Description"));
        scage_NetPrinter = cages.AsString(QStringLiteral("NetPrinter"));
        if (scage_Read_CageItems(scage_CageCode))
            scage_PrintCage();
    }
    DropTempTable(QStringLiteral("PRTCAGELINES"));
    gData->vQuery1.Close();
    gData->vQuery2.Close();
    return true;
}
