// The data modules on real databases: embedded databases in a temp folder,
// refused loopback ports for servers that are not there, and the dialog
// recorder in place of the error dialogs.

#include "platform/db/ConnectionString.h"
#include "platform/db/LayerSettings.h"
#include "session/data/DataCMN.h"
#include "session/data/DataSYS.h"
#include "session/data/DataTIL.h"
#include "session/data/DataShared.h"
#include "session/data/DataVTX.h"
#include "session/SysFuncGlobal.h"
#include "session/SysSession.h"

#include "tests/support/DialogRecorder.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/TdsStub.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using testsupport::closedPort;
using testsupport::DialogRecorder;
using testsupport::TempDir;

const QString kPassword = QStringLiteral("Pw-7f3Qx!");


QString refusedHost()
{
    return QStringLiteral("127.0.0.1,") + QString::number(closedPort());
}

QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct LogLine {
    QString unitRoutine;
    int code = 0;
    QString message;
};

// "yyyy-mm-dd hh:nn:ss | Unit.Routine | ErrorCode: n | message"
std::optional<LogLine> parseLogLine(const QString& line)
{
    static const QRegularExpression re(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\| ([A-Za-z]+\\.[A-Za-z_]+) \\| ErrorCode: (-?\\d+) \\| (.*)$"));
    auto m = re.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return LogLine{m.captured(1), m.captured(2).toInt(), m.captured(3)};
}

// The driver's own code and text for a failed connect to this string.
db::Error driverError(const QString& connStr)
{
    db::Connection c;
    c.open(connStr.toStdString());
    return c.lastError();
}

class DataModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Session;
        root_ = QString::fromStdString(tmp_.str()) + QLatin1Char('/');
        Session.Env.AppDir = root_;
        Session.Env.LogsDir = root_ + QStringLiteral("LOGS/");
        Session.Env.ExeName = QStringLiteral("vtxKWP.exe");
        Session.LastError = TLastError{};
        Session.SQLBatch1.clear();
        Session.SQLBatch2.clear();
        Session.CommonDB = {QStringLiteral("SQLOLEDB.1"), embeddedHost(), QStringLiteral("VeltrixCommon"),
                            QStringLiteral("sa"), kPassword};
        Session.LocalDB = {QStringLiteral("SQLOLEDB.1"), embeddedHost(), QStringLiteral("VeltrixTILL"),
                           QStringLiteral("sa"), kPassword};
        // The Common, company and remote databases exist before the program
        // connects; only the local one is the program's to make.
        for (const char* name : {"VeltrixCommon", "Veltrix", "VeltrixControl"}) {
            db::Connection c;
            ASSERT_TRUE(c.open(testsupport::embeddedConnString((root_ + QStringLiteral("db")).toStdString(), name)));
        }
    }
    void TearDown() override
    {
        dm_SetAttemptWaitHook({});
        Session = saved_;
    }

    QString embeddedHost() const { return QStringLiteral("embedded:") + root_ + QStringLiteral("db"); }
    QString cmnLog() const { return Session.Env.LogsDir + QStringLiteral("DataCMN_Error.log"); }
    QString vtxLog() const { return Session.Env.LogsDir + QStringLiteral("DataVTX_Error.log"); }

    // Every dialog and log line of the test, checked for the password.
    void expectNoPasswordShown(const DialogRecorder& rec)
    {
        for (const auto& s : rec.shown)
            for (auto it = s.fields.begin(); it != s.fields.end(); ++it)
                EXPECT_FALSE(it.value().toString().contains(kPassword)) << it.key().toStdString();
        EXPECT_FALSE(readText(cmnLog()).contains(kPassword));
        EXPECT_FALSE(readText(vtxLog()).contains(kPassword));
    }

    TempDir tmp_;
    QString root_;
    TSession saved_;
};

QString field(const testsupport::ShownForm& f, const char* name)
{
    return f.fields.value(QString::fromLatin1(name)).toString();
}

// A connect dialog: the reason as its text and the advice once, in the
// suggestion pane.
void expectConnectDialog(const testsupport::ShownForm& f, const QString& message, const QString& comment)
{
    EXPECT_EQ(field(f, "xMessage"), QLatin1Char('\r') + message);
    EXPECT_EQ(field(f, "xComment"), QLatin1Char('\r') + comment);
    EXPECT_TRUE(f.fields.value(QStringLiteral("Suggestions")).toBool());
    const QString all = field(f, "xMessage") + field(f, "xComment");
    EXPECT_EQ(all.count(comment), 1) << all.toStdString();
}

// --- Common database ----------------------------------------------------------

TEST_F(DataModules, CommonUnreachableShowsThreeDialogsASecondApartAndLogsDriverCode)
{
    Session.CommonDB.Host = refusedHost();
    const db::Error expected = driverError(sg_BuildConnectionString(
        QStringLiteral("SQLOLEDB.1"), Session.CommonDB.Host, Session.CommonDB.DBName, Session.CommonDB.User,
        Session.CommonDB.Pswd));
    ASSERT_TRUE(expected.isSet());

    TcData cd;
    DialogRecorder rec;
    QElapsedTimer clock;
    std::vector<qint64> shownAt;
    bool eventRanDuringWait = false;
    rec.onShow = [&](TModalForm&) {
        shownAt.push_back(clock.elapsed());
        if (shownAt.size() == 1)
            QTimer::singleShot(100, [&] { eventRanDuringWait = true; });
    };
    clock.start();
    EXPECT_FALSE(cd.ConnectDB_Common());

    EXPECT_EQ(rec.errorNumbers(), (QStringList{"CMN-002", "CMN-002", "CMN-002"}));
    ASSERT_EQ(shownAt.size(), 3u);
    // The real wait between attempts, which keeps the event loop running.
    EXPECT_GE(shownAt[1] - shownAt[0], 900);
    EXPECT_GE(shownAt[2] - shownAt[1], 900);
    EXPECT_TRUE(eventRanDuringWait);
    EXPECT_FALSE(cd.VeltrixCommon.isConnected());

    const QString message = QStringLiteral("Failed to connect to database \"VeltrixCommon\": ") +
                            QString::fromStdString(expected.message);
    for (const auto& s : rec.shown) {
        EXPECT_EQ(field(s, "xPrgName"), "DataCMN");
        EXPECT_EQ(field(s, "xRoutine"), "ConnectDB_Common");
        expectConnectDialog(s, message,
                            QStringLiteral("Please check your network connection, SQL Server configuration, or contact "
                                           "your database administrator."));
    }

    const QStringList lines = readLines(cmnLog());
    ASSERT_EQ(lines.size(), 3);
    for (const QString& l : lines) {
        auto p = parseLogLine(l);
        ASSERT_TRUE(p) << l.toStdString();
        EXPECT_EQ(p->unitRoutine, "DataCMN.ConnectDB_Common");
        EXPECT_EQ(p->code, expected.nativeCode);
        EXPECT_EQ(p->message, message);
    }
    expectNoPasswordShown(rec);
}

