#include "session/SysDeb.h"

#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

namespace {

const QString kUnit = QStringLiteral("SysDeb");

// Runs the look-up on gData->vLoadQuery1; a failure is reported and the query closed.
bool openLookup(const QString& sql, const QString& errorNo, const QString& errorText, const QString& unit, const QString& routine)
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = QStringList{sql};
    if (q.Open())
        return true;
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, errorText + QLatin1Char('\r') + error, unit, routine);
    return false;
}

QString company() { return QuotedStr(Session.Company.CO); }
QString customerBranch() { return QuotedStr(Session.Branch.SHDEB); }

} // namespace

QString deb_GetDebtorName(const QString& Account)
{
    sg_ClearScratch(QString());
    const QString account = QuotedStr(Account);
    const QString sql = QStringLiteral("SELECT [Account], [Name], [DefBranch], [Status], [CreditLimit], [Telephone], [Telephone2],") +
                        QStringLiteral("[GroupType], [Grading], [AccountType], [CRMAccNo], [PreAuthInd], ") +
                        QStringLiteral(" [TermFromValue], [TermFromType], [TermFrom] ") +
                        QStringLiteral(" FROM DEBMaster WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") + company() +
                        QStringLiteral(" AND [Branch] = ") + customerBranch() + QStringLiteral(" AND ([Account] = ") + account +
                        QStringLiteral(" OR [CRMAccNo] = ") + account + QStringLiteral(")");
    if (!openLookup(sql, QStringLiteral("SysDeb-001"), QStringLiteral("SQL Error reading DEBMASTER :"), kUnit,
                    QStringLiteral("deb_GetDebtorName")))
        return {};
    TQuery& q = gData->vLoadQuery1;
    QString name;
    if (!q.IsEmpty()) {
        TScratchVars& s = Session.Scratch;
        name = q.AsString(QStringLiteral("Name"));
        const char* const columns[] = {"DefBranch", "Status",      "Telephone",  "Telephone2", "Grading",      "Account",
                                     "CRMAccNo",  "AccountType", "PreAuthInd", "TermFrom",   "TermFromType", "GroupType"};
        for (int i = 0; i < 12; ++i)
            s.S[i + 1] = q.AsString(QLatin1String(columns[i]));
        s.I[1] = q.AsInteger(QStringLiteral("TermFromValue"));
        s.D[1] = q.AsFloat(QStringLiteral("CreditLimit"));
    }
    q.Close();
    return name;
}

double deb_GetDEBBalance(const QString& Account, int AP)
{
    const QString sql = QStringLiteral("EXEC DEB_Get_CurrentBalance ") + company() + QStringLiteral(",") + customerBranch() +
                        QStringLiteral(",") + QuotedStr(Account) + QStringLiteral(",") + QuotedStr(QString::number(AP));
    if (!openLookup(sql, QStringLiteral("SysDeb-007"), QStringLiteral("SQL Error on Procedure: DEB_Get_CurrentBalance"), kUnit,
                    QStringLiteral("deb_GetDEBBalance")))
        return 0;
    TQuery& q = gData->vLoadQuery1;
    const double balance = q.IsEmpty() ? 0 : q.AsFloat(QStringLiteral("OpeningBalance"));
    q.Close();
    return balance;
}

double deb_Get_TxanBalance(const QString& Account, const QString& TxTp, const QString& DocNo)
{
    sg_ClearScratch(QString());
    const QString sql = QStringLiteral("SELECT [Balance], [PaidAmount] ") + QStringLiteral(" FROM DEBTxan WITH (NOLOCK)") +
                        QStringLiteral(" WHERE [CO] = ") + company() + QStringLiteral(" AND [Branch] = ") + customerBranch() +
                        QStringLiteral(" AND [Account] = ") + QuotedStr(Account) + QStringLiteral(" AND [TxTp] = ") +
                        QuotedStr(TxTp) + QStringLiteral(" AND [DocNo] = ") + QuotedStr(DocNo);
    if (!openLookup(sql, QStringLiteral("SysDeb-008"), QStringLiteral("SQL Error on Table: DEBTxan :-"), kUnit,
                    QStringLiteral("deb_Get_TxanBalance")))
        return 0;
    TQuery& q = gData->vLoadQuery1;
    double balance = 0;
    if (!q.IsEmpty()) {
        balance = q.AsFloat(QStringLiteral("Balance"));
        Session.Scratch.D[1] = balance;
        Session.Scratch.D[2] = q.AsFloat(QStringLiteral("PaidAmount"));
    }
    q.Close();
    return balance;
}

QString deb_GetLastPaidDate(const QString& Account)
{
    sg_ClearScratch(QString());
    // The same account and payment types inside and outside the sub-query.
    const QString types = QStringLiteral("  AND [TxTp] IN (") + QuotedStr(QStringLiteral("DEBPMT")) + QStringLiteral(",") +
                          QuotedStr(QStringLiteral("DEBPMX"));
    const QString where = QStringLiteral(" WHERE [CO] = ") + company() + QStringLiteral("  AND [Branch] = ") + customerBranch() +
                          QStringLiteral("  AND [Account] = ") + QuotedStr(Account) + types;
    const QString sql = QStringLiteral("SELECT MAX([TranDate]) AS TranDate, Amount ") + QStringLiteral(" FROM DEBTxan WITH (NOLOCK)") +
                        where + QStringLiteral(")") + QStringLiteral("  AND [TranDate] = ( ") +
                        QStringLiteral(" SELECT MAX([TranDate]) FROM DEBTxan WITH (NOLOCK) ") + where + QStringLiteral(") )") +
                        QStringLiteral(" GROUP BY [Amount] ");
    if (!openLookup(sql, QStringLiteral("SysDeb-010"), QStringLiteral("SQL Error on Table: DEBTxan :-"), QStringLiteral("SysDEB"),
                    QStringLiteral("deb_GetLastPaidDate")))
        return {};
    TQuery& q = gData->vLoadQuery1;
    QString date;
    if (!q.IsEmpty()) {
        date = q.AsString(QStringLiteral("TranDate"));
        Session.Scratch.S[1] = date;
        Session.Scratch.D[1] = q.AsFloat(QStringLiteral("Amount"));
    }
    q.Close();
    return date;
}
