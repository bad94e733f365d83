/*
 * Signs a user in to one company database and fills Session from it. sli_LogIn resets g_login and
 * then runs its steps in turn: settings and connections, database upgrade, user, the user's right
 * to the company and branch, company data, and the right to the module. Each step builds on
 * g_login or Session values written by earlier ones, so the order matters, and a step that answers
 * false ends the sign-in. Failed reads are reported through sg_ShowErrorMessage, while many
 * refusals leave their text in Session.LastError.Message. Parameters, access rights and currency
 * details are loaded without being able to refuse.
 */
#include "session/SysLogIn.h"

#include "session/data/DataCMN.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysComms.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysLoadAccess.h"
#include "session/SysLoadData.h"
#include "session/SysLoadParams.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "schema/SysDBVersion.h"
#include "schema/SysFuncTill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kUnit = QStringLiteral("SysLogIn");
// Placed in Session.Env at each sign-in and recorded through dbv_UpdateDBVersion once an upgrade
// has run.
const QString kAppDBVersion = QStringLiteral("14.29.41");

// Values of the sign-in in progress.
struct TLogInState {
    QString UserCode, Password;
    int SettingsRecID = 0;
    QString SignInCO, SignInBranch; // DefCO / DefBranch of the vcSettings row
    // Used only for the till look-up in sli_VerifyUser; the company signed in to comes from the
    // pair above.
    QString UserCO, UserBranch;     // DefCO / DefBranch of the user's SysUser row
};
// Shared by the steps, which take no arguments. sli_LogIn must fill it before it calls the first
// of them.
TLogInState g_login;

const QString CR = QStringLiteral("\r");

QString col(const TQuery& q, const char* name)
{
    return q.AsString(QLatin1String(name));
}

// Runs one statement on the query; the query keeps its result.
bool openQuery(TQuery& q, const QString& sql)
{
    // Drops the query's earlier result, so whatever is still needed from it must be copied before
    // the query is used again.
    q.Close();
    q.SQL = QStringList{sql};
    return q.Open();
}

// Runs one statement on the query; a failure is reported as `errorNo`, the
// text followed by the database's own message.
bool openOrReport(TQuery& q, const QString& sql, const QString& errorNo, const QString& text, const QString& routine)
{
    if (openQuery(q, sql))
        return true;
    // Session.LastError.Message is not written here; a step that wants the text there sets it
    // itself, as sli_GetCompanySettings does.
    sg_ShowErrorMessage(errorNo, text + CR + q.ErrorText(), kUnit, routine);
    return false;
}

QString paramCO(int no)
{
    return sfvtx_GetParamValue(QStringLiteral("CO"), no);
}

// The message box of the sign-in refusals: its own title, an error icon, OK.
class TfrmLogInMessage : public TModalForm {
public:
    explicit TfrmLogInMessage(const QString& text) : text_(text)
    {
        setWindowTitle(QStringLiteral("Log-in Process"));
        auto* icon = new QLabel;
        icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
        // The label shows the text as sg_DisplayText returns it, while text_ keeps the original
        // for fields().
        auto* label = new QLabel(sg_DisplayText(text));
        label->setWordWrap(true);
        auto* row = new QHBoxLayout;
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(label, 1);
        btnOK_ = new QPushButton(QStringLiteral("OK"));
        btnOK_->setDefault(true);
        connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(btnOK_);
        // Made with the dialog as parent. Adding the two rows hands their widgets to the dialog,
        // which deletes them, so the raw pointers need no delete.
        auto* main = new QVBoxLayout(this);
        main->addLayout(row, 1);
        main->addLayout(buttons);
    }

    QString formCode() const override { return QStringLiteral("MSGBOX"); }
    QVariantMap fields() const override
    {
        return {{QStringLiteral("Text"), text_}, {QStringLiteral("Kind"), QStringLiteral("Error")}, {QStringLiteral("Title"), windowTitle()}};
    }
    void answer(const QString& reply) override
    {
        // There is only one button, so whatever the reply is, it ends the box as OK.
        Q_UNUSED(reply);
        btnOK_->click();
    }

private:
    QString text_;
    QPushButton* btnOK_;
};

void logInMessage(const QString& text)
{
    TfrmLogInMessage box(text);
    sg_ShowModal(box);
}

