// The start-up chain of the main window, step by step, on real embedded
// databases and a real refused loopback port; dialogs are recorded.

#include "platform/db/Connection.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/TfrmMAIN000.h"
#include "tests/support/Corpus.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <fstream>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;

class Startup : public ::testing::Test {
protected:
    void SetUp() override
    {
        oldCwd = QDir::currentPath();
        Session = TSession{};
        cData = new TcData;
        gData = new TgData;
        sData = new TsData;
        tData = new TtData;
    }
    void TearDown() override
    {
        QDir::setCurrent(oldCwd);
        delete cData;
        delete gData;
        delete sData;
        delete tData;
        cData = nullptr;
        gData = nullptr;
        sData = nullptr;
        tData = nullptr;
    }

    void writeIni(const std::string& text)
    {
        std::ofstream(dir.path() / "vtxKWP.ini") << text;
        QDir::setCurrent(QString::fromStdString(dir.str()));
    }

    // A Common database with the suite's schema and, when asked, the service row.
    void makeCommon(bool serviceRow)
    {
        db::Connection c;
        ASSERT_TRUE(c.open(testsupport::embeddedConnString(dir.str(), "Common")));
        ASSERT_TRUE(c.execBatch(testsupport::readFile(std::filesystem::path(VTX_SUITE_DIR) / "schema" / "common.sql")));
        // The company database the service row names (empty will do).
        db::Connection company;
        ASSERT_TRUE(company.open(testsupport::embeddedConnString(dir.str(), "Company")));
        if (serviceRow) {
            ASSERT_TRUE(c.execBatch("INSERT INTO vcServices (Suite, SvrName, LocDBConnector, LocDBHost, LocDBDBase, LocDBUser, "
                                    "LocDBPswd, DefCO, DefBranch) VALUES ('VELTRIX', 'KWPSVR', 'SQLOLEDB.1', 'embedded:" +
                                    dir.str() + "', 'Company', 'sa', 'pw', '01', '001') ;"))
                << c.lastError().message;
        }
    }

    std::string goodIni()
    {
        return "[COMMON]\nConnector=SQLOLEDB.1\nHost=embedded:" + dir.str() + "\nUser=sa\nPswd=secret\nDBName=Common\n\n[Local]\nHost=embedded:" +
               dir.str() + "\nUser=sa\nPswd=secret\nDBName=Local\n";
    }

    // Lines of the shared log that name this test's database (other test
    // processes write the same log).
    int logLines(const QString& dbName) const
    {
        QFile f(logFile());
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        int n = 0;
        for (const QString& l : QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts))
            n += l.contains(dbName);
        return n;
    }

    // The log of the working folder the start-up ran in.
    QString logFile() const { return Session.Env.LogsDir + "DataCMN_Error.log"; }

    TempDir dir;
    QString oldCwd;
};

