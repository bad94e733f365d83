#include "session/SysComms.h"

#include "session/data/DataShared.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSendSMS.h"
#include "session/SysSession.h"

#include <cmath>
#include <functional>

TTxanSMSRequest TxanSMSRequest;

namespace {

const QString kUnit = QStringLiteral("SysComms");

bool isBlank(const QString& s)
{
    return dm_Trim(s).isEmpty();
}

void reportReadError(TQuery& q, const QString& message, const QString& program, const QString& routine)
{
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(QStringLiteral("999999"), message + QLatin1Char('\r') + error, program, routine);
}

// A money value as fixed-point text with 2 decimals, at most 8 significant
// digits (rounded half away from zero on the decimal digits); more integer
// digits than that give scientific form ("1.2345679E+08").
QString formatAmount(double value)
{
    if (!std::isfinite(value))
        return QString::number(value);
    if (value == 0.0)
        return QStringLiteral("0.00");
    const QString sign = value < 0 ? QStringLiteral("-") : QString();
    // The value to 8 significant decimal digits: N * 10^(exp - 7).
    const QString e = QString::number(std::fabs(value), 'e', 7);
    const qsizetype ePos = e.indexOf(QLatin1Char('e'));
    const int exp = e.mid(ePos + 1).toInt();
    QString digits = e.left(ePos);
    digits.remove(QLatin1Char('.'));
    if (exp >= 8) {
        const QString mantissa = digits.left(1) + QLatin1Char('.') + digits.mid(1);
        return sign + mantissa + QStringLiteral("E+") + QStringLiteral("%1").arg(exp, 2, 10, QLatin1Char('0'));
    }
    const qint64 n = digits.toLongLong();
    qint64 cents = 0;
    if (exp >= 5) {
        cents = n;
        for (int k = 0; k < exp - 5; ++k)
            cents *= 10;
    } else if (5 - exp <= 18) {
        qint64 divisor = 1;
        for (int k = 0; k < 5 - exp; ++k)
            divisor *= 10;
        cents = (n + divisor / 2) / divisor;
    }
    if (cents == 0)
        return QStringLiteral("0.00");
    return sign + QString::number(cents / 100) + QLatin1Char('.') +
           QStringLiteral("%1").arg(cents % 100, 2, 10, QLatin1Char('0'));
}

// Sends the rule's message to one recipient.
void sendTo(const QString& cellNo)
{
    ClearSMSGlobals();
    SMSTo = cellNo;
    SMSText = TxanSMSRequest.Message;
    SendSMSMessage();
}

bool syssms_GetUsers()
{
    TQuery& q = gData->vQuery11;
    q.Close();
    q.SQL = {QStringLiteral("SELECT T0.*, T1.CellNo "),
             QStringLiteral(" FROM SysUserSMS T0 WITH (NOLOCK) "),
             QStringLiteral(" INNER JOIN SysUser T1 WITH (NOLOCK) ON T1.UserCode = T0.UserCode "),
             QStringLiteral(" WHERE T0.CO = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND T0.Branch = ") + QuotedStr(Session.Branch.Branch),
             QStringLiteral(" AND T0.TxTp = ") + QuotedStr(TxanSMSRequest.TxTp),
             QStringLiteral(" AND T0.MsgType = 'U'"),
             QStringLiteral(" AND T1.CellNo <> ''")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: SysUserSMS :-"), kUnit, QStringLiteral("syssms_GetUsers"));
        return false;
    }
    for (q.First(); !q.Eof(); q.Next()) {
        const QString cellNo = q.AsString(QStringLiteral("CellNo"));
        if (!isBlank(cellNo))
            sendTo(cellNo);
    }
    q.Close();
    return true;
}

// The customer's contacts that take one kind of message ("SMSTxans" or
// "SMSOTP"), in their order of priority.
bool openContacts(const QString& flagColumn, const QString& routine)
{
    TQuery& q = gData->vQuery11;
    q.Close();
    q.SQL = {QStringLiteral("SELECT Account, Title, Name, Surname, CellPhone, Status "),
             QStringLiteral(" FROM DEBContacts WITH (NOLOCK) "),
             QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND Branch = ") + QuotedStr(Session.Branch.SHDEB),
             QStringLiteral(" AND Account = ") + QuotedStr(TxanSMSRequest.Account),
             QStringLiteral(" AND ") + flagColumn + QStringLiteral(" = 'Y'"),
             QStringLiteral(" ORDER BY PrtySeq ")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: DEBContacts :-"), kUnit, routine);
        return false;
    }
    return true;
}

bool syssms_SendToDebtorContacts()
{
    if (!openContacts(QStringLiteral("SMSTxans"), QStringLiteral("syssms_SendToDebtorContacts")))
        return false;
    TQuery& q = gData->vQuery11;
    for (q.First(); !q.Eof(); q.Next()) {
        const QString cellNo = q.AsString(QStringLiteral("CellPhone"));
        if (!isBlank(cellNo))
            sendTo(cellNo);
    }
    q.Close();
    return true;
}

bool syssms_SendOTPToDebtorContacts()
{
    if (!openContacts(QStringLiteral("SMSOTP"), QStringLiteral("syssms_SendOTPToDebtorContacts")))
        return false;
    TQuery& q = gData->vQuery11;
    // No blank check here: a blank number fails the cellphone check and is not sent.
    for (q.First(); !q.Eof(); q.Next())
        sendTo(q.AsString(QStringLiteral("CellPhone")));
    q.Close();
    return true;
}

// Opens the rules of the request's transaction type on vQuery10.
bool syssms_GetTxTp()
{
    TQuery& q = gData->vQuery10;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SysTxanSMS WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch),
             QStringLiteral(" AND [TxTp] = ") + QuotedStr(TxanSMSRequest.TxTp),
             QStringLiteral(" AND [MsgType] <> 'O'")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: SysTxanSMS :-"), kUnit, QStringLiteral("syssms_GetTxTp"));
        return false;
    }
    return true;
}

} // namespace

