// The ODBC backend: connection-string mapping, connection failures against
// real loopback sockets, and the statement paths against a scripted TDS
// responder on 127.0.0.1 that the real FreeTDS driver talks to.

#include "platform/db/Backends.h"
#include "platform/db/Connection.h"
#include "platform/db/LayerSettings.h"
#include "platform/db/OdbcBackend.h"

#include <gtest/gtest.h>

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
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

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

// ---------------------------------------------------------------------------
// Loopback sockets

class LoopbackListener {
public:
    LoopbackListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackListener() { closeSocket(); }
    void closeSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd() const { return fd_; }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens (bound once, then released).
int closedPort()
{
    LoopbackListener l;
    return l.port();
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
    EXPECT_FALSE(c.open(adoString(closedPort(), 5, password)));
    double took = secondsSince(t0);
    EXPECT_LT(took, 3.0);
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


// ---------------------------------------------------------------------------
// Scripted TDS responder: answers the prelogin and login of the real FreeTDS
// driver, then replies to each request with the tokens a test scripted. Just
// enough of TDS 7.4 for the paths the backend takes.

namespace tds {

struct Buf {
    std::string b;
    Buf& u8(unsigned v)
    {
        b += static_cast<char>(v & 0xFF);
        return *this;
    }
    Buf& u16(unsigned v) { return u8(v).u8(v >> 8); }
    Buf& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Buf& u64(std::uint64_t v) { return u32(static_cast<std::uint32_t>(v)).u32(static_cast<std::uint32_t>(v >> 32)); }
    Buf& raw(std::string_view s)
    {
        b.append(s);
        return *this;
    }
    Buf& ucs2(const std::string& utf8)
    {
        for (char16_t c : db::odbc::toUtf16(utf8))
            u16(c);
        return *this;
    }
    Buf& bvarchar(const std::string& s) { return u8(db::odbc::toUtf16(s).size()).ucs2(s); }
    Buf& usvarchar(const std::string& s) { return u16(db::odbc::toUtf16(s).size()).ucs2(s); }
};

constexpr unsigned kMore = 0x01, kErrorStatus = 0x02, kCount = 0x10;
const std::string kCollation("\x09\x04\xD0\x00\x34", 5); // Latin1 general, case-insensitive

std::string done(unsigned status, std::uint64_t rows, unsigned token = 0xFD)
{
    return Buf().u8(token).u16(status).u16(0xC1).u64(rows).b;
}

std::string error(int number, int severity, const std::string& msg)
{
    Buf body;
    body.u32(static_cast<std::uint32_t>(number)).u8(1).u8(severity).usvarchar(msg).bvarchar("stub").bvarchar("").u32(1);
    return Buf().u8(0xAA).u16(body.b.size()).raw(body.b).b;
}

std::string envchange(unsigned type, const std::string& newValue, const std::string& oldValue)
{
    Buf body;
    body.u8(type).raw(newValue).raw(oldValue);
    return Buf().u8(0xE3).u16(body.b.size()).raw(body.b).b;
}

std::string bvarbyte(const std::string& bytes) { return Buf().u8(bytes.size()).raw(bytes).b; }

// Column descriptions for COLMETADATA.
std::string col(unsigned type, const std::string& typeInfo, const std::string& name)
{
    return Buf().u32(0).u16(0x0001).u8(type).raw(typeInfo).bvarchar(name).b;
}
std::string cInt(const std::string& n) { return col(0x26, "\x04", n); }
std::string cBigInt(const std::string& n) { return col(0x26, "\x08", n); }
std::string cFloat(const std::string& n) { return col(0x6D, "\x08", n); }
std::string cMoney(const std::string& n) { return col(0x6E, "\x08", n); }
std::string cDecimal(const std::string& n) { return col(0x6A, std::string("\x09\x12\x02", 3), n); } // decimal(18,2)
std::string cBit(const std::string& n) { return col(0x68, "\x01", n); }
std::string cDateTime(const std::string& n) { return col(0x6F, "\x08", n); }
std::string cNVarChar(const std::string& n) { return col(0xE7, Buf().u16(8000).raw(kCollation).b, n); }
std::string cNVarCharMax(const std::string& n) { return col(0xE7, Buf().u16(0xFFFF).raw(kCollation).b, n); }
std::string cVarBinary(const std::string& n) { return col(0xA5, Buf().u16(8000).b, n); }
std::string cVarBinaryMax(const std::string& n) { return col(0xA5, Buf().u16(0xFFFF).b, n); }

std::string meta(const std::vector<std::string>& cols)
{
    Buf b;
    b.u8(0x81).u16(cols.size());
    for (const auto& c : cols)
        b.raw(c);
    return b.b;
}

std::string row(const std::vector<std::string>& values)
{
    Buf b;
    b.u8(0xD1);
    for (const auto& v : values)
        b.raw(v);
    return b.b;
}

// Column values; std::nullopt is NULL.
std::string vInt(std::optional<std::int32_t> v)
{
    return v ? Buf().u8(4).u32(static_cast<std::uint32_t>(*v)).b : std::string(1, '\0');
}
std::string vBigInt(std::optional<std::int64_t> v)
{
    return v ? Buf().u8(8).u64(static_cast<std::uint64_t>(*v)).b : std::string(1, '\0');
}
std::string vFloat(std::optional<double> v)
{
    if (!v)
        return std::string(1, '\0');
    std::uint64_t bits;
    std::memcpy(&bits, &*v, sizeof bits);
    return Buf().u8(8).u64(bits).b;
}
std::string vMoney(std::optional<double> v)
{
    if (!v)
        return std::string(1, '\0');
    auto units = static_cast<std::uint64_t>(std::llround(*v * 10000));
    return Buf().u8(8).u32(static_cast<std::uint32_t>(units >> 32)).u32(static_cast<std::uint32_t>(units)).b;
}
std::string vDecimal(std::optional<std::int64_t> unscaled)
{
    if (!unscaled)
        return std::string(1, '\0');
    std::int64_t v = *unscaled;
    return Buf().u8(9).u8(v >= 0 ? 1 : 0).u64(static_cast<std::uint64_t>(v >= 0 ? v : -v)).b;
}
std::string vBit(std::optional<bool> v) { return v ? Buf().u8(1).u8(*v ? 1 : 0).b : std::string(1, '\0'); }
// days since 1900-01-01 and 1/300 s since midnight.
std::string vDateTime(std::optional<std::pair<std::int32_t, std::uint32_t>> v)
{
    return v ? Buf().u8(8).u32(static_cast<std::uint32_t>(v->first)).u32(v->second).b : std::string(1, '\0');
}
std::string vNVarChar(std::optional<std::string> v)
{
    if (!v)
        return Buf().u16(0xFFFF).b;
    Buf text;
    text.ucs2(*v);
    return Buf().u16(text.b.size()).raw(text.b).b;
}
std::string vVarBinary(std::optional<std::string> v)
{
    return v ? Buf().u16(v->size()).raw(*v).b : Buf().u16(0xFFFF).b;
}
// (max) types travel in length-prefixed chunks.
std::string plp(std::optional<std::string> bytes)
{
    if (!bytes)
        return Buf().u64(~0ULL).b;
    Buf b;
    b.u64(bytes->size());
    for (std::size_t i = 0; i < bytes->size(); i += 8000) {
        std::string piece = bytes->substr(i, 8000);
        b.u32(piece.size()).raw(piece);
    }
    return b.u32(0).b;
}
std::string vNVarCharMax(std::optional<std::string> v)
{
    return v ? plp(Buf().ucs2(*v).b) : plp(std::nullopt);
}
std::string vVarBinaryMax(std::optional<std::string> v) { return plp(v); }

// Days from 1900-01-01 to a civil date.
std::int32_t daysSince1900(int y, unsigned m, unsigned d)
{
    auto civil = [](int yy, unsigned mm, unsigned dd) {
        yy -= mm <= 2;
        const int era = (yy >= 0 ? yy : yy - 399) / 400;
        const unsigned yoe = static_cast<unsigned>(yy - era * 400);
        const unsigned doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + static_cast<int>(doe);
    };
    return civil(y, m, d) - civil(1900, 1, 1);
}

struct Login {
    std::string host, user, password, app, server, database;
};

class Stub {
public:
    using Handler = std::function<std::string(const std::string& text)>;
    // A handler answer that makes the stub drop the connection.
    static inline const std::string kHangUp = std::string("\x01hang up", 8);

    Stub()
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Stub()
    {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }

    void onBatch(Handler h)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        batch_ = std::move(h);
    }
    void onRpc(Handler h)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rpc_ = std::move(h);
    }
    // "batch:<text>", "begin", "commit", "rollback", "rpc", in arrival order.
    std::vector<std::string> events() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    Login login() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return login_;
    }
    std::string lastRpcPayload() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return rpcPayload_;
    }

