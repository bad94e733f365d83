// The customer sign-in and the system sign-in behind it, on the demo
// databases (fixed today, pinned clock, empty local database): the whole
// sign-in, the refusals (the dialog stays open), variants that still sign
// in, the account look-ups, and the program's start-up reaching the banner.

#include "platform/db/Connection.h"
#include "platform/db/LayerSettings.h"
#include "schema/SysFuncTill.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/data/IniFile.h"
#include "session/SysComms.h"
#include "session/SysDeb.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysKWP.h"
#include "session/SysLogIn.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmKWP999.h"
#include "session/TfrmMAIN000.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Corpus.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DemoCopy.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SignInDialog.h"
#include "tests/support/TempDir.h"
#include "tests/support/StallPeers.h"
#include "tests/support/StatusMessage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;
namespace fs = std::filesystem;

// The demo is built for this date, and expected texts repeat it literally, such as "Accounting
// Period NOT Defined for Date : 2026/12/17". Period 18 is expected as the current one. The
// birthday test takes everything from index 5, "12/17", so the yyyy/mm/dd form matters too.
const char* const kToday = "2026/12/17";
// Besides signing in the system profile, this text is searched for in the recorded forms and
// written files, so it must not be a word that could turn up there for another reason.
const QString kSysPswd = QStringLiteral("PLAVIND");
// The tail of the refusals that come from the system sign-in. Refusals of the customer's own
// account or password are expected without it, so its presence tells which of the two halves
// refused.
const QString kCheckProfile = QStringLiteral("\rCheck if User Profile : KWPUSER is defined");

using testsupport::corpusText;

// What a recorded form showed, in one line: "CMN001 <no> <message>" or
// "MSGBOX <title>: <text>".
QString describe(const testsupport::ShownForm& s)
{
    // The blank after the number is a separator put in here: number 999999 with message
    // "\rPassword INVALID" becomes "CMN001 999999 \rPassword INVALID". The expected texts below
    // rely on that spacing.
    if (s.code == QLatin1String("CMN001"))
        return "CMN001 " + s.fields.value("xErrorNo").toString() + " " + s.fields.value("xMessage").toString();
    if (s.code == QLatin1String("MSGBOX"))
        return "MSGBOX " + s.fields.value("Title").toString() + ": " + s.fields.value("Text").toString();
    // Other forms are known by their code alone, so the sign-in dialog reads "KWP999".
    return s.code;
}

// Folder names only: the embedded engine opens <folder>/<catalog>.db.
std::string hostOf(const std::string& folder)
{
    return "embedded:" + folder;
}

// Works on a connection of its own that ends with the call. ASSERT_TRUE needs a void function and
// leaves only this one: after a failed statement the test is marked failed, but its caller goes
// on.
void runOn(const std::string& folder, const char* catalog, const std::string& sql)
{
    db::Connection c;
    ASSERT_TRUE(c.open(suite::demoConnectionString(folder, catalog)));
    ASSERT_TRUE(c.execBatch(sql)) << c.lastError().message << "\n" << sql;
}

using testsupport::copyDemo;

void createModules()
{
    testsupport::createDataModules();
}

// Must put up with there being no modules: SetUpTestSuite ends with this call and the first
// fresh() begins with it again.
void deleteModules()
{
    testsupport::deleteDataModules();
}

// The session as the main window leaves it when it shows the sign-in
// dialog: Common and company databases connected, settings read.
void prepareSessionOn(const std::string& folder, const QString& appDir)
{
    // The data modules must exist by now, because cData and gData make the connections at the end.
    const QString host = QString::fromStdString(hostOf(folder));
    Session.Env.ModCode = "KWP";
    Session.Env.Suite = "VELTRIX";
    Session.User.UserCode = "KWPUSER";
    sg_InitGlobals();
    sfvtx_CreateMemTables();
    // From here on the values are assigned after sg_InitGlobals, so the test's folders, password
    // and databases are the ones that stand.
    Session.Env.AppDir = appDir;
    // appDir must end in a slash, as the folder name is simply appended: ".../app1/" gives
    // ".../app1/LOGS/".
    Session.Env.LogsDir = appDir + "LOGS/";
    Session.Env.SysUserPswd = kSysPswd;
    // The Common and local databases are described in the session, but only Common is connected
    // below. Opening the local one is left to the sign-in.
    Session.CommonDB = {"SQLOLEDB.1", host, suite::kDemoCommonDB, suite::kDemoDBUser, suite::kDemoDBPassword};
    Session.LocalDB = {"SQLOLEDB.1", host, suite::kDemoLocalDB, suite::kDemoDBUser, suite::kDemoDBPassword};
    ASSERT_TRUE(cData->ConnectDB_Common());
    ASSERT_TRUE(gData->ConnectDB_VTX("SQLOLEDB.1", host, suite::kDemoCompanyDB, suite::kDemoDBUser, suite::kDemoDBPassword));
}

