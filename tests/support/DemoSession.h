#pragma once
// The demo databases (fixed today, pinned clock) for tests of the customer
// screens and the output: one demo is built per test process, with its local
// database brought up to date by a first sign-in; every test works on a copy.
// The customer signs in through the real sign-in dialog, or through the main
// window's own start-up.

#include "platform/db/Connection.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmKWP999.h"
#include "session/TfrmMAIN000.h"
#include "suite/demo/DemoBuilder.h"
#include "suite/procedures/SuiteProcedures.h"
#include "tests/support/Corpus.h"
#include "tests/support/DemoCopy.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/SignInDialog.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace testsupport {

class DemoSession : public ::testing::Test {
protected:
    static constexpr const char* kToday = "2026/12/17";

    void SetUp() override
    {
        suite::registerProcedures();
        oldCwd = QDir::currentPath();
        appDir = QString::fromStdString((dir.path() / "app").string()) + "/";
        static TempDir templateDir;
        static bool built = false;
        const std::filesystem::path templ = templateDir.path() / "demo";
        if (!built) {
            createModules();
            const suite::DemoOutcome demo = suite::buildDemo(templ.string(), kToday, true);
            ASSERT_TRUE(demo.ok) << demo.error;
            signInAt(templ.string(), "ACC001", "GREEN01");
            deleteModules();
            built = true;
        }
        ASSERT_NO_FATAL_FAILURE(testsupport::copyDemo(templ, folder()));
        createModules();
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCwd);
        deleteModules();
    }

    static void createModules() { testsupport::createDataModules(); }
    static void deleteModules() { testsupport::deleteDataModules(); }

    std::string folder() const { return (dir.path() / "demo").string(); }
    QString host() const { return QString::fromStdString("embedded:" + folder()); }

    // Statements and reads on the company database through a connection of
    // the test's own.
    void exec(const QString& sql)
    {
        db::Connection c;
        ASSERT_TRUE(c.open(suite::demoConnectionString(folder(), suite::kDemoCompanyDB)));
        ASSERT_TRUE(c.execBatch(sql.toStdString())) << c.lastError().message << "\n" << sql.toStdString();
    }
    db::Result rows(const std::string& sql)
    {
        db::Connection c;
        EXPECT_TRUE(c.open(suite::demoConnectionString(folder(), suite::kDemoCompanyDB)));
        auto r = c.query(sql);
        EXPECT_TRUE(r.has_value()) << c.lastError().message << "\n" << sql;
        return r ? *r : db::Result{};
    }
    QString ask(const std::string& sql)
    {
        db::Result r = rows(sql);
        return r.empty() ? QString() : QString::fromStdString(r.value(0, std::size_t{0}).toString());
    }
    // Reads on the session's company connection (which sees its temp tables).
    db::Result sessionRows(const std::string& sql)
    {
        auto r = gData->Veltrix.query(sql);
        EXPECT_TRUE(r.has_value()) << gData->Veltrix.lastError().message << "\n" << sql;
        return r ? *r : db::Result{};
    }

    void signIn(const QString& account, const QString& password) { signInAt(folder(), account, password); }

    // The session as the main window leaves it, then the real sign-in dialog.
    void signInAt(const std::string& where, const QString& account, const QString& password)
    {
        const QString h = QString::fromStdString("embedded:" + where);
        Session.Env.ModCode = "KWP";
        Session.Env.Suite = "VELTRIX";
        Session.User.UserCode = "KWPUSER";
        sg_InitGlobals();
        sfvtx_CreateMemTables();
        Session.Env.AppDir = appDir;
        Session.Env.LogsDir = appDir + "LOGS/";
        Session.Env.SysUserPswd = "PLAVIND";
        Session.CommonDB = {"SQLOLEDB.1", h, suite::kDemoCommonDB, suite::kDemoDBUser, suite::kDemoDBPassword};
        Session.LocalDB = {"SQLOLEDB.1", h, suite::kDemoLocalDB, suite::kDemoDBUser, suite::kDemoDBPassword};
        ASSERT_TRUE(cData->ConnectDB_Common());
        ASSERT_TRUE(
            gData->ConnectDB_VTX("SQLOLEDB.1", h, suite::kDemoCompanyDB, suite::kDemoDBUser, suite::kDemoDBPassword));
        DialogRecorder rec;
        TfrmKWP999 dlg;
        signInThroughDialog(rec, dlg, h, suite::kDemoCompanyDB, account, password);
        ASSERT_EQ(dlg.xReturn, "OK");
        ASSERT_EQ(Session.Customer.Account, account.toUpper());
    }

    // The program's own start: the main window is shown, its start-up chain
    // signs the account in through the recorded sign-in dialog.
    void startMain(TfrmMAIN000& main, DialogRecorder& rec, const QString& account = "ACC001",
                   const QString& password = "GREEN01")
    {
        QDir::setCurrent(QString::fromStdString(folder()));
        rec.replies = {"OK"};
        rec.onShow = [this, account, password](TModalForm& m) {
            auto* dlg = qobject_cast<TfrmKWP999*>(&m);
            if (!dlg)
                return;
            Session.Env.AppDir = appDir;
            Session.Env.LogsDir = appDir + "LOGS/";
            dlg->show();
            QTest::keyClicks(dlg->edUserCode, account);
            QTest::keyClicks(dlg->edUserPswd, password);
        };
        bool finished = false, signedIn = false;
        QObject::connect(&main, &TfrmMAIN000::startupFinished, [&](bool ok) {
            finished = true;
            signedIn = ok;
        });
        main.resize(1024, 768);
        main.show();
        for (int i = 0; i < 3000 && !finished; ++i)
            QTest::qWait(10);
        rec.onShow = nullptr;
        ASSERT_TRUE(finished && signedIn);
        ASSERT_EQ(Session.Customer.Account, account.toUpper());
        rec.shown.clear();
    }

    static void processDeletes()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TempDir dir;
    QString oldCwd, appDir;
};

} // namespace testsupport