// Closes the sign-in's queries when sli_LogIn leaves, whichever way.
struct TCloseLogInQueries {
    ~TCloseLogInQueries()
    {
        // Lets the steps return early with a query still open. The data modules are tested for
        // null before their queries are touched.
        if (cData)
            for (TQuery* q : {&cData->vcLoadQuery1, &cData->vcQuery1, &cData->vcQuery2, &cData->vcQuery3})
                q->Close();
        if (gData)
            for (TQuery* q : {&gData->vLoadQuery1, &gData->vQuery1, &gData->vQuery2, &gData->vQuery3, &gData->vQuery4})
                q->Close();
        if (tData)
            tData->tLoadQuery1.Close();
    }
};

} // namespace

// Answers true only when every check has passed. After false, Session keeps what the completed
// steps wrote, so its fields alone do not show that someone is signed in.
bool sli_LogIn(const QString& UserCode, const QString& Password, int SettingsRecID)
{
    // Declared first and therefore destroyed last, after the final step has finished with its
    // queries.
    TCloseLogInQueries closeQueries;
    // The records of a birthday run still out belong to the database signed in to.
    sli_EndBirthdaySMSs();

    // Otherwise the text of an earlier attempt could be taken for the reason of this one.
    Session.LastError.Message.clear();
    Session.Env.AppDBVersion = kAppDBVersion;
    // A fresh state, so that no company or branch code of an earlier attempt survives a step that
    // fails before setting it.
    g_login = TLogInState{};
    g_login.UserCode = UserCode;
    g_login.Password = Password;
    g_login.SettingsRecID = SettingsRecID;

    // Only SettingsError becomes a refusal here; any other exception passes on to the caller.
    try {
        if (!sli_GetCompanySettings())
            return false;
    } catch (const SettingsError& e) {
        // The local database's settings cannot make a connection string: a
        // refusal like any other, so the dialog can offer another attempt.
        Session.LastError.Message = e.message;
        return false;
    }

    // The upgrade's own failures are reported there and do not stop the
    // sign-in; an upgrade that could not run at all is not recorded as done.
    dbv_CheckDBVersions();
    // Needs the connections made by sli_GetCompanySettings, and comes before sli_VerifyUser so
    // that the user and company tables are read after the upgrade. The version is recorded only
    // when dbg_UpgradeDatabase answers true.
    if (dbv_UpgradeNeeded() && dbg_UpgradeDatabase())
        dbv_UpdateDBVersion(Session.Env.AppDBVersion);

    // Evaluated from left to right, stopping at the first refusal: the first finds the user, the
    // second sets the company and branch codes, and the third loads the data for those codes.
    if (!sli_VerifyUser() || !sli_VerifyUserCompany() || !sli_LoadCompanyData())
        return false;

    // MNU, SYS and TSH open without this check; for STK, say, sfvtx_CheckUserAccess must answer
    // true. It has to follow sli_LoadCompanyData, which ends by loading the user's access rights.
    const QString mod = Session.Env.ModCode;
    if (mod != QLatin1String("MNU") && mod != QLatin1String("SYS") && mod != QLatin1String("TSH") &&
        !sfvtx_CheckUserAccess(mod, 1, QStringLiteral("N"))) {
        Session.LastError.Message = QStringLiteral("Access DENIED to this Module");
        return false;
    }

    // Written before SessionID is set, so always into the "Default" session file.
    sg_WriteSessionValue(QStringLiteral("DBDisplayName"), Session.CompanyDB.DisplayName);
    // Company "01 ", branch "02" and user "JOE" give "01-02-JOE". The user code is the one stored
    // in SysUser, not the one typed.
    Session.Env.SessionID = dm_Trim(Session.Company.CO) + QLatin1Char('-') + dm_Trim(Session.Branch.Branch) +
                            QLatin1Char('-') + Session.User.UserCode;
    // Runs last, when the company, branch and session ID are all in place; nothing it does changes
    // the answer.
    sli_Process_Birthday_SMSs();
    return true;
}

