// Access rights: the loader on real embedded Common and company databases,
// the access check, and the supervisor dialogs driven by keyboard and mouse
// on the offscreen platform. Error and security dialogs are recorded.

#include "platform/db/Connection.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/dialogs/SysFormKit.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysLoadAccess.h"
#include "session/SysModal.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmCMN900.h"
#include "session/dialogs/TfrmCMN901.h"
#include "tests/support/Corpus.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SuiteSession.h"
#include "tests/support/TempDir.h"
#include "tests/support/StatusMessage.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;
namespace fs = std::filesystem;

// Fixes the corpus file, so a test passes just the statement name, such as
// "SysLoadAccess.acc_LoadAccessGrid".
QString corpusText(const std::string& name)
{
    return testsupport::corpusText("session_params_access.sql", name);
}

// Joins the lines with a plain newline and adds none at the end, because the tests compare the
// result with the corpus text character by character.
QString sqlOf(const TQuery& q)
{
    return q.SQL.join(QLatin1Char('\n'));
}

// The signed-in user KWPUSER (group WEB) and five users who may be asked to
// authorise: access KWP 5 takes one supervisor, KWP 6 two.
const char* kSeedCommon = R"(
INSERT INTO vcSysAccess (Suite, ModCode, AccessNo, AccessName) VALUES
 ('VELTRIX', 'POS', 1, 'Refunds'), ('VELTRIX', 'KWP', 2, 'Two'), ('VELTRIX', 'KWP', 1, 'Use the program'),
 ('VELTRIX', 'KWP', 3, 'Three'), ('VELTRIX', 'KWP', 4, 'Four'), ('VELTRIX', 'KWP', 5, 'Five'), ('VELTRIX', 'KWP', 6, 'Six'),
 ('VELTRIX', 'ZZZ', 1, 'Not a loaded module'), ('OTHER', 'KWP', 7, 'Another suite') ;
)";

// In company 01, branch 001, SUPER01 gets KWP 5 = Y and KWP 6 = V from group SUPER, and SUPER02
// gets S and Y from SUPS. SUPER03 is in SUPER too, but its own rows replace those options with N
// and G. SUPER04 has no group rows in this company and lives on its own G and W. CLERK01 has the
// group's rights without the supervisor flag. Rows for company 02, branch 002 and OTHERU must have
// no effect, so a query that loses one of its conditions changes an expected value.
const char* kSeedCompany = R"(
INSERT INTO SYSUser (UserCode, UserPswd, UserName, UserGroup, Supervisor) VALUES
 ('SUPER01', 'PASS1', 'First', 'SUPER', 'Y'), ('SUPER02', 'PASS2', 'Second', 'SUPS', 'Y'),
 ('SUPER03', 'PASS3', 'Third', 'SUPER', 'Y'), ('SUPER04', 'PASS4', 'Fourth', 'NONE', 'Y'),
 ('CLERK01', 'CLERK', 'Clerk', 'SUPER', 'N') ;
INSERT INTO SYSGrpAccess (CO, UserGroup, ModCode, AccessNo, Options) VALUES
 ('01', 'SUPER', 'KWP', 5, 'Y'), ('01', 'SUPER', 'KWP', 6, 'V'),
 ('01', 'SUPS', 'KWP', 5, 'S'), ('01', 'SUPS', 'KWP', 6, 'Y'),
 ('02', 'NONE', 'KWP', 5, 'Y'),
 ('01', 'WEB', 'KWP', 1, 'Y'), ('01', 'WEB', 'KWP', 2, 'Y'), ('01', 'WEB', 'KWP', 3, 'N'), ('01', 'WEB', 'KWP', 4, 'G'),
 ('01', 'WEB', 'KWP', 99, 'Y'), ('01', 'WEB', 'ZZZ', 1, 'Y'), ('01', 'WEB', 'POS', 1, 'V'), ('02', 'WEB', 'KWP', 6, 'Y') ;
INSERT INTO SYSUserAccess (CO, Branch, UserCode, ModCode, AccessNo, Options) VALUES
 ('01', '001', 'SUPER03', 'KWP', 5, 'N'), ('01', '001', 'SUPER03', 'KWP', 6, 'G'), ('01', '002', 'SUPER03', 'KWP', 5, 'Y'),
 ('01', '001', 'SUPER04', 'KWP', 5, 'G'), ('01', '001', 'SUPER04', 'KWP', 6, 'W'),
 ('01', '001', 'KWPUSER', 'KWP', 2, 'N'), ('01', '001', 'KWPUSER', 'KWP', 3, 'Y'), ('01', '001', 'KWPUSER', 'KWP', 5, 'D'),
 ('01', '002', 'KWPUSER', 'KWP', 4, 'Y'), ('01', '001', 'OTHERU', 'KWP', 6, 'Y') ;
