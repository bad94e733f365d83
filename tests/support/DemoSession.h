#pragma once
// The demo databases (fixed today, pinned clock) for tests of the customer
// screens, the order road and the output: one demo is built per test process
// (per variant, when a fixture adds rows of its own), with its local database
// brought up to date by a first sign-in; every test works on a copy. The
// customer signs in through the real sign-in dialog, or through the main
// window's own start-up. Forms a test opens are tracked and closed at its end.

#include "platform/db/Connection.h"
#include "screens/ModuleForms.h"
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
#include <QPointer>
#include <QSize>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace testsupport {

class DemoSession : public ::testing::Test {
protected:
    static constexpr const char* kToday = "2026/12/17";

    // A fixture whose tests need more rows in the demo names its variant
    // and adds them here; they go into the template before the first sign-in.
    virtual std::string demoVariant() const { return "demo"; }
    virtual void extendDemo(const std::string& /*folder*/) {}

    void SetUp() override
    {
        suite::registerProcedures();
        oldCwd = QDir::currentPath();
        static int runs = 0;
        run = ++runs;
        appDir = QString::fromStdString((dir.path() / ("app" + std::to_string(run))).string()) + "/";
        static std::map<std::string, std::unique_ptr<TempDir>> templates;
        std::unique_ptr<TempDir>& templateDir = templates[demoVariant()];
        const bool built = templateDir != nullptr;
        if (!built)
            templateDir = std::make_unique<TempDir>();
        const std::filesystem::path templ = templateDir->path() / "demo";
        if (!built) {
            createModules();
            const suite::DemoOutcome demo = suite::buildDemo(templ.string(), kToday, true);
            ASSERT_TRUE(demo.ok) << demo.error;
            ASSERT_NO_FATAL_FAILURE(extendDemo(templ.string()));
            signInAt(templ.string(), "ACC001", "GREEN01");
            deleteModules();
        }
        ASSERT_NO_FATAL_FAILURE(copyDemo(templ, folder()));
        createModules();
    }
    void TearDown() override
    {
        closeAll();
        QDir::setCurrent(oldCwd);
        deleteModules();
    }

    static void createModules() { createDataModules(); }
    static void deleteModules() { deleteDataModules(); }

    std::string folder() const { return (dir.path() / ("demo" + std::to_string(run))).string(); }
    QString host() const { return QString::fromStdString("embedded:" + folder()); }

    // Statements and reads on a company database through a connection of the
    // test's own (the copy's unless another folder is named).
    static void execAt(const std::string& where, const QString& sql)
    {
        db::Connection c;
        ASSERT_TRUE(c.open(suite::demoConnectionString(where, suite::kDemoCompanyDB)));
        ASSERT_TRUE(c.execBatch(sql.toStdString())) << c.lastError().message << "\n" << sql.toStdString();
    }
    void exec(const QString& sql) { execAt(folder(), sql); }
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

    // The session as the main window leaves it, then the real sign-in dialog.
    // Answers the dialog's result ("OK" when signed in). With a recorder of
    // the test's own the refusals are the test's to check; without one the
    // sign-in must succeed.
    QString signIn(const QString& account, const QString& password, DialogRecorder* errors = nullptr)
    {
        return signInAt(folder(), account, password, errors);
    }

    QString signInAt(const std::string& where, const QString& account, const QString& password,
                     DialogRecorder* errors = nullptr)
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
        EXPECT_TRUE(cData->ConnectDB_Common());
        EXPECT_TRUE(
            gData->ConnectDB_VTX("SQLOLEDB.1", h, suite::kDemoCompanyDB, suite::kDemoDBUser, suite::kDemoDBPassword));
        // One recorder at a time holds the modal seam.
        std::optional<DialogRecorder> own;
        if (!errors)
            own.emplace();
        DialogRecorder& rec = errors ? *errors : *own;
        TfrmKWP999 dlg;
        signInThroughDialog(rec, dlg, h, suite::kDemoCompanyDB, account, password);
        rec.onShow = nullptr;
        if (!errors) {
            EXPECT_EQ(dlg.xReturn, "OK") << shownCodes(rec).toStdString();
            EXPECT_EQ(Session.Customer.Account, account.toUpper());
        }
        return dlg.xReturn;
    }

    // The program's own start: the main window is shown, its start-up chain
    // signs the account in through the recorded sign-in dialog.
    void startMain(TfrmMAIN000& main, DialogRecorder& rec, const QString& account = "ACC001",
                   const QString& password = "GREEN01", QSize size = QSize(1024, 768))
    {
        QDir::setCurrent(QString::fromStdString(folder()));
        rec.onShow = [this, &rec, account, password](TModalForm& m) {
            auto* dlg = qobject_cast<TfrmKWP999*>(&m);
            if (!dlg)
                return;
            Session.Env.AppDir = appDir;
            Session.Env.LogsDir = appDir + "LOGS/";
            typeSignIn(*dlg, account, password);
            rec.replies.push_front(DialogRecorder::kDriven);
        };
        bool finished = false, signedIn = false;
        QObject::connect(&main, &TfrmMAIN000::startupFinished, [&](bool ok) {
            finished = true;
            signedIn = ok;
        });
        main.resize(size);
        main.show();
        for (int i = 0; i < 3000 && !finished; ++i)
            QTest::qWait(10);
        rec.onShow = nullptr;
        ASSERT_TRUE(finished && signedIn) << shownCodes(rec).toStdString();
        ASSERT_EQ(Session.Customer.Account, account.toUpper());
        rec.shown.clear();
    }

    // Ends the run as closing the program does, and starts a fresh one.
    void signOut()
    {
        closeAll();
        deleteModules();
        createModules();
    }

    // A module's window as the menu opens it, shown and tracked.
    template <class Form>
    Form* openModule(const QString& code, const QString& title)
    {
        auto* f = qobject_cast<Form*>(smdi_CreateModuleForm(code, title));
        EXPECT_NE(f, nullptr) << code.toStdString();
        if (!f)
            return nullptr;
        track(f);
        f->show();
        return f;
    }

    template <class Form>
    Form* track(Form* f)
    {
        forms << f;
        return f;
    }

    void closeAll()
    {
        for (const QPointer<QWidget>& f : forms)
            if (f)
                f->close();
        processDeletes();
        forms.clear();
    }

    static void processDeletes()
    {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The forms a recorder saw, with the error numbers and texts of the error dialogs.
    static QString shownCodes(const DialogRecorder& rec)
    {
        QStringList out;
        for (const auto& s : rec.shown)
            out << s.code + QLatin1Char(' ') + s.fields.value(QStringLiteral("xErrorNo")).toString() +
                       QLatin1Char(' ') + s.fields.value(QStringLiteral("xMessage")).toString().trimmed();
        return out.join(QStringLiteral(" | "));
    }

    TempDir dir;
    int run = 0;
    QString oldCwd, appDir;
    QList<QPointer<QWidget>> forms;
};

} // namespace testsupport