void syssms_ClearGlobals()
{
    TxanSMSRequest = TTxanSMSRequest{};
    TxanSMSRequest.UserCode = Session.User.UserCode;
}

QString syssms_ExpandTemplate(const QString& Template)
{
    const TTxanSMSRequest& r = TxanSMSRequest;
    // Values are computed only for placeholders the text holds (the dates
    // cost a server round trip).
    const std::pair<const char*, std::function<QString()>> placeholders[] = {
        {"@Account#", [&] { return r.Account; }},
        {"@AccName#", [&] { return r.AccName; }},
        {"@Amount#", [&] { return formatAmount(r.Amount).trimmed(); }},
        {"@TranDate#", [&] { return r.TranDate; }},
        {"@CurrDate#", [] { return sg_GetServerDateStr(0); }},
        {"@CurrDateTime#", [] { return sg_GetServerDateStr(0) + QLatin1Char(' ') + sg_GetTimeStr(); }},
        {"@User#", [&] { return r.UserCode; }},
        {"@RefNo#", [&] { return dm_Trim(r.RefNo); }},
        {"@DocNo#", [&] { return dm_Trim(r.DocNo); }},
        {"@Details#", [&] { return dm_Trim(r.Details); }},
        {"@Balance#", [&] { return formatAmount(r.Balance).trimmed(); }},
        {"@OTP#", [&] { return QString::number(r.OTP); }},
    };
    QString text = Template;
    for (const auto& [name, value] : placeholders) {
        const QString placeholder = QLatin1String(name);
        // One pass replaces every occurrence; a value holding its own
        // placeholder is not expanded again (it would never end).
        if (text.contains(placeholder))
            text.replace(placeholder, QLatin1Char(' ') + value() + QLatin1Char(' '));
    }
    text.replace(QLatin1Char('&'), QLatin1Char('n'));
    text.replace(QLatin1Char('H'), QLatin1Char('h'));
    return text;
}

bool syssms_SendSMS_By_TxTp()
{
    if (isBlank(TxanSMSRequest.TxTp))
        return false;
    if (!syssms_GetTxTp())
        return false;
    TQuery& rules = gData->vQuery10;
    if (rules.IsEmpty()) {
        rules.Close();
        return false;
    }
    for (rules.First(); !rules.Eof(); rules.Next()) {
        TxanSMSRequest.TxtHeader = rules.AsString(QStringLiteral("TxtHeader"));
        TxanSMSRequest.TxtTrailer = rules.AsString(QStringLiteral("TxtTrailer"));
        const QString msgType = rules.AsString(QStringLiteral("MsgType"));
        if (msgType != QLatin1String("U") && msgType != QLatin1String("C") && msgType != QLatin1String("N"))
            continue;

        const QString header = syssms_ExpandTemplate(TxanSMSRequest.TxtHeader);
        const QString trailer =
            isBlank(TxanSMSRequest.TxtTrailer) ? QString() : syssms_ExpandTemplate(TxanSMSRequest.TxtTrailer);
        TxanSMSRequest.Message = dm_Trim(header) + QLatin1Char(' ') + dm_Trim(trailer);
        if (isBlank(TxanSMSRequest.Message))
            continue;

        bool read = true;
        if (msgType == QLatin1String("U"))
            read = syssms_GetUsers();
        else if (msgType == QLatin1String("C"))
            read = syssms_SendToDebtorContacts();
        else
            read = syssms_SendOTPToDebtorContacts();
        if (!read) {
            rules.Close();
            return false;
        }
    }
    rules.Close();
    return true;
}

