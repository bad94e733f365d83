/*
 * Fills the session's two access tables by writing denied rows first and then overwriting their
 * flags from group rows and user rows. acc_LoadAllAccess drives the work: definitions from the
 * common database, then one overlay per module code, then the report levels. The loaders that
 * follow the definitions share gData->vLoadQuery1, so each has to be finished with it before the
 * next sets its text. The group comes from Session.User.UserGroup, which must be filled in before
 * the load. acc_ReadSupervisorOption stands apart: it asks the database directly through vQuery3
 * and leaves both tables alone.
 */
#include "session/SysLoadAccess.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

namespace {

const QString kUnit = QStringLiteral("SysLoadAccess");

void reportReadError(TQuery& q, const QString& errorNo, const QString& message, const QString& routine)
{
    // The error text is copied before Close, so closing the query cannot affect what the message
    // shows.
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, message + QLatin1Char('\r') + error, kUnit, routine);
}

// The first definition of the module and number takes the option; an
// option without a definition changes nothing.
void applyOptions(TQuery& q, const QString& modCode)
{
    // Whatever is applied last wins, so the order of calls decides the precedence. With definition
    // STK 12 at "N", a group row 12 = "Y" makes it "Y", and a user row 12 = "N" in the next pass
    // puts it back to "N".
    for (q.First(); !q.Eof(); q.Next()) {
        const int no = q.AsInteger(QStringLiteral("AccessNo"));
        // The table holds the definitions of all modules together, so the module code has to match
        // as well as the number.
        for (TAccessRow& row : Session.AccessTable)
            if (row.ModCode == modCode && row.AccessNo == no) {
                // The option is stored as read; nothing here limits it to "Y" or "N".
                row.AccessValue = q.AsString(QStringLiteral("Options"));
                break;
            }
    }
}

// Clears before reading, so a failed read leaves an empty table, and the later overlays then find
// no row to change.
void acc_LoadAccessGrid()
{
    Session.AccessTable.clear();
    TQuery& q = cData->vcLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM vcSysAccess WITH (NOLOCK) "), QStringLiteral(" WHERE [Suite] = ") + QuotedStr(Session.Env.Suite),
             QStringLiteral(" ORDER BY [ModCode], [AccessNo]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: vcSysAccess :-"),
                        QStringLiteral("acc_LoadAccessGrid"));
        return;
    }
    // The values are positional: module, number, option, name. The third one is the denied start
    // value.
    for (q.First(); !q.Eof(); q.Next())
        Session.AccessTable.append({q.AsString(QStringLiteral("ModCode")), q.AsInteger(QStringLiteral("AccessNo")),
                                    QStringLiteral("N"), q.AsString(QStringLiteral("AccessName"))});
    q.Close();
}

// Overlays one module's group options. A failure is reported but not passed back, so
// acc_LoadAccess still goes on to the user's rows.
void acc_LoadGroupAccess(const QString& CO, const QString& modCode)
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT [AccessNo], [Options] FROM SYSGrpAccess WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(CO),
             QStringLiteral(" AND [UserGroup] = ") + QuotedStr(Session.User.UserGroup),
             QStringLiteral(" AND [ModCode] = ") + QuotedStr(modCode), QStringLiteral(" ORDER BY [AccessNo]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("800004"), QStringLiteral("SQL Error on Table: SYSGrpAccess"),
                        QStringLiteral("acc_LoadGroupAccess"));
        return;
    }
    applyOptions(q, modCode);
    q.Close();
}

// The group's options, then the user's own, which override them.
void acc_LoadAccess(const QString& CO, const QString& Branch, const QString& UserCode, const QString& modCode)
{
    acc_LoadGroupAccess(CO, modCode);
    // This is the same query object that the group's read has just used and closed, so the two
    // reads cannot overlap.
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT [AccessNo], [Options] FROM SYSUserAccess WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(CO),
             QStringLiteral(" AND [Branch] = ") + QuotedStr(Branch),
             QStringLiteral(" AND [UserCode] = ") + QuotedStr(UserCode),
             QStringLiteral(" AND [ModCode] = ") + QuotedStr(modCode), QStringLiteral(" ORDER BY [AccessNo]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("800003"), QStringLiteral("SQL Error on Table: SYSUserAccess"), QStringLiteral("acc_LoadAccess"));
        // The group's options, already applied, stay in force when the user's rows cannot be read.
        return;
    }
    applyOptions(q, modCode);
    q.Close();
}

// Sets every row of the level, without stopping at the first. A level that is not in the table is
// ignored.
void setAllowed(int level, const QString& allowed)
{
    for (TRepAccessRow& row : Session.RepAccessTable)
        if (row.AccessLevel == level)
            row.Allowed = allowed;
}