TEST_F(DataModules, CommonRefusedSettingsShowOneDialogWithoutRetry)
{
    struct Case {
        const char* name;
        QString host, user, pswd;
        QString reason;
    };
    const Case cases[] = {
        {"empty host", QStringLiteral("  "), QStringLiteral("sa"), kPassword,
         QStringLiteral("Database host cannot be empty.")},
        {"user without password", embeddedHost(), QStringLiteral("sa"), QString(),
         QStringLiteral("Both username and password must be provided or both empty for trusted connection.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(cmnLog());
        Session.CommonDB.Host = c.host;
        Session.CommonDB.User = c.user;
        Session.CommonDB.Pswd = c.pswd;
        std::vector<int> waits;
        dm_SetAttemptWaitHook([&](int ms) { waits.push_back(ms); });

        TcData cd;
        DialogRecorder rec;
        EXPECT_FALSE(cd.ConnectDB_Common());
        EXPECT_EQ(rec.errorNumbers(), QStringList{"CMN-003"});
        EXPECT_TRUE(waits.empty());

        const QString message = QStringLiteral("Unexpected error connecting to database \"VeltrixCommon\": ") + c.reason;
        ASSERT_EQ(rec.shown.size(), 1u);
        expectConnectDialog(rec.shown[0], message,
                            QStringLiteral("Please contact your database administrator for assistance."));
        const QStringList lines = readLines(cmnLog());
        ASSERT_EQ(lines.size(), 1);
        auto p = parseLogLine(lines[0]);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->code, 0);
        EXPECT_EQ(p->message, message);
        EXPECT_TRUE(p->message.endsWith(c.reason));
    }
}

TEST_F(DataModules, CommonConnectsToEmbeddedAndEnablesHeartbeat)
{
    TcData cd;
    EXPECT_TRUE(cd.HeartbeatTimer.isActive());
    EXPECT_EQ(cd.HeartbeatTimer.interval(), 300000);

    cd.CloseDB_Common();
    EXPECT_FALSE(cd.HeartbeatTimer.isActive());

    DialogRecorder rec;
    Session.LastError.Message = QStringLiteral("old");
    Session.LastError.Comment = QStringLiteral("old");
    ASSERT_TRUE(cd.ConnectDB_Common());
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_TRUE(cd.VeltrixCommon.isConnected());
    EXPECT_TRUE(cd.VeltrixCommon.isEmbedded());
    EXPECT_TRUE(cd.HeartbeatTimer.isActive());
    EXPECT_TRUE(Session.LastError.Message.isEmpty());
    EXPECT_TRUE(Session.LastError.Comment.isEmpty());
    EXPECT_FALSE(QFile::exists(cmnLog()));

    cd.vcQuery1.SQL = QStringList{QStringLiteral("SELECT 1 AS One")};
    ASSERT_TRUE(cd.vcQuery1.Open());
    cd.CloseDB_Common();
    EXPECT_FALSE(cd.HeartbeatTimer.isActive());
    EXPECT_FALSE(cd.vcQuery1.Active());
    EXPECT_FALSE(cd.VeltrixCommon.isConnected());
}

TEST_F(DataModules, HeartbeatKeepsAHealthyConnectionAndIgnoresAClosedOne)
{
    TcData cd;
    DialogRecorder rec;
    cd.HeartbeatTimerTimer(); // not connected: nothing happens
    EXPECT_FALSE(cd.VeltrixCommon.isConnected());
    EXPECT_TRUE(rec.shown.empty());

    ASSERT_TRUE(cd.ConnectDB_Common());
    // A session temp table lives as long as this very connection.
    ASSERT_TRUE(cd.VeltrixCommon.execBatch("CREATE TABLE #Marker (X int)"));
    cd.HeartbeatTimerTimer();
    EXPECT_TRUE(cd.VeltrixCommon.query("SELECT * FROM #Marker").has_value());
    EXPECT_FALSE(cd.vcUpdSQL.Active());
    EXPECT_EQ(cd.vcUpdSQL.SQL, QStringList{"SELECT 1 AS Heartbeat"});
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(DataModules, HeartbeatFailureReconnects)
{
    TcData cd;
    DialogRecorder rec;
    ASSERT_TRUE(cd.ConnectDB_Common());
    ASSERT_TRUE(cd.VeltrixCommon.execBatch("CREATE TABLE #Marker (X int)"));

    // The heartbeat's query meets a dead link while the module still counts
    // itself connected.
    db::Connection dead;
    cd.vcUpdSQL.Connection = &dead;
    cd.HeartbeatTimerTimer();
    cd.vcUpdSQL.Connection = &cd.VeltrixCommon;

    EXPECT_TRUE(cd.VeltrixCommon.isConnected());
    EXPECT_FALSE(cd.VeltrixCommon.query("SELECT * FROM #Marker").has_value()) << "a new connection was opened";
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_TRUE(cd.HeartbeatTimer.isActive());
}

TEST_F(DataModules, HeartbeatFailureWithServerGoneShowsTheConnectDialogs)
{
    TcData cd;
    DialogRecorder rec;
    ASSERT_TRUE(cd.ConnectDB_Common());
    Session.CommonDB.Host = refusedHost();
    std::vector<int> waits;
    dm_SetAttemptWaitHook([&](int ms) { waits.push_back(ms); });

    db::Connection dead;
    cd.vcUpdSQL.Connection = &dead;
    cd.HeartbeatTimerTimer();
    cd.vcUpdSQL.Connection = &cd.VeltrixCommon;

    EXPECT_EQ(rec.errorNumbers(), (QStringList{"CMN-002", "CMN-002", "CMN-002"}));
    EXPECT_EQ(waits, (std::vector<int>{1000, 1000}));
    EXPECT_FALSE(cd.VeltrixCommon.isConnected());
    EXPECT_EQ(readLines(cmnLog()).size(), 3);
}

// --- a server over ODBC (the scripted TDS server on 127.0.0.1) ---------------------

namespace tds = testsupport::tds;

QString stubHost(const tds::Stub& stub)
{
    return QStringLiteral("127.0.0.1,") + QString::number(stub.port());
}

int countEvents(const tds::Stub& stub, const std::string& prefix)
{
    int n = 0;
    for (const auto& e : stub.events())
        n += e.rfind(prefix, 0) == 0;
    return n;
}

TEST_F(DataModules, HeartbeatAgainstAServerThatWentSilentGivesUpInTimeAndReconnects)
{
    tds::Stub stub;
    std::atomic<int> heartbeats{0};
    stub.onBatch([&](const std::string& text) -> std::string {
        if (text != "SELECT 1 AS Heartbeat")
            return {};
        if (heartbeats++ == 0)
            return tds::Stub::kGoSilent;
        using namespace tds;
        return meta({cInt("Heartbeat")}) + row({vInt(1)}) + done(kCount, 1);
    });
    struct CheckTimeout {
        int saved = db::LayerSettings::instance().checkTimeoutSeconds;
        CheckTimeout() { db::LayerSettings::instance().checkTimeoutSeconds = 1; }
        ~CheckTimeout() { db::LayerSettings::instance().checkTimeoutSeconds = saved; }
    } checkTimeout;
    Session.CommonDB.Host = stubHost(stub);

    TcData cd;
    DialogRecorder rec;
    ASSERT_TRUE(cd.ConnectDB_Common()) << Session.LastError.Message.toStdString();
    ASSERT_FALSE(cd.VeltrixCommon.isEmbedded());

    // Should the heartbeat hang, the server ends the silence after a minute
    // so that the test itself ends (and fails).
    std::mutex m;
    std::condition_variable cv;
    bool finished = false, rescued = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished; })) {
            rescued = true;
            stub.releaseSilent();
        }
    });
    QElapsedTimer clock;
    clock.start();
    cd.HeartbeatTimerTimer();
    const qint64 took = clock.elapsed();
    {
        std::lock_guard<std::mutex> lock(m);
        finished = true;
    }
    cv.notify_all();
    watchdog.join();

    EXPECT_FALSE(rescued) << "the heartbeat blocked on the silent server";
    EXPECT_GE(took, 900);
    EXPECT_LT(took, 30000);
    // It noticed, and the module connected again without a word to the user.
    EXPECT_EQ(heartbeats, 1);
    EXPECT_EQ(countEvents(stub, "batch:SET ANSI_NULLS"), 2);
    EXPECT_TRUE(cd.VeltrixCommon.isConnected());
    EXPECT_TRUE(rec.shown.empty()) << rec.errorNumbers().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(cd.vcUpdSQL.CommandTimeout, 0) << "the other statements keep no time limit";

    cd.HeartbeatTimerTimer();
    EXPECT_EQ(heartbeats, 2);
    EXPECT_EQ(countEvents(stub, "batch:SET ANSI_NULLS"), 2);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(DataModules, APasswordTheServerEchoesReachesNeitherTheDialogsNorTheLog)
{
    tds::Stub stub;
    stub.onLogin([](const tds::Login& l) {
        return tds::error(18456, 14, "Login failed for user '" + l.user + "' (password '" + l.password + "').") +
            tds::done(tds::kErrorStatus, 0);
    });
    Session.CommonDB.Host = stubHost(stub);
    std::vector<int> waits;
    dm_SetAttemptWaitHook([&](int ms) { waits.push_back(ms); });

    TcData cd;
    DialogRecorder rec;
    EXPECT_FALSE(cd.ConnectDB_Common());
    EXPECT_EQ(stub.login().password, kPassword.toStdString());
    EXPECT_EQ(rec.errorNumbers(), (QStringList{"CMN-002", "CMN-002", "CMN-002"}));
    for (const auto& shown : rec.shown)
        EXPECT_TRUE(field(shown, "xMessage").contains("Login failed for user 'sa' (password '***').")) << field(shown, "xMessage").toStdString();
    const QStringList lines = readLines(cmnLog());
    ASSERT_EQ(lines.size(), 3);
    for (const QString& l : lines) {
        auto p = parseLogLine(l);
        ASSERT_TRUE(p) << l.toStdString();
        EXPECT_EQ(p->code, 18456);
        EXPECT_TRUE(p->message.contains("Login failed for user 'sa'")) << l.toStdString();
    }
    expectNoPasswordShown(rec);
}

