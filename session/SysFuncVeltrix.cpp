#include "SysFuncVeltrix.h"

#include "DataVTX.h"
#include "SysFuncGlobal.h"
#include "SysSession.h"
#include "TfrmCMN900.h"
#include "TfrmCMN901.h"

namespace {

const QString kUnit = QStringLiteral("SysFuncVeltrix");

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Reports a failed read of a table and closes the query.
void reportReadError(TQuery& q, const QString& table, const QString& routine)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: ") + table + QStringLiteral(" :-\r") + error,
                        kUnit, routine);
}

} // namespace

void sfvtx_CreateMemTables()
{
    Session.Params.ParamTable.clear();
    Session.VATTable.clear();
    Session.AccessTable.clear();
    Session.RepAccessTable.clear();
}

// --- parameters and VAT --------------------------------------------------------

QString sfvtx_GetParamValue(const QString& level, int paramNo)
{
    // Whole scan, last match wins: a level may hold one number twice.
    const QString wanted = level.toUpper();
    QString value;
    for (const TParamRow& row : Session.Params.ParamTable)
        if (row.Level == wanted && row.ParamNo == paramNo)
            value = row.ParamValue;
    return value;
}

void sfvtx_GetParamValue(const QString& level, int paramNo, QString& value)
{
    value = sfvtx_GetParamValue(level, paramNo);
}

double sfvtx_GetVATRate(const QString& taxCode, const QString& date)
{
    const QString onDate = isBlank(date) ? sg_GetServerDateStr(0) : date;
    const QString code = taxCode.trimmed();
    double rate = 0.0;
    for (const TVATRow& row : Session.VATTable) {
        if (row.VATCode.trimmed() != code)
            continue;
        // "yyyy/mm/dd" texts order like the dates they spell.
        const QString from = isBlank(row.FromDate) ? QStringLiteral("2000/01/01") : row.FromDate;
        const QString to = isBlank(row.ToDate) ? QStringLiteral("2100/01/01") : row.ToDate;
        if (from <= onDate && onDate <= to)
            rate = row.VATRate;
    }
    return rate;
}

// --- access rights -------------------------------------------------------------

QString sfvtx_GetAccessValue(const QString& modCode, int accessNo)
{
    QString value;
    for (const TAccessRow& row : Session.AccessTable)
        if (row.ModCode == modCode && row.AccessNo == accessNo)
            value = row.AccessValue;
    return value;
}

void sfvtx_GetAccessValue(const QString& modCode, int accessNo, QString& value)
{
    value = sfvtx_GetAccessValue(modCode, accessNo);
}

bool sfvtx_CheckUserAccess(const QString& modCode, int accessNo, const QString& showDenial)
{
    const QString option = sfvtx_GetAccessValue(modCode, accessNo);
    if (option == QLatin1String("Y"))
        return true;
    if (option == QLatin1String("S") || option == QLatin1String("F") || option == QLatin1String("G")) {
        if (sfvtx_SupervisorOverride(modCode, accessNo))
            return true;
    } else if (option == QLatin1String("D") || option == QLatin1String("W") || option == QLatin1String("V")) {
        if (sfvtx_DoubleSupervisorOverride(modCode, accessNo))
            return true;
    }
    if (showDenial == QLatin1String("Y"))
        sg_ShowSecurityMessage(modCode + QStringLiteral(" [") + QString::number(accessNo) + QLatin1Char(']'), kUnit,
                               QStringLiteral("sfvtx_CheckUserAccess"), 0);
    return false;
}

bool sfvtx_SupervisorOverride(const QString& modCode, int accessNo)
{
    TfrmCMN900 form;
    form.xModCode = modCode;
    form.xAccessNo = accessNo;
    sg_ShowModal(form);
    return form.xReturn == QLatin1String("OK");
}

bool sfvtx_DoubleSupervisorOverride(const QString& modCode, int accessNo)
{
    TfrmCMN901 form;
    form.xModCode = modCode;
    form.xAccessNo = accessNo;
    sg_ShowModal(form);
    return form.xReturn == QLatin1String("OK");
}

// --- slips and loyalty -----------------------------------------------------------