INSERT INTO SysRepAccessLevel (AccessLevel, Description) VALUES (2, 'Managers'), (1, 'Clerks'), (3, 'Directors') ;
INSERT INTO SYSGrpRepAccess (CO, UserGroup, AccessLevel) VALUES ('01', 'WEB', 1), ('01', 'WEB', 2), ('01', 'OTHER', 3) ;
INSERT INTO SYSUserRepAccess (CO, Branch, UserCode, AccessLevel, AllowAccess) VALUES
 ('01', '001', 'KWPUSER', 2, 0), ('01', '001', 'KWPUSER', 3, 1), ('01', '002', 'KWPUSER', 1, 0) ;
)";

// Fixture behind all three suites: AccessLoad, AccessCheck and Supervisor are aliases of it, so a
// change to the seed or the set-up reaches every test here.
class AccessDb : public testsupport::SuiteSession {
protected:
    void SetUp() override
    {
        SuiteSession::SetUp();
        seed();
    }
    // Kept apart from SetUp() because tests that drop a table in a loop call it again after
    // fresh() to get a complete set of rows for the next case.
    void seed()
    {
        common(kSeedCommon);
        company(kSeedCompany);
        sfvtx_CreateMemTables();
    }

    // Makes later reads of one table fail. ASSERT_TRUE leaves only this helper when it fails: the
    // test is marked as failed, but the calling loop still carries on with its case.
    void drop(bool inCommon, const char* table)
    {
        db::Connection& c = inCommon ? cData->VeltrixCommon : gData->Veltrix;
        ASSERT_TRUE(c.execBatch(std::string("DROP TABLE ") + table + " ;")) << c.lastError().message;
    }
};

// Runs the supervisor dialogs for real: exec() with a script that types and
// clicks once the dialog's loop runs. Error (CMN001) and security (CMN008)
// dialogs are only recorded. A watchdog closes a dialog the script left open.
class DialogDriver {
public:
    // Installs a runner that holds this object's address, so the driver has to stay in place and
    // alive while dialogs are shown. An error dialog raised from inside a supervisor dialog comes
    // through the same runner and is recorded without blocking the script.
    DialogDriver()
    {
        sg_SetModalRunner([this](TModalForm& f) {
            if (f.formCode() == QLatin1String("CMN001") || f.formCode() == QLatin1String("CMN008")) {
                recorded.push_back({f.formCode(), f.fields()});
                return 0;
            }
            // Counts only dialogs that are really executed; the recorded CMN001 and CMN008 have
            // already returned above.
            ++dialogsRun;
            // A zero timer queued before exec() fires once the dialog's event loop is running, so
            // the script finds a shown dialog with its focus set. With the form as context, the
            // timer is dropped if the form is destroyed first.
            QTimer::singleShot(0, &f, [this, &f] {
                if (script)
                    script(f);
            });
            // Ends exec() after 20 seconds, so a script that fails to close its dialog gives a
            // failed expectation instead of a hanging test run. The form is again the context, so
            // a late timer cannot touch a destroyed dialog.
            QTimer::singleShot(20000, &f, [&f] { f.reject(); });
            return f.exec();
        });
    }
    // The empty function replaces the lambda, which would otherwise keep a pointer to a destroyed
    // driver.
    ~DialogDriver() { sg_SetModalRunner({}); }

    // Gives the numbers in the order the errors were raised, with repeats kept; security dialogs
    // are left out.
    QStringList errorNumbers() const
    {
        QStringList out;
        for (const auto& s : recorded)
            if (s.code == QLatin1String("CMN001"))
                out << s.fields.value(QStringLiteral("xErrorNo")).toString();
        return out;
    }

    // May stay empty; the dialog must then close by itself or wait for the watchdog.
    std::function<void(TModalForm&)> script;
    std::vector<testsupport::ShownForm> recorded;
    int dialogsRun = 0;
};

// What the dialog showed once the script had proceeded.
struct Outcome {
    // The status text and its kind are both empty when no message is showing, so an empty status
    // in a case table means "no message".
    QString status, kind, xReturn;
    QString focus; // object name of the focused field
    bool open = false;
};

// Has to be called from within the script, while the dialog exists and before anything closes it:
// Escape, for example, changes xReturn and the visibility. A dialog without a focused widget gives
// an empty focus name.
Outcome outcomeOf(TModalForm& d)
{
    QWidget* focus = d.focusWidget();
    const testsupport::StatusMessage m = testsupport::statusMessageOf(&d);
    return {m.shown ? m.text : QString(), m.shown ? m.kind : QString(), d.xReturn, focus ? focus->objectName() : QString(),
            d.isVisible()};
}

// Replaces the content by way of key events, not setText(), so that what the field does with typed
// input, such as upper-casing, takes place. Clearing first lets a script correct a field it has
// already filled.
void type(QLineEdit* ed, const QString& text)
{
    ed->clear();
    QTest::keyClicks(ed, text);
}

using AccessLoad = AccessDb;
using AccessCheck = AccessDb;
using Supervisor = AccessDb;

