/*
 * Keeps the schema version of the workstation's local database in step with the session.
 * dbv_CheckDBVersions fills the two version fields of Session.Env, one from the company database
 * and one from the workstation's own row, and dbv_UpgradeNeeded then compares the second with the
 * program's version, so the check has to run first. dbv_UpdateDBVersion writes the new version to
 * that row but leaves Session.Env as it was; the session sees it at the next check. Both writers
 * take their date from versionDate and write nothing when it fails.
 */
#include "SysDBVersion.h"

#include "SysFuncTill.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include <QDate>

namespace {

const QString kProgram = QStringLiteral("SysDBVersion");
// Stands for "nothing recorded yet". In the text comparison of dbv_UpgradeNeeded it sorts below a
// version such as "14.29.41", so a workstation without a version is due for an upgrade.
const QString kNoVersion = QStringLiteral("0.0.0");

void reportTableError(const QString& table, const QString& error, const QString& routine)
{
    sg_ShowErrorMessage(QStringLiteral("900004"),
                        QStringLiteral("SQL Error on Table: ") + table + QStringLiteral(" :-") + QLatin1Char('\r') + error,
                        kProgram, routine);
}

// Today's date for the version row. The server date falls back to the
// workstation's (reported there); anything that is still not a date fails
// the step here rather than being written.
bool versionDate(QString& today, const QString& routine)
{
    today = sg_GetServerDateStr(0);
    // The text must match the pattern exactly: "2024/05/01" passes, while "2024-05-01" or an empty
    // string is reported and refused.
    if (QDate::fromString(today, QStringLiteral("yyyy/MM/dd")).isValid())
        return true;
    reportTableError(QStringLiteral("SYSTillControl"), QStringLiteral("The server date cannot be read: ") + today, routine);
    return false;
}

// Whether the local database has a SYSTillControl table, asked without a
// report; a failing question counts as present.
bool tillControlPresent()
{
    // This is the same query object dbv_CheckDBVersions reads the row with, so that caller has to
    // save its error text and close the query before asking.
    TQuery& query = tData->tLoadQuery1;
    query.Close();
    query.SQL = QStringList{QStringLiteral("SELECT * FROM INFORMATION_SCHEMA.[TABLES]  WHERE TABLE_NAME = ") +
                            QuotedStr(QStringLiteral("SYSTillControl"))};
    // Counting a failed question as present makes the caller report its first error instead of
    // taking the database for one not built yet.
    const bool present = !query.Open() || query.RecordCount() != 0;
    query.Close();
    return present;
}

} // namespace

bool dbv_CheckDBVersions()
{
    const QString routine = QStringLiteral("dbv_CheckDBVersions");
    // Both fields are reset first, so a failed read or an empty table leaves "0.0.0" and not a
    // version from an earlier check.
    Session.Env.DBVersion = kNoVersion;
    Session.Env.PCDBVersion = kNoVersion;
    bool ok = true;

    TQuery& company = gData->vLoadQuery1;
    company.Close();
    company.SQL = QStringList{QStringLiteral("SELECT * FROM SYSDBConfig WITH (NOLOCK) ")};
    if (!company.Open()) {
        reportTableError(QStringLiteral("SYSDBConfig"), company.ErrorText(), routine);
        // The workstation's own version is still read below: without it every
        // sign-in would run the whole upgrade again.
        ok = false;
    } else if (!company.IsEmpty()) {
        Session.Env.DBVersion = company.AsString(QStringLiteral("DBVersion"));
    }
    company.Close();

    const QString pc = QuotedStr(Session.Env.PCName);
    TQuery& local = tData->tLoadQuery1;
    local.Close();
    local.SQL = QStringList{QStringLiteral("SELECT * FROM SYSTillControl WITH (NOLOCK) "),
                            QStringLiteral(" WHERE [PCName] = ") + pc};
    if (!local.Open()) {
        // Copied now because tillControlPresent reuses this query and would replace the error.
        const QString error = local.ErrorText();
        local.Close();
        // A local database the upgrade has not built yet has no version.
        if (!tillControlPresent())
            return ok;
        reportTableError(QStringLiteral("SYSTillControl"), error, routine);
        return false;
    }
    if (!local.IsEmpty()) {
        Session.Env.PCDBVersion = local.AsString(QStringLiteral("DBVersion"));
        local.Close();
        return ok;
    }
    local.Close();

    QString today;
    if (!versionDate(today, routine))
        return false;
    const QString empty = QuotedStr(QString());
    // PCDBVersion is still "0.0.0" here, so the new row keeps the upgrade due until
    // dbv_UpdateDBVersion records a version.
    const QString insert = QStringLiteral("INSERT INTO SYSTillControl ( [PCName], [MacID], [Key], [DBVersion], "
                                          "[LastMaint], [LastUpgrade]    ) VALUES ( ") +
                           pc + QLatin1Char(',') + empty + QLatin1Char(',') + empty + QLatin1Char(',') +
                           QuotedStr(Session.Env.PCDBVersion) + QLatin1Char(',') + QuotedStr(today) + QLatin1Char(',') +
                           QuotedStr(today) + QLatin1Char(')');
    // The insert stands before "&& ok" so that it runs even when the company read failed; the
    // result is still false then.
    return dbg_RunStatement(insert) && ok;
}

bool dbv_UpdateDBVersion(const QString& version)
{
    QString today;
    if (!versionDate(today, QStringLiteral("dbv_UpdateDBVersion")))
        return false;
    const QString pc = QuotedStr(Session.Env.PCName);
    const QString v = QuotedStr(version);
    const QString empty = QuotedStr(QString());
    const QString day = QuotedStr(today);
    // Test and write go out as one statement, so a missing row is inserted without a second round
    // trip. An existing row keeps its [LastMaint]; an inserted one gets it empty.
    const QString sql = QStringLiteral("IF EXISTS ( ") + QStringLiteral("SELECT RECID FROM SYSTillControl") +
                        QStringLiteral(" WHERE PCName = ") + pc + QStringLiteral(" ) ") +
                        QStringLiteral("UPDATE SYSTillControl SET ") + QStringLiteral("[DBVersion] = ") + v +
                        QLatin1Char(',') + QStringLiteral("[LastUpgrade] = ") + day + QStringLiteral(" WHERE PCName = ") +
                        pc + QStringLiteral(" ELSE ") + QStringLiteral("INSERT INTO SYSTillControl ( ") +
                        QStringLiteral("[PCName], [MacID], [Key], [DBVersion], [LastMaint], [LastUpgrade]   ") +
                        QStringLiteral(" ) VALUES ( ") + pc + QLatin1Char(',') + empty + QLatin1Char(',') + empty +
                        QLatin1Char(',') + v + QLatin1Char(',') + empty + QLatin1Char(',') + day + QLatin1Char(')');
    return dbg_RunStatement(sql);
}

bool dbv_UpgradeNeeded()
{
    // Equal versions give false, so a recorded upgrade is not called for again.
    return Session.Env.AppDBVersion > Session.Env.PCDBVersion;
}