void su_Get_Slip_Titles()
{
    TSlipTitles& t = Session.SlipTitles;
    t.TitleKind = QStringLiteral("N");
    t.TitleName = Session.Company.COName;
    t.TitleCOName.clear();
    t.TitleAddress1 = Session.Branch.BRBusAddress1;
    t.TitleAddress2 = Session.Branch.BRBusAddress2;
    t.TitleAddress3 = Session.Branch.BRBusAddress3;
    t.TitleAddress4 = Session.Branch.BRBusAddress4;
    t.TitleTel = Session.Branch.BRTel;
    t.TitleFax = Session.Branch.BRFax;
    t.TitleEMail = Session.Branch.BREmail;
    t.TitleImageCode = QStringLiteral("IMAGESMALL");

    const QString logo = sfvtx_GetParamValue(QStringLiteral("BRANCH"), 148);
    if (!isBlank(logo))
        t.TitleImageCode = logo;

    // A branch may head its slips with the user's own warehouse, unless that
    // is the branch's main warehouse.
    if (sfvtx_GetParamValue(QStringLiteral("BRANCH"), 140) != QLatin1String("Y"))
        return;
    if (Session.User.DefWH.trimmed() == sfvtx_GetParamValue(QStringLiteral("BRANCH"), 1).trimmed())
        return;

    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SysWH WITH (NOLOCK) "), QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [WH] = ") + QuotedStr(Session.User.DefWH)};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SysWH"), QStringLiteral("su_Get_Slip_Titles"));
        return;
    }
    if (!q.IsEmpty() && !isBlank(q.AsString(QStringLiteral("WHAddress1")))) {
        t.TitleKind = QStringLiteral("W");
        t.TitleCOName = Session.Company.COName;
        t.TitleName = q.AsString(QStringLiteral("WHName"));
        t.TitleAddress1 = q.AsString(QStringLiteral("WHAddress1"));
        t.TitleAddress2 = q.AsString(QStringLiteral("WHAddress2"));
        t.TitleAddress3 = q.AsString(QStringLiteral("WHAddress3"));
        t.TitleAddress4 = q.AsString(QStringLiteral("WHAddress4"));
        t.TitleTel = q.AsString(QStringLiteral("WHTel"));
        t.TitleFax = q.AsString(QStringLiteral("WHFax"));
        t.TitleEMail = q.AsString(QStringLiteral("WHEMail"));
        const QString image = q.AsString(QStringLiteral("WHImageCode"));
        if (!isBlank(image))
            t.TitleImageCode = image;
    }
    q.Close();
}

int su_SumMemberPoints(int vipNo)
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT SUM(CASE WHEN [DrCr] = 'D' THEN [Points] ELSE -[Points] END) AS Points "),
             QStringLiteral(" FROM POSVIPTxan WITH (NOLOCK) "), QStringLiteral(" WHERE [VIPNo] = ") + QuotedStr(QString::number(vipNo))};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("POSVIPTxan"), QStringLiteral("su_SumMemberPoints"));
        return 0;
    }
    // A member without transactions sums to null, which reads as 0.
    const int points = q.IsEmpty() ? 0 : q.AsInteger(QStringLiteral("Points"));
    q.Close();
    return points;
}

QString sfvtx_Get_VIPMember_Level(int vipNo)
{
    const int points = su_SumMemberPoints(vipNo);
    // Its own query: the points read above used the shared look-up query.
    TQuery& q = gData->vQuery10;
    q.Close();
    q.SQL = {QStringLiteral("SELECT SeqNo, Description, Level, MaxLevel FROM POSVIPProgress WITH (NOLOCK) "),
             QStringLiteral(" WHERE ") + QuotedStr(QString::number(points)) + QStringLiteral(" BETWEEN Level AND MaxLevel")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("POSVIPProgress"), QStringLiteral("sfvtx_Get_VIPMember_Level"));
        return {};
    }
    QString description;
    int* I = Session.Scratch.I;
    I[1] = I[2] = I[3] = 0;
    I[4] = points;
    if (!q.IsEmpty()) {
        I[1] = q.AsInteger(QStringLiteral("SeqNo"));
        I[2] = q.AsInteger(QStringLiteral("Level"));
        I[3] = q.AsInteger(QStringLiteral("MaxLevel"));
        description = q.AsString(QStringLiteral("Description"));
    }
    q.Close();
    return description;
}