// A settings value holding ";" or quotes is one value: a password can never
// name another database, on either backend.
TEST_F(DataModules, PasswordsHoldingSemicolonsOrQuotesNeverOpenAnotherDatabase)
{
    // A second "Veltrix" in another folder (with a ";" in its name), each
    // marked with its own name.
    const QString other = root_ + QStringLiteral("other;db");
    const auto mark = [](const QString& folder, const char* name) {
        db::Connection c;
        ASSERT_TRUE(c.open("Initial Catalog=Veltrix;Create If Missing=True;Data Source=" +
                           db::ConnectionString::quote("embedded:" + folder.toStdString()) + ";"))
            << c.lastError().message;
        ASSERT_TRUE(c.execBatch(std::string("CREATE TABLE Marker (Name nvarchar(10)) ; INSERT INTO Marker (Name) VALUES ('") +
                                name + "') ;"))
            << c.lastError().message;
    };
    mark(root_ + QStringLiteral("db"), "own");
    mark(other, "other");
    const QString injected = QStringLiteral("Data Source=embedded:") + other;
    const QString passwords[] = {
        QStringLiteral("x;") + injected,
        QStringLiteral("x\";") + injected + QStringLiteral(";y=\""),
        QStringLiteral("x';") + injected + QStringLiteral(";y='"),
        QStringLiteral("x'\";") + injected + QStringLiteral(";y=\"'"),
        QStringLiteral("{x;") + injected + QStringLiteral("}"),
        QStringLiteral("x}}y;") + injected + QStringLiteral("}"),
    };
    const auto markerOf = [](TgData& gd) {
        auto r = gd.Veltrix.query("SELECT Name FROM Marker");
        return r && r->recordCount() == 1 ? QString::fromStdString(r->value(0, "Name").toString()) : QString();
    };
    for (const QString& pswd : passwords) {
        SCOPED_TRACE(pswd.toStdString());
        DialogRecorder rec;
        // Embedded: the host named by the settings is the one opened.
        for (const char* connector : {"SQLOLEDB.1", "SQLODBC", "MSOLEDBSQL"}) {
            TgData gd;
            ASSERT_TRUE(gd.ConnectDB_VTX(QString::fromLatin1(connector), embeddedHost(), QStringLiteral("Veltrix"),
                                         QStringLiteral("sa"), pswd))
                << connector << " " << Session.LastError.Message.toStdString();
            EXPECT_EQ(markerOf(gd), "own") << connector;
        }
        // A folder with ";" in its name is a host like any other.
        TgData gd;
        ASSERT_TRUE(gd.ConnectDB_VTX(QStringLiteral("SQLOLEDB.1"), QStringLiteral("embedded:") + other,
                                     QStringLiteral("Veltrix"), QStringLiteral("sa"), pswd));
        EXPECT_EQ(markerOf(gd), "other");
        // ODBC (FreeTDS): the server gets the whole password, for the database named.
        for (const char* connector : {"SQLOLEDB.1", "MSOLEDBSQL"}) {
            tds::Stub stub;
            TgData server;
            ASSERT_TRUE(server.ConnectDB_VTX(QString::fromLatin1(connector), stubHost(stub), QStringLiteral("Veltrix"),
                                             QStringLiteral("sa"), pswd))
                << connector << " " << Session.LastError.Message.toStdString();
            EXPECT_FALSE(server.Veltrix.isEmbedded());
            EXPECT_EQ(stub.login().password, pswd.toStdString()) << connector;
            EXPECT_EQ(stub.login().user, "sa");
            EXPECT_EQ(stub.login().database, "Veltrix");
        }
        EXPECT_TRUE(rec.shown.empty()) << rec.errorNumbers().join(QLatin1Char(',')).toStdString();
    }
    // What FreeTDS cannot carry whole is refused, not cut into items.
    tds::Stub stub;
    TgData server;
    DialogRecorder rec;
    EXPECT_FALSE(server.ConnectDB_VTX(QStringLiteral("SQLOLEDB.1"), stubHost(stub), QStringLiteral("Veltrix"),
                                      QStringLiteral("sa"), QStringLiteral("x};Database=other")));
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_TRUE(field(rec.shown[0], "xMessage").contains("which the ODBC driver cannot take")) << field(rec.shown[0], "xMessage").toStdString();
    EXPECT_EQ(stub.login().password, "");
}

