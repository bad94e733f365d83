#include "SysDEBCalcAgeing.h"

#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

double sdca_Calc_CurrAP_Balance(const QString& Account, int AP)
{
    const TSession& s = Session;
    TQuery& q = gData->vQuery3;
    q.Close();
    q.SQL = QStringList{QStringLiteral("EXEC DEB_Get_OpeningBalance ") + QuotedStr(s.Company.CO) + QLatin1Char(',') +
                        QuotedStr(s.Branch.SHDEB) + QLatin1Char(',') + QuotedStr(Account) + QLatin1Char(',') +
                        QuotedStr(QString::number(AP))};
    if (!q.Open()) {
        const QString error = q.ErrorText();
        q.Close();
        sg_ShowErrorMessage(QStringLiteral("300001"),
                            QStringLiteral("Error in StoredProc: DEB_Get_OpeningBalance :-") + QLatin1Char('\r') + error,
                            QStringLiteral("SysDEBCalcAgeing"), QStringLiteral("sdca_Calc_CurrAP_Balance"));
        return 0;
    }
    const double value = q.IsEmpty() ? 0.0 : q.AsFloat(QStringLiteral("OpeningBalance"));
    q.Close();
    return value;
}