// Turns the chosen settings record into working connections: reads its row from vcSettings, copies
// it to Session.CompanyDB, connects the company and till databases and tries one query. A
// SettingsError raised on the way is caught by sli_LogIn.
bool sli_GetCompanySettings()
{
    const QString routine = QStringLiteral("sli_GetCompanySettings");
    TQuery& q = cData->vcQuery1;
    if (!openQuery(q, QStringLiteral("SELECT * FROM vcSettings WITH (NOLOCK) ") + QStringLiteral(" WHERE [RecID] = ") +
                          QuotedStr(QString::number(g_login.SettingsRecID)))) {
        // Kept in a variable because it is used twice, in the message shown at once and in the one
        // left for the caller.
        const QString error = q.ErrorText();
        sg_ShowErrorMessage(QStringLiteral("500004"), QStringLiteral("SQL Error on Table: vcSettings") + CR + error, kUnit, routine);
        Session.LastError.Message = QStringLiteral("SQL Error read table : vcSettings") + CR + error;
        return false;
    }
    if (q.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("Database Settings NOT FOUND for : ") + Session.CompanyDB.DBDBase;
        return false;
    }
    TDBSettings& s = Session.CompanyDB;
    s.RecID = q.AsInteger(QStringLiteral("RecID"));
    s.DisplayName = col(q, "DisplayName");
    s.DBConnector = col(q, "DBConnector");
    s.DBHost = col(q, "DBHost");
    s.DBDBase = col(q, "DBDBase");
    s.DBUser = col(q, "DBUser");
    s.DBPswd = col(q, "DBPswd");
    s.DefCO = col(q, "DefCO");
    s.DefBranch = col(q, "DefBranch");
    // sli_VerifyUser looks up the user group with this company, and sli_VerifyUserCompany checks
    // the user's access to this pair.
    g_login.SignInCO = s.DefCO;
    g_login.SignInBranch = s.DefBranch;
    q.Close();

    // Connecting waits until the row has been copied to Session.CompanyDB. ConnectDB_TIL is given
    // no arguments, so what it needs must be in place by then.
    if (!gData->ConnectDB_VTX(s.DBConnector, s.DBHost, s.DBDBase, s.DBUser, s.DBPswd))
        return false;
    if (!tData->ConnectDB_TIL())
        return false;

    // Only whether the company connection answers counts, not the value.
    TQuery& check = gData->vQuery1;
    // The server answers 1 when full-text search is installed and 0 when it is not. Both pass;
    // only a query that fails refuses the sign-in.
    if (!openOrReport(check, QStringLiteral("SELECT FULLTEXTSERVICEPROPERTY(") + QuotedStr(QStringLiteral("IsFullTextInstalled")) +
                                 QStringLiteral(") AS Installed"),
                      QStringLiteral("999999"), QStringLiteral("SQL Error on Table: FREETEXT :-"),
                      QStringLiteral("sli_DBConnect")))
        return false;
    check.Close();
    return true;
}