private:
    void note(std::string e)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
    }

    void run()
    {
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int c = ::accept(listener_.fd(), nullptr, nullptr);
            if (c < 0)
                continue;
            serve(c);
            ::close(c);
        }
    }

    bool readExact(int fd, char* out, std::size_t n)
    {
        while (n > 0) {
            if (stop_)
                return false;
            pollfd p{fd, POLLIN, 0};
            int r = ::poll(&p, 1, 50);
            if (r == 0)
                continue;
            if (r < 0)
                return false;
            ssize_t got = ::recv(fd, out, n, 0);
            if (got <= 0)
                return false;
            out += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }

    bool readMessage(int fd, unsigned& type, std::string& payload)
    {
        payload.clear();
        for (;;) {
            unsigned char h[8];
            if (!readExact(fd, reinterpret_cast<char*>(h), 8))
                return false;
            type = h[0];
            std::size_t len = (static_cast<std::size_t>(h[2]) << 8) | h[3];
            if (len < 8)
                return false;
            std::string part(len - 8, '\0');
            if (!readExact(fd, part.data(), part.size()))
                return false;
            payload += part;
            if (h[1] & 0x01)
                return true;
        }
    }

    void send(int fd, const std::string& payload, unsigned type = 0x04)
    {
        const std::size_t chunk = 4096 - 8;
        unsigned id = 1;
        std::size_t off = 0;
        do {
            std::string piece = payload.substr(off, chunk);
            off += piece.size();
            bool last = off >= payload.size();
            Buf h;
            h.u8(type).u8(last ? 1 : 0);
            std::size_t len = piece.size() + 8;
            h.u8(len >> 8).u8(len).u8(0).u8(55).u8(id++).u8(0);
            std::string packet = h.b + piece;
            ::send(fd, packet.data(), packet.size(), MSG_NOSIGNAL);
        } while (off < payload.size());
    }

    static std::uint16_t rd16(const std::string& p, std::size_t off)
    {
        if (off + 2 > p.size())
            return 0;
        return static_cast<std::uint16_t>(static_cast<unsigned char>(p[off]) | (static_cast<unsigned char>(p[off + 1]) << 8));
    }

    static std::string ucs2At(const std::string& p, std::size_t off, std::size_t chars)
    {
        std::u16string u;
        for (std::size_t i = 0; i < chars && off + 2 * i + 1 < p.size(); ++i)
            u += static_cast<char16_t>(rd16(p, off + 2 * i));
        return db::odbc::toUtf8(u);
    }

    static std::string afterAllHeaders(const std::string& p)
    {
        if (p.size() < 4)
            return {};
        std::uint32_t total = static_cast<std::uint32_t>(rd16(p, 0)) | (static_cast<std::uint32_t>(rd16(p, 2)) << 16);
        return total <= p.size() ? p.substr(total) : std::string();
    }

    void serve(int fd)
    {
        unsigned type = 0;
        std::string p;
        if (!readMessage(fd, type, p) || type != 0x12)
            return;
        // Prelogin answer: a version and "encryption not supported".
        Buf pre;
        pre.u8(0x00).u8(0).u8(11).u8(0).u8(6);
        pre.u8(0x01).u8(0).u8(17).u8(0).u8(1);
        pre.u8(0xFF);
        pre.u8(16).u8(0).u8(0x10).u8(0).u8(0).u8(0);
        pre.u8(0x02);
        send(fd, pre.b);

        if (!readMessage(fd, type, p) || type != 0x10)
            return;
        auto field = [&](std::size_t at) { return ucs2At(p, rd16(p, at), rd16(p, at + 2)); };
        Login l;
        l.host = field(36);
        l.user = field(40);
        {
            std::string pw;
            std::size_t off = rd16(p, 44), n = rd16(p, 46) * 2u;
            for (std::size_t i = 0; i < n && off + i < p.size(); ++i) {
                unsigned char b = static_cast<unsigned char>(p[off + i]) ^ 0xA5;
                pw += static_cast<char>(((b & 0x0F) << 4) | (b >> 4));
            }
            std::u16string u;
            for (std::size_t i = 0; i + 1 < pw.size(); i += 2)
                u += static_cast<char16_t>(static_cast<unsigned char>(pw[i]) | (static_cast<unsigned char>(pw[i + 1]) << 8));
            l.password = db::odbc::toUtf8(u);
        }
        l.app = field(48);
        l.server = field(52);
        l.database = field(68);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            login_ = l;
        }
        Buf ack;
        ack.u8(1).u8(0x74).u8(0).u8(0).u8(4).bvarchar("Microsoft SQL Server").u8(16).u8(0).u8(0x10).u8(0);
        std::string reply = envchange(1, Buf().bvarchar(l.database).b, Buf().bvarchar("master").b)
            + envchange(7, bvarbyte(kCollation), bvarbyte(""))
            + Buf().u8(0xAD).u16(ack.b.size()).raw(ack.b).b
            + envchange(4, Buf().bvarchar("4096").b, Buf().bvarchar("4096").b) + done(0, 0);
        send(fd, reply);

        const std::string descriptor("\x01\x00\x00\x00\x00\x00\x00\x00", 8);
        while (readMessage(fd, type, p)) {
            std::string answer;
            if (type == 0x01) { // SQL batch
                std::string body = afterAllHeaders(p);
                std::string text = ucs2At(body, 0, body.size() / 2);
                note("batch:" + text);
                Handler h;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    h = batch_;
                }
                answer = h ? h(text) : std::string();
                if (answer == kHangUp)
                    return;
                if (answer.empty())
                    answer = done(0, 0);
            } else if (type == 0x0E) { // transaction manager request
                std::string body = afterAllHeaders(p);
                unsigned request = rd16(body, 0);
                if (request == 5) {
                    note("begin");
                    answer = envchange(8, bvarbyte(descriptor), bvarbyte(""));
                } else if (request == 7 || request == 8) {
                    note(request == 7 ? "commit" : "rollback");
                    answer = envchange(request == 7 ? 9 : 10, bvarbyte(""), bvarbyte(descriptor));
                    std::size_t nameLen = body.size() > 2 ? static_cast<unsigned char>(body[2]) : 0;
                    std::size_t flagAt = 3 + 2 * nameLen;
                    if (flagAt < body.size() && (body[flagAt] & 0x01)) {
                        note("begin");
                        answer += envchange(8, bvarbyte(descriptor), bvarbyte(""));
                    }
                } else {
                    note("tm:" + std::to_string(request));
                }
                answer += done(0, 0);
            } else if (type == 0x03) { // RPC
                note("rpc");
                Handler h;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    rpcPayload_ = p;
                    h = rpc_;
                }
                answer = h ? h(p) : std::string();
                if (answer == kHangUp)
                    return;
                if (answer.empty()) // as a server answers sp_executesql of one UPDATE
                    answer = done(kMore | kCount, 1, 0xFF) + Buf().u8(0x79).u32(0).b + done(0, 0, 0xFE);
            } else if (type == 0x06) { // attention
                note("attention");
                answer = done(0x20, 0);
            } else {
                note("type:" + std::to_string(type));
                answer = done(0, 0);
            }
            send(fd, answer);
        }
    }

    LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    Handler batch_, rpc_;
    std::vector<std::string> events_;
    Login login_;
    std::string rpcPayload_;
    std::thread thread_;
};

} // namespace tds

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

} // namespace
