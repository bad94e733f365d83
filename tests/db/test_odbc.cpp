// The ODBC backend: connection-string mapping, connection failures against
// real loopback sockets, and the statement paths against a scripted TDS
// responder on 127.0.0.1 that the real FreeTDS driver talks to.

#include "platform/db/Backends.h"
#include "platform/db/Connection.h"
#include "platform/db/LayerSettings.h"
#include "platform/db/OdbcBackend.h"
#include "tests/support/TdsStub.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

using testsupport::closedPort;
using testsupport::LoopbackListener;
namespace tds = testsupport::tds;

namespace {

// ---------------------------------------------------------------------------
// Mapping

struct DriverSettingsGuard {
    db::LayerSettings saved = db::LayerSettings::instance();
    ~DriverSettingsGuard() { db::LayerSettings::instance() = saved; }
};

struct MapCase {
    const char* name;
    const char* ado;
    const char* expected;
    int timeout;
    const char* driver = nullptr;        // LayerSettings::odbcDriver override
    const char* driverSqlOdbc = nullptr; // LayerSettings::odbcDriverSqlOdbc override
};

const MapCase kMapCases[] = {
    {"sqloledb_named_instance",
     "Provider=SQLOLEDB.1;User ID=sa;Password=x;Initial Catalog=VTXCommon;Data Source=srv01\\SQL2019;Connect "
     "Timeout=15;Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;",
     "Driver={FreeTDS};Server=srv01\\SQL2019;Database=VTXCommon;UID=sa;PWD=x;APP=vtxKWP;Encryption=request;"
     "TDS_Version=7.4;ClientCharset=UTF-8;",
     15},
    {"msoledbsql_trusted_host_port",
     "Provider=MSOLEDBSQL;Integrated Security=SSPI;Initial Catalog=db;Server=host,1433;Connect Timeout=15;"
     "Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;",
     "Driver={FreeTDS};Server=host,1433;Database=db;Trusted_Connection=Yes;APP=vtxKWP;Encryption=request;"
     "TDS_Version=7.4;ClientCharset=UTF-8;",
     15},
    {"sqlodbc_uses_its_own_driver",
     "Driver={ODBC Driver 18 for SQL Server};Uid=u;Pwd=p;Trusted_Connection=No;Initial Catalog=db;Server=h;"
     "Connection Timeout=15;Encrypt=Optional;Application Name=vtxKWP;",
     "Driver={ODBC Driver 18 for SQL Server};Server=h;Database=db;UID=u;PWD=p;APP=vtxKWP;Encrypt=Optional;", 15},
    {"sqloledb_without_encrypt",
     "Provider=SQLOLEDB;User ID=u;Password=p;Initial Catalog=db;Data Source=h;Connect Timeout=15;Use "
     "Encryption for Data=False;OLE DB Services=-1;Application Name=vtxKWP;",
     "Driver={FreeTDS};Server=h;Database=db;UID=u;PWD=p;APP=vtxKWP;TDS_Version=7.4;ClientCharset=UTF-8;", 15},
    {"trusted_connection_yes_drops_login",
     "Driver={ODBC Driver 18 for SQL Server};Uid=u;Pwd=p;Trusted_Connection=Yes;Server=h;",
     "Driver={ODBC Driver 18 for SQL Server};Server=h;Trusted_Connection=Yes;", 15},
    {"password_with_semicolon_and_brace",
     "Provider=SQLOLEDB;User ID=u;Password={a;b{c};Data Source=h;",
     "Driver={FreeTDS};Server=h;UID=u;PWD={a;b{c};TDS_Version=7.4;ClientCharset=UTF-8;", 15},
    // FreeTDS takes a {} value as it stands up to "};"; the other drivers double "}".
    {"password_with_closing_brace_for_freetds", "Provider=SQLOLEDB;User ID=u;Password=\"p}w;d}\";Data Source=h;",
     "Driver={FreeTDS};Server=h;UID=u;PWD={p}w;d}};TDS_Version=7.4;ClientCharset=UTF-8;", 15},
    {"password_with_closing_brace_for_other_driver", "Provider=SQLOLEDB;User ID=u;Password=\"p}w;d\";Data Source=h;",
     "Driver={ODBC Driver 17 for SQL Server};Server=h;UID=u;PWD={p}}w;d};", 15, "ODBC Driver 17 for SQL Server"},
    {"value_freetds_cannot_carry_is_refused", "Provider=SQLOLEDB;User ID=u;Password=\"x};Database=other\";Data Source=h;",
     "", 15},
    {"password_with_leading_space", "Provider=SQLOLEDB;User ID=u;Password={ pw};Data Source=h;",
     "Driver={FreeTDS};Server=h;UID=u;PWD={ pw};TDS_Version=7.4;ClientCharset=UTF-8;", 15},
    {"encrypt_mandatory_and_no_timeout",
     "Provider=MSOLEDBSQL;User ID=u;Password=p;Data Source=h;Encrypt=Mandatory;Connect Timeout=0;",
     "Driver={FreeTDS};Server=h;UID=u;PWD=p;Encryption=require;TDS_Version=7.4;ClientCharset=UTF-8;", 0},
    {"encrypt_true_and_other_timeout", "Provider=SQLOLEDB;Data Source=h;Encrypt=True;Connect Timeout=42;",
     "Driver={FreeTDS};Server=h;Encryption=require;TDS_Version=7.4;ClientCharset=UTF-8;", 42},
    {"local_alias_and_tcp_prefix", "Provider=SQLOLEDB;Data Source=(local)\\SQLEXPRESS;Initial Catalog=d;",
     "Driver={FreeTDS};Server=localhost\\SQLEXPRESS;Database=d;TDS_Version=7.4;ClientCharset=UTF-8;", 15},
    {"tcp_prefix_dropped_for_freetds", "Provider=SQLOLEDB;Data Source=tcp:10.0.0.5,1500;",
     "Driver={FreeTDS};Server=10.0.0.5,1500;TDS_Version=7.4;ClientCharset=UTF-8;", 15},
    {"invalid_timeout_falls_back", "Provider=SQLOLEDB;Data Source=h;Connect Timeout=soon;",
     "Driver={FreeTDS};Server=h;TDS_Version=7.4;ClientCharset=UTF-8;", 15},
    {"driver_setting_as_library_path", "Provider=SQLOLEDB;User ID=u;Password=p;Data Source=h;Encrypt=Optional;",
     "Driver={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};Server=h;UID=u;PWD=p;Encryption=request;"
     "TDS_Version=7.4;ClientCharset=UTF-8;",
     15, "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"},
    {"driver_setting_other_driver", "Provider=SQLOLEDB;User ID=u;Password=p;Data Source=h;Encrypt=Optional;",
     "Driver={ODBC Driver 17 for SQL Server};Server=h;UID=u;PWD=p;Encrypt=Optional;", 15,
     "ODBC Driver 17 for SQL Server"},
    {"sqlodbc_setting_points_to_freetds",
     "Driver={ODBC Driver 18 for SQL Server};Uid=u;Pwd=p;Server=h,1433;Encrypt=Optional;",
     "Driver={FreeTDS};Server=h,1433;UID=u;PWD=p;Encryption=request;TDS_Version=7.4;ClientCharset=UTF-8;", 15,
     nullptr, "FreeTDS"},
    {"other_odbc_driver_name_uses_general_setting", "Driver={SQL Server};Uid=u;Pwd=p;Server=h;",
     "Driver={FreeTDS};Server=h;UID=u;PWD=p;TDS_Version=7.4;ClientCharset=UTF-8;", 15},
};

// Keeps test names readable instead of a byte dump of the case.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }

class MapToOdbc : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapToOdbc, MapsAdoString)
{
    const MapCase& c = GetParam();
    DriverSettingsGuard guard;
    if (c.driver)
        db::LayerSettings::instance().odbcDriver = c.driver;
    if (c.driverSqlOdbc)
        db::LayerSettings::instance().odbcDriverSqlOdbc = c.driverSqlOdbc;
    int timeout = -1;
    EXPECT_EQ(db::mapToOdbc(c.ado, &timeout), c.expected);
    EXPECT_EQ(timeout, c.timeout);
}