// Builds the report levels in three passes: all "N", then "Y" for each group row, then the user's
// rows either way. With levels 1, 2, 3, group rows 1 and 2 give Y, Y, N; user rows 2 with
// AllowAccess 0 and 3 with AllowAccess 1 turn that into Y, N, Y.
void acc_Load_RepAccess()
{
    Session.RepAccessTable.clear();
    const QString routine = QStringLiteral("acc_Load_RepAccess");
    TQuery& q = gData->vLoadQuery1;

    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SysRepAccessLevel WITH (NOLOCK) "), QStringLiteral(" ORDER BY [AccessLevel]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("800004"), QStringLiteral("SQL Error on Table: SysRepAccessLevel"), routine);
        return;
    }
    for (q.First(); !q.Eof(); q.Next())
        Session.RepAccessTable.append(
            {q.AsInteger(QStringLiteral("AccessLevel")), q.AsString(QStringLiteral("Description")), QStringLiteral("N")});
    q.Close();
    // Without levels there is nothing to set, so the group and user reads are skipped.
    if (Session.RepAccessTable.isEmpty())
        return;

    q.SQL = {QStringLiteral("SELECT * FROM SYSGrpRepAccess WITH (NOLOCK) "),
             QStringLiteral(" WHERE [UserGroup] = ") + QuotedStr(Session.User.UserGroup), QStringLiteral(" ORDER BY [AccessLevel]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("800004"), QStringLiteral("SQL Error on Table: SYSGrpRepAccess"), routine);
        return;
    }
    // Must be noted while the group's rows are open, because the same query is reused for the
    // user's rows.
    const bool groupHasLevels = !q.IsEmpty();
    for (q.First(); !q.Eof(); q.Next())
        setAllowed(q.AsInteger(QStringLiteral("AccessLevel")), QStringLiteral("Y"));
    q.Close();
    // User rows refine the group's levels; a group without levels gets none.
    if (!groupHasLevels)
        return;

    // Company, branch and user come from the session here, not from the arguments of
    // acc_LoadAllAccess, so the session must hold them before the load.
    q.SQL = {QStringLiteral("SELECT * FROM SYSUserRepAccess WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
             QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch),
             QStringLiteral(" AND [UserCode] = ") + QuotedStr(Session.User.UserCode), QStringLiteral(" ORDER BY [AccessLevel]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("800004"), QStringLiteral("SQL Error on Table: SYSUserRepAccess"), routine);
        return;
    }
    // Unlike a group row, which allows by merely existing, a user row carries its own answer and
    // can take a level away.
    for (q.First(); !q.Eof(); q.Next())
        setAllowed(q.AsInteger(QStringLiteral("AccessLevel")),
                   q.AsInteger(QStringLiteral("AllowAccess")) != 0 ? QStringLiteral("Y") : QStringLiteral("N"));
    q.Close();
}

} // namespace

// The definitions have to come first, because the overlays only change rows that already exist.
void acc_LoadAllAccess(const QString& CO, const QString& Branch, const QString& UserCode)
{
    acc_LoadAccessGrid();
    // A definition whose module code is not in this list gets no overlay and stays at "N".
    static const char* const modules[] = {"BUD", "CRO", "CRD", "STK", "DEB", "POS", "PUR", "REP", "GSM",
                                          "UTL", "GLG", "RTN", "TIL", "FIX", "FLT", "SEC", "VPN", "COF",
                                          "VIP", "RTB", "SYS", "KWP", "SVM", "WKS", "SER", "IBI", "EMM"};
    for (const char* m : modules)
        acc_LoadAccess(CO, Branch, UserCode, QString::fromLatin1(m));
    acc_Load_RepAccess();
}

std::optional<QString> acc_ReadSupervisorOption(const QString& userGroup, const QString& userCode, const QString& modCode,
                                                int accessNo, const TSupervisorReadErrors& errors)
{
    // Stays "N" unless one of the two reads finds a row.
    QString option = QStringLiteral("N");
    TQuery& q = gData->vQuery3;
    // Overwrites the captured option only when a row exists. Calling it for the group and then for
    // the user therefore gives the user's row precedence: group "Y" with no user row answers "Y",
    // group "Y" with user "N" answers "N".
    auto read = [&](const QStringList& sql, const QString& errorNo, const QString& table) {
        q.Close();
        q.SQL = sql;
        if (!q.Open()) {
            const QString error = q.ErrorText();
            q.Close();
            sg_ShowErrorMessage(errorNo, QStringLiteral("SQL Error on Table: ") + table + QLatin1Char('\r') + error, errors.program,
                                errors.routine);
            return false;
        }
        if (!q.IsEmpty())
            option = q.AsString(QStringLiteral("Options"));
        q.Close();
        return true;
    };
    const QString access = QuotedStr(QString::number(accessNo));
    if (!read({QStringLiteral("SELECT [Options] FROM SYSGrpAccess WITH (NOLOCK) "),
               QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
               QStringLiteral(" AND [UserGroup] = ") + QuotedStr(userGroup),
               QStringLiteral(" AND [ModCode] = ") + QuotedStr(modCode), QStringLiteral(" AND [AccessNo] = ") + access},
              errors.groupErrorNo, errors.groupTable))
        return std::nullopt;
    // A failure here discards the group's option too, so the caller never takes a half-read answer
    // for the real one.
    if (!read({QStringLiteral("SELECT [Options] FROM SYSUserAccess WITH (NOLOCK) "),
               QStringLiteral(" WHERE [CO] = ") + QuotedStr(Session.Company.CO),
               QStringLiteral(" AND [Branch] = ") + QuotedStr(Session.Branch.Branch),
               QStringLiteral(" AND [UserCode] = ") + QuotedStr(userCode),
               QStringLiteral(" AND [ModCode] = ") + QuotedStr(modCode), QStringLiteral(" AND [AccessNo] = ") + access},
              errors.userErrorNo, errors.userTable))
        return std::nullopt;
    return option;
}