TEST_F(AccessLoad, DefinitionsStartDeniedThenGroupThenUserOptions)
{
    DialogRecorder rec;
    acc_LoadAllAccess("01", "001", "KWPUSER");
    EXPECT_TRUE(rec.shown.empty());

    QStringList rows;
    // Each row becomes one string, so a single comparison covers the order, the final option and
    // the name.
    for (const TAccessRow& r : Session.AccessTable)
        rows << r.ModCode + QLatin1Char('/') + QString::number(r.AccessNo) + QLatin1Char('=') + r.AccessValue + QLatin1Char(' ') + r.AccessName;
    // The rows are expected by module and number, although the seed inserts them in another order.
    // KWP/5 is D from the user's row alone, as the group has none. KWP/6 stays N because its rows
    // belong to company 02 and to another user. ZZZ/1 stays N although the group holds a Y for it,
    // and the definition of suite OTHER does not appear.
    EXPECT_EQ(rows, (QStringList{"KWP/1=Y Use the program", "KWP/2=N Two", "KWP/3=Y Three", "KWP/4=G Four", "KWP/5=D Five",
                                 "KWP/6=N Six", "POS/1=V Refunds", "ZZZ/1=N Not a loaded module"}));

    const struct {
        const char* mod;
        int no;
        const char* value;
    } cases[] = {
        {"KWP", 1, "Y"}, // group only
        {"KWP", 2, "N"}, // group Y, user N
        {"KWP", 3, "Y"}, // group N, user Y
        {"KWP", 4, "G"}, // the user's row is for another branch
        {"KWP", 6, "N"}, // nothing stored
        {"KWP", 7, ""},  // another suite's definition
        {"KWP", 99, ""}, // an option without a definition adds nothing
        {"kwp", 1, ""},  // module codes match exactly
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sfvtx_GetAccessValue(c.mod, c.no), c.value) << c.mod << " " << c.no;
        // The second overload returns its result through the argument. Starting from "stale"
        // proves that it also writes the empty result for an unknown access and does not leave the
        // old value standing.
        QString out = QStringLiteral("stale");
        sfvtx_GetAccessValue(c.mod, c.no, out);
        EXPECT_EQ(out, c.value);
    }
    // The last argument "N" suppresses the security dialog, so only the yes or no answer is
    // tested: KWP 1 holds Y, KWP 2 ended as N.
    EXPECT_TRUE(sfvtx_CheckUserAccess("KWP", 1, "N"));
    EXPECT_FALSE(sfvtx_CheckUserAccess("KWP", 2, "N"));
    // The shared query objects still hold the statement they ran last, so these comparisons belong
    // after the load and before anything else uses the same queries.
    EXPECT_EQ(sqlOf(cData->vcLoadQuery1), corpusText("SysLoadAccess.acc_LoadAccessGrid"));
    EXPECT_EQ(sqlOf(gData->vLoadQuery1), corpusText("SysLoadAccess.acc_Load_RepAccess.3"));

    // The last of two rows for one access is the one that counts.
    Session.AccessTable.append({"KWP", 1, "N", "again"});
    EXPECT_EQ(sfvtx_GetAccessValue("KWP", 1), "N");
}

TEST_F(AccessLoad, ReportLevelsFollowTheGroupThenTheUser)
{
    // For WEB the group allows levels 1 and 2; the user's own rows then take 2 away and add 3,
    // which gives Y, N, Y. The user's denial of level 1 is for branch 002 and does not count. For
    // NOGRP the same user rows exist, yet level 3 stays N, and the last statement is number 2 and
    // not 3.
    const struct {
        const char* group;
        QStringList allowed; // levels 1, 2, 3
        const char* lastStatement;
    } cases[] = {
        {"WEB", {"Y", "N", "Y"}, "SysLoadAccess.acc_Load_RepAccess.3"},
        {"NOGRP", {"N", "N", "N"}, "SysLoadAccess.acc_Load_RepAccess.2"}, // no group levels: user rows are not read
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.group);
        // The group is taken from the session and not from the arguments of the load, so it must
        // be set before the call.
        Session.User.UserGroup = QString::fromLatin1(c.group);
        DialogRecorder rec;
        acc_LoadAllAccess("01", "001", "KWPUSER");
        QStringList levels, allowed;
        for (const TRepAccessRow& r : Session.RepAccessTable) {
            levels << QString::number(r.AccessLevel) + QLatin1Char(' ') + r.Description;
            allowed << r.Allowed;
        }
        // The seed inserts the levels as 2, 1, 3; the load has to bring them in ascending order,
        // or the allowed list below would no longer line up with levels 1, 2, 3.
        EXPECT_EQ(levels, (QStringList{"1 Clerks", "2 Managers", "3 Directors"}));
        EXPECT_EQ(allowed, c.allowed);
        QString want = corpusText(c.lastStatement);
        // The corpus statement carries the literal 'WEB'. Putting in the group under test gives
        // 'NOGRP' for the second case and changes nothing for the first.
        want.replace(QStringLiteral("'WEB'"), QuotedStr(c.group));
        EXPECT_EQ(sqlOf(gData->vLoadQuery1), want);
        EXPECT_TRUE(rec.shown.empty());
    }
}