// Fixture for the sign-in tests. Two template folders are shared by the whole suite, while each
// test works in its own temporary folder. Inside a test every call of fresh() starts a further
// numbered run with new folders, a blank Session and new data modules, so table-driven tests can
// damage the data in one case without touching the next.
class SignIn : public ::testing::Test {
protected:
    // The demo is built once; every run works on a copy. Runs that are not
    // about the schema upgrade copy a demo whose workstation has signed in
    // once already, so its local database is current.
    static void SetUpTestSuite()
    {
        suite::registerProcedures();
        shared_ = new TempDir;
        const suite::DemoOutcome demo = suite::buildDemo(emptyTemplate(), kToday, true);
        if (!demo.ok) {
            // The error is kept instead of asserted here, so that SetUp can report it in each
            // test. The second template is not made in this case.
            setupError_ = demo.error;
            return;
        }
        // The copy is taken before the first sign-in, and only the copy is signed in to. The empty
        // template therefore keeps a local database without tables.
        copyDemo(emptyTemplate(), signedInTemplate());
        createModules();
        Session = TSession{};
        DialogRecorder rec;
        prepareSessionOn(signedInTemplate(), QString::fromStdString((shared_->path() / "app").string()) + "/");
        // Signs in directly with settings row 1, without the dialog. The recorder catches any form
        // that comes up, and a form counts as a failure even when the sign-in itself returns true.
        if (!sli_LogIn("KWPUSER", kSysPswd, 1) || !rec.shown.empty())
            setupError_ = "the first sign-in failed: " + Session.LastError.Message.toStdString();
        // The modules go before any test copies the folder they were connected to.
        deleteModules();
    }
    static void TearDownTestSuite()
    {
        delete shared_;
        shared_ = nullptr;
    }
    static std::string emptyTemplate() { return (shared_->path() / "empty").string(); }
    static std::string signedInTemplate() { return (shared_->path() / "signed-in").string(); }

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so a demo that could not be
        // built shows its own error instead of a trail of misleading ones.
        ASSERT_EQ(setupError_, "");
        // Kept because the start-up tests move the process into the demo folder.
        oldCwd = QDir::currentPath();
        // Most tests use this run as it is. A test that needs the empty template or several runs
        // calls fresh() again and goes on with run 2.
        fresh(signedInTemplate());
    }
    void TearDown() override
    {
        // The fixture's temporary folder is destroyed after TearDown, so the process must have
        // left it by then.
        QDir::setCurrent(oldCwd);
        // An observer may refer to locals of the test body, as the statement counter in the first
        // test does. Those are gone by now, so it must not be called again.
        dbg_SetStatementObserver({});
        deleteModules();
    }

    // A new run: its own copy of the demo, program folder, session and data modules.
    void fresh(const std::string& from)
    {
        deleteModules();
        dbg_SetStatementObserver({});
        // Session is global: without the reset, the customer, last error and scratch values of the
        // previous run would carry over. This also undoes prepareSession, which therefore has to
        // follow fresh().
        Session = TSession{};
        createModules();
        // Counted up before the folder names are formed, since both derive from it. The first run
        // uses "app1" and "demo1", the next "app2" and "demo2".
        ++run;
        appDir = QString::fromStdString((dir.path() / ("app" + std::to_string(run))).string()) + "/";
        copyDemo(from, folder());
    }

    std::string folder() const { return (dir.path() / ("demo" + std::to_string(run))).string(); }
    QString host() const { return QString::fromStdString(hostOf(folder())); }
    void prepareSession() { prepareSessionOn(folder(), appDir); }

    void exec(const char* catalog, const QString& sql)
    {
        // An empty text means the case uses the demo as it is.
        if (!sql.isEmpty())
            runOn(folder(), catalog, sql.toStdString());
    }
    // Gives the first column of the first row as text, for example "0" for a count of nothing. No
    // row gives an empty string, which is why several callers assert that an answer is not empty
    // before using it. A failed query gives "ERROR" and the database's message, so that a
    // comparison fails with the reason in view.
    QString ask(const char* catalog, const std::string& sql)
    {
        db::Connection c;
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(c.open(suite::demoConnectionString(folder(), catalog)));
        auto r = c.query(sql);
        if (!r)
            return "ERROR " + QString::fromStdString(c.lastError().message);
        return r->empty() ? QString() : QString::fromStdString(r->value(0, std::size_t{0}).toString());
    }

    // Shows the sign-in dialog through the recorder: the account and password
    // are typed in and "OK" pressed; every later form is closed.
    void attempt(DialogRecorder& rec, TfrmKWP999& dlg, const QString& account, const QString& password)
    {
        testsupport::signInThroughDialog(rec, dlg, host(), suite::kDemoCompanyDB, account, password);
    }

    // The program's start-up sign-in: the customer's account and password
    // typed into the dialog and "OK" clicked.
    void signInAtStartUp(DialogRecorder& rec)
    {
        // The dialog appears inside the main window's start-up, where the test has no control, so
        // the typing is done from the recorder's hook. The hook keeps references to the recorder
        // and the fixture, and forms other than the sign-in dialog pass through it untouched.
        rec.onShow = [this, &rec](TModalForm& f) {
            auto* dlg = qobject_cast<TfrmKWP999*>(&f);
            if (!dlg)
                return;
            // Start-up tests do not call prepareSession, so the folders have to be set here,
            // before typeSignIn presses "OK".
            Session.Env.AppDir = appDir; // the session file goes to the test's folder
            Session.Env.LogsDir = appDir + "LOGS/";
            testsupport::typeSignIn(*dlg, "ACC001", "GREEN01", testsupport::SignInBy::OkButton);
            // Placed ahead of any queued replies, because it belongs to the dialog that has just
            // been driven.
            rec.replies.push_front(DialogRecorder::kDriven);
        };
    }

    // Forms shown after the sign-in dialog itself.
    static QStringList shownAfterDialog(const DialogRecorder& rec)
    {
        QStringList out;
        // Entry 0 is the sign-in dialog itself. With "KWP999" and one "CMN001" recorded the result
        // has one entry; with nothing recorded it is empty. The helper only fits a recorder that
        // saw the dialog being shown.
        for (std::size_t i = 1; i < rec.shown.size(); ++i)
            out << describe(rec.shown[i]);
        return out;
    }

    // A refused sign-in: exactly one report after the dialog, starting with
    // prefix, and the dialog still open for another try. The report is kept
    // in *report when asked for.
    static void expectOneReportAndTheDialogOpen(const DialogRecorder& rec, const TfrmKWP999& dlg, const QString& prefix,
                                                QString* report = nullptr)
    {
        const QStringList shown = shownAfterDialog(rec);
        // Fatal, because the next line reads the first entry. It leaves only this helper, so a
        // caller that depends on the outcome wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(shown.size(), 1) << shown.join(" | ").toStdString();
        EXPECT_TRUE(shown[0].startsWith(prefix)) << shown[0].toStdString();
        EXPECT_EQ(dlg.xReturn, "START");
        EXPECT_TRUE(dlg.isVisible());
        // Filled only when exactly one report was shown; after the fatal check above it keeps the
        // caller's value.
        if (report)
            *report = shown[0];
    }

    // No query of the sign-in stays open.
    static void expectQueriesClosed()
    {
        // The list is kept by hand: a further query used by the sign-in is checked only once it is
        // added here.
        for (TQuery* q : {&cData->vcLoadQuery1, &cData->vcQuery1, &cData->vcQuery2, &cData->vcQuery3, &gData->vLoadQuery1,
                          &gData->vQuery1, &gData->vQuery2, &gData->vQuery3, &gData->vQuery4, &tData->tLoadQuery1})
            EXPECT_FALSE(q->Active()) << q->Name.toStdString();
    }

    // The system profile's password is in no dialog and in no file the run wrote.
    void expectPasswordNeverShown(const DialogRecorder& rec, const QString& password)
    {
        for (const auto& s : rec.shown)
            for (const QVariant& v : s.fields)
                EXPECT_FALSE(v.toString().contains(password)) << s.code.toStdString();
        // Walks the whole program folder of the current run, including the LOGS and Session
        // folders below it. The comparison is made on bytes, so the kind of file does not matter.
        QDirIterator it(appDir, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            // A file that cannot be read must fail the check and not pass as one without the
            // password.
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll().contains(password.toUtf8())) << f.fileName().toStdString();
        }
    }

    static TempDir* shared_;
    // Empty means that both templates are ready.
    static std::string setupError_;
    // gtest makes a new fixture object for each test, so this folder and the run counter start
    // anew every time.
    TempDir dir;
    int run = 0;
    QString oldCwd, appDir;
};