INSTANTIATE_TEST_SUITE_P(Cases, MapToOdbc, ::testing::ValuesIn(kMapCases),
                         [](const ::testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

TEST(OdbcHelpers, QuoteValue)
{
    EXPECT_EQ(db::odbc::quoteValue("plain"), "plain");
    EXPECT_EQ(db::odbc::quoteValue(""), "");
    EXPECT_EQ(db::odbc::quoteValue("a;b"), "{a;b}");
    EXPECT_EQ(db::odbc::quoteValue("p}w;d"), "{p}}w;d}");
    EXPECT_EQ(db::odbc::quoteValue("{x"), "{{x}");
    EXPECT_EQ(db::odbc::quoteValue("trailing "), "{trailing }");
}

TEST(OdbcHelpers, ReplaceParamToken)
{
    struct Case {
        const char* sql;
        const char* name;
        const char* expected;
        int count;
    } cases[] = {
        {"UPDATE t SET b = :data WHERE id = 1", "data", "UPDATE t SET b = ? WHERE id = 1", 1},
        {"UPDATE t SET b=:DATA", ":data", "UPDATE t SET b=?", 1},
        {"INSERT t(a,b) VALUES(':data', :data)", "data", "INSERT t(a,b) VALUES(':data', ?)", 1},
        {"SELECT 'it''s :data', :data", "data", "SELECT 'it''s :data', ?", 1},
        {"SELECT [:data], \":data\", :data", "data", "SELECT [:data], \":data\", ?", 1},
        {"SELECT :data -- :data\n, /* :data /* :data */ */ :data", "data",
         "SELECT ? -- :data\n, /* :data /* :data */ */ ?", 2},
        {"SET b=:data2, c=:data", "data", "SET b=:data2, c=?", 1},
        {"SELECT x::data, :data", "data", "SELECT x::data, ?", 1},
        {"SELECT 1", "data", "SELECT 1", 0},
        {"SELECT 'unterminated :data", "data", "SELECT 'unterminated :data", 0},
    };
    for (const auto& c : cases) {
        int n = -1;
        EXPECT_EQ(db::odbc::replaceParamToken(c.sql, c.name, &n), c.expected) << c.sql;
        EXPECT_EQ(n, c.count) << c.sql;
    }
}

TEST(OdbcHelpers, FormatTimestamp)
{
    EXPECT_EQ(db::odbc::formatTimestamp(2024, 2, 29, 23, 59, 58, 997000000UL), "2024-02-29 23:59:58.997");
    EXPECT_EQ(db::odbc::formatTimestamp(1900, 1, 1, 0, 0, 0, 0), "1900-01-01 00:00:00.000");
    EXPECT_EQ(db::odbc::formatTimestamp(2001, 12, 3, 4, 5, 6, 7999999UL), "2001-12-03 04:05:06.007");
}

TEST(OdbcHelpers, Utf16RoundTrip)
{
    const std::string text = "Grüße € 日本 \xF0\x9D\x84\x9E end";
    std::u16string w = db::odbc::toUtf16(text);
    EXPECT_EQ(w.size(), 17u); // the clef takes a surrogate pair
    EXPECT_EQ(db::odbc::toUtf8(w), text);
    // Malformed input is replaced, never dropped or read past.
    EXPECT_EQ(db::odbc::toUtf8(db::odbc::toUtf16("a\xFF" "b\xE2\x82")), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(db::odbc::toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}


// Accepts connections and never says a word.
class SilentServer {
public:
    SilentServer()
    {
        thread_ = std::thread([this] {
            std::vector<int> clients;
            while (!stop_) {
                pollfd p{listener_.fd(), POLLIN, 0};
                if (::poll(&p, 1, 50) > 0) {
                    int c = ::accept(listener_.fd(), nullptr, nullptr);
                    if (c >= 0) {
                        clients.push_back(c);
                        ++accepted_;
                    }
                }
            }
            for (int c : clients)
                ::close(c);
        });
    }
    ~SilentServer()
    {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }
    int accepted() const { return accepted_; }

private:
    LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

std::string adoString(int port, int timeout, const std::string& password = "x")
{
    return "Provider=SQLOLEDB.1;User ID=sa;Password=" + password + ";Initial Catalog=db;Data Source=127.0.0.1,"
        + std::to_string(port) + ";Connect Timeout=" + std::to_string(timeout)
        + ";Encrypt=Optional;MARS Connection=True;OLE DB Services=-1;Application Name=vtxKWP;";
}

double secondsSince(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(OdbcConnect, RefusedPortFailsFastWithDriverError)
{
    const std::string password = "Secr3t-Pass";
    db::Connection c;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.open(adoString(closedPort(), 20, password)));
    double took = secondsSince(t0);
    EXPECT_LT(took, 10.0); // at the refusal, not after the login's 20 s (a margin of 2x)
    EXPECT_FALSE(c.isConnected());
    EXPECT_FALSE(c.isEmbedded());
    const db::Error& e = c.lastError();
    EXPECT_TRUE(e.isSet());
    EXPECT_FALSE(e.message.empty());
    EXPECT_EQ(e.sqlState.substr(0, 2), "08") << e.sqlState << " " << e.message;
    // FreeTDS's words, without the "[vendor][component]" prefix.
    EXPECT_NE(e.message.find("connect"), std::string::npos) << e.message;
    EXPECT_EQ(e.message.find('['), std::string::npos) << e.message;
    EXPECT_EQ(e.message.find(password), std::string::npos);
}

TEST(OdbcConnect, SilentServerFailsAfterLoginTimeout)
{
    SilentServer server;
    db::Connection c;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(c.open(adoString(server.port(), 2)));
    double took = secondsSince(t0);
    EXPECT_GE(server.accepted(), 1);
    EXPECT_GE(took, 1.5);
    EXPECT_LT(took, 30.0);
    EXPECT_FALSE(c.isConnected());
    EXPECT_TRUE(c.lastError().isSet());
    EXPECT_FALSE(c.lastError().message.empty());
}

TEST(OdbcConnect, OperationsOnNeverOpenedConnectionFail)
{
    db::Connection c;
    EXPECT_FALSE(c.isConnected());
    EXPECT_FALSE(c.execBatch("UPDATE t SET a = 1"));
    EXPECT_TRUE(c.lastError().isSet());
    EXPECT_FALSE(c.query("SELECT 1").has_value());
    EXPECT_TRUE(c.lastError().isSet());
    EXPECT_FALSE(c.execWithBlob("UPDATE t SET b = :b", "b", db::Blob{1, 2, 3}));
    EXPECT_TRUE(c.lastError().isSet());
    EXPECT_EQ(c.rowsAffected(), 0);
    c.close();
    EXPECT_FALSE(c.isConnected());
}

TEST(OdbcConnect, OperationsAfterFailedOpenFail)
{
    db::Connection c;
    ASSERT_FALSE(c.open(adoString(closedPort(), 5)));
    EXPECT_FALSE(c.query("SELECT 1").has_value());
    EXPECT_TRUE(c.lastError().isSet());
    EXPECT_FALSE(c.execBatch("SELECT 1"));
    EXPECT_FALSE(c.execWithBlob("UPDATE t SET b = :b", "b", {}));
}

TEST(OdbcConnect, BackendUsedDirectlyWithoutOpenFails)
{
    auto b = db::makeOdbcBackend();
    db::Error err;
    db::Result r;
    EXPECT_FALSE(b->isConnected());
    EXPECT_FALSE(b->query("SELECT 1", r, err));
    EXPECT_TRUE(err.isSet());
    err.clear();
    EXPECT_FALSE(b->execBatch("SELECT 1", err));
    EXPECT_TRUE(err.isSet());
    err.clear();
    EXPECT_FALSE(b->execWithBlob("UPDATE t SET b = :b", "b", {}, err));
    EXPECT_TRUE(err.isSet());
    b->close();
    b->close();
}

TEST(OdbcConnect, UnknownDriverIsReportedNotThrown)
{
    DriverSettingsGuard guard;
    db::LayerSettings::instance().odbcDriver = "No Such Driver Here";
    db::Connection c;
    EXPECT_FALSE(c.open(adoString(closedPort(), 5)));
    EXPECT_TRUE(c.lastError().isSet());
    EXPECT_FALSE(c.lastError().sqlState.empty());
    EXPECT_FALSE(c.isConnected());
}



const char* const kStubPassword = "p;a{ss";

class OdbcAgainstStub : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(conn.open(adoString(stub.port(), 5, std::string("{") + kStubPassword + "}")))
            << conn.lastError().message;
    }

    // Index of the first event equal to / starting with e, or -1.
    int find(const std::vector<std::string>& ev, const std::string& e, bool prefix = false) const
    {
        for (std::size_t i = 0; i < ev.size(); ++i)
            if (prefix ? ev[i].rfind(e, 0) == 0 : ev[i] == e)
                return static_cast<int>(i);
        return -1;
    }

    tds::Stub stub;
    db::Connection conn;
};

TEST_F(OdbcAgainstStub, LoginCarriesMappedFieldsAndSessionOptions)
{
    EXPECT_TRUE(conn.isConnected());
    tds::Login l = stub.login();
    EXPECT_EQ(l.user, "sa");
    EXPECT_EQ(l.password, kStubPassword);
    EXPECT_EQ(l.database, "db");
    EXPECT_EQ(l.app, "vtxKWP");
    auto ev = stub.events();
    int set = find(ev, "batch:SET ANSI_NULLS ON", true);
    ASSERT_GE(set, 0);
    for (const char* option : {"SET ANSI_NULLS ON", "SET ANSI_NULL_DFLT_ON ON", "SET ANSI_PADDING ON",
                               "SET ANSI_WARNINGS ON", "SET QUOTED_IDENTIFIER ON", "SET CONCAT_NULL_YIELDS_NULL ON"})
        EXPECT_NE(ev[static_cast<std::size_t>(set)].find(option), std::string::npos) << option;
}

TEST_F(OdbcAgainstStub, QueryReadsEveryTypeOfTheLastResultSet)
{
    const std::string longText = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i)
            s += "abc\xE2\x82\xAC" "d"; // 5 characters, one of them outside Latin-1
        return s;
    }();
    const std::string smallBlob = [] {
        std::string s;
        for (int i = 0; i < 256; ++i)
            s += static_cast<char>(i);
        return s;
    }();
    const std::string bigBlob = [] {
        std::string s(200000, '\0');
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = static_cast<char>((i * 7 + 3) & 0xFF);
        return s;
    }();
    const std::int32_t days = tds::daysSince1900(2024, 2, 29);
    const std::uint32_t ticks = (13 * 3600 + 45 * 60 + 30) * 300 + 150; // 13:45:30.500

    stub.onBatch([&](const std::string& text) -> std::string {
        if (text.rfind("UPDATE", 0) != 0)
            return {};
        using namespace tds;
        std::string first = meta({cInt("Skipped")}) + row({vInt(1)}) + done(kMore | kCount, 1);
        std::string second = meta({cInt("I"), cBigInt("Big"), cFloat("F"), cMoney("M"), cDecimal("Dec"), cBit("B"),
                                   cDateTime("At"), cNVarChar("Name"), cNVarCharMax("Memo"), cVarBinary("Bin"),
                                   cVarBinaryMax("Image")});
        second += row({vInt(-42), vBigInt(9007199254740993LL), vFloat(0.125), vMoney(12.3456), vDecimal(-123456),
                       vBit(true), vDateTime(std::make_pair(days, ticks)), vNVarChar("Grüße € 日本 \xF0\x9D\x84\x9E"),
                       vNVarCharMax(longText), vVarBinary(smallBlob), vVarBinaryMax(bigBlob)});
        second += row({vInt(std::nullopt), vBigInt(std::nullopt), vFloat(std::nullopt), vMoney(std::nullopt),
                       vDecimal(std::nullopt), vBit(std::nullopt), vDateTime(std::nullopt), vNVarChar(std::nullopt),
                       vNVarCharMax(std::nullopt), vVarBinary(std::nullopt), vVarBinaryMax(std::nullopt)});
        second += row({vInt(0), vBigInt(0), vFloat(0.0), vMoney(0.0), vDecimal(0), vBit(false),
                       vDateTime(std::make_pair(0, 0u)), vNVarChar(""), vNVarCharMax(""), vVarBinary(""),
                       vVarBinaryMax("")});
        second += done(kCount, 3);
        return done(kMore | kCount, 2) + first + second;
    });

    auto r = conn.query("UPDATE t SET a = 1; SELECT 1 AS Skipped; SELECT * FROM everything");
    ASSERT_TRUE(r.has_value()) << conn.lastError().message;
    ASSERT_EQ(r->columns, (std::vector<std::string>{"I", "Big", "F", "M", "Dec", "B", "At", "Name", "Memo", "Bin", "Image"}));
    ASSERT_EQ(r->recordCount(), 3u);

    EXPECT_EQ(r->value(0, "i").type(), db::ValueType::Integer);
    EXPECT_EQ(r->value(0, "I").toInt(), -42);
    EXPECT_EQ(r->value(0, "Big").toInt(), 9007199254740993LL);
    EXPECT_EQ(r->value(0, "F").type(), db::ValueType::Double);
    EXPECT_DOUBLE_EQ(r->value(0, "F").toDouble(), 0.125);
    EXPECT_EQ(r->value(0, "M").type(), db::ValueType::Double);
    EXPECT_DOUBLE_EQ(r->value(0, "M").toDouble(), 12.3456);
    EXPECT_EQ(r->value(0, "Dec").type(), db::ValueType::Double);
    EXPECT_DOUBLE_EQ(r->value(0, "Dec").toDouble(), -1234.56);
    EXPECT_EQ(r->value(0, "B").toInt(), 1);
    EXPECT_EQ(r->value(0, "At").toString(), "2024-02-29 13:45:30.500");
    EXPECT_EQ(r->value(0, "Name").toString(), "Grüße € 日本 \xF0\x9D\x84\x9E");
    EXPECT_EQ(r->value(0, "Memo").toString(), longText);
    EXPECT_EQ(r->value(0, "Bin").type(), db::ValueType::Blob);
    EXPECT_EQ(r->value(0, "Bin").blob(), db::Blob(smallBlob.begin(), smallBlob.end()));
    EXPECT_EQ(r->value(0, "Image").blob(), db::Blob(bigBlob.begin(), bigBlob.end()));

    for (const auto& c : r->columns)
        EXPECT_TRUE(r->value(1, c).isNull()) << c;

    EXPECT_EQ(r->value(2, "I").toInt(), 0);
    EXPECT_EQ(r->value(2, "B").toInt(), 0);
    EXPECT_EQ(r->value(2, "At").toString(), "1900-01-01 00:00:00.000");
    for (const char* c : {"Name", "Memo"}) {
        EXPECT_FALSE(r->value(2, c).isNull()) << c;
        EXPECT_EQ(r->value(2, c).toString(), "") << c;
    }
    for (const char* c : {"Bin", "Image"}) {
        EXPECT_EQ(r->value(2, c).type(), db::ValueType::Blob) << c;
        EXPECT_TRUE(r->value(2, c).blob().empty()) << c;
    }
    EXPECT_EQ(conn.rowsAffected(), 2);
}

TEST_F(OdbcAgainstStub, QueryAnswersLastSetWithColumnsOrEmpty)
{
    using namespace tds;
    struct Case {
        const char* sql;
        std::string answer;
        std::vector<std::string> columns;
        std::size_t rows;
        long long affected;
    } cases[] = {
        {"SELECT then UPDATE", meta({cInt("A")}) + row({vInt(7)}) + row({vInt(8)}) + done(kMore | kCount, 2)
             + done(kCount, 5),
         {"A"}, 2, 5},
        {"UPDATE only", done(kCount, 3), {}, 0, 3},
        {"SELECT nothing", meta({cInt("A"), cNVarChar("B")}) + done(kCount, 0), {"A", "B"}, 0, 0},
        {"two sets", meta({cInt("A")}) + row({vInt(1)}) + done(kMore | kCount, 1) + meta({cNVarChar("B")})
             + row({vNVarChar("x")}) + row({vNVarChar("y")}) + done(kCount, 2),
         {"B"}, 2, 0},
    };
    for (const auto& c : cases) {
        stub.onBatch([&](const std::string&) { return c.answer; });
        auto r = conn.query(c.sql);
        ASSERT_TRUE(r.has_value()) << c.sql << ": " << conn.lastError().message;
        EXPECT_EQ(r->columns, c.columns) << c.sql;
        EXPECT_EQ(r->recordCount(), c.rows) << c.sql;
        EXPECT_EQ(conn.rowsAffected(), c.affected) << c.sql;
    }
}

TEST_F(OdbcAgainstStub, ServerErrorIsReportedWithNumberAndState)
{
    stub.onBatch([](const std::string&) {
        return tds::error(208, 16, "Invalid object name 'nope'.") + tds::done(tds::kErrorStatus, 0);
    });
    EXPECT_FALSE(conn.query("SELECT * FROM nope").has_value());
    EXPECT_EQ(conn.lastError().message, "Invalid object name 'nope'.");
    EXPECT_EQ(conn.lastError().nativeCode, 208);
    EXPECT_EQ(conn.lastError().sqlState, "42S02");
    EXPECT_TRUE(conn.isConnected());

    // An error after a first good result set still fails the query.
    stub.onBatch([](const std::string&) {
        using namespace tds;
        return meta({cInt("A")}) + row({vInt(1)}) + done(kMore | kCount, 1)
            + error(8134, 16, "Divide by zero error encountered.") + done(kErrorStatus, 0);
    });
    EXPECT_FALSE(conn.query("SELECT 1 AS A; SELECT 1/0").has_value());
    EXPECT_EQ(conn.lastError().nativeCode, 8134);
    EXPECT_EQ(conn.lastError().message, "Divide by zero error encountered.");

    stub.onBatch(nullptr);
    EXPECT_TRUE(conn.query("SELECT 1").has_value()) << conn.lastError().message;
}

TEST_F(OdbcAgainstStub, ExecBatchCommitsInOneTransaction)
{
    stub.onBatch([](const std::string& text) {
        return text.rfind("INSERT", 0) == 0 ? tds::done(tds::kMore | tds::kCount, 1) + tds::done(tds::kCount, 4)
                                            : std::string();
    });
    const std::string sql = "INSERT INTO a VALUES (1)\nUPDATE b SET c = 2";
    ASSERT_TRUE(conn.execBatch(sql)) << conn.lastError().message;
    EXPECT_FALSE(conn.lastError().isSet());
    EXPECT_EQ(conn.rowsAffected(), 4);
    auto ev = stub.events();
    int begin = find(ev, "begin"), batch = find(ev, "batch:" + sql), commit = find(ev, "commit");
    ASSERT_GE(begin, 0);
    ASSERT_GT(batch, begin);
    ASSERT_GT(commit, batch);
    EXPECT_LT(find(std::vector<std::string>(ev.begin() + batch, ev.begin() + commit), "rollback"), 0);
    EXPECT_TRUE(conn.isConnected());
}

TEST_F(OdbcAgainstStub, ReadOnlyQueryIsRolledBackAndAWritingTextNeverSent)
{
    const std::string sql = "SELECT [Update], 'DELETE' FROM a WITH (NOLOCK)";
    ASSERT_TRUE(conn.queryReadOnly(sql)) << conn.lastError().message;
    auto ev = stub.events();
    int begin = find(ev, "begin"), batch = find(ev, "batch:" + sql);
    ASSERT_GE(begin, 0);
    ASSERT_GT(batch, begin);
    std::vector<std::string> after(ev.begin() + batch, ev.end());
    EXPECT_GE(find(after, "rollback"), 0);
    EXPECT_LT(find(after, "commit"), 0);

    for (const char* text : {"UPDATE a SET b = 1", "SELECT 1 UPDATE a SET b = 1", "WITH x AS (SELECT 1 AS n) DELETE FROM a",
                             "SELECT * INTO b FROM a", "EXEC sp_who", "  delete a", "SELECT 1; SET DATEFORMAT dmy"}) {
        EXPECT_FALSE(conn.queryReadOnly(text)) << text;
        EXPECT_EQ(conn.lastError().sqlState, "42000") << text;
        EXPECT_LT(find(stub.events(), std::string("batch:") + text), 0) << text;
    }
    EXPECT_TRUE(conn.query("SELECT 1").has_value()) << conn.lastError().message;
}

TEST_F(OdbcAgainstStub, ExecBatchErrorInLaterStatementRollsBack)
{
    stub.onBatch([](const std::string& text) -> std::string {
        if (text.rfind("INSERT", 0) != 0)
            return {};
        using namespace tds;
        return done(kMore | kCount, 1) + done(kMore | kCount, 1)
            + error(547, 16, "The INSERT statement conflicted with the FOREIGN KEY constraint \"FK_x\".")
            + done(kMore | kErrorStatus, 0) + done(kCount, 1);
    });
    const std::string sql = "INSERT INTO a VALUES (1)\nINSERT INTO a VALUES (2)\nINSERT INTO b VALUES (3)\nINSERT INTO a VALUES (4)";
    EXPECT_FALSE(conn.execBatch(sql));
    EXPECT_EQ(conn.lastError().nativeCode, 547);
    EXPECT_EQ(conn.lastError().sqlState, "23000");
    EXPECT_NE(conn.lastError().message.find("FOREIGN KEY"), std::string::npos) << conn.lastError().message;
    auto ev = stub.events();
    int batch = find(ev, "batch:" + sql);
    ASSERT_GE(batch, 0);
    std::vector<std::string> after(ev.begin() + batch, ev.end());
    EXPECT_GE(find(after, "rollback"), 0);
    EXPECT_LT(find(after, "commit"), 0);
    EXPECT_TRUE(conn.isConnected());

    // The connection is usable afterwards, back in autocommit.
    stub.onBatch(nullptr);
    EXPECT_TRUE(conn.query("SELECT 1").has_value()) << conn.lastError().message;
}

TEST_F(OdbcAgainstStub, ExecWithBlobBindsBytesForTheToken)
{
    db::Blob data;
    for (int i = 0; i < 70000; ++i)
        data.push_back(static_cast<std::uint8_t>((i * 13) & 0xFF));
    ASSERT_TRUE(conn.execWithBlob("UPDATE Pics SET Data = :data, Note = ':data' WHERE Id = 3", "data", data))
        << conn.lastError().message;
    EXPECT_EQ(conn.rowsAffected(), 1);
    std::string payload = stub.lastRpcPayload();
    std::string expectedText = tds::Buf().ucs2("UPDATE Pics SET Data = @P1, Note = ':data' WHERE Id = 3").b;
    EXPECT_NE(payload.find(expectedText), std::string::npos);
    EXPECT_NE(payload.find(std::string(data.begin(), data.end())), std::string::npos);

    EXPECT_FALSE(conn.execWithBlob("UPDATE Pics SET Data = :other", "data", data));
    EXPECT_TRUE(conn.lastError().isSet());
    EXPECT_NE(conn.lastError().message.find(":data"), std::string::npos);

    stub.onRpc([](const std::string&) {
        return tds::error(8152, 16, "String or binary data would be truncated.") + tds::done(tds::kErrorStatus, 0, 0xFE);
    });
    EXPECT_FALSE(conn.execWithBlob("INSERT INTO Pics (Data) VALUES (:data)", ":data", db::Blob{}));
    EXPECT_EQ(conn.lastError().nativeCode, 8152);
}

TEST_F(OdbcAgainstStub, ExecParamsBindsEveryTypeInOneTransaction)
{
    const std::string sql =
        "IF EXISTS (SELECT 1 FROM GridLayouts WHERE UserID = :user AND GridName = ':user') "
        "UPDATE GridLayouts SET Layout = :layout, Cols = :cols, Width = :width, Image = :img, Note = :note "
        "WHERE UserID = :USER "
        "ELSE INSERT INTO GridLayouts (UserID, Layout, Cols, Width, Image, Note) "
        "VALUES (:user, :layout, :cols, :width, :img, :note)";
    const std::string longText(5000, 'L');
    db::Blob img{0x89, 'P', 'N', 'G', 0, 0xFF};
    ASSERT_TRUE(conn.execParams(sql, {{"user", "ACC001 Grüße"},
                                      {"layout", longText},
                                      {"cols", 1234567890123LL},
                                      {"width", 12.75},
                                      {"img", img},
                                      {"note", db::Value()}}))
        << conn.lastError().message;

    std::string payload = stub.lastRpcPayload();
    // Each token is its own "?" (the driver names them @P1..), NULL is the
    // literal, the text inside quotes is left alone.
    std::string expectedText = tds::Buf().ucs2(
        "IF EXISTS (SELECT 1 FROM GridLayouts WHERE UserID = @P1 AND GridName = ':user') "
        "UPDATE GridLayouts SET Layout = @P2, Cols = @P3, Width = @P4, Image = @P5, Note = NULL "
        "WHERE UserID = @P6 "
        "ELSE INSERT INTO GridLayouts (UserID, Layout, Cols, Width, Image, Note) "
        "VALUES (@P7, @P8, @P9, @P10, @P11, NULL)").b;
    EXPECT_NE(payload.find(expectedText), std::string::npos);
    EXPECT_NE(payload.find(tds::Buf().ucs2("ACC001 Grüße").b), std::string::npos);
    // Types as declared to the server; past 4,000 characters the text is
    // nvarchar(max), sent whole (in chunks) in both places it is used.
    EXPECT_NE(payload.find(tds::Buf().ucs2("@P1 NVARCHAR(12),@P2 NVARCHAR(MAX),@P3 BIGINT,@P4 FLOAT,@P5 VARBINARY(MAX)").b),
              std::string::npos);
    std::size_t ls = 0;
    for (std::size_t i = 0; (i = payload.find(std::string("L\0", 2), i)) != std::string::npos; i += 2)
        ++ls;
    EXPECT_GE(ls, 2 * longText.size());
    EXPECT_NE(payload.find(tds::Buf().u64(1234567890123ULL).b), std::string::npos);
    std::uint64_t bits;
    double w = 12.75;
    std::memcpy(&bits, &w, sizeof bits);
    EXPECT_NE(payload.find(tds::Buf().u64(bits).b), std::string::npos);
    EXPECT_NE(payload.find(std::string(img.begin(), img.end())), std::string::npos);

    auto ev = stub.events();
    int begin = find(ev, "begin"), rpc = find(ev, "rpc"), commit = find(ev, "commit");
    ASSERT_GE(begin, 0);
    ASSERT_GT(rpc, begin);
    ASSERT_GT(commit, rpc);

    // A server error rolls the transaction back.
    stub.onRpc([](const std::string&) {
        return tds::error(2627, 14, "Violation of PRIMARY KEY constraint 'PK_x'.") + tds::done(tds::kErrorStatus, 0, 0xFE);
    });
    EXPECT_FALSE(conn.execParams("INSERT INTO t (a) VALUES (:a)", {{"a", 1}}));
    EXPECT_EQ(conn.lastError().nativeCode, 2627);
    ev = stub.events();
    EXPECT_EQ(ev.back(), "rollback");

    // A token without a value never reaches the server.
    std::size_t before = stub.events().size();
    EXPECT_FALSE(conn.execParams("UPDATE t SET a = :a, b = :b", {{"a", 1}}));
    EXPECT_EQ(conn.lastError().nativeCode, 137);
    ev = stub.events();
    EXPECT_LT(find(std::vector<std::string>(ev.begin() + static_cast<std::ptrdiff_t>(before), ev.end()), "rpc"), 0);
}

TEST_F(OdbcAgainstStub, ExecEachSendsTheRowsInFewRequestsInOneTransaction)
{
    // 100 rows of 48 values: 41 rows a request keep within the server's 2,100 parameters.
    std::string cols, vals;
    for (int i = 0; i < 48; ++i) {
        cols += (i ? ", C" : "C") + std::to_string(i);
        vals += (i ? ", :c" : ":c") + std::to_string(i);
    }
    const std::string sql = "INSERT INTO #T (" + cols + ") VALUES (" + vals + ") ;";
    db::Params values;
    for (int i = 0; i < 48; ++i)
        values.emplace_back("c" + std::to_string(i), db::Value());
    int n = 0;
    auto next = [&] {
        if (n == 100)
            return false;
        for (int i = 0; i < 48; ++i)
            values[static_cast<std::size_t>(i)].second = "r" + std::to_string(n) + "v" + std::to_string(i) + "'";
        values[47].second = n % 2 ? db::Value() : db::Value(static_cast<long long>(n));
        ++n;
        return true;
    };
    std::vector<std::string> payloads;
    stub.onRpc([&](const std::string& p) {
        payloads.push_back(p);
        using namespace tds;
        // One count a statement of the request.
        std::string answer;
        const std::size_t runs = payloads.size() < 3 ? 41 : 18;
        for (std::size_t i = 0; i < runs; ++i)
            answer += done(kMore | kCount, 1, 0xFF);
        return answer + Buf().u8(0x79).u32(0).b + done(0, 0, 0xFE);
    });
    ASSERT_TRUE(conn.execEach(sql, values, next)) << conn.lastError().message;
    ASSERT_EQ(payloads.size(), 3u);
    // Each request is the statement once per row, its values bound (a NULL written in).
    const std::string first = tds::Buf().ucs2("INSERT INTO #T (" + cols + ") VALUES (@P1, @P2").b;
    EXPECT_NE(payloads[0].find(first), std::string::npos);
    EXPECT_NE(payloads[0].find(tds::Buf().ucs2(", NULL);\nINSERT INTO #T (C0").b), std::string::npos);
    EXPECT_NE(payloads[0].find(tds::Buf().ucs2("r0v0'").b), std::string::npos);
    EXPECT_NE(payloads[2].find(tds::Buf().ucs2("r99v46'").b), std::string::npos);
    EXPECT_EQ(payloads[1].find(tds::Buf().ucs2("r82v0'").b), std::string::npos);
    EXPECT_NE(payloads[2].find(tds::Buf().ucs2("r82v0'").b), std::string::npos);
    // Every text declared alike, so the server keeps one plan for the form.
    EXPECT_NE(payloads[0].find(tds::Buf().ucs2("@P1 NVARCHAR(4000)").b), std::string::npos);
    auto ev = stub.events();
    const int begin = find(ev, "begin"), commit = find(ev, "commit");
    ASSERT_GE(begin, 0);
    ASSERT_GT(commit, begin);
    EXPECT_EQ(std::count(ev.begin() + begin, ev.begin() + commit, std::string("rpc")), 3);

    // The server refuses the second request: the first is rolled back with it.
    payloads.clear();
    n = 0;
    stub.onRpc([&](const std::string& p) {
        payloads.push_back(p);
        using namespace tds;
        if (payloads.size() == 2)
            return error(8152, 16, "String or binary data would be truncated.") + done(kErrorStatus, 0, 0xFE);
        std::string answer;
        for (int i = 0; i < 41; ++i)
            answer += done(kMore | kCount, 1, 0xFF);
        return answer + Buf().u8(0x79).u32(0).b + done(0, 0, 0xFE);
    });
    EXPECT_FALSE(conn.execEach(sql, values, next));
    EXPECT_EQ(conn.lastError().nativeCode, 8152);
    EXPECT_EQ(payloads.size(), 2u);
    ev = stub.events();
    EXPECT_EQ(ev.back(), "rollback");
    EXPECT_TRUE(conn.isConnected());
}

TEST_F(OdbcAgainstStub, QueryParamsReadsTheResultOfTheBoundStatement)
{
    stub.onRpc([](const std::string&) {
        using namespace tds;
        return meta({cNVarChar("GridName"), cInt("Cols")}) + row({vNVarChar("grdLines"), vInt(7)}) +
            done(kCount, 1, 0xFF) + Buf().u8(0x79).u32(0).b + done(0, 0, 0xFE);
    });
    auto r = conn.queryParams("SELECT GridName, Cols FROM GridLayouts WHERE UserID = :u AND Cols > :c",
                              {{"u", "ACC001"}, {"c", 2}});
    ASSERT_TRUE(r.has_value()) << conn.lastError().message;
    EXPECT_EQ(r->value(0, "GridName").toString(), "grdLines");
    EXPECT_EQ(r->value(0, "Cols").toInt(), 7);
    std::string payload = stub.lastRpcPayload();
    EXPECT_NE(payload.find(tds::Buf().ucs2("WHERE UserID = @P1 AND Cols > @P2").b), std::string::npos);
    // A query is no transaction of its own.
    EXPECT_LT(find(stub.events(), "begin"), 0);
}

TEST_F(OdbcAgainstStub, AReadOnlyResultPastItsLimitFailsAndKeepsNothing)
{
    stub.onBatch([](const std::string&) {
        using namespace tds;
        std::string rows;
        for (int i = 0; i < 200; ++i)
            rows += row({vNVarChar(std::string(100, 'x'))});
        return meta({cNVarChar("T")}) + rows + done(kCount, 200);
    });
    EXPECT_FALSE(conn.queryReadOnly("SELECT T FROM a", 4000));
    EXPECT_EQ(conn.lastError().sqlState, "HY001") << conn.lastError().message;
    // Within the limit (or with none) the same rows are read whole.
    auto r = conn.queryReadOnly("SELECT T FROM a", 1 << 20);
    ASSERT_TRUE(r) << conn.lastError().message;
    EXPECT_EQ(r->rows.size(), 200u);
    EXPECT_TRUE(conn.queryReadOnly("SELECT T FROM a"));
}

TEST_F(OdbcAgainstStub, NonAsciiTextRoundTrips)
{
    const std::string text = "Grüße € 日本 \xF0\x9D\x84\x9E";
    std::string seen;
    stub.onBatch([&](const std::string& sql) {
        seen = sql;
        using namespace tds;
        return meta({cNVarChar("T")}) + row({vNVarChar(text)}) + done(kCount, 1);
    });
    auto r = conn.query("SELECT N'" + text + "' AS T");
    ASSERT_TRUE(r.has_value()) << conn.lastError().message;
    EXPECT_EQ(seen, "SELECT N'" + text + "' AS T");
    EXPECT_EQ(r->value(0, "T").toString(), text);
}

TEST_F(OdbcAgainstStub, DroppedConnectionIsNoticed)
{
    stub.onBatch([](const std::string&) { return tds::Stub::kHangUp; });
    EXPECT_FALSE(conn.query("SELECT 1").has_value());
    EXPECT_TRUE(conn.lastError().isSet());
    EXPECT_FALSE(conn.isConnected());
    EXPECT_FALSE(conn.execBatch("UPDATE t SET a = 1"));
    EXPECT_TRUE(conn.lastError().isSet());
}

// ---------------------------------------------------------------------------
// A server that takes the connection and then goes silent: the connection
// checks give up after their time-out instead of blocking the caller.

// Runs f on its own thread and answers the seconds it took. Still running
// after limit: release() ends the wait it is stuck in, so that the test ends,
// and the answer is the limit, which no bound of a caller allows.
double secondsBounded(const std::function<void()>& f, std::chrono::seconds limit, const std::function<void()>& release)
{
    auto t0 = std::chrono::steady_clock::now();
    std::promise<void> finished;
    std::future<void> done = finished.get_future();
    std::thread worker([&] {
        f();
        finished.set_value();
    });
    double took = 0;
    if (done.wait_for(limit) == std::future_status::ready) {
        took = secondsSince(t0);
    } else {
        release();
        done.wait();
        took = static_cast<double>(limit.count());
    }
    worker.join();
    return took;
}

struct CheckTimeoutGuard {
    int saved = db::LayerSettings::instance().checkTimeoutSeconds;
    explicit CheckTimeoutGuard(int seconds) { db::LayerSettings::instance().checkTimeoutSeconds = seconds; }
    ~CheckTimeoutGuard() { db::LayerSettings::instance().checkTimeoutSeconds = saved; }
};

TEST_F(OdbcAgainstStub, CheckWithATimeOutFailsInTimeWhileOtherQueriesWaitAsLongAsItTakes)
{
    ASSERT_TRUE(conn.query("SELECT 1 AS Heartbeat", 1).has_value()) << conn.lastError().message;

    stub.onBatch([](const std::string& text) -> std::string {
        using namespace tds;
        if (text == "SELECT 2 AS Slow") {
            std::this_thread::sleep_for(2500ms);
            return meta({cInt("Slow")}) + row({vInt(2)}) + done(kCount, 1);
        }
        return text == "SELECT 1 AS Heartbeat" ? Stub::kGoSilent : std::string();
    });
    // The limit of the check before does not stay on the connection.
    auto slow = conn.query("SELECT 2 AS Slow");
    ASSERT_TRUE(slow.has_value()) << conn.lastError().message;
    EXPECT_EQ(slow->value(0, "Slow").toInt(), 2);

    std::optional<db::Result> r{db::Result{}};
    double took = secondsBounded([&] { r = conn.query("SELECT 1 AS Heartbeat", 1); }, 90s,
                                 [&] { stub.releaseSilent(); });
    EXPECT_FALSE(r.has_value());
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 30.0) << "the check waited for the silent server";
    EXPECT_TRUE(conn.lastError().isSet());
    EXPECT_EQ(conn.lastError().sqlState, "HYT00") << conn.lastError().message;
}

