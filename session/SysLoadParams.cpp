/*
 * Fills Session.Params and Session.VATTable for one company and branch. par_LoadParams keeps the
 * two codes in file-level variables and then runs its steps in a fixed order: the definitions with
 * their defaults come first, and the stored values are laid over them by mergeParam. Defaults and
 * user-group values reach ParamTable only, while company, branch and module values also go into
 * the array of their level when there is one. The steps share the load queries of cData and gData,
 * so each one is finished with its query before the next starts.
 */
#include "session/SysLoadParams.h"

#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

namespace {

const QString kUnit = QStringLiteral("SysLoadParams");

// The company and branch par_LoadParams was given, for its steps.
QString loadCO;
QString loadBranch;

void reportReadError(TQuery& q, const QString& errorNo, const QString& message, const QString& routine)
{
    // Taken before Close, so the message does not depend on what a closed query still holds.
    const QString error = q.ErrorText();
    q.Close();
    sg_ShowErrorMessage(errorNo, message + QLatin1Char('\r') + error, kUnit, routine);
}

// A stored value replaces the first row of its level and number; a value
// without a definition gets a row of its own.
void mergeParam(const QString& level, int paramNo, const QString& name, const QString& value)
{
    // Level and number are compared exactly, so the level text must be spelt the same by the
    // definition and by the step that loads the value.
    for (TParamRow& row : Session.Params.ParamTable)
        if (row.Level == level && row.ParamNo == paramNo) {
            // Only the value changes. A definition ("CO", 30) with default "N" and a stored "Y"
            // ends as "Y" under the definition's own name.
            row.ParamValue = value;
            return;
        }
    Session.Params.ParamTable.append({level, paramNo, name, value});
}

void par_Load_ParamControl()
{
    // Emptied before the read, so when that fails the table starts empty and the later steps
    // append rows of their own.
    Session.Params.ParamTable.clear();
    TQuery& q = cData->vcLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM vcSysParmControl WITH (NOLOCK) "),
             QStringLiteral(" WHERE [Suite] = ") + QuotedStr(Session.Env.Suite),
             QStringLiteral(" ORDER BY [ParmType], [ModCode], [ParmNo]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("999999"), QStringLiteral("SQL Error on Table: vcSysParmControl :-"),
                        QStringLiteral("par_Load_ParamControl"));
        return;
    }
    for (q.First(); !q.Eof(); q.Next()) {
        const QString type = q.AsString(QStringLiteral("ParmType"));
        QString level;
        // Types C, B and U map to fixed levels; any other type takes its module code as the level.
        // Trimming makes a padded "STK " equal to the "STK" that par_LoadParam_Module passes.
        if (type == QLatin1String("C"))
            level = QStringLiteral("CO");
        else if (type == QLatin1String("B"))
            level = QStringLiteral("BRANCH");
        else if (type == QLatin1String("U"))
            level = QStringLiteral("USER");
        else
            level = q.AsString(QStringLiteral("ModCode")).trimmed();
        Session.Params.ParamTable.append({level, q.AsInteger(QStringLiteral("ParmNo")), q.AsString(QStringLiteral("ParmName")),
                                          q.AsString(QStringLiteral("DefaultValue"))});
    }
    q.Close();
}

// Reads the SYSParameter values of one branch filter and module into the
// level's array (when it has one) and into ParamTable.
void loadStored(const QString& branch, const QString& modCode, const QString& level, const QString& errorNo,
                const QString& message, const QString& routine)
{
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT [ParamNo], [ParamName], [ParamValue] FROM SYSParameter WITH (NOLOCK) "),
             QStringLiteral(" WHERE [CO] = ") + QuotedStr(loadCO),
             QStringLiteral(" AND [Branch] = ") + QuotedStr(branch),
             QStringLiteral(" AND [ModCode] = ") + QuotedStr(modCode),
             QStringLiteral(" AND [UserCode] = ") + QuotedStr(QString()),
             QStringLiteral(" ORDER BY [ParamNo]")};
    if (!q.Open()) {
        reportReadError(q, errorNo, message, routine);
        return;
    }
    // Null for a level without an array; its values are then kept in ParamTable alone.
    TParamArray* array = Session.Params.Level(level);
    for (q.First(); !q.Eof(); q.Next()) {
        const int no = q.AsInteger(QStringLiteral("ParamNo"));
        const QString value = q.AsString(QStringLiteral("ParamValue"));
        if (array)
            array->Set(no, value); // numbers outside 1..300 only reach ParamTable
        mergeParam(level, no, q.AsString(QStringLiteral("ParamName")), value);
    }
    q.Close();
}