TEST_F(DataModules, CloseQueryCommonClosesOpenQueries)
{
    TcData cd;
    ASSERT_TRUE(cd.ConnectDB_Common());
    for (TQuery* q : {&cd.vcQuery1, &cd.vcLoadQuery1, &cd.vcImages}) {
        q->SQL = QStringList{QStringLiteral("SELECT 1 AS One")};
        ASSERT_TRUE(q->Open());
    }
    cd.Close_Query_Common();
    for (TQuery* q : cd.Queries())
        EXPECT_FALSE(q->Active()) << q->Name.toStdString();
    EXPECT_TRUE(cd.VeltrixCommon.isConnected());
}

// --- company and remote databases ---------------------------------------------

TEST_F(DataModules, CompanyEmptyConnectorIsRefused)
{
    for (const QString& connector : {QString(), QStringLiteral(" \t ")}) {
        QFile::remove(vtxLog());
        TgData gd;
        DialogRecorder rec;
        Session.CompanyDB.DBConnector = QStringLiteral("old");
        EXPECT_FALSE(gd.ConnectDB_VTX(connector, embeddedHost(), QStringLiteral("Veltrix"), QStringLiteral("sa"),
                                      kPassword));
        EXPECT_EQ(Session.CompanyDB.DBConnector, "");
        EXPECT_EQ(rec.errorNumbers(), QStringList{"VTX-001"});
        ASSERT_EQ(rec.shown.size(), 1u);
        expectConnectDialog(rec.shown[0], QStringLiteral("Database connector cannot be empty."),
                            QStringLiteral("Please specify a valid provider (e.g., SQLOLEDB, SQLNCLI)."));
        EXPECT_EQ(field(rec.shown[0], "xPrgName"), "DataVTX");
        EXPECT_EQ(field(rec.shown[0], "xRoutine"), "ConnectDB_VTX");
        const QStringList lines = readLines(vtxLog());
        ASSERT_EQ(lines.size(), 1);
        auto p = parseLogLine(lines[0]);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->unitRoutine, "DataVTX.ConnectDB_VTX");
        EXPECT_EQ(p->code, 1012);
        EXPECT_EQ(p->message, "Database connector cannot be empty.");
        EXPECT_FALSE(gd.Veltrix.isConnected());
    }
}

TEST_F(DataModules, CompanyConnectOutcomes)
{
    const QString refused = refusedHost();
    const db::Error driver = driverError(sg_BuildConnectionString(QStringLiteral("SQLOLEDB"), refused,
                                                                  QStringLiteral("Veltrix"), QStringLiteral("sa"),
                                                                  kPassword));
    struct Case {
        const char* name;
        QString connector, host, user, pswd;
        bool ok;
        QString code;     // dialog, "" for none
        int logCode;      // -1: no log line
        QString message;  // LastError.Message as logged
    };
    const Case cases[] = {
        {"embedded", QStringLiteral(" SQLOLEDB.1 "), embeddedHost(), QStringLiteral("sa"), kPassword, true, "", -1, ""},
        {"refused port", QStringLiteral("sqloledb"), refused, QStringLiteral("sa"), kPassword, false, "VTX-002",
         driver.nativeCode,
         QStringLiteral("Failed to connect to database \"Veltrix\": ") + QString::fromStdString(driver.message)},
        {"password without user", QStringLiteral("SQLOLEDB"), embeddedHost(), QString(), kPassword, false, "VTX-003", 0,
         QStringLiteral("Unexpected error connecting to database \"Veltrix\": Both username and password must be "
                        "provided or both empty for trusted connection.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(vtxLog());
        std::vector<int> waits;
        dm_SetAttemptWaitHook([&](int ms) { waits.push_back(ms); });
        TgData gd;
        DialogRecorder rec;
        EXPECT_EQ(gd.ConnectDB_VTX(c.connector, c.host, QStringLiteral("Veltrix"), c.user, c.pswd), c.ok);
        EXPECT_EQ(gd.Veltrix.isConnected(), c.ok);
        EXPECT_EQ(Session.CompanyDB.DBConnector, dm_Trim(c.connector));
        EXPECT_TRUE(waits.empty());
        // Applied on every attempt, before the string is built.
        const TConnectionDefaults& d = gd.ConnectionDefaults(gd.Veltrix);
        EXPECT_EQ(d.CommandTimeout, 30);
        EXPECT_EQ(d.ConnectionTimeout, 15);
        EXPECT_EQ(d.IsolationLevel, "ReadCommitted");
        EXPECT_EQ(d.Provider, "SQLOLEDB");
        if (c.code.isEmpty()) {
            EXPECT_TRUE(rec.shown.empty());
            EXPECT_FALSE(QFile::exists(vtxLog()));
            continue;
        }
        EXPECT_EQ(rec.errorNumbers(), QStringList{c.code});
        ASSERT_EQ(rec.shown.size(), 1u);
        EXPECT_TRUE(field(rec.shown[0], "xMessage").contains(c.message)) << field(rec.shown[0], "xMessage").toStdString();
        const QStringList lines = readLines(vtxLog());
        ASSERT_EQ(lines.size(), 1);
        auto p = parseLogLine(lines[0]);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->unitRoutine, "DataVTX.ConnectDB_VTX");
        EXPECT_EQ(p->code, c.logCode);
        EXPECT_EQ(p->message, c.message);
        expectNoPasswordShown(rec);
    }
}

TEST_F(DataModules, RemoteFirstAttemptSucceedsAtOnce)
{
    std::vector<int> waits;
    dm_SetAttemptWaitHook([&](int ms) { waits.push_back(ms); });
    TgData gd;
    DialogRecorder rec;
    EXPECT_TRUE(gd.ConnectDB_Remote(QStringLiteral("SQLOLEDB.1"), embeddedHost(), QStringLiteral("VeltrixControl"),
                                    QStringLiteral("sa"), kPassword));
    EXPECT_TRUE(gd.RemoteDB.isConnected());
    EXPECT_FALSE(gd.Veltrix.isConnected());
    EXPECT_TRUE(waits.empty());
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_FALSE(QFile::exists(vtxLog()));
    EXPECT_EQ(gd.ConnectionDefaults(gd.RemoteDB).CommandTimeout, 30);

    gd.remQuery1.SQL = QStringList{QStringLiteral("SELECT 1 AS One")};
    ASSERT_TRUE(gd.remQuery1.Open());
    gd.Close_Query_VTX();
    EXPECT_FALSE(gd.remQuery1.Active());
}

TEST_F(DataModules, RemoteUnreachableTriesThreeTimesWithGrowingWaits)
{
    const QString host = refusedHost();
    const db::Error driver = driverError(sg_BuildConnectionString(QStringLiteral("SQLOLEDB.1"), host,
                                                                  QStringLiteral("VeltrixControl"),
                                                                  QStringLiteral("sa"), kPassword));
    std::vector<int> waits;
    dm_SetAttemptWaitHook([&](int ms) { waits.push_back(ms); });
    TgData gd;
    DialogRecorder rec;
    EXPECT_FALSE(gd.ConnectDB_Remote(QStringLiteral("SQLOLEDB.1"), host, QStringLiteral("VeltrixControl"),
                                     QStringLiteral("sa"), kPassword));
    EXPECT_EQ(waits, (std::vector<int>{1000, 2000}));
    EXPECT_EQ(rec.errorNumbers(), QStringList{"VTX-010"});
    ASSERT_EQ(rec.shown.size(), 1u);
    const QString text = QString::fromStdString(driver.message);
    expectConnectDialog(rec.shown[0],
                        QStringLiteral("Failed to connect to remote database \"VeltrixControl\" after 3 attempts: ") + text,
                        QStringLiteral("Please check your network connection or contact your database administrator."));
    EXPECT_EQ(field(rec.shown[0], "xRoutine"), "ConnectDB_Remote");

    const QStringList lines = readLines(vtxLog());
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        auto p = parseLogLine(lines[i]);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->unitRoutine, "DataVTX.ConnectDB_Remote");
        EXPECT_EQ(p->code, driver.nativeCode);
        EXPECT_EQ(p->message, QStringLiteral("Connection attempt %1 failed: ").arg(i + 1) + text);
    }
    expectNoPasswordShown(rec);
}

