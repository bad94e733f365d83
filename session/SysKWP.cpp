#include "session/SysKWP.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

namespace {

const QString kUnit = QStringLiteral("SysKWP");

QString col(const TQuery& q, const char* name)
{
    return q.AsString(QLatin1String(name));
}

} // namespace

bool skwp_LoadDebtorData()
{
    Session.LastError.Message.clear();
    TSessionCustomer& c = Session.Customer;
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT * FROM DEBMaster") + QStringLiteral(" WHERE CO = ") + QuotedStr(c.CO) +
                        QStringLiteral(" AND Branch = ") + QuotedStr(c.Branch) + QStringLiteral(" AND Account = ") +
                        QuotedStr(c.Account)};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: DEBMaster :-\r") + error, kUnit,
                            QStringLiteral("skwp_LoadDebtorData"));
        return false;
    }
    QString refusal;
    if (q.IsEmpty())
        refusal = QStringLiteral("User Code is INVALID");
    else if (col(q, "ECommInd") != QLatin1String("Y"))
        refusal = QStringLiteral("Account NOT Setup for Online Ordering");
    // Blanks around either password do not count; letters do (the sign-in
    // field types upper case only, so a lower-case stored one never matches).
    else if (dm_Trim(col(q, "ECommPswd")) != dm_Trim(c.Password))
        refusal = QStringLiteral("Password INVALID");
    if (!refusal.isEmpty()) {
        q.Close();
        Session.LastError.Message = refusal;
        return false;
    }

    c.Account = col(q, "Account");
    c.Name = col(q, "Name");
    c.AccountType = col(q, "AccountType");
    c.PriceCat = col(q, "PriceCat");
    c.Telephone = col(q, "Telephone");
    c.Fax = col(q, "Fax");
    c.VatNumber = col(q, "VatNumber");
    c.CellPhone = col(q, "CellPhone");
    c.Contact = col(q, "Contact");
    c.BusAddress1 = col(q, "BusAddress1");
    c.BusAddress2 = col(q, "BusAddress2");
    c.BusAddress3 = col(q, "BusAddress3");
    c.BusAddress4 = col(q, "BusAddress4");
    c.PostAddress1 = col(q, "PostAddress1");
    c.PostAddress2 = col(q, "PostAddress2");
    c.PostAddress3 = col(q, "PostAddress3");
    c.PostAddress4 = col(q, "PostAddress4");
    q.Close();
    return true;
}

void skwp_GetDebtorPrice(const QString& StockCode, const QString& LinkCode, const QString& PriceCode)
{
    sg_ClearScratch(QString());
    const TSessionCustomer& c = Session.Customer;
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = QStringList{QStringLiteral("SELECT Excl, Incl FROM STKPrice ") + QStringLiteral(" WHERE CO = ") + QuotedStr(c.CO) +
                        QStringLiteral(" AND Branch = ") + QuotedStr(c.Branch) + QStringLiteral(" AND StockCode = ") +
                        QuotedStr(StockCode) + QStringLiteral(" AND LinkCode = ") + QuotedStr(LinkCode) +
                        QStringLiteral(" AND PriceCode = ") + QuotedStr(PriceCode)};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("999999"), QStringLiteral("SQL Error on Table: STKPrice :-\r") + error, kUnit,
                            QStringLiteral("skwp_GetDebtorPrice"));
        return;
    }
    if (!q.IsEmpty()) {
        Session.Scratch.D[1] = q.AsFloat(QStringLiteral("Excl"));
        Session.Scratch.D[2] = q.AsFloat(QStringLiteral("Incl"));
    }
    q.Close();
}