bool sli_Process_Birthday_SMSs()
{
    const QString today = sg_GetServerDateStr(0);
    TQuery& q = gData->vLoadQuery2;
    q.Close();
    q.SQL = {QStringLiteral("SELECT T0.[EmplNo], T0.[EmplName], T0.[BirthDate], T0.[IDNo], T0.[Telephone], T0.[CellPhone], "),
             QStringLiteral(" COUNT(T1.[EmplNo]) AS SMSSent "),
             QStringLiteral(" FROM EMPMaster T0 WITH (NOLOCK) "),
             QStringLiteral(" LEFT OUTER JOIN EMPTxans T1 WITH (NOLOCK) "),
             QStringLiteral(" ON T1.[CO] = T0.[CO] AND T1.[Branch] = T0.[Branch] AND T1.[EmplNo] = T0.[EmplNo] "),
             QStringLiteral(" AND T1.[TranDate] = ") + QuotedStr(today) + QStringLiteral(" AND T1.[TxTp] = 'POSEMP'"),
             QStringLiteral(" WHERE T0.[CO] = ") + QuotedStr(Session.Company.CO) + QStringLiteral(" AND T0.[Branch] = ") +
                 QuotedStr(Session.Branch.Branch),
             QStringLiteral(" AND SUBSTRING(T0.[BirthDate], 6, 5) = SUBSTRING(") + QuotedStr(today) + QStringLiteral(", 6, 5) "),
             QStringLiteral(" GROUP BY T0.[EmplNo], T0.[EmplName], T0.[BirthDate], T0.[IDNo], T0.[Telephone], T0.[CellPhone] "),
             QStringLiteral(" ORDER BY T0.[EmplName] ")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("SQL Error on Table: [EMPMaster] :-"), QStringLiteral("SysLogIn"),
                        QStringLiteral("sli_Process_Birthday_SMSs"));
        return false;
    }
    if (q.IsEmpty()) {
        q.Close();
        return false;
    }
    for (q.First(); !q.Eof(); q.Next()) {
        // Served today already.
        if (q.AsInteger(QStringLiteral("SMSSent")) != 0)
            continue;
        const QString emplNo = q.AsString(QStringLiteral("EmplNo"));
        syssms_ClearGlobals();
        TxanSMSRequest.TxTp = QStringLiteral("POSEMP");
        TxanSMSRequest.Account = emplNo;
        TxanSMSRequest.AccName = q.AsString(QStringLiteral("EmplName"));
        TxanSMSRequest.TranDate = q.AsString(QStringLiteral("BirthDate"));
        // Nothing dispatched: nothing recorded, so a later sign-in today tries again.
        if (!syssms_SendSMS_By_TxTp())
            continue;

        sg_AddSQL(QStringLiteral("INSERT INTO EMPTxans ( [CO], [Branch], [EmplNo], [TranDate], [TxTp], [Details], "
                                 "[Reference], [DrCr], [Amount] ) VALUES ( ") +
                      QuotedStr(Session.Company.CO) + QLatin1Char(',') + QuotedStr(Session.Branch.Branch) +
                      QLatin1Char(',') + QuotedStr(emplNo) + QLatin1Char(',') + QuotedStr(today) + QLatin1Char(',') +
                      QuotedStr(QStringLiteral("POSEMP")) + QLatin1Char(',') +
                      QuotedStr(q.AsString(QStringLiteral("CellPhone"))) + QLatin1Char(',') +
                      QuotedStr(q.AsString(QStringLiteral("IDNo"))) + QStringLiteral(",'','0')"),
                  QStringLiteral("NEW"));
        if (!gData->vtx_ExecSQL(1)) {
            q.Close();
            return false;
        }
    }
    q.Close();
    return true;
}