TEST_F(AccessLoad, AFailedReadIsReportedAndTheLoadGoesOn)
{
    // Each case loses one table and shows what survives. Without definitions there are no rows to
    // hold an option, so both values are empty. Without group options KWP 1 falls back to N, while
    // KWP 3 keeps the user's Y. Without user options it is the reverse: KWP 1 keeps the group's Y
    // and KWP 3 the group's N. The two option tables are expected to report 27 times, as the load
    // repeats that read and goes on after each failure. Only a missing SysRepAccessLevel empties
    // the report levels.
    const struct {
        bool inCommon;
        const char* table;
        QStringList errors;
        const char* message;
        const char* routine;
        const char* kwp1; // options afterwards
        const char* kwp3;
        int repLevels;
    } cases[] = {
        {true, "vcSysAccess", {"999999"}, "SQL Error on Table: vcSysAccess :-", "acc_LoadAccessGrid", "", "", 3},
        {false, "SYSGrpAccess", QStringList(27, QStringLiteral("800004")), "SQL Error on Table: SYSGrpAccess", "acc_LoadGroupAccess", "N", "Y", 3},
        {false, "SYSUserAccess", QStringList(27, QStringLiteral("800003")), "SQL Error on Table: SYSUserAccess", "acc_LoadAccess", "Y", "N", 3},
        {false, "SysRepAccessLevel", {"800004"}, "SQL Error on Table: SysRepAccessLevel", "acc_Load_RepAccess", "Y", "Y", 0},
        {false, "SYSGrpRepAccess", {"800004"}, "SQL Error on Table: SYSGrpRepAccess", "acc_Load_RepAccess", "Y", "Y", 3},
        {false, "SYSUserRepAccess", {"800004"}, "SQL Error on Table: SYSUserRepAccess", "acc_Load_RepAccess", "Y", "Y", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        // The previous case dropped a table, so the databases are rebuilt first. The drop comes
        // after the seed because the seed inserts into every one of these tables.
        fresh();
        seed();
        drop(c.inCommon, c.table);
        DialogRecorder rec;
        acc_LoadAllAccess("01", "001", "KWPUSER");
        EXPECT_EQ(rec.errorNumbers(), c.errors);
        // Stops here when nothing was recorded, as the next line reads the first entry.
        ASSERT_FALSE(rec.shown.empty());
        const auto& f = rec.shown[0].fields;
        // Only the first line of the message is compared. The closing "\r" pins its end, so a
        // longer table name that merely starts the same would not pass; the text after it is left
        // open.
        EXPECT_TRUE(f.value("xMessage").toString().startsWith(QStringLiteral("\r") + c.message + QStringLiteral("\r")))
            << f.value("xMessage").toString().toStdString();
        EXPECT_EQ(f.value("xPrgName").toString(), "SysLoadAccess");
        EXPECT_EQ(f.value("xRoutine").toString(), c.routine);
        EXPECT_EQ(sfvtx_GetAccessValue("KWP", 1), c.kwp1);
        EXPECT_EQ(sfvtx_GetAccessValue("KWP", 3), c.kwp3);
        EXPECT_EQ(Session.RepAccessTable.size(), c.repLevels);
    }
}

TEST_F(AccessCheck, TheOptionDecidesBetweenYesOneOrTwoSupervisorsAndNo)
{
    // Y grants at once; S, F and G ask for one supervisor; D, W and V ask for two; everything else
    // is refused, including an empty option and a lower-case y. The number goes with the dialog:
    // SUPER01 may grant KWP 5 alone through Y, and SUPER01 with SUPER02 may grant KWP 6 through V
    // and Y.
    const struct {
        const char* option;
        int accessNo; // KWP 5: one supervisor may grant; KWP 6: two may
        const char* form;
    } cases[] = {
        {"Y", 5, ""},       {"S", 5, "CMN900"}, {"F", 5, "CMN900"}, {"G", 5, "CMN900"}, {"D", 6, "CMN901"},
        {"W", 6, "CMN901"}, {"V", 6, "CMN901"}, {"N", 5, ""},       {"", 5, ""},        {"y", 5, ""},
        {"X", 5, ""},
    };
    // Eleven options with two replies and two denial settings make 44 combinations, each with its
    // own trace text.
    for (const auto& c : cases) {
        for (const char* reply : {"OK", "CANCEL"}) {
            for (const char* showDenial : {"Y", "N"}) {
                SCOPED_TRACE(std::string("option '") + c.option + "' reply " + reply + " denial " + showDenial);
                // Replaces the whole table by one row, so the loader and the seeded options of the
                // signed-in user play no part.
                Session.AccessTable = {{"KWP", c.accessNo, QString::fromLatin1(c.option), "Guarded"}};
                DialogRecorder rec;
                rec.replies = {reply};
                // The supervisors type valid codes; the reply proceeds or cancels.
                rec.onShow = [](TModalForm& f) {
                    // The casts pick the fields to fill by dialog type; a security dialog matches
                    // neither and is left as it is.
                    if (auto* d = dynamic_cast<TfrmCMN900*>(&f)) {
                        d->edSuperCode->setText("SUPER01");
                        d->edPassword->setText("PASS1");
                    } else if (auto* d = dynamic_cast<TfrmCMN901*>(&f)) {
                        d->edUserCode1->setText("SUPER01");
                        d->edPassword1->setText("PASS1");
                        d->edUserCode2->setText("SUPER02");
                        d->edPassword2->setText("PASS2");
                    }
                };
                const bool isOverride = *c.form != '\0';
                // The reply matters only for options that open a dialog: "S" is allowed with OK
                // and refused with CANCEL, "Y" is allowed with both, and "N" is refused with both.
                const bool allowed = QLatin1String(c.option) == QLatin1String("Y") || (isOverride && QLatin1String(reply) == QLatin1String("OK"));
                EXPECT_EQ(sfvtx_CheckUserAccess("KWP", c.accessNo, showDenial), allowed);

                QStringList shown;
                for (const auto& s : rec.shown)
                    shown << s.code;
                // Builds the expected dialogs in order of appearance. Option "D" with CANCEL and
                // denial "Y" gives CMN901, then CMN008; with denial "N" the second one is missing.
                QStringList want;
                if (isOverride)
                    want << c.form;
                if (!allowed && QLatin1String(showDenial) == QLatin1String("Y"))
                    want << "CMN008";
                EXPECT_EQ(shown, want);
                if (isOverride) {
                    EXPECT_EQ(rec.shown[0].fields.value("xModCode").toString(), "KWP");
                    EXPECT_EQ(rec.shown[0].fields.value("xAccessNo").toInt(), c.accessNo);
                }
                // endsWith() compares the last element of the list and is false for an empty list,
                // so this block runs just when a denial was expected. For access 5 the error
                // number reads "KWP [5]".
                if (want.endsWith("CMN008")) {
                    const auto& f = rec.shown.back().fields;
                    EXPECT_EQ(f.value("xErrorNo").toString(), QStringLiteral("KWP [%1]").arg(c.accessNo));
                    EXPECT_EQ(f.value("xPrgName").toString(), "SysFuncVeltrix");
                    EXPECT_EQ(f.value("xRoutine").toString(), "sfvtx_CheckUserAccess");
                }
            }
        }
    }
}

TEST_F(Supervisor, SingleOverrideChecksCodePasswordFlagAndRights)
{
    // The first three rows fail on the code, the password and the supervisor flag: these show a
    // status message and put the focus on the field to correct. Missing rights are handled
    // differently, with error dialog 100414 and no status text, while the focus stays on the
    // button.
    const struct {
        const char* code;
        const char* password;
        bool granted;
        const char* status; // after Proceed
        const char* focus;  // the field that has the focus afterwards, when still open
        QStringList errors;
    } cases[] = {
        {"NOBODY", "X", false, "The Supervisor Code entered is INVALID", "edSuperCode", {}},
        {"SUPER01", "WRONG", false, "The password entered is INVALID", "edPassword", {}},
        {"CLERK01", "CLERK", false, "The code entered is NOT a Supervisor", "edSuperCode", {}},
        {"SUPER02", "PASS2", false, "", "btnProceed", {"100414"}}, // a group option "S" does not grant
        {"SUPER03", "PASS3", false, "", "btnProceed", {"100414"}}, // group "Y", but the user's own row says "N"
        {"SUPER01", "  PASS1 ", true, "", "", {}},              // blanks around the password are ignored
        {"super04", "pass4", true, "", "", {}},                  // typed in lower case; the user's own "G"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code) + "/" + c.password);
        DialogDriver drv;
        Outcome out;
        QString startReturn;
        // The captured locals belong to this loop pass. That is enough, because the script runs
        // inside the override call below, which returns only when the dialog has ended.
        drv.script = [&](TModalForm& f) {
            auto& d = dynamic_cast<TfrmCMN900&>(f);
            startReturn = d.xReturn;
            EXPECT_EQ(d.focusWidget(), d.edSuperCode);
            QTest::keyClicks(d.edSuperCode, c.code);
            QTest::keyClick(d.edSuperCode, Qt::Key_Return); // Enter moves on
            EXPECT_EQ(d.focusWidget(), d.edPassword);
            QTest::keyClicks(d.edPassword, c.password);
            QTest::keyClick(d.edPassword, Qt::Key_Return);
            EXPECT_EQ(d.focusWidget(), d.btnProceed);
            // Proceeds from the keyboard; the key goes to the widget that has the focus, as it
            // would for a user.
            QTest::keyClick(d.focusWidget(), Qt::Key_F10);
            // Taken before Escape, which would overwrite xReturn with CANCEL and hide the state
            // that Proceed left behind.
            out = outcomeOf(d);
            // After a grant the dialog is already closed; after a refusal it stays open and has to
            // be ended here, or exec() would wait for the watchdog.
            if (d.isVisible()) {
                QTest::keyClick(d.focusWidget(), Qt::Key_Escape);
                EXPECT_EQ(d.xReturn, "CANCEL");
            }
        };
        EXPECT_EQ(sfvtx_SupervisorOverride("KWP", 5), c.granted);
        EXPECT_EQ(drv.dialogsRun, 1);
        EXPECT_EQ(startReturn, "START");
        EXPECT_EQ(out.status, c.status);
        if (*c.status) {
            EXPECT_EQ(out.kind, "Error");
        }
        EXPECT_EQ(out.open, !c.granted);
        // Three results are told apart: OK for a grant, START when a field check failed and
        // nothing was decided, and ERROR when the supervisor lacks the rights.
        EXPECT_EQ(out.xReturn, c.granted ? "OK" : c.errors.isEmpty() ? "START" : "ERROR");
        EXPECT_EQ(drv.errorNumbers(), c.errors);
        if (!c.errors.isEmpty()) {
            const auto& f = drv.recorded[0].fields;
            EXPECT_EQ(f.value("xMessage").toString(),
                      "\rThe Supervisor User Code DOES NOT have sufficient rights to grant access for this Security Request");
            EXPECT_EQ(f.value("xLogMsg").toString(), "Module [KWP] Access No. [5]");
            EXPECT_EQ(f.value("xPrgName").toString(), "CMN900");
            EXPECT_EQ(f.value("xRoutine").toString(), "btnProceed");
        }
        // Rows that grant carry an empty focus name, since the focus of a closed dialog is of no
        // interest.
        if (out.open) {
            EXPECT_EQ(out.focus, c.focus);
        }
    }
    // The last grant read the user's own option of SUPER04.
    EXPECT_EQ(sqlOf(gData->vQuery3), corpusText("TfrmCMN900.LoadSuperAccess.2").replace("'SUPER01'", "'SUPER04'"));
}

TEST_F(Supervisor, SingleOverrideDialogLooksAndClosesAsExpected)
{
    DialogDriver drv;
    drv.script = [&](TModalForm& f) {
        auto& d = dynamic_cast<TfrmCMN900&>(f);
        EXPECT_EQ(d.windowTitle(), "Supervisor Over-Ride Code Required");
        EXPECT_EQ(sg_StatusTextPanel(d.statusBar, 0)->text(), "CMN900");
        EXPECT_EQ(sg_StatusTextPanel(d.statusBar, 1)->text(), "Supervisor Overide Function");
        EXPECT_EQ(d.btnCancel->text(), "&Cancel");
        EXPECT_EQ(d.btnProceed->text(), "&Proceed");
        EXPECT_EQ(d.edPassword->echoMode(), QLineEdit::Password);
        d.close(); // the window's close button
    };
    // Closing the window without an entry must count as a refusal, and without an error being
    // reported.
    EXPECT_FALSE(sfvtx_SupervisorOverride("KWP", 5));
    EXPECT_TRUE(drv.recorded.empty());
}

TEST_F(Supervisor, DoubleOverrideNeedsTwoDifferentAllowedUsers)
{
    // The second row shows that blanks around a code are ignored when the two are compared, while
    // the row with " PASS1" shows that a password is taken as typed. For KWP 6 the V of SUPER01
    // and the Y of SUPER02 are enough. The G of SUPER03 and the W of SUPER04 are not, although a G
    // does grant in the single dialog.
    const struct {
        const char *code1, *pswd1, *code2, *pswd2;
        const char* status;
        const char* focus; // "edUserCode1", "edUserCode2" or "" (closed)
    } cases[] = {
        {"SUPER01", "PASS1", "SUPER01", "PASS1", "Both Supervisor Codes cannot be the same", "edUserCode2"},
        {"SUPER01", "PASS1", " SUPER01", "PASS1", "Both Supervisor Codes cannot be the same", "edUserCode2"},
        {"NOBODY", "X", "SUPER02", "PASS2", "Supervisor 1 Code entered is Invalid", "edUserCode1"},
        {"SUPER01", "PASS1", "NOBODY", "X", "Supervisor 2 Code entered is Invalid", "edUserCode2"},
        {"SUPER01", "WRONG", "SUPER02", "PASS2", "Password for Supervisor 1 is INVALID", "edUserCode1"},
        {"SUPER01", " PASS1", "SUPER02", "PASS2", "Password for Supervisor 1 is INVALID", "edUserCode1"}, // no trimming here
        {"SUPER01", "PASS1", "SUPER02", "BAD", "Password for Supervisor 2 is INVALID", "edUserCode2"},
        {"SUPER03", "PASS3", "SUPER02", "PASS2", "Supervisor 1 is NOT ALLOWED to Grant Access here", "edUserCode1"},
        {"SUPER01", "PASS1", "SUPER04", "PASS4", "Supervisor 2 is NOT ALLOWED to Grant Access Here", "edUserCode2"},
        {"SUPER01", "PASS1", "SUPER02", "PASS2", "", ""},
        {"CLERK01", "CLERK", "SUPER02", "PASS2", "", ""}, // not flagged as supervisor, but holds "V"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.code1) + "/" + c.pswd1 + " " + c.code2 + "/" + c.pswd2);
        // An empty status stands for the granted case, so a new row that is refused needs its
        // message filled in.
        const bool granted = !*c.status;
        DialogDriver drv;
        Outcome out;
        QString startReturn;
        drv.script = [&](TModalForm& f) {
            auto& d = dynamic_cast<TfrmCMN901&>(f);
            startReturn = d.xReturn;
            type(d.edUserCode1, c.code1);
            type(d.edPassword1, c.pswd1);
            type(d.edUserCode2, c.code2);
            type(d.edPassword2, c.pswd2);
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
            out = outcomeOf(d);
            if (d.isVisible())
                d.close(); // the window's close button after a failed Proceed
        };
        EXPECT_EQ(sfvtx_DoubleSupervisorOverride("KWP", 6), granted);
        EXPECT_EQ(startReturn, "START");
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.open, !granted);
        // Every refusal here leaves START, including missing rights, which the single dialog
        // answers with ERROR and an error dialog. That is also why nothing may be recorded below.
        EXPECT_EQ(out.xReturn, granted ? "OK" : "START");
        if (!granted) {
            EXPECT_EQ(out.kind, "Error");
            EXPECT_EQ(out.focus, c.focus);
        }
        EXPECT_TRUE(drv.recorded.empty());
    }
}