void par_LoadParam_CO()
{
    // Company values are the rows with neither a branch nor a module.
    loadStored(QString(), QString(), QStringLiteral("CO"), QStringLiteral("800001"),
               QStringLiteral("SQL Error on Table: SYSParameter"), QStringLiteral("par_LoadParam_CO"));
}

void par_LoadParam_Branch()
{
    loadStored(loadBranch, QString(), QStringLiteral("BRANCH"), QStringLiteral("800002"),
               QStringLiteral("SQL Error on Table: SYSPARAMETER"), QStringLiteral("par_LoadParam_Branch"));
}

void par_LoadParam_UserGroup()
{
    // Session.User.UserGroup must already be set; sli_VerifyUser does that before the company data
    // is loaded.
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SYSGrpParam WITH (NOLOCK) "), QStringLiteral(" WHERE [CO] = ") + QuotedStr(loadCO),
             QStringLiteral(" AND [UserGroup] = ") + QuotedStr(Session.User.UserGroup), QStringLiteral(" ORDER BY [ParamNo]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("800003"), QStringLiteral("SQL Error on Table: SYSGrpParam"),
                        QStringLiteral("par_LoadParam_UserGroup"));
        return;
    }
    // Group values have no array and no name of their own.
    for (q.First(); !q.Eof(); q.Next())
        mergeParam(QStringLiteral("USER"), q.AsInteger(QStringLiteral("ParamNo")), QString(),
                   q.AsString(QStringLiteral("ParamValue")));
    q.Close();
}

void par_LoadParam_Module(const QString& modCode)
{
    // Creditors, general ledger and the GSM module keep company-wide values.
    const bool companyWide = modCode == QLatin1String("CRD") || modCode == QLatin1String("GLG") || modCode == QLatin1String("GSM");
    // The module code serves as filter and as level. For branch "02", STK reads the rows of branch
    // "02", while GLG reads those without a branch.
    loadStored(companyWide ? QString() : loadBranch, modCode, modCode, QStringLiteral("800003"),
               QStringLiteral("SQL Error on Table: SYSParameter"), QStringLiteral("par_LoadParam_Module"));
}

void par_LoadVATRates()
{
    // Cleared first, so a failed read leaves no rates rather than those of an earlier sign-in.
    Session.VATTable.clear();
    TQuery& q = gData->vLoadQuery1;
    q.Close();
    q.SQL = {QStringLiteral("SELECT * FROM SysTax WITH (NOLOCK) "), QStringLiteral(" ORDER BY [SeqNo]")};
    if (!q.Open()) {
        reportReadError(q, QStringLiteral("800003"), QStringLiteral("SQL Error on Table: SysTax"), QStringLiteral("par_LoadVATRates"));
        return;
    }
    // Rates are not filtered by date: each row keeps its FromDate and ToDate, and the table keeps
    // the SeqNo order.
    for (q.First(); !q.Eof(); q.Next())
        Session.VATTable.append({q.AsString(QStringLiteral("TaxCode")), q.AsString(QStringLiteral("TaxDesc")),
                                 q.AsFloat(QStringLiteral("TaxRate")), q.AsString(QStringLiteral("FromDate")),
                                 q.AsString(QStringLiteral("ToDate"))});
    q.Close();
}

} // namespace

void par_LoadParams(const QString& CO, const QString& Branch)
{
    // Set before the steps run, since they take the codes from here and not as arguments.
    loadCO = CO;
    loadBranch = Branch;
    // Has to stay first: it empties ParamTable, and run later it would throw away the stored
    // values already merged.
    par_Load_ParamControl();
    par_LoadParam_CO();
    par_LoadParam_Branch();
    par_LoadParam_UserGroup();
    static const char* const modules[] = {"CRD", "DEB", "GLG", "GSM", "STK", "POS", "PUR",
                                          "REP", "UTL", "COF", "SYS", "TIL", "VIP", "SVR"};
    // Each module is a level of its own, so their order affects only where rows without a
    // definition are appended.
    for (const char* m : modules)
        par_LoadParam_Module(QString::fromLatin1(m));
    par_LoadVATRates();
}
