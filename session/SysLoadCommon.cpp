#include "SysLoadCommon.h"

#include "DataCMN.h"
#include "SysFuncGlobal.h"

QString slc_GetEXETitle(const QString& exeName)
{
    const int dot = exeName.indexOf(QLatin1Char('.'));
    // On this platform the program file has no extension: the whole name.
    const QString pgmName = dot < 0 ? exeName : exeName.left(dot);
    TQuery& q = cData->vcLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT [DisplayName] FROM vcMainMenu WITH (NOLOCK) WHERE [PgmName] = ") + QuotedStr(pgmName)};
    if (!q.Open()) {
        sg_ShowErrorMessage(QStringLiteral("SLC-004"), QStringLiteral("SQL Error on : vcMainMenu"), QStringLiteral("SysLoadCommon"),
                            QStringLiteral("slc_GetEXETitle"));
        q.Close();
        return {};
    }
    QString title = q.IsEmpty() ? QString() : q.AsString(QStringLiteral("DisplayName"));
    q.Close();
    return title;
}