TEST_F(Supervisor, DoubleOverrideReturnsBothAuthorisingUsers)
{
    DialogDriver drv;
    drv.script = [](TModalForm& f) {
        auto& d = dynamic_cast<TfrmCMN901&>(f);
        type(d.edUserCode1, "clerk01"); // upper-cased as typed
        type(d.edPassword1, "CLERK");
        type(d.edUserCode2, "SUPER02");
        type(d.edPassword2, "PASS2");
        QTest::mouseClick(d.btnOK, Qt::LeftButton);
    };
    // The form is run directly, because the override function returns only yes or no and the two
    // authorising codes have to be read from the form. The module and access number must be set
    // before it is shown: the dialog checks the number on opening.
    TfrmCMN901 form;
    form.xModCode = QStringLiteral("KWP");
    form.xAccessNo = 6;
    // Passes through the driver's runner, so the script above is what fills in and confirms the
    // form.
    sg_ShowModal(form);
    EXPECT_EQ(form.xReturn, "OK");
    EXPECT_EQ(form.xAuthUser1, "CLERK01");
    EXPECT_EQ(form.xAuthUser2, "SUPER02");
    EXPECT_EQ(form.windowTitle(), "Double Supervisor Over-Ride Required");
    EXPECT_EQ(sg_StatusTextPanel(form.statusBar, 0)->text(), "CMN901");
    EXPECT_EQ(sg_StatusTextPanel(form.statusBar, 1)->text(), "Supervisor Over-ride");
    EXPECT_EQ(form.grpSuper1->title(), "First Supervisor");
    EXPECT_EQ(form.grpSuper2->title(), "Second Supervisor");
    EXPECT_EQ(form.btnCancel->text(), "Cancel");
    EXPECT_EQ(form.btnOK->text(), " Proceed");
    EXPECT_EQ(form.edPassword2->maxLength(), 10);
    // The form's own query still holds its last statement after the dialog has closed.
    EXPECT_EQ(sqlOf(form.qryUser), corpusText("TfrmCMN901.btnOKClick"));
}