TempDir* SignIn::shared_ = nullptr;
std::string SignIn::setupError_;

TEST_F(SignIn, WholeSignInOnTheDemoUpgradesTheLocalDatabaseAndFillsTheSession)
{
    // Replaces the run made by SetUp, whose local database is already current, so that this
    // sign-in has to build the schema.
    fresh(emptyTemplate());
    // Makes sure of the starting point: with tables already present, the version checks below
    // would prove nothing about building them.
    ASSERT_EQ(ask(suite::kDemoLocalDB, "SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES"), "0");
    prepareSession();
    DialogRecorder rec;
    TfrmKWP999 dlg;
    attempt(rec, dlg, "acc001", "green01"); // the fields type upper case
    EXPECT_EQ(shownAfterDialog(rec), QStringList{});
    EXPECT_EQ(dlg.xReturn, "OK");
    EXPECT_FALSE(dlg.isVisible());

    // The local database was built and its version recorded.
    EXPECT_EQ(Session.Env.AppDBVersion, "14.29.41");
    // The session holds the version in memory, while this reads what was stored. The row is looked
    // up by the workstation's name.
    EXPECT_EQ(ask(suite::kDemoLocalDB, "SELECT DBVersion FROM SYSTillControl WHERE PCName = '" +
                                           Session.Env.PCName.toStdString() + "'"),
              "14.29.41");

    EXPECT_EQ(Session.Customer.Account, "ACC001");
    EXPECT_EQ(Session.Customer.Name, "Greenway Supermarket");
    EXPECT_EQ(Session.Customer.PriceCat, "P2");
    EXPECT_EQ(Session.CompanyDB.RecID, 1);
    EXPECT_EQ(Session.CompanyDB.DisplayName, "Demo Trading Company");
    EXPECT_EQ(Session.User.UserGroup, "WEB");
    EXPECT_EQ(Session.User.UserName, "Remote Trade Desk");
    EXPECT_EQ(Session.User.DefTillNo, "999");
    EXPECT_EQ(Session.User.DefaultPrinter, "Generic / Text Only");
    // A slip that cannot be printed names the setting the printer came from.
    EXPECT_EQ(Session.User.DefaultPrinterFrom,
              "the user's default printer (SYSUser.DefaultPrinter of KWPUSER is empty, so the built-in name)");
    const TSessionCompany& co = Session.Company;
    EXPECT_EQ(co.CO, "01");
    EXPECT_EQ(co.COName, "Demo Trading Company (Pty) Ltd");
    EXPECT_EQ(co.COVatNo, "4012345678");
    EXPECT_EQ(co.CurrencyCode, "ZAR");
    EXPECT_EQ(co.CCYName, "South African Rand");
    EXPECT_EQ(co.CCYSymbol, "R");
    EXPECT_EQ(co.COParam30, "N");
    EXPECT_EQ(co.COBankName, "Demo Bank");
    EXPECT_EQ(Session.Branch.Branch, "001");
    EXPECT_EQ(Session.Branch.BRName, "Demo Trading - Head Office");
    EXPECT_EQ(Session.Branch.SHSTK, "001");
    EXPECT_EQ(Session.Branch.SHDEB, "001");
    // Period 18 is the one that contains kToday. The refusal cases delete or close this same
    // period.
    EXPECT_EQ(Session.Period.AP, 18);
    EXPECT_EQ(sfvtx_GetParamValue("CO", 33), "P1");
    EXPECT_EQ(sfvtx_GetParamValue("BRANCH", 1), "01");
    EXPECT_EQ(sfvtx_GetAccessValue("KWP", 1), "Y");
    // Company, branch and user joined by dashes. Until a sign-in succeeds the value is "Default",
    // which the refusal cases check.
    EXPECT_EQ(Session.Env.SessionID, "01-001-KWPUSER");
    EXPECT_EQ(TIniFile(appDir + "Session/vtxSSN-Default.ini").ReadString("vtxKWP", "DBDisplayName"), "Demo Trading Company");
    expectQueriesClosed();
    expectPasswordNeverShown(rec, kSysPswd);

    // The statements as the sign-in builds them (the demo's values are the
    // corpus's); the steps run again one by one for the ones later steps reuse.
    const std::pair<TQuery*, const char*> statements[] = {
        {&cData->vcQuery1, "SysLogIn.sli_GetCompanySettings.1"}, {&gData->vQuery1, "SysLogIn.sli_VerifyUser.3"},
        {&gData->vQuery3, "SysLogIn.sli_VerifyUser.2"},          {&gData->vQuery4, "SysLogIn.sli_GetPeriod"}};
    // These four queries still hold the text of the step named beside them when the whole sign-in
    // is over.
    for (const auto& [query, name] : statements)
        EXPECT_EQ(query->SQL.join('\n'), corpusText("session_signin.sql", name)) << name;
    // The steps rely on the session the sign-in has just filled, so they cannot run before it.
    // Each leaves its text in vLoadQuery1, which is compared before the next step overwrites it.
    const std::pair<std::function<bool()>, const char*> steps[] = {
        {sli_VerifyUserCompany, "SysLogIn.sli_VerifyUserCompany"},
        {sli_LoadCompany, "SysLogIn.sli_LoadCompany"},
        {sli_LoadBranch, "SysLogIn.sli_LoadBranch"},
        {sli_SharedBranches, "SysLogIn.sli_SharedBranches"},
        {sli_LoadCCYDetails, "SysLogIn.sli_LoadCCYDetails"},
        {skwp_LoadDebtorData, "SysKWP.skwp_LoadDebtorData"}};
    for (const auto& [step, name] : steps) {
        EXPECT_TRUE(step()) << name;
        EXPECT_EQ(gData->vLoadQuery1.SQL.join('\n'), corpusText("session_signin.sql", name)) << name;
    }
    // Kept out of the list above because its second statement goes to vQuery1. That overwrites the
    // sli_VerifyUser.3 text compared earlier, so this call has to come after that comparison.
    EXPECT_TRUE(sli_GetCompanySettings());
    EXPECT_EQ(gData->vQuery1.SQL.join('\n'), corpusText("session_signin.sql", "SysLogIn.sli_GetCompanySettings.2"));
    EXPECT_EQ(shownAfterDialog(rec), QStringList{});

    // Signed in again on the same workstation: the schema is current, nothing runs on it.
    int statementsRun = 0;
    // Counts the statements reported to the observer, whatever their text or outcome.
    dbg_SetStatementObserver([&](const QString&, bool) { ++statementsRun; });
    EXPECT_TRUE(sli_LogIn("KWPUSER", kSysPswd, Session.CompanyDB.RecID));
    EXPECT_EQ(statementsRun, 0);
    EXPECT_EQ(Session.Env.PCDBVersion, "14.29.41");
}