TEST_F(Startup, MissingSettingsFileInTheWorkingFolderStops)
{
    // A settings file in the program folder does not count.
    QString inProgramFolder = QCoreApplication::applicationDirPath() + "/vtxKWP.ini";
    QFile f(inProgramFolder);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[COMMON]\nHost=embedded:/tmp\nDBName=x\n");
    f.close();
    QDir::setCurrent(QString::fromStdString(dir.str()));

    DialogRecorder rec;
    TfrmMAIN000 w;
    EXPECT_FALSE(w.FormShow());
    QFile::remove(inProgramFolder);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"500001"});
    EXPECT_EQ(rec.shown[0].fields.value("xMessage").toString(), "\rINI Settings NOT FOUND");
    EXPECT_EQ(rec.shown[0].fields.value("xPrgName").toString(), "MAIN000");
    EXPECT_EQ(rec.shown[0].fields.value("xRoutine").toString(), "FormShow");
    EXPECT_FALSE(cData->VeltrixCommon.isConnected());
    // A folder without the settings file gets no working folders.
    EXPECT_EQ(QDir(QString::fromStdString(dir.str())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

TEST_F(Startup, EmptyCommonSectionIsRefusedOnceWithoutRetry)
{
    writeIni("[COMMON]\n\n[Local]\nHost=x\n");
    DialogRecorder rec;
    TfrmMAIN000 w;
    EXPECT_FALSE(w.FormShow());
    ASSERT_EQ(rec.errorNumbers(), QStringList{"CMN-003"});
    QString msg = rec.shown[0].fields.value("xMessage").toString();
    EXPECT_TRUE(msg.contains("Database host cannot be empty.")) << msg.toStdString();
    EXPECT_GE(logLines("Unexpected error connecting to database \"\": Database host cannot be empty."), 1);
}

TEST_F(Startup, UnreachableCommonDatabaseIsTriedThreeTimes)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    quint16 port = probe.serverPort();
    probe.close(); // nothing listens there now
    // A name of this run only: the log is shared and kept between runs.
    const QString dbName = "VTXUnreachable" + QString::number(QDateTime::currentMSecsSinceEpoch());
    writeIni("[COMMON]\nHost=127.0.0.1," + std::to_string(port) + "\nUser=sa\nPswd=secret\nDBName=" + dbName.toStdString() + "\n");
    DialogRecorder rec;
    TfrmMAIN000 w;
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(w.FormShow());
    EXPECT_GE(t.elapsed(), 1900); // two waits of 1 s between three attempts
    EXPECT_EQ(rec.errorNumbers(), (QStringList{"CMN-002", "CMN-002", "CMN-002"}));
    EXPECT_EQ(logLines(dbName), 3);
    QFile f(logFile());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString log = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(log.contains(" | DataCMN.ConnectDB_Common | ErrorCode: ")) << log.toStdString();
    EXPECT_FALSE(log.contains("secret")); // no password in the log
    for (const auto& s : rec.shown)
        EXPECT_FALSE(s.fields.value("xMessage").toString().contains("secret"));
}

TEST_F(Startup, MissingServiceRowStops)
{
    makeCommon(false);
    writeIni(goodIni());
    DialogRecorder rec;
    TfrmMAIN000 w;
    EXPECT_FALSE(w.FormShow());
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    EXPECT_EQ(rec.shown.back().fields.value("xMessage").toString(), "\rSystem Error : Database Settings NOT FOUND");
}

TEST_F(Startup, GoodSettingsReachTheSignInAndCancelEndsSilently)
{
    makeCommon(true);
    writeIni(goodIni());
    // The program's title from the Common database.
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    {
        db::Connection c;
        ASSERT_TRUE(c.open(testsupport::embeddedConnString(dir.str(), "Common")));
        ASSERT_TRUE(c.execBatch("INSERT INTO vcMainMenu (Suite, MenuSeq, PgmName, DisplayName) VALUES ('VELTRIX', 1, '" +
                                exe.toStdString() + "', 'VELTRIX : Remote Trade Desk (test)') ;"));
    }
    const QString appName = QCoreApplication::applicationName();
    DialogRecorder rec;
    rec.replies = {"CANCEL"};
    TfrmMAIN000 w;
    bool finished = false, signedIn = true;
    QObject::connect(&w, &TfrmMAIN000::startupFinished, [&](bool ok) {
        finished = true;
        signedIn = ok;
    });
    EXPECT_FALSE(w.FormShow());
    EXPECT_TRUE(finished);
    EXPECT_FALSE(signedIn);
    ASSERT_EQ(rec.shown.size(), 1u) << rec.shown.front().code.toStdString();
    EXPECT_EQ(rec.shown[0].code, "KWP999");
    EXPECT_EQ(rec.shown[0].fields.value("xDefCO").toString(), "01");
    EXPECT_EQ(rec.shown[0].fields.value("xDBname").toString(), "Company");
    // The session took the settings file and the version was registered.
    EXPECT_EQ(Session.CommonDB.DBName, "Common");
    EXPECT_EQ(Session.CommonDB.Connector, "SQLOLEDB.1");
    EXPECT_EQ(Session.Env.ModCode, "KWP");
    EXPECT_EQ(Session.User.UserCode, "KWPUSER");
    EXPECT_TRUE(gData->Veltrix.isConnected());
    // The working folders are made once the settings file is found.
    for (const char* f : {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"})
        EXPECT_TRUE(QFileInfo(QString::fromStdString(dir.str()) + "/" + f).isDir()) << f;
    // The program's title becomes the application's title, never a display
    // name that Qt would add to every window's title: the frame's title is
    // its own.
    EXPECT_EQ(w.windowTitle(), "Remote Trade Desk");
    EXPECT_EQ(QCoreApplication::applicationName(), "VELTRIX : Remote Trade Desk (test)");
    QCoreApplication::setApplicationName("probe");
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), "probe") << "a display name was set";
    QCoreApplication::setApplicationName(appName);
    db::Connection c;
    ASSERT_TRUE(c.open(testsupport::embeddedConnString(dir.str(), "Common")));
    auto r = c.query("SELECT Version FROM vcVersions WHERE Suite = 'VELTRIX'");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->recordCount(), 1u);
    EXPECT_EQ(QString::fromStdString(r->value(0, "Version").toString()), Session.Env.EXEVersion);
}

TEST_F(Startup, EscapeAsksBeforeClosing)
{
    DialogRecorder rec;
    rec.replies = {"NO", "YES"};
    TfrmMAIN000 w;
    w.acExitExecute();
    EXPECT_FALSE(w.isClosed());
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_EQ(rec.shown[0].code, "CMN004");
    EXPECT_EQ(rec.shown[0].fields.value("xTitle").toString(), "Customer Orders");
    EXPECT_EQ(rec.shown[0].fields.value("xMessage").toString(), "\rExit from the System?");
    w.acExitExecute();
    EXPECT_TRUE(w.isClosed());
}

} // namespace