TEST_F(Supervisor, DoubleOverrideEnterMovesOnOnlyPastAValidSupervisor)
{
    DialogDriver drv;
    drv.script = [](TModalForm& f) {
        auto& d = dynamic_cast<TfrmCMN901&>(f);
        EXPECT_EQ(d.focusWidget(), d.edUserCode1);
        QTest::keyClick(d.edUserCode1, Qt::Key_Return); // blank: stays
        EXPECT_EQ(d.focusWidget(), d.edUserCode1);
        type(d.edUserCode1, "SUPER01");
        QTest::keyClick(d.edUserCode1, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.edPassword1);
        type(d.edPassword1, "WRONG");
        // Enter in the password field checks this supervisor at once. On failure the focus stays
        // in the password field, whereas the same mistake found by Proceed sends it to
        // edUserCode1.
        QTest::keyClick(d.edPassword1, Qt::Key_Return);
        EXPECT_EQ(testsupport::statusMessageOf(&d).text, "Password for Supervisor 1 is INVALID");
        EXPECT_EQ(d.focusWidget(), d.edPassword1);
        type(d.edPassword1, "PASS1");
        QTest::keyClick(d.edPassword1, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.edUserCode2);
        type(d.edUserCode2, "SUPER01");
        QTest::keyClick(d.edUserCode2, Qt::Key_Return);
        type(d.edPassword2, "PASS1");
        // The second code equals the first, so Enter must not reach the button. The focus stays in
        // the password field here, while Proceed would move it to edUserCode2.
        QTest::keyClick(d.edPassword2, Qt::Key_Return);
        EXPECT_EQ(testsupport::statusMessageOf(&d).text, "Both Supervisor Codes cannot be the same");
        EXPECT_EQ(d.focusWidget(), d.edPassword2);
        type(d.edUserCode2, "SUPER02");
        type(d.edPassword2, "PASS2");
        QTest::keyClick(d.edPassword2, Qt::Key_Return);
        EXPECT_EQ(d.focusWidget(), d.btnOK);
        // Both supervisors are valid by now, yet Escape has to cancel: passing the field checks
        // alone grants nothing.
        QTest::keyClick(d.btnOK, Qt::Key_Escape);
        EXPECT_EQ(d.xReturn, "CANCEL");
    };
    EXPECT_FALSE(sfvtx_DoubleSupervisorOverride("KWP", 6));
    EXPECT_EQ(drv.dialogsRun, 1);
}