TEST_F(DataModules, RemoteEmptyConnectorAndRefusedSettings)
{
    TgData gd;
    DialogRecorder rec;
    EXPECT_FALSE(gd.ConnectDB_Remote(QString(), embeddedHost(), QStringLiteral("VeltrixControl"), QString(), QString()));
    EXPECT_EQ(rec.errorNumbers(), QStringList{"VTX-009"});
    auto p = parseLogLine(readLines(vtxLog()).value(0));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->unitRoutine, "DataVTX.ConnectDB_Remote");
    EXPECT_EQ(p->code, 1013);
    EXPECT_EQ(p->message, "Database connector cannot be empty.");

    // Invalid settings reach the caller.
    rec.shown.clear();
    EXPECT_THROW(gd.ConnectDB_Remote(QStringLiteral("SQLOLEDB"), QString(), QStringLiteral("VeltrixControl"),
                                     QString(), QString()),
                 SettingsError);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(DataModules, CloseQueryVtxClosesQueriesOfBothConnectionsAndKeepsDataSets)
{
    TgData gd;
    ASSERT_TRUE(gd.ConnectDB_VTX(QStringLiteral("SQLOLEDB.1"), embeddedHost(), QStringLiteral("Veltrix"),
                                 QStringLiteral("sa"), kPassword));
    for (TQuery* q : gd.Queries()) {
        if (q == &gd.remQuery1)
            continue;
        q->SQL = QStringList{QStringLiteral("SELECT 1 AS One")};
        ASSERT_TRUE(q->Open()) << q->Name.toStdString();
    }
    gd.cds01.columns = {"A"};
    gd.cds01.rows = {{db::Value()}};
    gd.Close_Query_VTX();
    for (TQuery* q : gd.Queries())
        EXPECT_FALSE(q->Active()) << q->Name.toStdString();
    EXPECT_EQ(gd.cds01.recordCount(), 1u);
    EXPECT_FALSE(QFile::exists(vtxLog()));
}

// --- local database -------------------------------------------------------------

TEST_F(DataModules, LocalConnect)
{
    TtData td;
    DialogRecorder rec;
    Session.LastError.Message = QStringLiteral("old");
    ASSERT_TRUE(td.ConnectDB_TIL());
    EXPECT_TRUE(td.VeltrixTILL.isConnected());
    EXPECT_TRUE(Session.LastError.Message.isEmpty());
    EXPECT_TRUE(rec.shown.empty());

    // Unreachable: one dialog with the driver's text, no comment, no log.
    Session.LocalDB.Host = refusedHost();
    const db::Error driver = driverError(sg_BuildConnectionString(QStringLiteral("SQLOLEDB.1"), Session.LocalDB.Host,
                                                                  Session.LocalDB.DBName, Session.LocalDB.User,
                                                                  Session.LocalDB.Pswd));
    EXPECT_FALSE(td.ConnectDB_TIL());
    EXPECT_FALSE(td.VeltrixTILL.isConnected());
    EXPECT_EQ(rec.errorNumbers(), QStringList{"999991"});
    ASSERT_EQ(rec.shown.size(), 1u);
    EXPECT_TRUE(field(rec.shown[0], "xMessage")
                    .contains(QStringLiteral("Database Connection Error:\r") + QString::fromStdString(driver.message)));
    EXPECT_FALSE(rec.shown[0].fields.value(QStringLiteral("Suggestions")).toBool()) << "no advice to show";
    EXPECT_EQ(field(rec.shown[0], "xPrgName"), "DataTIL");
    EXPECT_EQ(field(rec.shown[0], "xRoutine"), "ConnectDB_TIL");
    EXPECT_FALSE(QDir(Session.Env.LogsDir).exists());
    expectNoPasswordShown(rec);

    // Invalid settings reach the caller.
    Session.LocalDB.DBName.clear();
    EXPECT_THROW(td.ConnectDB_TIL(), SettingsError);
}