// Checks in turn that the user exists, that the group exists in the sign-in company, that the
// password matches and that the status is active. Two queries are used because the user row is
// read again after the group look-up. Apart from UserGroup, Session.User is filled only after all
// four checks.
bool sli_VerifyUser()
{
    const QString routine = QStringLiteral("sli_VerifyUser");
    TQuery& user = gData->vQuery1;
    if (!openOrReport(user, QStringLiteral("SELECT * FROM SysUser WITH (NOLOCK) ") + QStringLiteral(" WHERE [UserCode] = ") +
                                QuotedStr(g_login.UserCode),
                      QStringLiteral("999999"), QStringLiteral("SQL Error reading Table: SysUser"), routine))
        return false;
    if (user.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("The User Code is INVALID");
        return false;
    }
    // Set ahead of the password check because the group look-up below needs it;
    // par_LoadParam_UserGroup reads it later.
    Session.User.UserGroup = col(user, "UserGroup");

    TQuery& group = gData->vQuery3;
    if (!openOrReport(group, QStringLiteral("SELECT * FROM SysUserGroup WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") +
                                 QuotedStr(g_login.SignInCO) + QStringLiteral(" AND [UserGroup] = ") +
                                 QuotedStr(Session.User.UserGroup),
                      QStringLiteral("999999"), QStringLiteral("SQL Error reading Table: SysUserGroup"), routine))
        return false;
    // Only the existence of the group counts, none of its columns are read. A group defined in
    // company "01" alone does not let its users in to "02".
    if (group.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("User Group : [") + g_login.SignInCO + QStringLiteral("] ") +
                                    Session.User.UserGroup + QStringLiteral(" for User : ") + g_login.UserCode +
                                    QStringLiteral(" WAS NOT FOUND");
        return false;
    }

    // The stored password is taken as it is; only the one given is trimmed.
    if (col(user, "UserPswd") != dm_Trim(g_login.Password)) {
        Session.LastError.Message = QStringLiteral("Password INVALID");
        logInMessage(QStringLiteral("Password is INVALID"));
        return false;
    }
    // Any status other than exactly "A" refuses, a blank one included. It is tested after the
    // password, so a wrong password is reported first.
    if (col(user, "Status") != QLatin1String("A")) {
        logInMessage(QStringLiteral("The User as marked as INACTIVE"));
        return false;
    }

    // Everything wanted from the user row is copied here, because the till look-up below opens
    // another statement on the same query.
    TSessionUser& u = Session.User;
    u.UserCode = col(user, "UserCode");
    u.UserName = col(user, "UserName");
    u.EMail = col(user, "EMail");
    u.DefWH = col(user, "DefWH");
    u.DefSalesRep = col(user, "DefSalesRep");
    u.DefAccount = col(user, "DefAccount");
    u.DefTillNo = col(user, "DefTillNo");
    // A till of nothing but spaces counts as missing and becomes "999".
    if (dm_Trim(u.DefTillNo).isEmpty())
        u.DefTillNo = QStringLiteral("999");
    u.DefaultPrinter = col(user, "DefaultPrinter");
    // Text that tells where the printer name came from; it has to change together with
    // DefaultPrinter, as in the fallback below.
    u.DefaultPrinterFrom = QStringLiteral("the user's default printer (SYSUser.DefaultPrinter of ") + u.UserCode + QLatin1Char(')');
    if (u.DefaultPrinter.isEmpty()) {
        u.DefaultPrinter = QStringLiteral("Generic / Text Only");
        u.DefaultPrinterFrom = QStringLiteral("the user's default printer (SYSUser.DefaultPrinter of ") + u.UserCode +
                               QStringLiteral(" is empty, so the built-in name)");
    }
    u.AllowViewCost = col(user, "AllowViewCost");
    g_login.UserCO = col(user, "DefCO");
    g_login.UserBranch = col(user, "DefBranch");

    // The user's cash-office till: read, its columns not used here.
    if (!openOrReport(user, QStringLiteral("SELECT * FROM POSCOFTillMst WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") +
                                QuotedStr(g_login.UserCO) + QStringLiteral(" AND [Branch] = ") + QuotedStr(g_login.UserBranch) +
                                QStringLiteral(" AND [VisUser] = ") + QuotedStr(g_login.UserCode),
                      QStringLiteral("999999"), QStringLiteral("SQL Error on Table: POSCOFTillMst :-"), routine))
        return false;
    // A user without a till gets this far too: an empty result is accepted, and only a failed read
    // refuses.
    user.Close();
    group.Close();
    return true;
}

// Access is granted by the existence of a SysUserComp row for this user, company and branch. Until
// it has succeeded, Session.Company.CO and Session.Branch.Branch do not belong to this sign-in,
// and the loading steps depend on both.
bool sli_VerifyUserCompany()
{
    TQuery& q = gData->vLoadQuery1;
    if (!openOrReport(q, QStringLiteral("SELECT * FROM SysUserComp WITH (NOLOCK) ") + QStringLiteral(" WHERE [UserCode] = ") +
                             QuotedStr(g_login.UserCode) + QStringLiteral(" AND [CO] = ") + QuotedStr(g_login.SignInCO) +
                             QStringLiteral(" AND [Branch] = ") + QuotedStr(g_login.SignInBranch),
                      QStringLiteral("999999"), QStringLiteral("SQL Error reading Table: SysUserComp"),
                      QStringLiteral("sli_VerifyUserCompany")))
        return false;
    if (q.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("This User is NOT Allowed Access to :-") + CR + QStringLiteral("Company : ") +
                                    g_login.SignInCO + QStringLiteral(" - Branch : ") + g_login.SignInBranch;
        return false;
    }
    // Taken from the row rather than from g_login, so the later look-ups use the codes as this
    // table spells them.
    Session.Company.CO = col(q, "CO");
    Session.Branch.Branch = col(q, "Branch");
    return true;
}

// --- company context ---------------------------------------------------------------