TEST_F(Supervisor, DoubleOverrideWithoutAnAccessNumberReportsAndCloses)
{
    DialogDriver drv; // no script: the dialog has to close by itself
    // Access number 0 counts as "none passed". If the dialog did not close itself, the watchdog
    // would end it after 20 seconds.
    EXPECT_FALSE(sfvtx_DoubleSupervisorOverride("KWP", 0));
    EXPECT_EQ(drv.errorNumbers(), QStringList{"100412"});
    const auto& f = drv.recorded[0].fields;
    EXPECT_EQ(f.value("xMessage").toString(), "\rNo Access ID was passed for Verification");
    EXPECT_EQ(f.value("xPrgName").toString(), "CMN901");
    EXPECT_EQ(f.value("xRoutine").toString(), "FormShow");

    // The same when the dialog is answered without being shown.
    DialogRecorder rec;
    // The recorder takes over the dialogs from here on, although the driver is still in scope. The
    // prepared OK must not turn the missing number into a grant.
    rec.replies = {"OK"};
    EXPECT_FALSE(sfvtx_DoubleSupervisorOverride("KWP", 0));
    EXPECT_EQ(rec.errorNumbers(), QStringList{"100412"});
}

TEST_F(Supervisor, AFailedReadInADialogDoesNotGrant)
{
    // SUPER01 would get KWP 5 from the group alone, but a failed read of the user rows still
    // refuses. The single dialog reports the failed rights read as 100102 and then the missing
    // rights as 100414. The double dialog reports one error, and there 100414 stands for the
    // failed read of SYSUserAccess, so the number has to be read together with the program name.
    const struct {
        const char* table;
        bool dbl;
        QStringList errors;
        const char* message;
        const char* program;
        const char* routine;
    } cases[] = {
        {"SYSUser", false, {"100099"}, "Error Reading SYSUSER", "CMN900", "btnProceedClick"},
        {"SYSGrpAccess", false, {"100102", "100414"}, "SQL Error on Table: SYSGrpAccess", "CMN900", "LoadSuperAccess"},
        {"SYSUserAccess", false, {"100102", "100414"}, "SQL Error on Table: SYSUserAccess", "CMN900", "LoadSuperAccess"},
        {"SYSUser", true, {"100411"}, "SQL Error on Table: SYSUSER", "CMN901", "btnOKClick"},
        {"SYSGrpAccess", true, {"100413"}, "SQL Error on Table: SYSGrpAccess", "CMN901", "Allowed_To_OverRide"},
        {"SYSUserAccess", true, {"100414"}, "SQL Error on Table: SYSUSERACCESS", "CMN901", "Allowed_To_OverRide"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table) + (c.dbl ? " double" : " single"));
        fresh();
        seed();
        drop(false, c.table);
        DialogRecorder rec;
        rec.replies = {"OK"};
        rec.onShow = [](TModalForm& f) {
            if (auto* d = dynamic_cast<TfrmCMN900*>(&f)) {
                d->edSuperCode->setText("SUPER01");
                d->edPassword->setText("PASS1");
            } else if (auto* d = dynamic_cast<TfrmCMN901*>(&f)) {
                d->edUserCode1->setText("SUPER01");
                d->edPassword1->setText("PASS1");
                d->edUserCode2->setText("SUPER02");
                d->edPassword2->setText("PASS2");
            }
        };
        // The codes filled in above would be granted with all tables in place, so the dropped
        // table is the only cause of the refusal.
        EXPECT_FALSE(c.dbl ? sfvtx_DoubleSupervisorOverride("KWP", 6) : sfvtx_SupervisorOverride("KWP", 5));
        EXPECT_EQ(rec.errorNumbers(), c.errors);
        // Entry 0 is the supervisor dialog itself and entry 1 the first error. Where two errors
        // are expected, the message checked is therefore the failed read and not the missing
        // rights that follow.
        ASSERT_GE(rec.shown.size(), 2u);
        const auto& f = rec.shown[1].fields;
        EXPECT_TRUE(f.value("xMessage").toString().startsWith(QStringLiteral("\r") + c.message + QStringLiteral("\r")))
            << f.value("xMessage").toString().toStdString();
        EXPECT_EQ(f.value("xPrgName").toString(), c.program);
        EXPECT_EQ(f.value("xRoutine").toString(), c.routine);
    }
}

} // namespace