TEST_F(DataModules, OnlyTheLocalDatabaseIsMadeWhenMissing)
{
    dm_SetAttemptWaitHook([](int) {});
    Session.CommonDB.DBName = QStringLiteral("NoSuchCommon");
    Session.LocalDB.DBName = QStringLiteral("FreshTill");
    TcData cd;
    TtData td;
    DialogRecorder rec;
    EXPECT_FALSE(cd.ConnectDB_Common());
    EXPECT_EQ(rec.errorNumbers(), (QStringList{"CMN-002", "CMN-002", "CMN-002"}));
    expectConnectDialog(rec.shown[0],
                        QStringLiteral("Failed to connect to database \"NoSuchCommon\": Cannot open database "
                                       "\"NoSuchCommon\" requested by the login. The login failed."),
                        QStringLiteral("Please check your network connection, SQL Server configuration, or contact "
                                       "your database administrator."));
    EXPECT_FALSE(QFile::exists(root_ + QStringLiteral("db/NoSuchCommon.db")));

    rec.shown.clear();
    ASSERT_TRUE(td.ConnectDB_TIL());
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_TRUE(QFile::exists(root_ + QStringLiteral("db/FreshTill.db")));
}

TEST_F(DataModules, CloseQueryTilLeavesSecondLoadQuery)
{
    TtData td;
    ASSERT_TRUE(td.ConnectDB_TIL());
    for (TQuery* q : td.Queries()) {
        q->SQL = QStringList{QStringLiteral("SELECT 1 AS One")};
        ASSERT_TRUE(q->Open());
    }
    td.Close_Query_TIL();
    for (TQuery* q : td.Queries())
        EXPECT_EQ(q->Active(), q == &td.tLoadQuery2) << q->Name.toStdString();
}

// --- logs -------------------------------------------------------------------------