// One refused sign-in. The SQL changes the demo before the session connects, then account and
// password are typed. The list of forms must match completely and in order; it is empty where the
// refusal appears only in the status bar.
struct Refusal {
    const char* name;
    const char* catalog; // where sql runs first
    const char* sql;
    const char* account;
    const char* password;
    const char* sysPassword; // nullptr: the right one
    QStringList shown;       // forms after the sign-in dialog
    const char* status;      // status panel 1 text, nullptr: untouched
};

TEST_F(SignIn, RefusalsKeepTheDialogOpen)
{
    const char* company = suite::kDemoCompanyDB;
    const char* common = suite::kDemoCommonDB;
    // As describe() writes it: the number, a blank, then the line break that starts the message.
    const QString err = "CMN001 999999 \r";
    // Some cases differ from an accepted one by a detail. ACC009 exists, but in branch 002, so it
    // is reported like an unknown account. "sea05" reaches the check in upper case and cannot
    // match a password stored in lower case. A trailing blank counts in the system password,
    // though blanks around the online password are ignored. A closed period is refused here
    // because the earlier ones were deleted; with them present it is opened. An open but inactive
    // period is refused even with earlier ones present.
    const Refusal cases[] = {
        {"unknown account", company, "", "ACC999", "GREEN01", nullptr, {err + "User Code is INVALID"}, nullptr},
        {"account of another branch", company,
         "INSERT INTO DEBMaster (CO, Branch, Account, Name, ECommInd, ECommPswd) VALUES ('01', '002', 'ACC009', 'Elsewhere', 'Y', 'ELSE09')",
         "ACC009", "ELSE09", nullptr, {err + "User Code is INVALID"}, nullptr},
        {"not set up for online ordering", company, "", "ACC004", "MOUNT04", nullptr,
         {err + "Account NOT Setup for Online Ordering"}, nullptr},
        {"wrong online password", company, "", "ACC001", "GREEN02", nullptr, {err + "Password INVALID"}, nullptr},
        {"lower-case stored password", company, "", "ACC005", "sea05", nullptr, {err + "Password INVALID"}, nullptr},
        {"database not in vcSettings", common, "DELETE FROM vcSettings", "ACC001", "GREEN01", nullptr, {},
         "DATABASE NOT VERIFIED: VTXCompany"},
        {"user group missing", company, "DELETE FROM SYSUserGroup", "ACC001", "GREEN01", nullptr,
         {err + "User Group : [01] WEB for User : KWPUSER WAS NOT FOUND" + kCheckProfile}, nullptr},
        {"wrong system password", company, "", "ACC001", "GREEN01", "PLAVINX",
         {"MSGBOX Log-in Process: Password is INVALID", err + "Password INVALID" + kCheckProfile}, nullptr},
        {"stored system password with a trailing blank", company, "UPDATE SYSUser SET UserPswd = 'PLAVIND '", "ACC001",
         "GREEN01", nullptr, {"MSGBOX Log-in Process: Password is INVALID", err + "Password INVALID" + kCheckProfile}, nullptr},
        {"inactive user", company, "UPDATE SYSUser SET Status = 'I'", "ACC001", "GREEN01", nullptr,
         {"MSGBOX Log-in Process: The User as marked as INACTIVE", err + kCheckProfile}, nullptr},
        {"no access to the settings row's branch", common, "UPDATE vcSettings SET DefBranch = '002'", "ACC001", "GREEN01",
         nullptr, {err + "This User is NOT Allowed Access to :-\rCompany : 01 - Branch : 002" + kCheckProfile}, nullptr},
        {"company row missing", company, "DELETE FROM SYSCompany", "ACC001", "GREEN01", nullptr,
         {err + "Company Data NOT FOUND for Company: 01" + kCheckProfile}, nullptr},
        {"branch row missing", company, "DELETE FROM SYSBranch", "ACC001", "GREEN01", nullptr,
         {err + "Branch Data NOT FOUND for Branch : [01] - 001" + kCheckProfile}, nullptr},
        {"no period for today", company, "DELETE FROM SYSAP WHERE AP = 18", "ACC001", "GREEN01", nullptr,
         {err + "Accounting Period NOT Defined for Date : 2026/12/17" + kCheckProfile}, nullptr},
        {"closed period without an earlier one", company, "DELETE FROM SYSAP WHERE AP < 18 ;\r\nUPDATE SYSAP SET APOpen = 'N'",
         "ACC001", "GREEN01", nullptr,
         {"MSGBOX Error: Accounting Periods NOT Defined for : 0 and After",
          err + "Accounting Period for : 2026/12/17 is NOT OPEN" + kCheckProfile},
         nullptr},
        {"open but inactive period", company, "UPDATE SYSAP SET APActive = 'N' WHERE AP = 18", "ACC001", "GREEN01", nullptr,
         {err + "Accounting Period for : 2026/12/17 is NOT ACTIVE" + kCheckProfile}, nullptr},
        {"module access denied", company, "UPDATE SYSGrpAccess SET Options = 'N' WHERE ModCode = 'KWP' AND AccessNo = 1",
         "ACC001", "GREEN01", nullptr, {err + "Access DENIED to this Module" + kCheckProfile}, nullptr},
    };
    // Every case gets its own copy, as many of them delete rows that the next one needs. The SQL
    // runs before prepareSession, so the session connects to data that is already changed.
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(signedInTemplate());
        exec(c.catalog, QString::fromUtf8(c.sql));
        prepareSession();
        // Has to follow prepareSession, which puts the right password in.
        if (c.sysPassword)
            Session.Env.SysUserPswd = c.sysPassword;
        DialogRecorder rec;
        TfrmKWP999 dlg;
        attempt(rec, dlg, c.account, c.password);
        EXPECT_EQ(shownAfterDialog(rec), c.shown);
        EXPECT_EQ(dlg.xReturn, "START");
        EXPECT_TRUE(dlg.isVisible());
        EXPECT_NE(dlg.result(), QDialog::Accepted);
        // Without an expected status the panel text must be empty; a null QString compares equal
        // to an empty one.
        EXPECT_EQ(testsupport::statusMessageOf(dlg.statusBar).text, c.status ? QString::fromUtf8(c.status) : QString());
        EXPECT_EQ(Session.Env.SessionID, "Default");
        expectQueriesClosed();
        // Looks for the password that was really used, so in the wrong-password case it is the
        // wrong one that must not appear.
        expectPasswordNeverShown(rec, Session.Env.SysUserPswd);
        // A refused dialog is still open. It is closed before the next case deletes the data
        // modules.
        dlg.close();
    }
}

