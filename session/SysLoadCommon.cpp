/*
 * Reads single rows from the common database and provides the helpers that build and open look-up
 * selects. sl_LookupSQL makes the text and sl_OpenLookup runs it; after a failure the query is
 * already closed and the caller just returns its empty result. After a successful open, closing is
 * up to the caller. Both slc_ routines use vcLoadQuery1, so one must not run while the other's row
 * is still being read.
 */
#include "session/SysLoadCommon.h"

#include "session/data/DataCMN.h"
#include "session/SysFuncGlobal.h"

QString slc_GetEXETitle(const QString& exeName)
{
    // Cuts at the first dot, not the last: "Stock.Main.exe" is looked up as "Stock".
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

bool slc_GetControlSettings(const QString& xCode)
{
    // Cleared before the read, so after a miss or a failure the caller finds no values from an
    // earlier look-up.
    sg_ClearScratch(QString());
    TQuery& q = cData->vcLoadQuery1;
    const QStringList sql = sl_LookupSQL(QStringLiteral("SELECT * FROM vcControl WITH (NOLOCK) "),
                                         {{QStringLiteral("Suite"), Session.Env.Suite}, {QStringLiteral("Code"), xCode}});
    if (!sl_OpenLookup(q, sql, QStringLiteral("SLC-007"), QStringLiteral("vcControl"), QStringLiteral("SysLoadCommon"),
                       QStringLiteral("slc_GetControlSettings")))
        return false;
    bool found = false;
    if (!q.IsEmpty()) {
        TScratchVars& s = Session.Scratch;
        s.S[1] = q.AsString(QStringLiteral("Details"));
        s.S[2] = q.AsString(QStringLiteral("DBConnector"));
        s.S[3] = q.AsString(QStringLiteral("DBUser"));
        s.S[4] = q.AsString(QStringLiteral("DBPswd"));
        found = true;
    }
    q.Close();
    return found;
}

// --- shared by the look-up units --------------------------------------------

QStringList sl_LookupSQL(const QString& selectLine, std::initializer_list<std::pair<QString, QString>> filter)
{
    QStringList sql{selectLine};
    // The pairs CO = 01 and Branch = 02 give " WHERE [CO] = '01'" and " AND [Branch] = '02'". An
    // empty filter leaves the select line alone.
    bool first = true;
    for (const auto& [column, value] : filter) {
        sql << (first ? QStringLiteral(" WHERE [") : QStringLiteral(" AND [")) + column + QStringLiteral("] = ") + QuotedStr(value);
        first = false;
    }
    return sql;
}

bool sl_OpenLookup(TQuery& q, const QStringList& sql, const QString& errorNo, const QString& table,
                   const QString& program, const QString& routine)
{
    q.Close();
    q.SQL = sql;
    if (q.Open())
        return true;
    // Taken while the query still holds the failure, before the Close below.
    const QString error = q.ErrorText();
    sg_ShowErrorMessage(errorNo, QStringLiteral("SQL Error on Table: ") + table + QStringLiteral(" :-\r") + error, program,
                        routine);
    q.Close();
    return false;
}