bool sli_LoadCompanyData()
{
    // The company and branch rows come first, as the later steps use their codes. Any of the four
    // can refuse the sign-in.
    if (!sli_LoadCompany() || !sli_LoadBranch() || !sli_GetPeriod() || !sli_SharedBranches())
        return false;
    // Comes last because it may overwrite company fields with branch fields, and both must be
    // loaded by then. It answers nothing, so a problem there does not stop the sign-in.
    sli_LoadSettings();
    return true;
}

bool sli_LoadCompany()
{
    TQuery& q = gData->vLoadQuery1;
    const QString co = Session.Company.CO;
    if (!openOrReport(q, QStringLiteral("SELECT * FROM SysCompany WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") + QuotedStr(co),
                      QStringLiteral("999999"), QStringLiteral("SQL Error on Table: SysCompany:"),
                      QStringLiteral("sli_LoadCompany")))
        return false;
    // Reached when SysUserComp names a company that has no row in SysCompany.
    if (q.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("Company Data NOT FOUND for Company: ") + co;
        return false;
    }
    // These are the company's own details. sli_LoadSettings may later replace some bank fields
    // with those of the default bank, or the name, address and bank fields with the branch's, so
    // this must run before it.
    TSessionCompany& c = Session.Company;
    c.CO = col(q, "CO");
    c.COName = col(q, "COName");
    c.COBusAddress1 = col(q, "COBusAddress1");
    c.COBusAddress2 = col(q, "COBusAddress2");
    c.COBusAddress3 = col(q, "COBusAddress3");
    c.COBusAddress4 = col(q, "COBusAddress4");
    c.COPhone = col(q, "COPhone");
    c.COFax = col(q, "COFax");
    c.COEMail = col(q, "COEMail");
    c.CORegNo = col(q, "CORegNo");
    c.COVatNo = col(q, "COVatNo");
    c.COWebSite = col(q, "COWebSite");
    c.COBankName = col(q, "COBankName");
    c.COBranchName = col(q, "COBranchName");
    c.COBranchCode = col(q, "COBranchCode");
    c.COAccNo = col(q, "COAccNo");
    c.COAccName = col(q, "COAccName");
    return true;
}

bool sli_LoadBranch()
{
    TQuery& q = gData->vLoadQuery1;
    const QString co = Session.Company.CO, branch = Session.Branch.Branch;
    // Looked up by company and branch together, so the same branch code under another company is
    // not picked up.
    if (!openOrReport(q, QStringLiteral("SELECT * FROM SysBranch WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") + QuotedStr(co) +
                             QStringLiteral(" AND [Branch] = ") + QuotedStr(branch),
                      QStringLiteral("999999"), QStringLiteral("SQL Error on Table: SysBranch:"),
                      QStringLiteral("sli_LoadBranch")))
        return false;
    if (q.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("Branch Data NOT FOUND for Branch : [") + co + QStringLiteral("] - ") + branch;
        return false;
    }
    // The details are kept apart from the company's, and sli_LoadSettings copies them across when
    // branch parameter 149 is "Y".
    TSessionBranch& b = Session.Branch;
    b.Branch = col(q, "Branch");
    b.BRName = col(q, "BRName");
    b.BRBusAddress1 = col(q, "BRBusAddress1");
    b.BRBusAddress2 = col(q, "BRBusAddress2");
    b.BRBusAddress3 = col(q, "BRBusAddress3");
    b.BRBusAddress4 = col(q, "BRBusAddress4");
    b.BRTel = col(q, "BRTel");
    b.BREmail = col(q, "BREmail");
    b.BRFax = col(q, "BRFax");
    b.BRWebSite = col(q, "BRWebSite");
    b.BRRegNo = col(q, "BRRegNo");
    b.BRVATNo = col(q, "BRVATNo");
    b.BranchCategory = col(q, "BranchCategory");
    b.ShortName = col(q, "ShortName");
    b.BRBankName = col(q, "BRBankName");
    b.BRBranchName = col(q, "BRBranchName");
    b.BRBranchCode = col(q, "BRBranchCode");
    b.BRAccNo = col(q, "BRAccNo");
    b.BRAccName = col(q, "BRAccName");
    return true;
}