// The program runs each call that waits on a server on a thread of its own
// while the window's thread goes on, and a timer there (the heartbeat) may
// use the same connection meanwhile: its call takes its turn, and its limit
// stays its own.
TEST_F(OdbcAgainstStub, ACallMadeWhileAnotherWaitsTakesItsTurnAndItsLimitStaysItsOwn)
{
    struct RunnerGuard {
        std::function<void(const std::function<void()>&)> saved = db::LayerSettings::instance().serverCallRunner;
        ~RunnerGuard() { db::LayerSettings::instance().serverCallRunner = saved; }
    } runnerGuard;
    std::promise<void> firstArrived, release, nestedHandedOver;
    std::function<void()> whileWaiting; // the window's thread, while the first call waits
    int depth = 0;                      // calls in progress, as seen from the window's thread
    db::LayerSettings::instance().serverCallRunner = [&](const std::function<void()>& call) {
        if (depth++ > 0)
            nestedHandedOver.set_value();
        std::thread worker(call);
        if (depth == 1 && whileWaiting)
            std::exchange(whileWaiting, nullptr)();
        worker.join();
        --depth;
    };
    // Two requests: the first held until the heartbeat has been handed over,
    // the second answered after 3 s, longer than the heartbeat's limit allows.
    int requests = 0;
    stub.onRpc([&](const std::string&) {
        using namespace tds;
        if (++requests == 1) {
            firstArrived.set_value();
            release.get_future().wait_for(60s);
        } else {
            std::this_thread::sleep_for(3s);
        }
        std::string answer;
        for (int i = 0; i < (requests == 1 ? 100 : 1); ++i)
            answer += done(kMore | kCount, 1, 0xFF);
        return answer + Buf().u8(0x79).u32(0).b + done(0, 0, 0xFE);
    });
    std::optional<db::Result> heartbeat;
    bool connectedMeanwhile = false;
    whileWaiting = [&] {
        ASSERT_EQ(firstArrived.get_future().wait_for(60s), std::future_status::ready);
        connectedMeanwhile = conn.isConnected();
        std::thread releaser([&] {
            nestedHandedOver.get_future().wait_for(60s);
            release.set_value();
        });
        heartbeat = conn.query("SELECT 1 AS Heartbeat", 1);
        releaser.join();
    };
    db::Params values{{"a", db::Value()}};
    int n = 0;
    auto next = [&] {
        values[0].second = static_cast<long long>(n);
        return n++ < 101;
    };
    EXPECT_TRUE(conn.execEach("UPDATE T SET A = :a", values, next)) << conn.lastError().message;
    EXPECT_TRUE(connectedMeanwhile);
    EXPECT_TRUE(heartbeat.has_value());
    EXPECT_EQ(requests, 2);
    // The heartbeat went to the server once the other call had ended.
    const auto ev = stub.events();
    const int commit = find(ev, "commit"), beat = find(ev, "batch:SELECT 1 AS Heartbeat");
    EXPECT_GE(commit, 0);
    EXPECT_GT(beat, commit);
    EXPECT_TRUE(conn.isConnected());
}