TEST_F(SignIn, LogInWithAnUnknownSettingsRowNamesTheDatabase)
{
    prepareSession();
    // No dialog has chosen a database here, so the name that the message should mention is set by
    // hand. Row 99 does not exist and cannot supply it.
    Session.CompanyDB.DBDBase = suite::kDemoCompanyDB;
    DialogRecorder rec;
    EXPECT_FALSE(sli_LogIn("KWPUSER", kSysPswd, 99));
    EXPECT_EQ(Session.LastError.Message, "Database Settings NOT FOUND for : VTXCompany");
    // Called directly, the sign-in leaves this error in Session.LastError and shows no form.
    EXPECT_TRUE(rec.shown.empty());
    expectQueriesClosed();
}

// One change to the company database that must not stop the sign-in, with a check of its effect.
// The check is a std::function because some cases need the fixture to ask the database, while
// others look only at the session.
struct Variant {
    const char* name;
    const char* sql; // on the company database
    const char* password;
    std::function<void()> check;
};

TEST_F(SignIn, VariantsThatStillSignIn)
{
    // The cases show what the sign-in falls back on. Blanks around the stored and the typed online
    // password are ignored in the comparison, yet the session keeps the password as typed. Without
    // a shared-branch row both shared branches become the own branch, "001". Without a currency
    // row the name is "Rand" and the symbol is empty, where the demo normally gives "South African
    // Rand" and "R".
    const Variant cases[] = {
        {"blanks around both passwords", "UPDATE DEBMaster SET ECommPswd = '  GREEN01 ' WHERE Account = 'ACC001'", " GREEN01 ",
         [] { EXPECT_EQ(Session.Customer.Password, " GREEN01 "); }},
        {"closed period is opened", "UPDATE SYSAP SET APOpen = 'N', APActive = 'N' WHERE AP = 18", "GREEN01",
         [this] {
             // Both flags were 'N' and the earlier periods are present: the sign-in stays in
             // period 18 and sets both to 'Y'. With only APActive at 'N' it refuses instead, as
             // the refusal cases show.
             EXPECT_EQ(Session.Period.AP, 18);
             EXPECT_EQ(ask(suite::kDemoCompanyDB, "SELECT APOpen FROM SYSAP WHERE AP = 18"), "Y");
             EXPECT_EQ(ask(suite::kDemoCompanyDB, "SELECT APActive FROM SYSAP WHERE AP = 18"), "Y");
             // The exact text matters, including the spelling of the column names and the blank
             // before the semicolon.
             EXPECT_EQ(gData->vUpdSQL.SQL.join('\n'),
                       "UPDATE SYSAP SET [Apactive] = 'Y',[Apopen] = 'Y' WHERE CO = '01' AND AP = '18' ;");
         }},
        {"branch details replace the company's",
         "UPDATE SYSParameter SET ParamValue = 'Y' WHERE Branch = '001' AND ParamNo = 149 ;\r\n"
         "UPDATE SYSBranch SET BRName = 'Branch Trading', BRBusAddress1 = '1 Branch Road', BRTel = '012 1', BRFax = '012 2', "
         "BREmail = 'br@example.test', BRWebSite = 'br.example.test', BRRegNo = 'BR-REG', BRVATNo = 'BR-VAT', "
         "BRBankName = 'Branch Bank', BRBranchName = 'Branch Street', BRBranchCode = '111', BRAccNo = '222', BRAccName = 'Branch Acc'",
         "GREEN01",
         [] {
             // With parameter 149 at 'Y' for the branch, its name, address, numbers and bank
             // details take the place of the company's. The company code itself must stay "01".
             const TSessionCompany& c = Session.Company;
             EXPECT_EQ(c.CO, "01");
             EXPECT_EQ(QStringList({c.COName, c.COBusAddress1, c.COPhone, c.COFax, c.COEMail, c.COWebSite, c.CORegNo, c.COVatNo,
                                    c.COBankName, c.COBranchName, c.COBranchCode, c.COAccNo, c.COAccName}),
                       QStringList({"Branch Trading", "1 Branch Road", "012 1", "012 2", "br@example.test", "br.example.test",
                                    "BR-REG", "BR-VAT", "Branch Bank", "Branch Street", "111", "222", "Branch Acc"}));
         }},
        {"no shared-branch row", "DELETE FROM SYSBRShare", "GREEN01",
         [] { EXPECT_EQ(Session.Branch.SHSTK + "/" + Session.Branch.SHDEB, "001/001"); }},
        {"shared-branch row", "UPDATE SYSBRShare SET SHSTK = '002', SHDEB = '003'", "GREEN01",
         [] { EXPECT_EQ(Session.Branch.SHSTK + "/" + Session.Branch.SHDEB, "002/003"); }},
        {"default bank from the bank master", "UPDATE GLGBankMaster SET BankName = 'Ledger Bank', BranchCode = '333', BankAccNo = '444'",
         "GREEN01",
         [] {
             // The update leaves the branch name alone, so "Market Street" is expected beside the
             // three changed values.
             const TSessionCompany& c = Session.Company;
             EXPECT_EQ(QStringList({c.COBankName, c.COBranchName, c.COBranchCode, c.COAccNo}),
                       QStringList({"Ledger Bank", "Market Street", "333", "444"}));
         }},
        {"no default bank", "UPDATE SYSParameter SET ParamValue = '' WHERE Branch = '' AND ParamNo = 69 ;\r\n"
                            "UPDATE GLGBankMaster SET BankName = 'Ledger Bank', BranchCode = '333', BankAccNo = '444'",
         "GREEN01",
         [] {
             // The bank master is changed here as well, to show that it is not used once parameter
             // 69 names no bank: the company's own details stand.
             const TSessionCompany& c = Session.Company;
             EXPECT_EQ(QStringList({c.COBankName, c.COBranchCode, c.COAccNo}), QStringList({"Demo Bank", "250655", "62000000001"}));
         }},
        {"no currency row", "DELETE FROM SYSCurrencyMst", "GREEN01",
         [] { EXPECT_EQ(Session.Company.CCYName + "|" + Session.Company.CCYSymbol, "Rand|"); }},
    };
    for (const Variant& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(signedInTemplate());
        exec(suite::kDemoCompanyDB, QString::fromUtf8(c.sql));
        prepareSession();
        DialogRecorder rec;
        TfrmKWP999 dlg;
        attempt(rec, dlg, "ACC001", c.password);
        EXPECT_EQ(shownAfterDialog(rec), QStringList{});
        EXPECT_EQ(dlg.xReturn, "OK");
        EXPECT_EQ(Session.Env.SessionID, "01-001-KWPUSER");
        // Runs while the data modules of this case still exist, because a check may read a query's
        // text from them.
        c.check();
    }
}

