#pragma once
// The demo databases (fixed today, pinned clock) for the customer's own
// screens: statement, statement report and account details. One demo is
// built per process (its local database brought up to date by a first
// sign-in); each test works on a copy. Customers sign in through the real
// sign-in dialog; dialogs are recorded and answered.

#include "platform/db/Connection.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSession.h"
#include "session/dialogs/TfrmKWP999.h"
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
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

// Readable QString values in failure messages.
static void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace accounttests {

namespace fs = std::filesystem;
using testsupport::DialogRecorder;
using testsupport::TempDir;

inline const char* const kToday = "2026/12/17";

// What a recorded form showed, in one line.
inline QString describe(const testsupport::ShownForm& s)
{
    if (s.code == QLatin1String("CMN001"))
        return "CMN001 " + s.fields.value("xErrorNo").toString() + " " + s.fields.value("xMessage").toString().trimmed();
    if (s.code == QLatin1String("CMN002") || s.code == QLatin1String("CMN003"))
        return s.code + " " + s.fields.value("xMessage").toString();
    return s.code;
}

inline QStringList described(const DialogRecorder& rec, std::size_t from = 0)
{
    QStringList out;
    for (std::size_t i = from; i < rec.shown.size(); ++i)
        out << describe(rec.shown[i]);
    return out;
}

inline QString corpusText(const char* file, const std::string& name)
{
    for (const auto& e : testsupport::parseCorpus(fs::path(VTX_TESTS_DIR) / "corpus" / file))
        if (e.name == name)
            return QString::fromStdString(e.sql);
    ADD_FAILURE() << "no corpus entry " << name;
    return {};
}

// The text without trailing blanks (the corpus keeps none).
inline QString rtrim(QString s)
{
    while (s.endsWith(' '))
        s.chop(1);
    return s;
}

// A query's SQL lines as the corpus keeps a query: joined by line feeds.
inline QString queryText(const QStringList& lines)
{
    return rtrim(lines.join('\n'));
}

inline void processDeletes()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class AccountScreensFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        suite::registerProcedures();
        oldCwd = QDir::currentPath();
        static int runs = 0;
        run = ++runs;
        appDir = QString::fromStdString((dir.path() / ("app" + std::to_string(run))).string()) + "/";
        static TempDir templateDir;
        static bool built = false;
        const fs::path templ = templateDir.path() / "demo";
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
        closeAll();
        QDir::setCurrent(oldCwd);
        deleteModules();
    }

    static void createModules() { testsupport::createDataModules(); }
    static void deleteModules() { testsupport::deleteDataModules(); }

    std::string folder() const { return (dir.path() / ("demo" + std::to_string(run))).string(); }
    QString host() const { return QString::fromStdString("embedded:" + folder()); }

    // Statements on the copy's company database through a connection of the test's own.
    void exec(const QString& sql)
    {
        db::Connection c;
        ASSERT_TRUE(c.open(suite::demoConnectionString(folder(), suite::kDemoCompanyDB)));
        ASSERT_TRUE(c.execBatch(sql.toStdString())) << c.lastError().message << "\n" << sql.toStdString();
    }
    QString ask(const std::string& sql)
    {
        db::Connection c;
        EXPECT_TRUE(c.open(suite::demoConnectionString(folder(), suite::kDemoCompanyDB)));
        auto r = c.query(sql);
        EXPECT_TRUE(r.has_value()) << c.lastError().message << "\n" << sql;
        return !r || r->empty() ? QString() : QString::fromStdString(r->value(0, std::size_t{0}).toString());
    }

    // The session as the main window leaves it, then the real sign-in dialog.
    // Answers the dialog's result ("OK" when signed in).
    QString signIn(const QString& account, const QString& password, DialogRecorder* errors = nullptr)
    {
        return signInAt(folder(), account, password, errors);
    }

    QString signInAt(const std::string& folder, const QString& account, const QString& password,
                     DialogRecorder* errors = nullptr)
    {
        const QString host = QString::fromStdString("embedded:" + folder);
        Session.Env.ModCode = "KWP";
        Session.Env.Suite = "VELTRIX";
        Session.User.UserCode = "KWPUSER";
        sg_InitGlobals();
        sfvtx_CreateMemTables();
        Session.Env.AppDir = appDir;
        Session.Env.LogsDir = appDir + "LOGS/";
        Session.Env.SysUserPswd = "PLAVIND";
        Session.CommonDB = {"SQLOLEDB.1", host, suite::kDemoCommonDB, suite::kDemoDBUser, suite::kDemoDBPassword};
        Session.LocalDB = {"SQLOLEDB.1", host, suite::kDemoLocalDB, suite::kDemoDBUser, suite::kDemoDBPassword};
        EXPECT_TRUE(cData->ConnectDB_Common());
        EXPECT_TRUE(gData->ConnectDB_VTX("SQLOLEDB.1", host, suite::kDemoCompanyDB, suite::kDemoDBUser,
                                         suite::kDemoDBPassword));
        // One recorder at a time holds the modal seam.
        std::optional<DialogRecorder> own;
        if (!errors)
            own.emplace();
        DialogRecorder& rec = errors ? *errors : *own;
        TfrmKWP999 dlg;
        testsupport::signInThroughDialog(rec, dlg, host, suite::kDemoCompanyDB, account, password);
        rec.onShow = nullptr;
        if (!errors) {
            EXPECT_EQ(dlg.xReturn, "OK") << described(rec).join(" | ").toStdString();
        }
        return dlg.xReturn;
    }

    // Ends the run as closing the program does, and starts a fresh one.
    void signOut()
    {
        closeAll();
        deleteModules();
        createModules();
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

    TempDir dir;
    int run = 0;
    QString oldCwd, appDir;
    QList<QPointer<QWidget>> forms;
};

} // namespace accounttests
