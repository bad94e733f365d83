// Session state, connection strings, the SQL batch buffer, quoting and the
// text and date helpers shared by the whole program.

#include "platform/db/ConnectionString.h"
#include "session/data/DataCMN.h"
#include "session/data/IniFile.h"
#include "session/SysFuncGlobal.h"
#include "session/SysHostInfo.h"
#include "session/SysSession.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <fstream>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::DialogRecorder;
using testsupport::TempDir;

namespace {

QString qs(const std::string& s)
{
    return QString::fromStdString(s);
}

// Puts a session value back when the test ends.
template <typename T>
class Restore {
public:
    explicit Restore(T& ref) : ref_(ref), saved_(ref) {}
    ~Restore() { ref_ = saved_; }

private:
    T& ref_;
    T saved_;
};

} // namespace

// --- connection strings --------------------------------------------------------

struct ConnCase {
    const char* name;
    const char* connector;
    const char* user;
    const char* password;
    const char* expected;
};

class ConnectionString : public ::testing::TestWithParam<ConnCase> {};

TEST_P(ConnectionString, BuildsTheItemsOfTheConnector)
{
    Restore<QString> exe(Session.Env.ExeName);
    Session.Env.ExeName = QStringLiteral("vtxKWP.exe");
    const ConnCase& c = GetParam();
    EXPECT_EQ(sg_BuildConnectionString(QString::fromUtf8(c.connector), QStringLiteral("srv01"), QStringLiteral("Company"),
                                       QString::fromUtf8(c.user), QString::fromUtf8(c.password))
                  .toStdString(),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Connectors, ConnectionString,
    ::testing::Values(
        ConnCase{"MsOleDbSql_Credentials", "MSOLEDBSQL", "sa", "pw1",
                 "Provider=MSOLEDBSQL;User ID=sa;Password=pw1;Initial Catalog=Company;Server=srv01;Connect Timeout=15;"
                 "Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;"},
        ConnCase{"MsOleDbSql_Trusted", "msoledbsql", "", "",
                 "Provider=MSOLEDBSQL;Integrated Security=SSPI;Initial Catalog=Company;Server=srv01;Connect Timeout=15;"
                 "Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;"},
        ConnCase{"SqlOdbc_User", "SQLODBC", "sa", "pw1",
                 "Driver={ODBC Driver 18 for SQL Server};Uid=sa;Pwd=pw1;Trusted_Connection=No;Initial Catalog=Company;"
                 "Server=srv01;Connection Timeout=15;Encrypt=Optional;Application Name=vtxKWP;"},
        ConnCase{"SqlOdbc_NoUser", "SqlOdbc", "", "",
                 "Driver={ODBC Driver 18 for SQL Server};Trusted_Connection=Yes;Initial Catalog=Company;Server=srv01;"
                 "Connection Timeout=15;Encrypt=Optional;Application Name=vtxKWP;"},
        ConnCase{"SqlOleDb_Credentials", "SQLOLEDB", "sa", "pw1",
                 "Provider=SQLOLEDB;User ID=sa;Password=pw1;Initial Catalog=Company;Data Source=srv01;Connect Timeout=15;"
                 "Use Encryption for Data=False;OLE DB Services=-1;Application Name=vtxKWP;"},
        ConnCase{"SqlOleDb_LowerCase", "sqloledb", "sa", "pw1",
                 "Provider=SQLOLEDB;User ID=sa;Password=pw1;Initial Catalog=Company;Data Source=srv01;Connect Timeout=15;"
                 "Use Encryption for Data=False;OLE DB Services=-1;Application Name=vtxKWP;"},
        ConnCase{"OleDb_Trusted", "OLEDB", "", "",
                 "Provider=SQLOLEDB;Integrated Security=SSPI;Initial Catalog=Company;Data Source=srv01;Connect Timeout=15;"
                 "Use Encryption for Data=False;OLE DB Services=-1;Application Name=vtxKWP;"},
        ConnCase{"SqlNcli", "SQLNCLI", "sa", "pw1",
                 "Provider=SQLNCLI11;User ID=sa;Password=pw1;Initial Catalog=Company;Data Source=srv01;Connect Timeout=15;"
                 "Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;"},
        ConnCase{"OtherProvider_KeptAsGiven", "Custom.Prov", "", "",
                 "Provider=Custom.Prov;Integrated Security=SSPI;Initial Catalog=Company;Data Source=srv01;Connect Timeout=15;"
                 "Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;"},
        ConnCase{"SqlOleDb1_LastRow", "SQLOLEDB.1", "sa", "pw1",
                 "Provider=SQLOLEDB.1;User ID=sa;Password=pw1;Initial Catalog=Company;Data Source=srv01;Connect Timeout=15;"
                 "Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;"}),
    [](const ::testing::TestParamInfo<ConnCase>& i) { return std::string(i.param.name); });

TEST(ConnectionStringValues, AreTrimmedOfBlanksAndControlCharacters)
{
    Restore<QString> exe(Session.Env.ExeName);
    Session.Env.ExeName = QStringLiteral(" vtxKWP.exe\r\n");
    EXPECT_EQ(sg_BuildConnectionString(QStringLiteral(" \tSQLOLEDB.1\r\n"), QStringLiteral("  srv01 "),
                                       QStringLiteral("\x01" "Common\x1f "), QStringLiteral(" sa"), QStringLiteral("pw 1\n"))
                  .toStdString(),
              "Provider=SQLOLEDB.1;User ID=sa;Password=pw 1;Initial Catalog=Common;Data Source=srv01;Connect Timeout=15;"
              "Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;");
}

TEST(ConnectionStringValues, ValuesHoldingSemicolonsOrQuotesAreQuotedAsAdoDoesAndReadBackWhole)
{
    Restore<QString> exe(Session.Env.ExeName);
    Session.Env.ExeName = QStringLiteral("vtxKWP.exe");
    const struct {
        const char *value, *written;
    } cases[] = {
        {"pw1", "pw1"},
        {"x;Data Source=embedded:/tmp/other", "\"x;Data Source=embedded:/tmp/other\""},
        {"it's", "\"it's\""},
        {"say \"hi\"", "'say \"hi\"'"},
        {"a'b\"c;d", "\"a'b\"\"c;d\""},
        {"{braced}", "\"{braced}\""},
        {"a=b", "a=b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const QString v = QString::fromUtf8(c.value);
        // The same value as password, host, database and user: each stays one item.
        for (const char* connector : {"SQLOLEDB.1", "SQLODBC", "MSOLEDBSQL"}) {
            const std::string s =
                sg_BuildConnectionString(QString::fromLatin1(connector), v, v, v, v).toStdString();
            const bool odbc = qstrcmp(connector, "SQLODBC") == 0;
            const std::string hostKey = qstrcmp(connector, "SQLOLEDB.1") == 0 ? "Data Source" : "Server";
            EXPECT_NE(s.find((odbc ? ";Pwd=" : ";Password=") + std::string(c.written) + ";"), std::string::npos) << s;
            const db::ConnectionString cs = db::ConnectionString::parse(s);
            EXPECT_EQ(cs.get(odbc ? "Pwd" : "Password"), c.value) << s;
            EXPECT_EQ(cs.get(odbc ? "Uid" : "User ID"), c.value) << s;
            EXPECT_EQ(cs.get("Initial Catalog"), c.value) << s;
            EXPECT_EQ(cs.get(hostKey), c.value) << s;
            EXPECT_EQ(cs.get("Application Name"), "vtxKWP") << s;
            EXPECT_EQ(cs.items().size(), odbc ? 9u : 10u) << s;
        }
    }
}

TEST(ConnectionStringValues, ApplicationNameIsTheProgramNameBeforeItsFirstDot)
{
    Restore<QString> exe(Session.Env.ExeName);
    const struct {
        const char* exeName;
        const char* appName;
    } cases[] = {{"vtxKWP.exe", "vtxKWP"}, {"vtx.KWP.exe", "vtx"}, {"vtxKWP", "vtxKWP"}, {"", "Veltrix"}, {"  ", "Veltrix"}};
    for (const auto& c : cases) {
        Session.Env.ExeName = QString::fromUtf8(c.exeName);
        const QString s = sg_BuildConnectionString(QStringLiteral("SQLOLEDB.1"), QStringLiteral("h"), QStringLiteral("d"), {}, {});
        EXPECT_TRUE(s.endsWith(QStringLiteral(";Application Name=") + QString::fromUtf8(c.appName) + QLatin1Char(';')))
            << c.exeName << " -> " << s.toStdString();
    }
}

TEST(ConnectionStringValues, RefusalsCarryTheirMessageAndNoPassword)
{
    const struct {
        const char *connector, *host, *database, *user, *password, *message;
    } cases[] = {
        {"", "h", "d", "u", "Secret1", "Database connector cannot be empty."},
        {" \r\n", "", "", "u", "Secret1", "Database connector cannot be empty."},
        {"SQLOLEDB.1", " ", "d", "u", "Secret1", "Database host cannot be empty."},
        {"SQLOLEDB.1", "", "", "u", "Secret1", "Database host cannot be empty."},
        {"SQLOLEDB.1", "h", "\t", "u", "Secret1", "Database name cannot be empty."},
        {"SQLOLEDB.1", "h", "d", "sa", "", "Both username and password must be provided or both empty for trusted connection."},
        {"SQLODBC", "h", "d", "sa", "  ", "Both username and password must be provided or both empty for trusted connection."},
        {"MSOLEDBSQL", "h", "d", "", "Secret1", "Both username and password must be provided or both empty for trusted connection."},
    };
    for (const auto& c : cases) {
        try {
            sg_BuildConnectionString(QString::fromUtf8(c.connector), QString::fromUtf8(c.host), QString::fromUtf8(c.database),
                                     QString::fromUtf8(c.user), QString::fromUtf8(c.password));
            ADD_FAILURE() << "no refusal for " << c.message;
        } catch (const SettingsError& e) {
            EXPECT_EQ(e.message.toStdString(), c.message);
            EXPECT_FALSE(e.message.contains(QStringLiteral("Secret1")));
        }
    }
}

// --- SQL batch and quoting ---------------------------------------------------

TEST(SqlBatch, NewModeEmptiesFirstInAnyCaseOtherModesAppend)
{
    Restore<QStringList> batch(Session.SQLBatch1);
    Session.SQLBatch1 = {QStringLiteral("OLD ;")};
    EXPECT_TRUE(sg_AddSQL(QStringLiteral("DELETE FROM A"), QStringLiteral("new")));
    EXPECT_TRUE(sg_AddSQL(QStringLiteral("DELETE FROM B"), QString()));
    EXPECT_TRUE(sg_AddSQL(QStringLiteral("DELETE FROM C"), QStringLiteral("ADD")));
    EXPECT_EQ(Session.SQLBatch1, (QStringList{QStringLiteral("DELETE FROM A ;"), QStringLiteral("DELETE FROM B ;"),
                                              QStringLiteral("DELETE FROM C ;")}));
    EXPECT_TRUE(sg_AddSQL(QStringLiteral("DELETE FROM D"), QStringLiteral("NeW")));
    EXPECT_EQ(Session.SQLBatch1, QStringList{QStringLiteral("DELETE FROM D ;")});
    sg_ClearSQL();
    EXPECT_TRUE(Session.SQLBatch1.isEmpty());
}

TEST(Quoting, TextAndNumbersBecomeStringLiterals)
{
    EXPECT_EQ(QuotedStr(QStringLiteral("O'Brien")), QStringLiteral("'O''Brien'"));
    EXPECT_EQ(QuotedStr(QString()), QStringLiteral("''"));
    EXPECT_EQ(QuotedStr(QStringLiteral("''")), QStringLiteral("''''''"));

    const struct {
        double value;
        const char* text;
    } nums[] = {{12.5, "'12.5'"},   {-3, "'-3'"},          {0.1 + 0.2, "'0.3'"},     {1e-7, "'0.0000001'"},
                {1e20, "'100000000000000000000'"}, {-0.0, "'0'"}, {123456.789, "'123456.789'"}, {2.0 / 3.0, "'0.666666666666667'"}};
    for (const auto& n : nums)
        EXPECT_EQ(QuotedNum(n.value).toStdString(), n.text) << n.value;
}

// --- scratch slots -------------------------------------------------------------

namespace {
void fillScratch()
{
    for (int i = 1; i <= 15; ++i)
        Session.Scratch.S[i] = QStringLiteral("s%1").arg(i);
    for (int i = 1; i <= 12; ++i) {
        Session.Scratch.I[i] = i;
        Session.Scratch.D[i] = i + 0.5;
    }
    for (int i = 1; i <= 6; ++i)
        Session.Scratch.B[i] = true;
}

// Which kinds are empty, as a text of the letters "SIDB".
std::string emptiedKinds()
{
    std::string out;
    bool s = true, in = true, d = true, b = true;
    for (int i = 1; i <= 15; ++i)
        s = s && Session.Scratch.S[i].isEmpty();
    for (int i = 1; i <= 12; ++i) {
        in = in && Session.Scratch.I[i] == 0;
        d = d && Session.Scratch.D[i] == 0.0;
    }
    for (int i = 1; i <= 6; ++i)
        b = b && !Session.Scratch.B[i];
    bool sAny = false, iAny = false, dAny = false, bAny = false; // partly cleared is a failure too
    for (int i = 1; i <= 15; ++i)
        sAny = sAny || Session.Scratch.S[i].isEmpty();
    for (int i = 1; i <= 12; ++i) {
        iAny = iAny || Session.Scratch.I[i] == 0;
        dAny = dAny || Session.Scratch.D[i] == 0.0;
    }
    for (int i = 1; i <= 6; ++i)
        bAny = bAny || !Session.Scratch.B[i];
    if (s)
        out += 'S';
    else if (sAny)
        out += 's';
    if (in)
        out += 'I';
    else if (iAny)
        out += 'i';
    if (d)
        out += 'D';
    else if (dAny)
        out += 'd';
    if (b)
        out += 'B';
    else if (bAny)
        out += 'b';
    return out;
}
} // namespace

TEST(ScratchSlots, ClearScratchEmptiesOnlyTheKindNamedExactly)
{
    const struct {
        const char* kind;
        const char* emptied;
    } cases[] = {{"S", "S"}, {"I", "I"}, {"D", "D"}, {"B", "B"}, {"", "SIDB"},
                 {"s", ""},  {"i", ""},  {" S", ""}, {"SI", ""}, {"X", ""}};
    for (const auto& c : cases) {
        fillScratch();
        sg_ClearScratch(QString::fromUtf8(c.kind));
        EXPECT_EQ(emptiedKinds(), c.emptied) << "kind \"" << c.kind << "\"";
    }
    sg_ClearScratch(QString());
}

// --- core dumps ------------------------------------------------------------------

TEST(CoreDumps, TheProcessLeavesNoCoreFileAndIsNotDumpable)
{
    // In a child: the setting is the whole process's and cannot be undone.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1)
            _exit(2); // the check below would prove nothing
        const bool ok = sg_DisableCoreDumps();
        rlimit core{};
        getrlimit(RLIMIT_CORE, &core);
        _exit(ok && prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0 && core.rlim_cur == 0 && core.rlim_max == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// --- session file --------------------------------------------------------------

TEST(SessionFile, ALineBreakInAValueNeverStartsAKeyOrSection)
{
    TempDir dir;
    Restore<TSessionEnv> env(Session.Env);
    Session.Env.AppDir = qs(dir.str()) + QLatin1Char('/');
    Session.Env.SessionID = QStringLiteral("Default");
    Session.Env.ModCode = QStringLiteral("KWP");
    const QString file = Session.Env.AppDir + QStringLiteral("Session/vtxSSN-Default.ini");
    const struct {
        const char *value, *written;
    } cases[] = {
        {"Demo\n[vtxKWP]\nInjected=1", "Demo\\n[vtxKWP]\\nInjected=1"},
        {"Demo\r\n[Other]\r\nInjected=1", "Demo\\r\\n[Other]\\r\\nInjected=1"},
        {"Demo\rInjected=1", "Demo\\rInjected=1"},
        {"Plain Name", "Plain Name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        QFile::remove(file);
        sg_WriteSessionValue(QStringLiteral("DBDisplayName"), QString::fromUtf8(c.value));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), QStringLiteral("[vtxKWP]\nDBDisplayName=") + QString::fromUtf8(c.written) +
                                                       QLatin1Char('\n'));
        TIniFile ini(file);
        EXPECT_EQ(ini.ReadString(QStringLiteral("vtxKWP"), QStringLiteral("Injected")), QString());
        EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Injected")), QString());
        EXPECT_EQ(ini.ReadString(QStringLiteral("vtxKWP"), QStringLiteral("DBDisplayName")), QString::fromUtf8(c.written));
    }
    // A key or section with a line break is not written at all.
    TIniFile ini(file);
    EXPECT_FALSE(ini.WriteString(QStringLiteral("vtxKWP"), QStringLiteral("A\nInjected"), QStringLiteral("1")));
    EXPECT_FALSE(ini.WriteString(QStringLiteral("vtxKWP]\n[Other"), QStringLiteral("Key"), QStringLiteral("1")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("vtxKWP"), QStringLiteral("Injected")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Other"), QStringLiteral("Key")), QString());
}

TEST(SessionFile, WritesKeysIntoTheSessionSectionAtOnce)
{
    TempDir dir;
    Restore<TSessionEnv> env(Session.Env);
    Session.Env.AppDir = qs(dir.str()) + QLatin1Char('/');
    Session.Env.SessionID = QStringLiteral(" Default ");
    Session.Env.ModCode = QStringLiteral("KWP ");

    sg_WriteSessionValue(QStringLiteral("DBDisplayName"), QStringLiteral("Acme Trading, Head Office"));
    sg_WriteSessionValue(QStringLiteral("Other"), QStringLiteral("2"));

    const QString file = Session.Env.AppDir + QStringLiteral("Session/vtxSSN-Default.ini");
    ASSERT_TRUE(QFileInfo::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(content.startsWith(QStringLiteral("[vtxKWP]"))) << content.toStdString();

    // Values stand as written, as an INI file reader of the suite expects.
    EXPECT_TRUE(content.contains(QStringLiteral("DBDisplayName=Acme Trading, Head Office\n"))) << content.toStdString();
    TIniFile ini(file);
    EXPECT_EQ(ini.ReadString(QStringLiteral("vtxkwp"), QStringLiteral("dbdisplayname")), QStringLiteral("Acme Trading, Head Office"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("vtxKWP"), QStringLiteral("Other")), QStringLiteral("2"));
}

// The session's name comes from database values: a user code holding a
// path stays a file name inside the Session folder.
TEST(SessionFile, ASessionNameHoldingAPathStaysInTheSessionFolder)
{
    TempDir dir;
    Restore<TSessionEnv> env(Session.Env);
    Session.Env.AppDir = qs(dir.str()) + QStringLiteral("/work/");
    Session.Env.ModCode = QStringLiteral("KWP");
    Session.Env.SessionID = QStringLiteral("01-001-../../../evil");
    ASSERT_TRUE(sg_WriteSessionValue(QStringLiteral("K"), QStringLiteral("V")));
    EXPECT_EQ(QDir(Session.Env.AppDir + QStringLiteral("Session")).entryList(QDir::Files),
              QStringList{QStringLiteral("vtxSSN-01-001-.._.._.._evil.ini")});
    EXPECT_FALSE(QFileInfo::exists(qs(dir.str()) + QStringLiteral("/evil.ini")));
}

// A session file that cannot be written (a full disk) is reported and
// stays as it was, with no partial file beside it.
TEST(SessionFile, AFailedWriteIsReportedAndLeavesTheFileAsItWas)
{
    TempDir dir;
    Restore<TSessionEnv> env(Session.Env);
    Session.Env.AppDir = qs(dir.str()) + QLatin1Char('/');
    Session.Env.SessionID = QStringLiteral("Default");
    Session.Env.ModCode = QStringLiteral("KWP");
    const QString file = Session.Env.AppDir + QStringLiteral("Session/vtxSSN-Default.ini");
    ASSERT_TRUE(sg_WriteSessionValue(QStringLiteral("DBDisplayName"), QStringLiteral("Acme")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    f.close();

    DialogRecorder rec;
    {
        testsupport::FileSizeCap cap(static_cast<rlim_t>(before.size()));
        EXPECT_FALSE(sg_WriteSessionValue(QStringLiteral("DBDisplayName"), QString(200, QLatin1Char('x'))));
    }
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(QDir(Session.Env.AppDir + QStringLiteral("Session")).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vtxSSN-Default.ini")});
    ASSERT_EQ(rec.count(QStringLiteral("MSGBOX")), 1);
    EXPECT_EQ(rec.shown.back().fields.value(QStringLiteral("Text")).toString(),
              QStringLiteral("The session file could not be written: ") + file);
}

// --- start-up defaults and working folders -------------------------------------

namespace {
const char* const kChildEnv = "VTX_INIT_GLOBALS_CHILD";
const char* const kFolders[] = {"TEMP", "SQL", "LOGS", "PDF", "Upgrades", "Session"};
} // namespace

// Runs only inside the copy of this program that InitGlobals starts in a
// fresh folder: sg_InitGlobals works on the folder the program is started in.
TEST(InitGlobalsChild, SetsTheStartUpDefaults)
{
    if (qEnvironmentVariableIsEmpty(kChildEnv))
        GTEST_SKIP() << "runs in a copy of the program started by InitGlobals";
    Session.LastError.LogMessage = QStringLiteral("left over");
    sg_InitGlobals();
    const TSessionEnv& env = Session.Env;
    EXPECT_EQ(env.AppDir, QDir::currentPath() + QLatin1Char('/'));
    EXPECT_NE(env.AppDir, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    EXPECT_EQ(env.ExeName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(env.LogsDir, env.AppDir + QStringLiteral("LOGS/"));
    EXPECT_EQ(env.PDFDir, env.AppDir + QStringLiteral("PDF/"));
    EXPECT_EQ(env.SessionID, QStringLiteral("Default"));
    EXPECT_FALSE(env.PCName.isEmpty());
    EXPECT_LE(env.PCName.size(), 20);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\.\\d{2,}\\.\\d{2,}$")).match(env.EXEVersion).hasMatch())
        << env.EXEVersion.toStdString();
    EXPECT_EQ(Session.CommonDB.Connector, QStringLiteral("SQLOLEDB.1"));
    EXPECT_EQ(Session.LocalDB.Connector, QStringLiteral("SQLOLEDB.1"));
    EXPECT_EQ(Session.CompanyDB.DBConnector, QStringLiteral("SQLOLEDB.1"));
    EXPECT_TRUE(Session.LastError.LogMessage.isEmpty());
    EXPECT_EQ(Session.EscBoldReverseOn, QByteArray("\x1D\x42\x01\x1B\x45\x01", 6));
    EXPECT_EQ(Session.EscBoldOn, QByteArray("\x1B\x45\x01", 3));
    EXPECT_EQ(Session.EscBoldReverseOff, QByteArray("\x1D\x42\x00\x1B\x45\x00", 6));
    EXPECT_TRUE(Session.SQLBatch1.isEmpty());
    EXPECT_TRUE(Session.SQLBatch2.isEmpty());
    ASSERT_EQ(Session.WindowList.size(), 1);
    EXPECT_TRUE(Session.WindowList[0].FormTitle.isEmpty());
    ASSERT_EQ(Session.SelectionCriteria.size(), 1);
    EXPECT_TRUE(Session.SelectionCriteria[0].first.isEmpty());
    // The working folders come only with sg_MakeWorkFolders (once the
    // settings file is found); the parent made SQL beforehand.
    for (const char* f : kFolders)
        EXPECT_EQ(QFileInfo(env.AppDir + QLatin1String(f)).isDir(), qstrcmp(f, "SQL") == 0) << f;
    sg_MakeWorkFolders();
    for (const char* f : kFolders)
        EXPECT_TRUE(QFileInfo(env.AppDir + QLatin1String(f)).isDir()) << f;
}

TEST(InitGlobals, MakeWorkFoldersCreatesTheSixAndLeavesExistingOnes)
{
    if (!qEnvironmentVariableIsEmpty(kChildEnv))
        GTEST_SKIP();
    // The program in one folder, started in another: the working folders go
    // to the one it is started in.
    TempDir dir;
    const QString folder = qs(dir.str());
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("prog")));
    const QString exe = folder + QStringLiteral("/prog/vtxKWP");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), exe));
    QFile(exe).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // An existing folder with something in it must stay as it is.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("SQL")));
    std::ofstream(dir.path() / "SQL" / "SQLError-Veltrix.TXT") << "kept";
    for (const char* f : kFolders) {
        if (qstrcmp(f, "SQL") != 0) {
            ASSERT_FALSE(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(f))) << f;
        }
    }

    QProcess child;
    QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
    penv.insert(QString::fromLatin1(kChildEnv), QStringLiteral("1"));
    penv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(penv);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setWorkingDirectory(folder);
    child.start(exe, {QStringLiteral("--gtest_filter=InitGlobalsChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] InitGlobalsChild.SetsTheStartUpDefaults"))) << out.toStdString();

    for (const char* f : kFolders) {
        EXPECT_TRUE(QFileInfo(folder + QLatin1Char('/') + QLatin1String(f)).isDir()) << f;
        EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/prog/") + QLatin1String(f))) << f;
    }
    QFile kept(folder + QStringLiteral("/SQL/SQLError-Veltrix.TXT"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));
}

// --- text helpers --------------------------------------------------------------

TEST(TextHelpers, Pads)
{
    const struct {
        bool left;
        const char* text;
        char pad;
        int width;
        const char* expected;
    } cases[] = {{true, "7", '0', 2, "07"},      {true, "123", '0', 2, "123"}, {true, "AB", ' ', 5, "   AB"},
                 {false, "AB", '*', 5, "AB***"}, {false, "ABC", '*', 3, "ABC"}, {false, "", ' ', 3, "   "},
                 {true, "X", '0', -4, "X"},      {false, "ABCDEF", '.', 2, "ABCDEF"}};
    for (const auto& c : cases) {
        const QString t = QString::fromUtf8(c.text);
        const QString r = c.left ? sg_PadLeft(t, QLatin1Char(c.pad), c.width) : sg_PadRight(t, QLatin1Char(c.pad), c.width);
        EXPECT_EQ(r.toStdString(), c.expected) << (c.left ? "left " : "right ") << c.text << " " << c.width;
    }
}

TEST(TextHelpers, CentreText)
{
    const struct {
        const char* text;
        int width;
        const char* expected;
    } cases[] = {{"AB", 7, "  AB  "},  {" AB ", 8, "  AB  "}, {"AB", 8, "   AB   "}, {"AB", 3, "AB"},
                 {" A", 3, "A"},       {"ABC", 3, "ABC"},     {"ABCD", 2, "ABCD"},   {"", 4, "    "},
                 {" AB ", 4, " AB "}};
    for (const auto& c : cases)
        EXPECT_EQ(sg_CentreText(QString::fromUtf8(c.text), c.width).toStdString(), c.expected)
            << "\"" << c.text << "\" in " << c.width;
}

TEST(TextHelpers, DayName)
{
    const char* names[] = {"", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", ""};
    for (int n = 0; n <= 8; ++n)
        EXPECT_EQ(sg_DayName(n).toStdString(), names[n]) << n;
    EXPECT_EQ(sg_DayName(-1), QString());
}

TEST(TextHelpers, RoundToHalfToEvenOnTheStoredDouble)
{
    const struct {
        int decimals;
        double value, expected;
    } cases[] = {
        {2, 2.675, 2.67},      // stored slightly below the half
        {0, 2.5, 2.0},         {0, 3.5, 4.0},          {0, -2.5, -2.0},       {0, 0.5, 0.0},
        {0, 9.5, 10.0},        {0, 99.5, 100.0},       {2, 0.125, 0.12},      {2, 0.375, 0.38},
        {2, 1.235, 1.24},      // stored slightly above the half
        {1, 0.35, 0.3},        {2, 1.005, 1.0},        {3, 2.0005, 2.001},    {1, 9.95, 9.9},
        {2, 99.995, 100.0},    {2, 1234.5678, 1234.57}, {2, -2.675, -2.67},   {-2, 2.675, 2.67},
        {3, 5.0, 5.0},         {4, 0.0, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(sg_RoundTo(c.decimals, c.value), c.expected) << c.decimals << ", " << c.value;
}

TEST(TextHelpers, TextToJSON)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Total: 12.50#brThank you", "{\"Total\": \"12.50\",\"Message1\": \"Thank you\"}"},
        {"#br#br#br", "{}"},
        {"", "{}"},
        {"   #br\t", "{}"},
        {":Leading colon", "{\"Message1\": \":Leading colon\"}"},
        {"  Padded  ", "{\"Message1\": \"  Padded  \"}"},
        {" Key :  Value #brNext: a:b", "{\"Key\": \"Value\",\"Next\": \"a:b\"}"},
        {"One#brK: V#brTwo", "{\"Message1\": \"One\",\"K\": \"V\",\"Message2\": \"Two\"}"},
        // Quotes and backslashes are escaped, so the text stays valid JSON.
        {"Say \"hi\" \\o/", "{\"Message1\": \"Say \\\"hi\\\" \\\\o/\"}"},
        {"Name: A \"B\"#brCard Number: 7\\1", "{\"Name\": \"A \\\"B\\\"\",\"Card Number\": \"7\\\\1\"}"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sg_TextToJSON(QString::fromUtf8(c.text), QStringLiteral("Y"), QStringLiteral("#br"), QLatin1Char(':'))
                      .toStdString(),
                  c.expected)
            << c.text;
}

TEST(TextHelpers, DateToYMD)
{
    const struct {
        const char* date;
        const char* expected;
    } cases[] = {{"2025/07/01", "20250701"}, {"1999/12/31", "19991231"}, {"2024-02-29", "20240229"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(sg_DateToYMD(QString::fromUtf8(c.date)).toStdString(), c.expected) << c.date;
}

TEST(TextHelpers, CopyUntilAndFirstWord)
{
    const struct {
        const char *text, *stop, *flag, *expected;
    } cases[] = {{"AB C|D", "|", "N", "ABC"},   {"AB C|D", "|", "Y", "AB C"}, {" A\tB |x", "|", "", "A\tB"},
                 {"no stop ", "|", "Y", "no stop"}, {"no stop", "|", "N", "nostop"}, {"|first", "|", "Y", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(sg_CopyUntil(QString::fromUtf8(c.text), QString::fromUtf8(c.stop), QString::fromUtf8(c.flag)).toStdString(),
                  c.expected)
            << c.text;

    EXPECT_EQ(sg_FirstWord(QStringLiteral("Hello World")), QStringLiteral("Hello"));
    EXPECT_EQ(sg_FirstWord(QStringLiteral("Single")), QStringLiteral("Single"));
    EXPECT_EQ(sg_FirstWord(QStringLiteral(" Lead")), QString());
}

TEST(TimeHelpers, TimeTextIsTwentyFourHourClock)
{
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^([01]\\d|2[0-3]):[0-5]\\d:[0-5]\\d$")).match(sg_GetTimeStr()).hasMatch());
}

// --- server date ---------------------------------------------------------------

class ServerDate : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = cData;
        cData = &module_;
    }
    void TearDown() override { cData = saved_; }

    // Opens the Common database on the embedded engine with its clock pinned.
    void connectAt(const char* clock)
    {
        std::ofstream(dir_.path() / "engine.conf") << "clock=" << clock << "\n";
        ASSERT_TRUE(module_.VeltrixCommon.open(testsupport::embeddedConnString(dir_.str(), "Common")))
            << module_.VeltrixCommon.lastError().message;
    }

    TempDir dir_;
    TcData module_;
    TcData* saved_ = nullptr;
};

TEST_F(ServerDate, IsTheServersDateAsDateText)
{
    connectAt("2026-03-01 09:15:00");
    DialogRecorder rec;
    EXPECT_EQ(sfg_GetServerDate(), QStringLiteral("2026/03/01"));
    EXPECT_FALSE(module_.vcLoadQuery1.Active());
    EXPECT_EQ(module_.vcLoadQuery1.Text(), QStringLiteral("SELECT current_timestamp as SDate"));

    const struct {
        int days;
        const char* expected;
    } cases[] = {{0, "2026/03/01"}, {-1, "2026/02/28"}, {1, "2026/03/02"}, {-366, "2025/02/28"}, {31, "2026/04/01"}};
    for (const auto& c : cases)
        EXPECT_EQ(sg_GetServerDateStr(c.days).toStdString(), c.expected) << c.days;

    EXPECT_TRUE(QRegularExpression(QStringLiteral("^20260301-\\d{6}$")).match(sg_GetTimeStamp()).hasMatch())
        << sg_GetTimeStamp().toStdString();
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(ServerDate, LeapDayBeforeTheFirstOfMarch)
{
    connectAt("2024-03-01 00:00:01");
    EXPECT_EQ(sg_GetServerDateStr(-1), QStringLiteral("2024/02/29"));
}

TEST_F(ServerDate, UnreadableDateIsReportedAndTheWorkstationDateStandsIn)
{
    // Never connected: the query fails like a lost connection.
    DialogRecorder rec;
    EXPECT_EQ(sfg_GetServerDate(), QStringLiteral("Not Found"));
    ASSERT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("SFG-007")});
    const QVariantMap& f = rec.shown[0].fields;
    EXPECT_TRUE(f.value(QStringLiteral("xMessage")).toString().startsWith(QStringLiteral("\rError reading GetServerDate\r\r")));
    EXPECT_EQ(f.value(QStringLiteral("xPrgName")).toString(), QStringLiteral("SysFuncGlobal"));
    EXPECT_EQ(f.value(QStringLiteral("xRoutine")).toString(), QStringLiteral("sfg_GetServerDate"));

    const QDate before = QDate::currentDate();
    const QString d = sg_GetServerDateStr(-1);
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(d == before.addDays(-1).toString(QStringLiteral("yyyy/MM/dd")) ||
                d == after.addDays(-1).toString(QStringLiteral("yyyy/MM/dd")))
        << d.toStdString();
    EXPECT_EQ(rec.count(QStringLiteral("CMN001")), 2);
}

TEST_F(ServerDate, WithoutTheCommonModuleItIsReportedNotCrashed)
{
    cData = nullptr;
    DialogRecorder rec;
    EXPECT_EQ(sfg_GetServerDate(), QStringLiteral("Not Found"));
    EXPECT_EQ(rec.errorNumbers(), QStringList{QStringLiteral("SFG-007")});
}