TEST_F(SignIn, AccountLookups)
{
    prepareSession();
    ASSERT_TRUE(sli_LogIn("KWPUSER", kSysPswd, 1));
    // The sign-in was called without the dialog, so no customer account was looked up. Company and
    // branch are filled by hand for the look-ups that follow.
    Session.Customer.CO = "01";
    Session.Customer.Branch = "001";
    DialogRecorder rec;
    // Besides their return values, the look-ups leave results in these numbered scratch slots.
    // Slots are reused: D[1] holds a price first, then a document balance, then a payment, so each
    // has to be read before the next call.
    TScratchVars& s = Session.Scratch;
    // Gives the text of the latest look-up only, so it must be called straight after the one it is
    // meant for.
    auto sql = [] { return gData->vLoadQuery1.SQL.join('\n'); };
    const QString crm = ask(suite::kDemoCompanyDB, "SELECT CRMAccNo FROM DEBMaster WHERE Account = 'ACC001'");
    ASSERT_FALSE(crm.isEmpty());

    // Price: a P2 row of an item the demo prices, none for an unknown code.
    const QString stock = ask(suite::kDemoCompanyDB, "SELECT TOP 1 StockCode FROM STKPrice WHERE PriceCode = 'P2' AND Excl > 0");
    // The row whose link code is the item's own code, to match the call below, which passes the
    // same code twice.
    const QString excl = ask(suite::kDemoCompanyDB, "SELECT Excl FROM STKPrice WHERE PriceCode = 'P2' AND StockCode = '" +
                                                        stock.toStdString() + "' AND LinkCode = StockCode");
    skwp_GetDebtorPrice(stock, stock, "P2");
    EXPECT_EQ(s.D[1], excl.toDouble());
    EXPECT_GT(s.D[2], s.D[1]);
    // A missing price row has to set both slots to zero. Otherwise the price of the item before
    // would seem to belong to this one.
    skwp_GetDebtorPrice("STK2040", "STK2040", "B"); // no such price row
    EXPECT_EQ(sql(), corpusText("session_lookups.sql", "SysKWP.skwp_GetDebtorPrice"));
    EXPECT_EQ(s.D[1], 0.0);
    EXPECT_EQ(s.D[2], 0.0);

    // Name by account number and by CRM number; the statement as the corpus has it.
    EXPECT_EQ(deb_GetDebtorName("ACC001"), "Greenway Supermarket");
    EXPECT_EQ(sql(), corpusText("session_lookups.sql", "SysDeb.deb_GetDebtorName"));
    EXPECT_EQ(s.S[6], "ACC001");
    EXPECT_EQ(s.S[8], "OI");
    // The same function takes either number; a CRM number finds the same customer and is left in
    // S[7].
    EXPECT_EQ(deb_GetDebtorName(crm), "Greenway Supermarket");
    EXPECT_EQ(s.S[7], crm);
    // An unknown number clears S[6] too, so the previous account does not linger there.
    EXPECT_EQ(deb_GetDebtorName("NOSUCH"), "");
    EXPECT_EQ(s.S[6], "");

    // Balances and the last payment.
    const double ledger = ask(suite::kDemoCompanyDB, "SELECT SUM(CASE WHEN DrCr = 'D' THEN Amount ELSE -Amount END) FROM DEBTxan "
                                                     "WHERE Account = 'ACC001' AND AP <= 18")
                              .toDouble();
    // The expected figure adds debits and subtracts credits up to period 18: debits of 100 and 40
    // with a credit of 30 would give 110. Half a cent of tolerance covers the rounding of summed
    // doubles.
    EXPECT_NEAR(deb_GetDEBBalance("ACC001", 18), ledger, 0.005);
    // Called only for its statement, since the corpus text is for period 12. The balance itself is
    // not checked.
    deb_GetDEBBalance("ACC001", 12);
    EXPECT_EQ(sql(), corpusText("session_lookups.sql", "SysDeb.deb_GetDEBBalance"));
    const QString docNo = ask(suite::kDemoCompanyDB, "SELECT TOP 1 DocNo FROM DEBTxan WHERE Account = 'ACC001' AND TxTp = 'POSASL'");
    const double docBalance = ask(suite::kDemoCompanyDB, "SELECT Balance FROM DEBTxan WHERE Account = 'ACC001' AND TxTp = 'POSASL' "
                                                         "AND DocNo = '" + docNo.toStdString() + "'")
                                  .toDouble();
    // The balance comes back twice, as the return value and in D[1]. An unknown document gives
    // zero in both.
    EXPECT_EQ(deb_Get_TxanBalance("ACC001", "POSASL", docNo), docBalance);
    EXPECT_EQ(s.D[1], docBalance);
    EXPECT_EQ(deb_Get_TxanBalance("ACC001", "POSASL", "NOSUCH"), 0.0);
    EXPECT_EQ(s.D[1], 0.0);
    // Document 10045 is the number in the corpus text; only the statement is compared, not the
    // balance.
    deb_Get_TxanBalance("ACC001", "POSASL", "10045");
    EXPECT_EQ(sql(), corpusText("session_lookups.sql", "SysDeb.deb_Get_TxanBalance"));

    const QString lastPaid = ask(suite::kDemoCompanyDB, "SELECT MAX(TranDate) FROM DEBTxan WHERE Account = 'ACC001' AND TxTp = 'DEBPMT'");
    // "No payment" is also reported as an empty string, so without this check the comparison below
    // could pass with nothing paid at all.
    ASSERT_FALSE(lastPaid.isEmpty());
    EXPECT_EQ(deb_GetLastPaidDate("ACC001"), lastPaid);
    // The corpus drops the statement's trailing blank.
    EXPECT_EQ(sql(), corpusText("session_lookups.sql", "SysDeb.deb_GetLastPaidDate") + " ");
    EXPECT_EQ(s.S[1], lastPaid);
    EXPECT_GT(s.D[1], 0.0);
    // Follows an account with a payment on purpose: date and amount must both be cleared, not left
    // from ACC001.
    EXPECT_EQ(deb_GetLastPaidDate("ACC003"), ""); // no payments
    EXPECT_EQ(s.D[1], 0.0);
    EXPECT_TRUE(rec.shown.empty());
}