// Finds the accounting period that contains the server's current date and stores its number in
// Session.Period.AP. Both ends count: a period from the 1st to the 31st covers either day. The
// sign-in is refused when no period matches or when the one found cannot be used.
bool sli_GetPeriod()
{
    const QString today = sg_GetServerDateStr(0);
    // sli_ActivatePeriods reads the period from this query's open result, so the query must stay
    // open and on its row until that call is over.
    TQuery& q = gData->vQuery4;
    if (!openOrReport(q, QStringLiteral("SELECT * FROM SYSAP WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") +
                             QuotedStr(Session.Company.CO) + QStringLiteral(" AND [FromDate] <= ") + QuotedStr(today) +
                             QStringLiteral(" AND [ToDate] >= ") + QuotedStr(today),
                      QStringLiteral("500009"), QStringLiteral("SQL Error on Table: SYSAP :-"), QStringLiteral("sli_GetPeriod")))
        return false;
    if (q.IsEmpty()) {
        Session.LastError.Message = QStringLiteral("Accounting Period NOT Defined for Date : ") + today;
        return false;
    }
    // Three cases: a period not open is opened by sli_ActivatePeriods, one that is open but not
    // active is refused, and one that is both goes straight on.
    if (col(q, "APOpen") != QLatin1String("Y")) {
        // Opening the period also makes it active.
        if (!sli_ActivatePeriods()) {
            Session.LastError.Message = QStringLiteral("Accounting Period for : ") + today + QStringLiteral(" is NOT OPEN");
            return false;
        }
    } else if (col(q, "APActive") != QLatin1String("Y")) {
        Session.LastError.Message = QStringLiteral("Accounting Period for : ") + today + QStringLiteral(" is NOT ACTIVE");
        return false;
    }
    // Still the row read before any update, which is fine for the number, as the update changes
    // only the two flags.
    Session.Period.AP = q.AsInteger(QStringLiteral("AP"));
    q.Close();
    return true;
}

// Opens and activates the period that sli_GetPeriod has just found. It must be called from there,
// with vQuery4 on that row, and answers whether the update was carried out.
bool sli_ActivatePeriods()
{
    const int ap = gData->vQuery4.AsInteger(QStringLiteral("AP"));
    // Used only to see that an earlier period exists: for period 5 preceded by 4 it gives 4, while
    // for the very first period it gives 0 and nothing is opened. On success it also overwrites
    // the scratch slots I1 and S1 to S3.
    const int previous = sld_GetPrevAP(ap, 1);
    if (previous == 0) {
        sg_MessageBox(QStringLiteral("Accounting Periods NOT Defined for : ") + QString::number(previous) + QStringLiteral(" and After"));
        return false;
    }
    const QString yes = QuotedStr(QStringLiteral("Y"));
    // Only the current period of this company is updated; the earlier one found above is left as
    // it is.
    sg_AddSQL(QStringLiteral("UPDATE SYSAP SET ") + QStringLiteral("[Apactive] = ") + yes + QStringLiteral(",") +
                  QStringLiteral("[Apopen] = ") + yes + QStringLiteral(" WHERE CO = ") + QuotedStr(Session.Company.CO) +
                  QStringLiteral(" AND AP = ") + QuotedStr(QString::number(ap)),
              QStringLiteral("NEW"));
    return gData->vtx_ExecSQL(1);
}

bool sli_SharedBranches()
{
    TSessionBranch& b = Session.Branch;
    // The branch shares with itself unless a row says otherwise. Setting both first means that a
    // branch without a SysBRShare row still has usable codes.
    b.SHSTK = b.Branch;
    b.SHDEB = b.Branch;
    TQuery& q = gData->vLoadQuery1;
    if (!openOrReport(q, QStringLiteral("SELECT * FROM SysBRShare WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") +
                             QuotedStr(Session.Company.CO) + QStringLiteral(" AND [Branch] = ") + QuotedStr(b.Branch),
                      QStringLiteral("500007"), QStringLiteral("SQL Error on Table: SysBRShare"),
                      QStringLiteral("sli_SharedBranches")))
        return false;
    // For branch "03" with a row naming "01" in SHSTK, sld_GetWHName then looks in "01" whenever
    // it is given a blank branch.
    if (!q.IsEmpty()) {
        b.SHSTK = col(q, "SHSTK");
        b.SHDEB = col(q, "SHDEB");
    }
    return true;
}