TEST_F(DataModules, LogLineFormatAndFolderCreation)
{
    TcData cd;
    TgData gd;
    ASSERT_FALSE(QDir(Session.Env.LogsDir).exists());
    cd.LogError(QStringLiteral("Close_Query_Common"), QStringLiteral("Failed to close query vcQuery1: gone – ü"), 0);
    cd.LogError(QStringLiteral("ConnectDB_Common"), QStringLiteral("two\r\nlines"), -2147467259);
    gd.LogError(QStringLiteral("ConnectDB_VTX"), QStringLiteral("x"), 1003);

    const QStringList cmn = readLines(cmnLog());
    ASSERT_EQ(cmn.size(), 2);
    static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
    EXPECT_TRUE(stamp.match(cmn[0].left(19)).hasMatch()) << cmn[0].toStdString();
    EXPECT_EQ(cmn[0].mid(19),
              QStringLiteral(" | DataCMN.Close_Query_Common | ErrorCode: 0 | Failed to close query vcQuery1: gone – ü"));
    EXPECT_EQ(cmn[1].mid(19), QStringLiteral(" | DataCMN.ConnectDB_Common | ErrorCode: -2147467259 | two lines"));
    const QStringList vtx = readLines(vtxLog());
    ASSERT_EQ(vtx.size(), 1);
    EXPECT_EQ(vtx[0].mid(19), QStringLiteral(" | DataVTX.ConnectDB_VTX | ErrorCode: 1003 | x"));

    // A log that cannot be written is ignored.
    Session.Env.LogsDir = root_ + QStringLiteral("file-not-folder/");
    QFile blocker(root_ + QStringLiteral("file-not-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    cd.LogError(QStringLiteral("ConnectDB_Common"), QStringLiteral("lost"), 1);
    SUCCEED();
}

TEST_F(DataModules, DestroyedModuleLeavesNoDanglingGlobal)
{
    {
        TsData sd;
        sData = &sd;
        EXPECT_EQ(sd.objectName(), "sData");
    }
    EXPECT_EQ(sData, nullptr) << "a destroyed module does not stay reachable";
}

// --- execute routines ---------------------------------------------------------------

class ExecRoutines : public DataModules {
protected:
    void SetUp() override
    {
        DataModules::SetUp();
        ASSERT_TRUE(cd.ConnectDB_Common());
        ASSERT_TRUE(gd.ConnectDB_VTX(QStringLiteral("SQLOLEDB.1"), embeddedHost(), QStringLiteral("Veltrix"),
                                     QStringLiteral("sa"), kPassword));
        ASSERT_TRUE(td.ConnectDB_TIL());
        for (db::Connection* c : {&cd.VeltrixCommon, &gd.Veltrix, &td.VeltrixTILL})
            ASSERT_TRUE(c->execBatch("CREATE TABLE T (K nvarchar(5) NOT NULL, N int DEFAULT 0 NOT NULL)"));
    }

    static int count(db::Connection& c)
    {
        auto r = c.query("SELECT COUNT(*) AS N FROM T");
        return r ? static_cast<int>(r->value(0, "N").toInt()) : -1;
    }

    struct Module {
        const char* name;
        std::function<bool()> exec;
        db::Connection* conn;
        QString dump;
        QString errorNo, prefix, program, routine;
        bool setsMessage;
    };

    std::vector<Module> modules()
    {
        return {
            {"cmn", [this] { return cd.cmn_ExecSQL(); }, &cd.VeltrixCommon, "SQL/SQLError-Common.TXT", "900002",
             "SQL Error on Command : \r", "DataCMN", "CommonSQL", true},
            {"vtx", [this] { return gd.vtx_ExecSQL(1); }, &gd.Veltrix, "SQL/SQLError-Veltrix.TXT", "900001",
             "SQL Error on Command[1] : \r", "DataVTX", "vtx_ExecSQL", true},
            {"til", [this] { return td.til_ExecSQL(); }, &td.VeltrixTILL, "SQL/SQLError-TIL.TXT", "900001",
             "SQL Error on Command : \r", "DataTIL", "til_ExecSQL", false},
        };
    }

    TcData cd;
    TgData gd;
    TtData td;
};

TEST_F(ExecRoutines, FailingSecondStatementLeavesNothingAndDumpsTheBatch)
{
    for (const Module& m : modules()) {
        SCOPED_TRACE(m.name);
        DialogRecorder rec;
        sg_AddSQL(QStringLiteral("INSERT INTO T (K, N) VALUES ('a', 1)"), QStringLiteral("NEW"));
        sg_AddSQL(QStringLiteral("INSERT INTO T (K, N) VALUES ('too long', 2)"), QString()); // wider than K
        sg_AddSQL(QStringLiteral("INSERT INTO T (K, N) VALUES ('b', 3)"), QString());
        const QStringList sent = Session.SQLBatch1;

        EXPECT_FALSE(m.exec());
        const QString dbMessage = QString::fromStdString(m.conn->lastError().message);
        ASSERT_FALSE(dbMessage.isEmpty());
        EXPECT_EQ(count(*m.conn), 0);
        EXPECT_TRUE(Session.SQLBatch1.isEmpty());
        EXPECT_EQ(readText(root_ + m.dump), sent.join("\r\n") + "\r\n");

        EXPECT_EQ(rec.errorNumbers(), QStringList{m.errorNo});
        ASSERT_EQ(rec.shown.size(), 1u);
        EXPECT_TRUE(field(rec.shown[0], "xMessage").contains(m.prefix + dbMessage))
            << field(rec.shown[0], "xMessage").toStdString();
        EXPECT_EQ(field(rec.shown[0], "xPrgName"), m.program);
        EXPECT_EQ(field(rec.shown[0], "xRoutine"), m.routine);
        if (m.setsMessage) {
            EXPECT_EQ(Session.LastError.Message, dbMessage);
        }
        // A failed batch writes no log line.
        EXPECT_FALSE(QDir(Session.Env.LogsDir).exists());

        // A later failure replaces the dump.
        sg_AddSQL(QStringLiteral("INSERT INTO Missing (K) VALUES ('z')"), QStringLiteral("NEW"));
        EXPECT_FALSE(m.exec());
        EXPECT_EQ(readText(root_ + m.dump), QStringLiteral("INSERT INTO Missing (K) VALUES ('z') ;\r\n"));
    }
}

TEST_F(ExecRoutines, SuccessAppliesCountsRowsAndClearsTheReason)
{
    for (const Module& m : modules()) {
        SCOPED_TRACE(m.name);
        DialogRecorder rec;
        Session.LastError.Message = QStringLiteral("earlier failure");
        Session.LastError.LogMessage = QStringLiteral("pending note");
        sg_AddSQL(QStringLiteral("INSERT INTO T (K, N) VALUES ('a', 1)"), QStringLiteral("NEW"));
        sg_AddSQL(QStringLiteral("INSERT INTO T (K, N) VALUES ('b', 1)"), QString());
        sg_AddSQL(QStringLiteral("UPDATE T SET N = 5"), QString());
        EXPECT_TRUE(m.exec());
        EXPECT_TRUE(rec.shown.empty());
        EXPECT_EQ(count(*m.conn), 2);
        EXPECT_TRUE(Session.SQLBatch1.isEmpty());
        if (std::string(m.name) == "vtx") {
            EXPECT_TRUE(Session.LastError.Message.isEmpty());
            EXPECT_TRUE(Session.LastError.LogMessage.isEmpty());
            EXPECT_EQ(gd.LastRowsAffected(), 2);
        } else {
            EXPECT_EQ(Session.LastError.Message, "earlier failure");
            EXPECT_EQ(Session.LastError.LogMessage, "pending note");
        }
        EXPECT_FALSE(QFile::exists(root_ + m.dump));
    }
    EXPECT_EQ(cd.LastRowsAffected(), 2);
    EXPECT_EQ(td.LastRowsAffected(), 2);
}

TEST_F(ExecRoutines, EmptyBufferAnswersTrueAndSendsNothing)
{
    for (const Module& m : modules()) {
        SCOPED_TRACE(m.name);
        DialogRecorder rec;
        Session.SQLBatch1.clear();
        // Nothing reaches the connection: a closed one would fail.
        m.conn->close();
        EXPECT_TRUE(m.exec());
        EXPECT_TRUE(rec.shown.empty());
    }
}

TEST_F(ExecRoutines, SecondBufferAndClosedConnection)
{
    DialogRecorder rec;
    Session.SQLBatch1 = QStringList{QStringLiteral("INSERT INTO T (K) VALUES ('one') ;")};
    Session.SQLBatch2 = QStringList{QStringLiteral("INSERT INTO T (K) VALUES ('two') ;")};
    EXPECT_TRUE(gd.vtx_ExecSQL(2));
    EXPECT_EQ(Session.SQLBatch1.size(), 1);
    EXPECT_TRUE(Session.SQLBatch2.isEmpty());
    auto r = gd.Veltrix.query("SELECT K FROM T");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->recordCount(), 1u);
    EXPECT_EQ(r->value(0, "K").toString(), "two");

    // A closed connection is reported like a failed batch instead of escaping.
    Session.SQLBatch2 = QStringList{QStringLiteral("INSERT INTO T (K) VALUES ('x') ;")};
    gd.Veltrix.close();
    EXPECT_FALSE(gd.vtx_ExecSQL(2));
    EXPECT_EQ(rec.errorNumbers(), QStringList{"900001"});
    EXPECT_TRUE(field(rec.shown[0], "xMessage").contains("SQL Error on Command[2] : \r"));
    EXPECT_FALSE(Session.LastError.Message.isEmpty());
    EXPECT_EQ(readText(root_ + "SQL/SQLError-Veltrix.TXT"), "INSERT INTO T (K) VALUES ('x') ;\r\n");
    EXPECT_TRUE(Session.SQLBatch2.isEmpty());
}

// A full disk when the failed batch is kept: the message says the text
// could not be written, and no file is left there, neither a partial one
// nor an older batch's that would pass for this one's.
TEST_F(ExecRoutines, ADumpThatCannotBeWrittenIsReportedAndLeavesNoFile)
{
    for (const Module& m : modules()) {
        SCOPED_TRACE(m.name);
        QDir().mkpath(root_ + "SQL");
        {
            QFile older(root_ + m.dump);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("an older batch\r\n");
        }
        DialogRecorder rec;
        sg_AddSQL(QStringLiteral("INSERT INTO Missing (K) VALUES ('") + QString(300, QLatin1Char('x')) + "')", QStringLiteral("NEW"));
        {
            testsupport::FileSizeCap cap(64);
            EXPECT_FALSE(m.exec());
        }
        EXPECT_FALSE(QFileInfo::exists(root_ + m.dump)) << readText(root_ + m.dump).toStdString();
        EXPECT_EQ(QDir(root_ + "SQL").entryList(QDir::Files | QDir::Hidden), QStringList{});
        EXPECT_EQ(rec.errorNumbers(), QStringList{m.errorNo});
        ASSERT_EQ(rec.shown.size(), 1u);
        const QString message = field(rec.shown[0], "xMessage");
        EXPECT_TRUE(message.contains(m.prefix)) << message.toStdString();
        EXPECT_TRUE(message.contains("\r\rThe SQL text could not be written to " + root_ + m.dump + ": "))
            << message.toStdString();
    }
}

// A log line that the disk takes only part of is taken back whole: the
// next line starts on a line of its own.
TEST_F(ExecRoutines, ALogLineThatCannotBeWrittenWholeLeavesNothingOfItself)
{
    ASSERT_TRUE(dm_AppendErrorLog(QStringLiteral("DataVTX_Error.log"), "DataVTX", "first", 1, "the first line"));
    const QString before = readText(vtxLog());
    ASSERT_TRUE(before.endsWith("the first line\n"));
    {
        testsupport::FileSizeCap cap(static_cast<rlim_t>(before.toUtf8().size() + 20));
        EXPECT_FALSE(dm_AppendErrorLog(QStringLiteral("DataVTX_Error.log"), "DataVTX", "second", 2,
                                       "a line longer than the room left on the disk"));
    }
    EXPECT_EQ(readText(vtxLog()), before);
    EXPECT_TRUE(dm_AppendErrorLog(QStringLiteral("DataVTX_Error.log"), "DataVTX", "third", 3, "the third line"));
    const QString after = readText(vtxLog());
    EXPECT_TRUE(after.startsWith(before));
    EXPECT_TRUE(after.mid(before.size()).endsWith(" | DataVTX.third | ErrorCode: 3 | the third line\n"))
        << after.toStdString();
    EXPECT_EQ(after.count('\n'), before.count('\n') + 1);
}

TEST_F(ExecRoutines, DumpNeverHoldsAPassword)
{
    ASSERT_TRUE(gd.Veltrix.execBatch(
        "CREATE TABLE SysUser (UserCode nvarchar(10) NOT NULL, UserPswd nvarchar(20) NOT NULL, ECommPswd nvarchar(20) "
        "NOT NULL, Note nvarchar(50) NOT NULL)"));
    DialogRecorder rec;
    const QStringList batch = {
        QStringLiteral("UPDATE [SysUser] SET [UserPswd] = 'S3cret''s', Note = 'UserPswd = ''kept''' WHERE UserCode = 'A' ;"),
        QStringLiteral("UPDATE DEBMaster SET ECommPswd='Hunter2',[Email] = 'a@b' WHERE Account = 'X' ;"),
        QStringLiteral("INSERT INTO SysUser ( [UserCode], [UserPswd], [ECommPswd], [Note] ) VALUES ( 'B', 'Pa,ss(1)', "
                       "N'Other9', 'n' ) ;"),
        QStringLiteral("INSERT INTO Missing (K) VALUES ('fails') ;"),
    };
    Session.SQLBatch1 = batch;
    EXPECT_FALSE(gd.vtx_ExecSQL(1));
    const QString dump = readText(root_ + "SQL/SQLError-Veltrix.TXT");
    for (const char* secret : {"S3cret", "Hunter2", "Pa,ss(1)", "Other9"})
        EXPECT_FALSE(dump.contains(QString::fromLatin1(secret))) << secret;
    EXPECT_EQ(dump, QStringList({
                                    "UPDATE [SysUser] SET [UserPswd] = '***', Note = 'UserPswd = ''kept''' WHERE "
                                    "UserCode = 'A' ;",
                                    "UPDATE DEBMaster SET ECommPswd='***',[Email] = 'a@b' WHERE Account = 'X' ;",
                                    "INSERT INTO SysUser ( [UserCode], [UserPswd], [ECommPswd], [Note] ) VALUES ( "
                                    "'B', '***', '***', 'n' ) ;",
                                    "INSERT INTO Missing (K) VALUES ('fails') ;",
                                })
                        .join("\r\n") +
                        "\r\n");
    for (const auto& s : rec.shown)
        EXPECT_FALSE(field(s, "xMessage").contains("Hunter2"));

    // The batch itself runs unchanged.
    Session.SQLBatch1 = batch.mid(0, 1);
    Session.SQLBatch1.prepend(QStringLiteral("INSERT INTO SysUser (UserCode, UserPswd, ECommPswd, Note) VALUES ('A', "
                                             "'x', 'y', 'z') ;"));
    ASSERT_TRUE(gd.vtx_ExecSQL(1));
    auto r = gd.Veltrix.query("SELECT UserPswd, Note FROM SysUser WHERE UserCode = 'A'");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->value(0, "UserPswd").toString(), "S3cret's");
    EXPECT_EQ(r->value(0, "Note").toString(), "UserPswd = 'kept'");
}