// The program from its first showing: settings file of the demo folder,
// sign-in typed into the dialog, the banner and the company picture.
TEST_F(SignIn, ProgramStartUpReachesTheBanner)
{
    struct Case {
        const char* name;
        std::string iniExtra;
        const char* sql;
        QString password;
        // Cases that leave this out expect 15, which is also what "4s" must give: a value that is
        // not a number is dropped as a whole, not read as 4.
        int checkTimeout = 15; // seconds, as the settings file leaves it
    };
    // For the other system password the settings file and the user's row are changed together,
    // since the sign-in compares the two.
    const Case cases[] = {
        {"default system password", "", "", kSysPswd},
        {"system password from the settings file", "\n[KWP]\nSysUserPswd=OTHER77\n", "UPDATE SYSUser SET UserPswd = 'OTHER77'",
         "OTHER77"},
        {"check time-out from the settings file", "\n[KWP]\nCheckTimeout=4\n", "", kSysPswd, 4},
        {"check time-out that is no number", "\n[KWP]\nCheckTimeout=4s\n", "", kSysPswd, 15},
    };
    // The layer settings are one object for the whole process. The destructor puts the saved copy
    // back however the test ends, so later tests do not run with a changed time-out.
    struct RestoreLayer {
        db::LayerSettings saved = db::LayerSettings::instance();
        ~RestoreLayer() { db::LayerSettings::instance() = saved; }
    } restoreLayer;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh(signedInTemplate());
        exec(suite::kDemoCompanyDB, QString::fromUtf8(c.sql));
        {
            // Appends, so the demo's own settings stay in force. The inner block closes the file,
            // which gets the text to disk before the program reads it.
            std::ofstream ini(fs::path(folder()) / suite::kDemoSettingsFile, std::ios::app);
            ini << c.iniExtra;
        }
        // The program finds its settings file through the current folder, so this comes before the
        // main window is made.
        QDir::setCurrent(QString::fromStdString(folder()));

        DialogRecorder rec;
        signInAtStartUp(rec);
        TfrmMAIN000 w;
        bool finished = false, signedIn = false;
        // Connected before FormShow, because the signal is sent while that call is still running;
        // the flags are checked as soon as it returns.
        QObject::connect(&w, &TfrmMAIN000::startupFinished, [&](bool ok) {
            finished = true;
            signedIn = ok;
        });
        EXPECT_TRUE(w.FormShow());
        EXPECT_TRUE(finished);
        EXPECT_TRUE(signedIn);
        QStringList shown;
        for (const auto& s : rec.shown)
            shown << describe(s);
        // Exactly one form: the sign-in dialog, with no report before or after it.
        EXPECT_EQ(shown, QStringList{"KWP999"});
        EXPECT_EQ(w.lblAccount->text(), "Account No.   :   ACC001");
        EXPECT_EQ(w.lblName->text(), "Greenway Supermarket");
        EXPECT_FALSE(w.imgCustomer->pixmap().isNull());
        EXPECT_EQ(Session.Env.SysUserPswd, c.password);
        EXPECT_EQ(db::LayerSettings::instance().checkTimeoutSeconds, c.checkTimeout);
        db::LayerSettings::instance().checkTimeoutSeconds = 1; // the next case must set it again
        EXPECT_EQ(Session.Env.SessionID, "01-001-KWPUSER");
        expectPasswordNeverShown(rec, c.password);
    }
}

TEST_F(SignIn, ABirthdayRunAgainstASilentGatewayDoesNotDelayTheMainWindow)
{
    // A gateway that takes connections but never answers, so a message sent to it stays out until
    // something ends the run.
    auto gateway = testsupport::StallPeer::silent();
    // The demo's engine clock stands at kToday; its employee EMP001 was born that day too.
    const QString born = "1990/" + QString(kToday).mid(5);
    // Everything a birthday run needs: the gateway's address in parameter 104, two users who
    // receive the messages, the text, and an employee whose birthday is today. The year of birth
    // is 1990, so only month and day agree with the demo's date.
    exec(suite::kDemoCompanyDB,
         "INSERT INTO SYSParameter (CO, Branch, ModCode, UserCode, ParamNo, ParamName, ParamValue, ParamType) VALUES "
         " ('01', '001', 'SYS', '', 104, 'SMS gateway', 'http://" + gateway->hostPort() + "/sms?', 'M') ;"
         "INSERT INTO SYSUser (UserCode, UserName, CellNo) VALUES ('BDAY1', 'Manager', '0821110001'),"
         " ('BDAY2', 'Deputy', '0821110002') ;"
         "INSERT INTO SYSUserSMS (CO, Branch, UserCode, TxTp, MsgType) VALUES ('01', '001', 'BDAY1', 'POSEMP', 'U'),"
         " ('01', '001', 'BDAY2', 'POSEMP', 'U') ;"
         "INSERT INTO SysTxanSMS (CO, Branch, TxTp, MsgType, TxtHeader, TxtTrailer) VALUES "
         " ('01', '001', 'POSEMP', 'U', 'Happy birthday@AccName#', '') ;"
         "INSERT INTO EMPMaster (CO, Branch, EmplNo, EmplName, BirthDate, IDNo, Telephone, CellPhone) VALUES "
         " ('01', '001', 'E1', 'Amy', '" + born + "', '', '', '') ;");
    QDir::setCurrent(QString::fromStdString(folder()));
    DialogRecorder rec;
    signInAtStartUp(rec);
    TfrmMAIN000 w;
    bool signedIn = false, runOutAtBanner = false;
    QObject::connect(&w, &TfrmMAIN000::startupFinished, [&](bool ok) {
        signedIn = ok;
        // Read inside the signal, which gives the state at the moment start-up ends and not at
        // some later time.
        runOutAtBanner = sli_BirthdaySMSsRunning();
    });
    EXPECT_TRUE(w.FormShow());
    EXPECT_TRUE(signedIn);
    // The main window is ready while the messages are still out, unanswered.
    EXPECT_TRUE(runOutAtBanner);
    EXPECT_TRUE(sli_BirthdaySMSsRunning());
    // The messages go out one after another and the first is still waiting, so there can be one
    // connection at most. None is possible as well, if the run has not got that far.
    EXPECT_LE(gateway->accepted(), 1);

    // The program closes: the run ends at once and records nothing unsent.
    QElapsedTimer t;
    t.start();
    // Must break off the message that is waiting. The limit below shows that closing the program
    // does not wait for a gateway that will never reply.
    sli_EndBirthdaySMSs();
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(sli_BirthdaySMSsRunning());
    // No row may exist for a message that was not sent, or it would count as delivered. The unsent
    // ones appear only in the log.
    EXPECT_EQ(ask(suite::kDemoCompanyDB, "SELECT COUNT(*) FROM EMPTxans WHERE TxTp = 'POSEMP'"), "0");
    QFile log(appDir + "LOGS/SendSMS_Error.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString logged = QString::fromUtf8(log.readAll());
    // Two employees have their birthday, EMP001 of the demo and E1 added above, and each is
    // announced to two users: 2 x 2 = 4 lines. The searched text is the part that the numbers
    // 0821110001 and 0821110002 share.
    EXPECT_EQ(logged.count("Not sent to 082111000"), 4) << logged.toStdString();
}

} // namespace