void sli_LoadSettings()
{
    TSessionCompany& c = Session.Company;
    const TSessionBranch& b = Session.Branch;
    // Must come before every parameter read below, since paramCO and the test of parameter 149
    // rely on the values loaded here.
    par_LoadParams(c.CO, b.Branch);
    acc_LoadAllAccess(c.CO, b.Branch, Session.User.UserCode);

    c.COParam30 = paramCO(30);
    c.CurrencyCode = dm_Trim(paramCO(32));
    // A first value from parameter 29; sli_LoadCCYDetails replaces it when the currency code has a
    // row in SysCurrencyMst.
    c.CCYName = dm_Trim(paramCO(29));
    c.COParam80 = dm_Trim(paramCO(80));
    c.COParam81 = dm_Trim(paramCO(81));
    c.COParam82 = dm_Trim(paramCO(82));
    c.COParam83 = dm_Trim(paramCO(83));
    c.COParam84 = dm_Trim(paramCO(84));

    sli_LoadCCYDetails();
    // Parameter 69 holds the code of the default bank; when it is blank, the bank details from
    // SysCompany stay.
    if (!dm_Trim(paramCO(69)).isEmpty())
        sli_LoadDefaultBank();
    if (!c.CurrencyCode.isEmpty())
        sli_LoadCCYDetails();

    // Kept after the default bank, so the branch's bank details win when the parameter is "Y".
    // Every field is copied, even an empty one, so a branch without a fax number leaves the
    // company without one for this session.
    if (sfvtx_GetParamValue(QStringLiteral("BRANCH"), 149) == QLatin1String("Y")) {
        // Documents then carry the branch's details; the company code stays.
        c.COName = b.BRName;
        c.COBusAddress1 = b.BRBusAddress1;
        c.COBusAddress2 = b.BRBusAddress2;
        c.COBusAddress3 = b.BRBusAddress3;
        c.COBusAddress4 = b.BRBusAddress4;
        c.COPhone = b.BRTel;
        c.COFax = b.BRFax;
        c.COEMail = b.BREmail;
        c.COWebSite = b.BRWebSite;
        c.CORegNo = b.BRRegNo;
        c.COVatNo = b.BRVATNo;
        c.COBankName = b.BRBankName;
        c.COBranchName = b.BRBranchName;
        c.COBranchCode = b.BRBranchCode;
        c.COAccNo = b.BRAccNo;
        c.COAccName = b.BRAccName;
    }
}

void sli_LoadDefaultBank()
{
    TQuery& q = gData->vLoadQuery1;
    if (!openOrReport(q, QStringLiteral("SELECT * FROM GLGBankMaster WITH (NOLOCK) ") + QStringLiteral(" WHERE [CO] = ") +
                             QuotedStr(Session.Company.CO) + QStringLiteral(" AND [BankCode] = ") + QuotedStr(paramCO(69)),
                      QStringLiteral("999999"), QStringLiteral("SQL Error on Table: GLGBankMaster :-"),
                      QStringLiteral("sli_LoadDefaultBank")))
        return;
    // Replaces only the bank name, branch code and account number; the bank's branch name and the
    // account name stay as SysCompany gave them. Without a matching row nothing changes.
    if (!q.IsEmpty()) {
        Session.Company.COBankName = col(q, "BankName");
        Session.Company.COBranchCode = col(q, "BranchCode");
        Session.Company.COAccNo = col(q, "BankAccNo");
    }
    q.Close();
}

bool sli_LoadCCYDetails()
{
    TQuery& q = gData->vLoadQuery1;
    if (!openOrReport(q, QStringLiteral("SELECT * FROM SysCurrencyMst WITH (NOLOCK) ") + QStringLiteral(" WHERE [CCYCode] = ") +
                             QuotedStr(Session.Company.CurrencyCode),
                      QStringLiteral("999999"), QStringLiteral("SQL Error on Table: SysCurrencyMst :-"),
                      QStringLiteral("sli_LoadCCYDetails")))
        return false;
    // Tested while the query is open, because the answer is returned after Close.
    const bool found = !q.IsEmpty();
    // Without a row the name from parameter 29 stays and the symbol is left as it was. The answer
    // is false then, which sli_LoadSettings does not treat as an error.
    if (found) {
        Session.Company.CCYName = col(q, "CCYName");
        Session.Company.CCYSymbol = col(q, "CCYSymbol");
    }
    q.Close();
    return found;
}