TEST(MaskPasswords, LeavesOtherTextAlone)
{
    const QString plain = QStringLiteral("UPDATE T SET MyUserPswdHint = 'x', Note = 'ECommPswd=''y''' ;");
    EXPECT_EQ(dm_MaskPasswords(plain), plain);
    EXPECT_EQ(dm_MaskPasswords(QStringLiteral("SELECT * FROM SysUser WHERE T0.UserPswd = 'abc'")),
              QStringLiteral("SELECT * FROM SysUser WHERE T0.UserPswd = '***'"));
    EXPECT_EQ(dm_MaskPasswords(QStringLiteral("INSERT INTO X (A, UserPswd) SELECT A, B FROM Y")),
              QStringLiteral("INSERT INTO X (A, UserPswd) SELECT A, B FROM Y"));
}

// Every column of the suite's schemas whose name says it holds a password.
QStringList passwordColumnsOfTheSuite()
{
    static const QRegularExpression name(QStringLiteral("\\b[A-Za-z0-9_]*(Pswd|Password|Passwd|Pwd)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList files{QStringLiteral(VTX_TESTS_DIR "/../suite/schema/common.sql"),
                      QStringLiteral(VTX_TESTS_DIR "/../suite/schema/company.sql")};
    for (const QString& f : QDir(QStringLiteral(VTX_TESTS_DIR "/../schema/catalogue")).entryList({"*.txt"}))
        files << QStringLiteral(VTX_TESTS_DIR "/../schema/catalogue/") + f;
    QStringList columns;
    for (const QString& f : files)
        for (auto it = name.globalMatch(readText(f)); it.hasNext();)
            columns << it.next().captured(0);
    columns.removeDuplicates();
    columns.sort();
    return columns;
}

TEST(MaskPasswords, EveryPasswordColumnOfTheSuiteIsMasked)
{
    const QStringList columns = passwordColumnsOfTheSuite();
    for (const char* known : {"DBPswd", "LocDBPswd", "UserPswd", "ECommPswd", "StokvelPswd", "MemberPswd", "XPassword"})
        EXPECT_TRUE(columns.contains(QString::fromLatin1(known))) << known << " not found in the schemas";
    EXPECT_FALSE(columns.contains("PswdDate"));
    for (const QString& c : columns) {
        SCOPED_TRACE(c.toStdString());
        const QString secret = QStringLiteral("Zq7") + c;
        const struct {
            QString sql, masked;
        } forms[] = {
            {"UPDATE T SET [" + c + "] = N'" + secret + "', PswdDate = '2026/12/17' WHERE K = 1 ;",
             "UPDATE T SET [" + c + "] = '***', PswdDate = '2026/12/17' WHERE K = 1 ;"},
            {"UPDATE T SET " + c + "=4711 WHERE K = 1 ;", "UPDATE T SET " + c + "='***' WHERE K = 1 ;"},
            {"INSERT INTO T (K, " + c + ", PswdDate) VALUES (1, '" + secret + "', '2026/12/17') ;",
             "INSERT INTO T (K, " + c + ", PswdDate) VALUES (1, '***', '2026/12/17') ;"},
            {"SELECT * FROM T WHERE T." + c + " = '" + secret + "'", "SELECT * FROM T WHERE T." + c + " = '***'"},
        };
        for (const auto& f : forms)
            EXPECT_EQ(dm_MaskPasswords(f.sql), f.masked);
    }
}

} // namespace