namespace {

TEST_F(SignIn, AFailedSwitchToTheSettingsRowLeavesALaterTryWorking)
{
    // The settings row cannot make a connection: the sign-in fails after the
    // account was found, and the company connection must still serve the next try.
    exec(suite::kDemoCommonDB, "UPDATE vcSettings SET DBPswd = ''");
    prepareSession();
    DialogRecorder rec;
    TfrmKWP999 dlg;
    attempt(rec, dlg, "ACC001", "GREEN01");
    // The connect's own report, without a second one empty of its reason.
    ASSERT_NO_FATAL_FAILURE(expectOneReportAndTheDialogOpen(rec, dlg, "CMN001 VTX-003"));
    // The failed switch must leave a working company connection, because the second try reads the
    // account through it.
    EXPECT_TRUE(gData->Veltrix.isConnected());

    // The row is repaired while the dialog stays open, so the second try continues in the same
    // dialog and session, as it would for a user.
    exec(suite::kDemoCommonDB, "UPDATE vcSettings SET DBPswd = '" + QString(suite::kDemoDBPassword) + "'");
    rec.shown.clear();
    testsupport::typeSignIn(dlg, "ACC001", "GREEN01", testsupport::SignInBy::OkButton);
    // shownAfterDialog does not fit here: the list was cleared and the dialog was not shown again,
    // so entry 0 would already be a report and would be skipped.
    QStringList second;
    for (const auto& s : rec.shown)
        second << describe(s);
    EXPECT_EQ(second, QStringList{});
    EXPECT_EQ(dlg.xReturn, "OK");
    EXPECT_EQ(Session.Customer.Account, "ACC001");
    EXPECT_EQ(Session.Env.SessionID, "01-001-KWPUSER");
}

TEST_F(SignIn, AFolderWithoutTheCompanyFileIsRefusedAndLeftEmpty)
{
    // The settings row names a folder that holds no company database: the
    // sign-in meets the server's refusal and makes no file there.
    const fs::path elsewhere = dir.path() / ("no-company-" + std::to_string(run));
    // The folder has to exist, so that the refusal is about the missing database and the check for
    // an empty folder has something to look at.
    fs::create_directories(elsewhere);
    const QString elsewhereHost = QString::fromStdString(hostOf(elsewhere.string()));
    exec(suite::kDemoCommonDB, "UPDATE vcSettings SET DBHost = '" + elsewhereHost + "'");
    prepareSession();
    DialogRecorder rec;
    TfrmKWP999 dlg;
    // The dialog picks the settings row by its host and database.
    testsupport::signInThroughDialog(rec, dlg, elsewhereHost, suite::kDemoCompanyDB, "ACC001", "GREEN01");
    const QStringList shown = shownAfterDialog(rec);
    // Further reports may follow, so only the first is compared, and there must be one before it
    // is read.
    ASSERT_GE(shown.size(), 1) << shown.join(" | ").toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("CMN001 VTX-002 \rFailed to connect to database \"VTXCompany\": Cannot open database "
                                       "\"VTXCompany\" requested by the login. The login failed."));
    EXPECT_EQ(dlg.xReturn, "START");
    EXPECT_TRUE(fs::is_empty(elsewhere)) << "a database file was made where none was meant";
}

TEST_F(SignIn, AWorkstationWithoutItsLocalDatabaseGetsOne)
{
    const fs::path local = fs::path(folder()) / (std::string(suite::kDemoLocalDB) + ".db");
    // remove() returns false when there was no such file, so this also proves that the path is the
    // one the demo uses.
    ASSERT_TRUE(fs::remove(local));
    prepareSession();
    DialogRecorder rec;
    TfrmKWP999 dlg;
    attempt(rec, dlg, "ACC001", "GREEN01");
    EXPECT_EQ(shownAfterDialog(rec), QStringList{});
    EXPECT_EQ(dlg.xReturn, "OK");
    ASSERT_TRUE(fs::exists(local));
    EXPECT_EQ(ask(suite::kDemoLocalDB, "SELECT DBVersion FROM SYSTillControl WHERE PCName = '" +
                                           Session.Env.PCName.toStdString() + "'"),
              "14.29.41");
}

TEST_F(SignIn, ADatabaseErrorInTheAccountReadIsReportedOnce)
{
    exec(suite::kDemoCompanyDB, "DROP TABLE DEBMaster");
    prepareSession();
    DialogRecorder rec;
    TfrmKWP999 dlg;
    attempt(rec, dlg, "ACC001", "GREEN01");
    // Only the start is compared. What follows is the database's own text, whose wording is not
    // fixed here.
    expectOneReportAndTheDialogOpen(rec, dlg, "CMN001 999999 \rSQL Error on Table: DEBMaster :-\r");
}

TEST_F(SignIn, ADatabaseErrorInTheSystemSignInIsReportedOnceWithItsText)
{
    exec(suite::kDemoCompanyDB, "DROP TABLE SYSUserGroup");
    prepareSession();
    DialogRecorder rec;
    TfrmKWP999 dlg;
    attempt(rec, dlg, "ACC001", "GREEN01");
    const QString prefix = "CMN001 999999 \rSQL Error reading Table: SysUserGroup\r";
    QString report;
    // Stops the test when the helper fails, because the report would then not have been filled in.
    ASSERT_NO_FATAL_FAILURE(expectOneReportAndTheDialogOpen(rec, dlg, prefix, &report));
    EXPECT_GT(report.size(), prefix.size()) << "the database's text follows";
    dlg.close();
}

TEST_F(SignIn, AnUpgradeThatCouldNotRunIsNotRecordedAsDone)
{
    // A workstation recorded at an older schema, so the sign-in wants an upgrade.
    exec(suite::kDemoLocalDB, "UPDATE SYSTillControl SET DBVersion = '14.00.00'");
    prepareSession();
    // A folder that does not exist, so the upgrade is wanted but its catalogue cannot be read.
    dbg_SetCatalogueFolder(dir.path() / "no-catalogue-here");
    DialogRecorder rec;
    // The result is kept and checked later, so that no failing check can leave the test before the
    // catalogue folder is set back.
    const bool signedIn = sli_LogIn("KWPUSER", kSysPswd, 1);
    dbg_SetCatalogueFolder({});
    // A failed upgrade is reported, but it does not refuse the sign-in.
    EXPECT_TRUE(signedIn) << Session.LastError.Message.toStdString();
    // Fatal, because the next line reads the first recorded form.
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_TRUE(rec.shown[0].fields.value("xMessage").toString().contains("Schema catalogue cannot be read"));
    // The recorded version stays: the next sign-in tries again.
    EXPECT_EQ(ask(suite::kDemoLocalDB, "SELECT DISTINCT DBVersion FROM SYSTillControl"), "14.00.00");
}

} // namespace