TEST(OdbcChecks, ConnectToAServerThatGoesSilentFailsInTime)
{
    struct Case {
        const char* name;
        bool silentAtLogin; // else silent once logged in, at the connection's first statement
    };
    const Case cases[] = {{"silent at the login", true}, {"silent after the login", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckTimeoutGuard limit(1);
        tds::Stub stub;
        if (c.silentAtLogin)
            stub.onLogin([](const tds::Login&) { return tds::Stub::kGoSilent; });
        else
            stub.onBatch([](const std::string& text) {
                return text.rfind("SET ANSI_NULLS", 0) == 0 ? tds::Stub::kGoSilent : std::string();
            });
        db::Connection con;
        bool opened = true;
        // The login waits the connection string's time-out (2 s), the first
        // statement the checks' time-out (1 s).
        double took = secondsBounded([&] { opened = con.open(adoString(stub.port(), 2)); }, 90s,
                                     [&] { stub.releaseSilent(); });
        EXPECT_FALSE(opened);
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 30.0) << "the connect waited for the silent server";
        EXPECT_FALSE(con.isConnected());
        EXPECT_TRUE(con.lastError().isSet());
        EXPECT_FALSE(con.lastError().message.empty());
    }
}

TEST(OdbcConnect, PasswordTheServerEchoesIsScrubbedFromTheMessage)
{
    // Passwords as the connection string carries them, and as given.
    struct Case {
        std::string inString, password;
    };
    const Case cases[] = {{"Secr3t-Pass", "Secr3t-Pass"}, {"{p;a{ss}", "p;a{ss"}, {"it's-Pw9", "it's-Pw9"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        tds::Stub stub;
        stub.onLogin([](const tds::Login& l) {
            std::string quoted;
            for (char ch : l.password)
                quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
            return tds::error(18456, 14,
                              "Login failed for user '" + l.user + "'. Password '" + l.password + "' (as text '" +
                                  quoted + "') did not match.") +
                tds::done(tds::kErrorStatus, 0);
        });
        db::Connection con;
        EXPECT_FALSE(con.open(adoString(stub.port(), 5, c.inString)));
        EXPECT_EQ(stub.login().password, c.password);
        const db::Error& e = con.lastError();
        EXPECT_EQ(e.nativeCode, 18456) << e.message;
        EXPECT_NE(e.message.find("Login failed for user 'sa'."), std::string::npos) << e.message;
        EXPECT_EQ(e.message.find(c.password), std::string::npos) << e.message;
        EXPECT_EQ(e.message.find("it''s"), std::string::npos) << e.message;
        EXPECT_NE(e.message.find("Password '***'"), std::string::npos) << e.message;
    }
}

} // namespace
