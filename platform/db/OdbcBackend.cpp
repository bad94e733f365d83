// SQL Server through ODBC (unixODBC with FreeTDS, or Microsoft's driver).
//
// Every text goes through the wide (UTF-16) calls so that non-ASCII text
// survives whatever the driver's narrow character set is.

#include "OdbcBackend.h"
#include "ReadOnly.h"
#include "Text.h"
#include "Backends.h"
#include "ConnectionString.h"
#include "LayerSettings.h"
#include "Params.h"
#include "Result.h"

#include <sql.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <netinet/in.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace db {

namespace odbc {

std::string replaceParamToken(std::string_view sql, std::string_view name, int* count)
{
    if (!name.empty() && name.front() == ':')
        name.remove_prefix(1);
    std::string out;
    out.reserve(sql.size());
    int n = 0;
    std::size_t i = 0;
    const std::size_t len = sql.size();
    while (i < len) {
        char c = sql[i];
        if (std::size_t skip = skipQuotedOrComment(sql, i); skip != i) {
            // Literals, quoted identifiers and comments are copied as they are.
            out.append(sql.substr(i, skip - i));
            i = skip;
        } else if (c == ':' && !name.empty() && i + 1 + name.size() <= len
                   && equalsNoCase(sql.substr(i + 1, name.size()), name)
                   && (i + 1 + name.size() == len || !isParamNameChar(sql[i + 1 + name.size()]))
                   && (i == 0 || (sql[i - 1] != ':' && !isParamNameChar(sql[i - 1])))) {
            out += '?';
            ++n;
            i += 1 + name.size();
        } else {
            out += c;
            ++i;
        }
    }
    if (count)
        *count = n;
    return out;
}

std::string quoteValue(std::string_view value)
{
    bool needs = value.find_first_of(";{}") != std::string_view::npos
        || (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needs)
        return std::string(value);
    std::string out = "{";
    for (char c : value) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += '}';
    return out;
}

std::optional<std::string> quoteValueFreeTds(std::string_view value)
{
    if (value.find("};") != std::string_view::npos)
        return std::nullopt;
    const bool needs = value.find_first_of(";{}") != std::string_view::npos ||
        (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    return needs ? "{" + std::string(value) + "}" : std::string(value);
}

std::string formatTimestamp(int year, int month, int day, int hour, int minute, int second,
                            unsigned long fractionNs)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03lu", year, month, day, hour,
                  minute, second, (fractionNs / 1000000UL) % 1000UL);
    return buf;
}

std::u16string toUtf16(std::string_view s)
{
    std::u16string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int extra;
        if (c < 0x80) {
            cp = c;
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (i + extra >= s.size()) {
            // Sequence cut short by the end of the text.
            out += u'\uFFFD';
            ++i;
            continue;
        }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const char32_t minForLen[] = {0, 0x80, 0x800, 0x10000};
        if (!ok || cp < minForLen[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += 1 + extra;
    }
    return out;
}

std::string toUtf8(std::u16string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace odbc

// ---------------------------------------------------------------------------
// Connection string

namespace {

bool isOneOf(std::string_view v, std::initializer_list<std::string_view> set)
{
    for (auto s : set)
        if (equalsNoCase(v, s))
            return true;
    return false;
}

bool isFreeTds(std::string_view driver)
{
    return containsNoCase(driver, "freetds") || containsNoCase(driver, "tdsodbc");
}

constexpr int kDefaultLoginTimeout = 15; // ADO's own default

} // namespace

std::string mapToOdbc(const std::string& ado, int* loginTimeoutSeconds)
{
    ConnectionString cs = ConnectionString::parse(ado);
    auto value = [&](std::initializer_list<std::string_view> keys) -> std::optional<std::string> {
        return cs.getAny(keys);
    };

    const LayerSettings& settings = LayerSettings::instance();
    std::string requested = trim(value({"Driver"}).value_or(""));
    bool sqlOdbc = equalsNoCase(requested, "ODBC Driver 18 for SQL Server");
    std::string driver = sqlOdbc ? settings.odbcDriverSqlOdbc : settings.odbcDriver;
    const bool freeTds = isFreeTds(driver);

    std::string out = "Driver={";
    for (char c : driver) {
        out += c;
        if (c == '}')
            out += '}';
    }
    out += "};";
    bool unfit = false; // a value the driver cannot carry
    auto add = [&](std::string_view key, const std::string& v) {
        std::optional<std::string> q = freeTds ? odbc::quoteValueFreeTds(v) : odbc::quoteValue(v);
        unfit = unfit || !q;
        out.append(key);
        out += '=';
        out += q.value_or(std::string());
        out += ';';
    };

    if (auto server = value({"Data Source", "Server", "Address", "Addr"})) {
        std::string s = trim(*server);
        if (freeTds) {
            // FreeTDS knows neither the "tcp:" prefix nor the local-server aliases.
            if (s.size() > 4 && startsWithNoCase(s, "tcp:"))
                s = s.substr(4);
            std::size_t cut = s.find_first_of("\\,");
            std::string hostPart = s.substr(0, cut);
            if (hostPart == "." || equalsNoCase(hostPart, "(local)"))
                s = "localhost" + (cut == std::string::npos ? std::string() : s.substr(cut));
        }
        // "host,port" and "host\instance" are understood by both drivers.
        add("Server", s);
    }
    if (auto db = value({"Initial Catalog", "Database"}))
        add("Database", *db);

    bool trusted = false;
    if (auto v = value({"Integrated Security"}))
        trusted = isOneOf(trim(*v), {"SSPI", "true", "yes"});
    if (auto v = value({"Trusted_Connection"}))
        trusted = trusted || isOneOf(trim(*v), {"yes", "true"});
    if (trusted) {
        add("Trusted_Connection", "Yes");
    } else {
        if (auto uid = value({"User ID", "Uid", "User"}))
            add("UID", *uid);
        if (auto pwd = value({"Password", "Pwd"}))
            add("PWD", *pwd);
    }

    if (auto app = value({"Application Name", "APP"}))
        add("APP", *app);

    if (auto enc = value({"Encrypt"})) {
        std::string e = trim(*enc);
        if (freeTds) {
            // FreeTDS 1.3 only knows its own "Encryption": "request" encrypts when
            // the server offers it, like Optional/False; "require" refuses a
            // plain connection. Strict (TDS 8) has no FreeTDS 1.3 counterpart,
            // so it asks for the strongest it has.
            if (isOneOf(e, {"Optional", "False", "No"}))
                add("Encryption", "request");
            else if (isOneOf(e, {"Mandatory", "True", "Yes", "Strict"}))
                add("Encryption", "require");
        } else if (!e.empty()) {
            add("Encrypt", e);
        }
    }

    if (freeTds) {
        add("TDS_Version", "7.4");
        add("ClientCharset", "UTF-8");
    }

    if (loginTimeoutSeconds) {
        // Applied through SQL_ATTR_LOGIN_TIMEOUT only: FreeTDS's "Timeout"
        // keyword is its query timeout, not the login one.
        int t = kDefaultLoginTimeout;
        if (auto v = value({"Connect Timeout", "Connection Timeout", "ConnectTimeout"})) {
            std::string s = trim(*v);
            char* end = nullptr;
            long n = std::strtol(s.c_str(), &end, 10);
            if (!s.empty() && end && *end == 0 && n >= 0 && n <= 86400)
                t = static_cast<int>(n);
        }
        *loginTimeoutSeconds = t;
    }
    return unfit ? std::string() : out;
}

// ---------------------------------------------------------------------------
// Backend

namespace {

using WBuf = std::vector<SQLWCHAR>;

WBuf wide(std::string_view utf8)
{
    std::u16string u = odbc::toUtf16(utf8);
    WBuf w(u.begin(), u.end());
    w.push_back(0);
    return w;
}

std::string narrow(const SQLWCHAR* p, std::size_t n)
{
    std::u16string u(p, p + n);
    return odbc::toUtf8(u);
}

// Drops the "[vendor][component]" prefixes: the caller wants the server's words.
std::string stripVendorPrefix(std::string s)
{
    while (!s.empty() && s.front() == '[') {
        std::size_t close = s.find(']');
        if (close == std::string::npos)
            break;
        s.erase(0, close + 1);
    }
    return s;
}

struct DiagRecord {
    std::string state;
    std::string text;
    int native = 0;
};

std::vector<DiagRecord> diagRecords(SQLSMALLINT type, SQLHANDLE h)
{
    std::vector<DiagRecord> recs;
    if (!h)
        return recs;
    for (SQLSMALLINT i = 1; i <= 64; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        WBuf msg(1024);
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRecW(type, h, i, state, &native, msg.data(),
                                      static_cast<SQLSMALLINT>(msg.size()), &len);
        if (rc == SQL_NO_DATA || !SQL_SUCCEEDED(rc))
            break;
        if (len >= static_cast<SQLSMALLINT>(msg.size())) {
            msg.assign(static_cast<std::size_t>(len) + 1, 0);
            SQLGetDiagRecW(type, h, i, state, &native, msg.data(), static_cast<SQLSMALLINT>(msg.size()), &len);
        }
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(len, 0)), msg.size() - 1);
        DiagRecord r;
        r.state = narrow(state, 5);
        r.text = trim(stripVendorPrefix(narrow(msg.data(), n)));
        r.native = static_cast<int>(native);
        recs.push_back(std::move(r));
    }
    return recs;
}

// The record that says most: a server error (native number set) before the
// driver's summary, and errors before warnings/informational ("01...").
Error diagError(SQLSMALLINT type, SQLHANDLE h, const char* fallback)
{
    std::vector<DiagRecord> recs = diagRecords(type, h);
    const DiagRecord* pick = nullptr;
    for (const auto& r : recs)
        if (r.state.rfind("01", 0) != 0 && r.native != 0) {
            pick = &r;
            break;
        }
    if (!pick)
        for (const auto& r : recs)
            if (r.state.rfind("01", 0) != 0) {
                pick = &r;
                break;
            }
    if (!pick && !recs.empty())
        pick = &recs.front();
    Error e;
    if (pick) {
        e.message = pick->text.empty() ? std::string(fallback) : pick->text;
        e.nativeCode = pick->native;
        e.sqlState = pick->state;
    } else {
        e.message = fallback;
        e.sqlState = "HY000";
    }
    return e;
}

bool isConnectionState(const std::string& state)
{
    return state.rfind("08", 0) == 0;
}

enum class ColKind { Text, Integer, Double, Binary, Timestamp };

ColKind kindOf(SQLSMALLINT sqlType)
{
    switch (sqlType) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return ColKind::Integer;
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_DECIMAL: // money and smallmoney come as decimal
    case SQL_NUMERIC:
        return ColKind::Double;
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
        return ColKind::Binary;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return ColKind::Timestamp;
    default:
        return ColKind::Text;
    }
}

class StmtHandle {
public:
    explicit StmtHandle(SQLHDBC dbc)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &h_)))
            h_ = SQL_NULL_HSTMT;
    }
    ~StmtHandle()
    {
        if (h_)
            SQLFreeHandle(SQL_HANDLE_STMT, h_);
    }
    StmtHandle(const StmtHandle&) = delete;
    StmtHandle& operator=(const StmtHandle&) = delete;
    SQLHSTMT get() const { return h_; }
    explicit operator bool() const { return h_ != SQL_NULL_HSTMT; }

private:
    SQLHSTMT h_ = SQL_NULL_HSTMT;
};

// A statement that may wait at most seconds for the server (0: no limit).
// The driver sends the server a cancel when the time is up and fails the
// call with HYT00.
bool limitWait(SQLHSTMT st, int seconds, Error& err)
{
    if (seconds <= 0)
        return true;
    if (SQL_SUCCEEDED(SQLSetStmtAttr(st, SQL_ATTR_QUERY_TIMEOUT,
                                     reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)), SQL_IS_UINTEGER)))
        return true;
    err = diagError(SQL_HANDLE_STMT, st, "The query time-out could not be set.");
    return false;
}

// The driver's connection to the server: its descriptor, and the socket's
// identity (a descriptor number alone may since have been closed and given to
// another socket).
struct ServerLink {
    struct Socket {
        int fd = -1;
        dev_t dev = 0;
        ino_t ino = 0;
    };
    Socket socket;

    // The process's open TCP sockets.
    static std::vector<Socket> tcpSockets()
    {
        std::vector<Socket> out;
        DIR* d = ::opendir("/proc/self/fd");
        if (!d)
            return out;
        while (dirent* e = ::readdir(d)) {
            const int fd = std::atoi(e->d_name);
            int domain = 0;
            socklen_t len = sizeof domain;
            struct stat st {};
            if (e->d_name[0] != '.' && ::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) == 0 &&
                (domain == AF_INET || domain == AF_INET6) && ::fstat(fd, &st) == 0)
                out.push_back({fd, st.st_dev, st.st_ino});
        }
        ::closedir(d);
        return out;
    }
    // The one socket that came with a connect, if exactly one did: a socket is
    // new when it was not open before, whatever its descriptor's number. When
    // another part of the program opened one meanwhile, the one to the
    // server's port (serverPort > 0) is it, if only one is.
    static ServerLink between(const std::vector<Socket>& before, const std::vector<Socket>& after, int serverPort = 0)
    {
        auto portOf = [](int fd, bool peer) {
            sockaddr_storage a{};
            socklen_t len = sizeof a;
            if ((peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len)
                      : ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len)) != 0)
                return -1;
            return a.ss_family == AF_INET6 ? int(ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port))
                                           : int(ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port));
        };
        auto port = [&](int fd) { return portOf(fd, false); };
        // A server in this process (a test's) accepted the other end: not ours.
        std::set<int> listening;
        for (const Socket& s : after) {
            int on = 0;
            socklen_t len = sizeof on;
            if (::getsockopt(s.fd, SOL_SOCKET, SO_ACCEPTCONN, &on, &len) == 0 && on)
                listening.insert(port(s.fd));
        }
        std::vector<Socket> added;
        for (const Socket& s : after) {
            const bool old = std::any_of(before.begin(), before.end(),
                                         [&](const Socket& b) { return b.dev == s.dev && b.ino == s.ino; });
            if (!old && !listening.count(port(s.fd)))
                added.push_back(s);
        }
        if (added.size() > 1 && serverPort > 0) {
            std::vector<Socket> toServer;
            for (const Socket& a : added)
                if (portOf(a.fd, true) == serverPort)
                    toServer.push_back(a);
            added = toServer;
        }
        ServerLink l;
        if (added.size() == 1)
            l.socket = added[0];
        return l;
    }
    // A descriptor of our own for the driver's socket, or -1 when its
    // descriptor names another socket by now. Taken between the driver's
    // calls on the thread that makes them, while the driver cannot close it.
    int hold() const
    {
        struct stat st {};
        if (socket.fd < 0 || ::fstat(socket.fd, &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_dev != socket.dev ||
            st.st_ino != socket.ino)
            return -1;
        return ::fcntl(socket.fd, F_DUPFD_CLOEXEC, 0);
    }
};

// The driver's own time-out asks the server to stop at the limit, but it
// restarts with every packet the server sends and then waits for the server
// to confirm: a server that keeps sending a little at a time would hold the
// statement for ever. Three seconds past its limit a statement still running
// has its connection cut (lost: the caller gets a failure), through a
// descriptor of our own, which no other socket can have taken over.
// The watcher makes no ODBC call: SQLCancel from a second thread is safe only
// while the statement's call is in progress, and one that meets the statement
// just ending races the driver manager's unlocked bookkeeping against this
// thread's (a double free under load).
class StatementDeadline {
public:
    static constexpr int kCutAfterMs = 3000;

    StatementDeadline(int seconds, const ServerLink& link)
    {
        if (seconds <= 0)
            return;
        held_ = link.hold();
        if (held_ < 0)
            return;
        watcher_ = std::thread([this, seconds] {
            std::unique_lock<std::mutex> lock(m_);
            if (!cv_.wait_for(lock, std::chrono::seconds(seconds) + std::chrono::milliseconds(kCutAfterMs),
                              [this] { return done_; })) {
                ::shutdown(held_, SHUT_RDWR);
                cut_ = true;
            }
        });
    }
    ~StatementDeadline()
    {
        finish();
        if (held_ >= 0)
            ::close(held_);
    }
    StatementDeadline(const StatementDeadline&) = delete;
    StatementDeadline& operator=(const StatementDeadline&) = delete;

    // Ends the watch; true when it had cut the connection.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        if (watcher_.joinable())
            watcher_.join();
        return cut_;
    }

private:
    int held_ = -1;
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    bool cut_ = false;
    std::thread watcher_;
};

// The server's TCP port as the connection string gives it ("host,port", or
// a plain host: 1433); 0 when a named instance leaves it to be looked up.
int serverPort(const ConnectionString& cs)
{
    std::string s = trim(cs.getAny({"Data Source", "Server", "Address", "Addr"}).value_or(""));
    if (s.size() > 4 && startsWithNoCase(s, "tcp:"))
        s = s.substr(4);
    if (s.find('\\') != std::string::npos)
        return 0;
    const std::size_t comma = s.find(',');
    if (comma == std::string::npos)
        return s.empty() ? 0 : 1433;
    const std::string p = trim(s.substr(comma + 1));
    char* end = nullptr;
    const long n = std::strtol(p.c_str(), &end, 10);
    return !p.empty() && end && *end == 0 && n > 0 && n < 65536 ? static_cast<int>(n) : 0;
}

struct BoundParams;

class OdbcBackend final : public Backend {
public:
    ~OdbcBackend() override { close(); }

    bool open(const std::string& connectionString, Error& err) override;
    bool isConnected() const override;
    void close() override;
    bool execBatch(const std::string& sql, Error& err) override;
    bool query(const std::string& sql, Result& out, Error& err) override;
    bool execParams(const std::string& sql, const Params& params, Error& err) override;
    bool queryParams(const std::string& sql, const Params& params, Result& out, Error& err) override;
    bool queryReadOnly(const std::string& sql, Result& out, Error& err) override;
    bool execEach(const std::string& sql, const Params& values, const std::function<bool()>& next,
                  Error& err) override;
    long long rowsAffected() const override { return rowsAffected_; }
    void setQueryTimeout(int seconds) override { queryTimeout_ = seconds > 0 ? seconds : 0; }

private:
    // Walks every result the statement produced, starting with the answer of
    // the execute call. Result sets with columns are read into *last when it
    // is given (the last one wins), else discarded.
    bool drain(SQLHSTMT st, SQLRETURN rc, Result* last, Error& err);
    bool readResultSet(SQLHSTMT st, SQLSMALLINT columns, Result& out, Error& err);
    bool readCell(SQLHSTMT st, SQLUSMALLINT col, ColKind kind, Value& out, Error& err);
    void noteError(const Error& e);
    bool ready(Error& err);
    // Runs the text on a fresh statement, the parameters bound when given;
    // result sets go to *last as drain() reads them.
    bool run(const std::string& sql, const Params* params, Result* last, Error& err);
    // run() inside one transaction: committed when it succeeded and keep is
    // set, else rolled back.
    bool runInTransaction(const std::string& sql, const Params* params, Error& err, Result* last = nullptr,
                          bool keep = true);
    // work() inside one transaction, ended as runInTransaction ends it.
    bool inTransaction(const std::function<bool()>& work, Error& err, bool keep = true);
    // Runs a text whose "?" are bound to bp's values (none when bp is null).
    bool runBound(const std::string& sql, BoundParams* bp, Result* last, Error& err, bool stableSizes = false);

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool dead_ = false;
    long long rowsAffected_ = 0;
    long long rowsTotal_ = 0; // rows of every statement drained since it was set to 0
    int queryTimeout_ = 0; // seconds; 0 = the layer's statement time-out
    ServerLink link_;
    // Pieces of long values are read through these, kept between cells.
    WBuf textBuf_;
    std::vector<unsigned char> binBuf_;
};

void OdbcBackend::noteError(const Error& e)
{
    if (isConnectionState(e.sqlState))
        dead_ = true;
}

bool OdbcBackend::ready(Error& err)
{
    rowsAffected_ = 0;
    if (connected_ && !dead_)
        return true;
    err = Error{"The connection to the database is not open.", 0, "08003"};
    return false;
}

bool OdbcBackend::open(const std::string& connectionString, Error& err)
{
    close();
    int timeout = 0;
    std::string odbcString = mapToOdbc(connectionString, &timeout);
    if (odbcString.empty()) {
        err = Error{"A connection setting holds \"};\", which the ODBC driver cannot take.", 0, "HY000"};
        return false;
    }
    ConnectionString cs = ConnectionString::parse(connectionString);
    std::string password = cs.getAny({"Password", "Pwd"}).value_or("");
    auto scrub = [&](Error& e) {
        // A server or driver may echo the password, as it was given or as a
        // T-SQL literal writes it (quotes doubled): neither reaches the caller.
        if (password.size() < 3)
            return;
        std::string literal;
        for (char c : password)
            literal += c == '\'' ? std::string("''") : std::string(1, c);
        for (const std::string& form : {literal, password})
            for (std::size_t p = 0; (p = e.message.find(form, p)) != std::string::npos; p += 3)
                e.message.replace(p, form.size(), "***");
    };

    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
        env_ = SQL_NULL_HENV;
        err = Error{"The ODBC driver manager could not be initialised.", 0, "HY001"};
        return false;
    }
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        err = diagError(SQL_HANDLE_ENV, env_, "The ODBC connection handle could not be allocated.");
        dbc_ = SQL_NULL_HDBC;
        close();
        return false;
    }
    if (timeout > 0)
        SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(timeout)), SQL_IS_UINTEGER);

    WBuf in = wide(odbcString);
    WBuf outBuf(2048);
    SQLSMALLINT outLen = 0;
    const std::vector<ServerLink::Socket> socketsBefore = ServerLink::tcpSockets();
    SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, in.data(), SQL_NTS, outBuf.data(),
                                     static_cast<SQLSMALLINT>(outBuf.size()), &outLen, SQL_DRIVER_NOPROMPT);
    link_ = SQL_SUCCEEDED(rc) ? ServerLink::between(socketsBefore, ServerLink::tcpSockets(), serverPort(cs)) : ServerLink{};
    // The completed string may hold the password: wipe it at once.
    std::fill(outBuf.begin(), outBuf.end(), 0);
    std::fill(in.begin(), in.end(), 0);
    if (!SQL_SUCCEEDED(rc)) {
        err = diagError(SQL_HANDLE_DBC, dbc_, "Unable to connect to the database server.");
        scrub(err);
        close();
        return false;
    }
    connected_ = true;
    dead_ = false;

    // The session options a client cursor library sets, so that NULL
    // comparison, padding and quoting behave the same on every connection.
    static const char* const kSessionOptions = "SET ANSI_NULLS ON\n"
                                               "SET ANSI_NULL_DFLT_ON ON\n"
                                               "SET ANSI_PADDING ON\n"
                                               "SET ANSI_WARNINGS ON\n"
                                               "SET QUOTED_IDENTIFIER ON\n"
                                               "SET CONCAT_NULL_YIELDS_NULL ON\n";
    // The statement handle goes before the connection it belongs to can.
    const bool set = [&] {
        StmtHandle st(dbc_);
        if (!st) {
            err = diagError(SQL_HANDLE_DBC, dbc_, "The ODBC statement handle could not be allocated.");
            return false;
        }
        // This first statement is the connect's check of the link: a server
        // that took the login and then went silent must not hold the caller.
        if (!limitWait(st.get(), LayerSettings::instance().checkTimeoutSeconds, err))
            return false;
        WBuf text = wide(kSessionOptions);
        const StatementDeadline deadline(LayerSettings::instance().checkTimeoutSeconds, link_);
        return drain(st.get(), SQLExecDirectW(st.get(), text.data(), SQL_NTS), nullptr, err);
    }();
    if (!set) {
        close();
        return false;
    }
    rowsAffected_ = 0;
    return true;
}

bool OdbcBackend::isConnected() const
{
    if (!connected_ || dead_ || !dbc_)
        return false;
    // Answered from the driver's own state, without a round trip.
    SQLUINTEGER dead = SQL_CD_FALSE;
    SQLRETURN rc = SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr);
    return !(SQL_SUCCEEDED(rc) && dead == SQL_CD_TRUE);
}

void OdbcBackend::close()
{
    if (dbc_) {
        if (connected_)
            SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        dbc_ = SQL_NULL_HDBC;
    }
    if (env_) {
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
        env_ = SQL_NULL_HENV;
    }
    connected_ = false;
    dead_ = false;
    link_ = ServerLink{};
}

bool OdbcBackend::drain(SQLHSTMT st, SQLRETURN rc, Result* last, Error& err)
{
    bool ok = true;
    int errorsInARow = 0;
    auto fail = [&](const Error& e) {
        if (ok)
            err = e;
        ok = false;
        noteError(e);
    };
    for (int guard = 0; guard < 1000000; ++guard) {
        if (rc == SQL_INVALID_HANDLE) {
            fail(Error{"Invalid ODBC statement handle.", 0, "HY000"});
            return false;
        }
        if (rc == SQL_ERROR) {
            Error e = diagError(SQL_HANDLE_STMT, st, "The statement failed.");
            fail(e);
            // A broken link answers every further call with an error.
            if (isConnectionState(e.sqlState) || ++errorsInARow > 16)
                break;
        } else {
            errorsInARow = 0;
            if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
                SQLSMALLINT cols = 0;
                SQLNumResultCols(st, &cols);
                if (cols > 0) {
                    if (last) {
                        Result r;
                        Error e;
                        if (readResultSet(st, cols, r, e))
                            *last = std::move(r);
                        else
                            fail(e);
                    }
                } else {
                    SQLLEN count = -1;
                    if (SQL_SUCCEEDED(SQLRowCount(st, &count)) && count >= 0) {
                        rowsAffected_ = count;
                        rowsTotal_ += count;
                    }
                }
            }
            // SQL_NO_DATA from the execute call: a statement that touched no
            // rows; later statements may still have results.
        }
        rc = SQLMoreResults(st);
        if (rc == SQL_NO_DATA)
            break;
    }
    return ok;
}

bool OdbcBackend::readResultSet(SQLHSTMT st, SQLSMALLINT columns, Result& out, Error& err)
{
    std::vector<ColKind> kinds;
    out.columns.clear();
    out.rows.clear();
    for (SQLUSMALLINT c = 1; c <= static_cast<SQLUSMALLINT>(columns); ++c) {
        WBuf name(256);
        SQLSMALLINT nameLen = 0, type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLRETURN rc = SQLDescribeColW(st, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen,
                                       &type, &size, &digits, &nullable);
        if (!SQL_SUCCEEDED(rc)) {
            err = diagError(SQL_HANDLE_STMT, st, "The result columns could not be described.");
            return false;
        }
        if (nameLen >= static_cast<SQLSMALLINT>(name.size())) {
            name.assign(static_cast<std::size_t>(nameLen) + 1, 0);
            SQLDescribeColW(st, c, name.data(), static_cast<SQLSMALLINT>(name.size()), &nameLen, &type, &size,
                            &digits, &nullable);
        }
        std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max<SQLSMALLINT>(nameLen, 0)), name.size() - 1);
        out.columns.push_back(narrow(name.data(), n));
        kinds.push_back(kindOf(type));
    }
    const std::size_t limit = readOnlyLimit;
    std::size_t held = 0;
    for (;;) {
        SQLRETURN rc = SQLFetch(st);
        if (rc == SQL_NO_DATA)
            return true;
        if (!SQL_SUCCEEDED(rc)) {
            err = diagError(SQL_HANDLE_STMT, st, "A row could not be read.");
            return false;
        }
        std::vector<Value> row(kinds.size());
        for (std::size_t c = 0; c < kinds.size(); ++c) {
            if (!readCell(st, static_cast<SQLUSMALLINT>(c + 1), kinds[c], row[c], err))
                return false;
            // The same bytes as the row above (a logo on every row) share its copy.
            const bool shared = kinds[c] == ColKind::Binary && !out.rows.empty() && row[c].type() == ValueType::Blob &&
                                out.rows.back()[c] == row[c];
            if (shared)
                row[c] = out.rows.back()[c];
            if (limit) {
                held += shared ? sizeof(Value) : heldBytes(row[c]);
                if (held > limit) {
                    out = Result{};
                    err = resultTooLarge(limit);
                    return false;
                }
            }
        }
        out.rows.push_back(std::move(row));
    }
}

bool OdbcBackend::readCell(SQLHSTMT st, SQLUSMALLINT col, ColKind kind, Value& out, Error& err)
{
    SQLLEN ind = 0;
    auto failed = [&](SQLRETURN rc) {
        if (SQL_SUCCEEDED(rc))
            return false;
        err = diagError(SQL_HANDLE_STMT, st, "A column value could not be read.");
        return true;
    };
    switch (kind) {
    case ColKind::Integer: {
        SQLBIGINT v = 0;
        SQLRETURN rc = SQLGetData(st, col, SQL_C_SBIGINT, &v, sizeof v, &ind);
        if (failed(rc))
            return false;
        out = ind == SQL_NULL_DATA ? Value() : Value(static_cast<long long>(v));
        return true;
    }
    case ColKind::Double: {
        SQLDOUBLE v = 0;
        SQLRETURN rc = SQLGetData(st, col, SQL_C_DOUBLE, &v, sizeof v, &ind);
        if (failed(rc))
            return false;
        out = ind == SQL_NULL_DATA ? Value() : Value(static_cast<double>(v));
        return true;
    }
    case ColKind::Timestamp: {
        SQL_TIMESTAMP_STRUCT ts{};
        SQLRETURN rc = SQLGetData(st, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind);
        if (failed(rc))
            return false;
        out = ind == SQL_NULL_DATA ? Value()
                                   : Value(odbc::formatTimestamp(ts.year, ts.month, ts.day, ts.hour, ts.minute,
                                                                 ts.second, ts.fraction));
        return true;
    }
    case ColKind::Binary: {
        // Long data comes in pieces; each call answers the next one.
        Blob acc;
        std::vector<unsigned char>& buf = binBuf_;
        buf.resize(64 * 1024);
        for (;;) {
            SQLRETURN rc = SQLGetData(st, col, SQL_C_BINARY, buf.data(), static_cast<SQLLEN>(buf.size()), &ind);
            if (rc == SQL_NO_DATA)
                break;
            if (failed(rc))
                return false;
            if (ind == SQL_NULL_DATA) {
                out = Value();
                return true;
            }
            bool more = ind == SQL_NO_TOTAL || ind > static_cast<SQLLEN>(buf.size());
            std::size_t got = more ? buf.size() : static_cast<std::size_t>(ind);
            acc.insert(acc.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
            if (readOnlyLimit && acc.size() > readOnlyLimit) { // one value past the whole result's limit
                err = resultTooLarge(readOnlyLimit);
                return false;
            }
            if (!more || rc == SQL_SUCCESS)
                break;
        }
        out = Value(std::move(acc));
        return true;
    }
    case ColKind::Text: {
        std::u16string acc;
        WBuf& buf = textBuf_;
        buf.resize(16 * 1024);
        const std::size_t cap = buf.size() - 1; // room for the terminator
        for (;;) {
            SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, buf.data(),
                                      static_cast<SQLLEN>(buf.size() * sizeof(SQLWCHAR)), &ind);
            if (rc == SQL_NO_DATA)
                break;
            if (failed(rc))
                return false;
            if (ind == SQL_NULL_DATA) {
                out = Value();
                return true;
            }
            bool more = ind == SQL_NO_TOTAL || static_cast<std::size_t>(ind) / sizeof(SQLWCHAR) > cap;
            std::size_t got = more ? cap : static_cast<std::size_t>(ind) / sizeof(SQLWCHAR);
            acc.append(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
            if (readOnlyLimit && acc.size() * sizeof(char16_t) > readOnlyLimit) {
                err = resultTooLarge(readOnlyLimit);
                return false;
            }
            if (!more || rc == SQL_SUCCESS)
                break;
        }
        out = Value(odbc::toUtf8(acc));
        return true;
    }
    }
    return true;
}

// The values of a statement's parameters as ODBC binds them; the buffers live
// until the statement has run.
struct BoundParams {
    std::string text; // the statement with "?" for each bound token
    struct Slot {
        const Value* value = nullptr;
        WBuf wtext;
        SQLBIGINT i = 0;
        SQLDOUBLE d = 0;
        SQLLEN ind = 0;
    };
    std::vector<Slot> slots;
};

// NULL goes into the text as the literal: a typed NULL parameter would
// make SQL Server refuse it for a column of another type (nvarchar into
// varbinary). Every other token becomes "?", bound in order.
// Appends the text with its tokens so to out (the values must outlive out).
bool appendParams(const std::string& sql, const std::vector<ParamToken>& tokens, const Params& params, BoundParams& out,
                  Error& err)
{
    std::size_t at = 0, next = 0; // values mostly come in the text's order
    for (const ParamToken& t : tokens) {
        next = findParamIndex(params, t.name, next);
        if (next >= params.size()) {
            err = undeclaredParam(t.name);
            return false;
        }
        const Value* v = &params[next++].second;
        out.text.append(sql, at, t.pos - at);
        at = t.pos + t.len;
        if (v->isNull()) {
            out.text += "NULL";
            continue;
        }
        out.text += '?';
        BoundParams::Slot slot;
        slot.value = v;
        out.slots.push_back(std::move(slot));
    }
    out.text.append(sql, at, std::string::npos);
    return true;
}

bool prepareParams(const std::string& sql, const Params& params, BoundParams& out, Error& err)
{
    out.text.clear();
    out.slots.clear();
    return appendParams(sql, findParamTokens(sql), params, out, err);
}

// stableSizes declares every text up to 4,000 characters as nvarchar(4000),
// so that requests of one form share the server's plan whatever their lengths.
bool bindParams(SQLHSTMT st, BoundParams& bp, Error& err, bool stableSizes = false)
{
    static unsigned char emptyByte = 0;
    static SQLWCHAR emptyText = 0;
    for (std::size_t i = 0; i < bp.slots.size(); ++i) {
        BoundParams::Slot& s = bp.slots[i];
        const Value& v = *s.value;
        SQLSMALLINT cType = SQL_C_CHAR, sqlType = SQL_VARCHAR;
        SQLULEN size = 0;
        SQLPOINTER ptr = nullptr;
        SQLLEN bufLen = 0;
        switch (v.type()) {
        case ValueType::Integer:
            s.i = v.toInt();
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            ptr = &s.i;
            s.ind = 0;
            break;
        case ValueType::Double:
            s.d = v.toDouble();
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            size = 15;
            ptr = &s.d;
            s.ind = 0;
            break;
        case ValueType::Text: {
            s.wtext = wide(v.toString());
            std::size_t chars = s.wtext.size() - 1;
            cType = SQL_C_WCHAR;
            // Past 4,000 characters only the long type keeps the whole text
            // (the driver would declare nvarchar(4000) and cut it).
            sqlType = chars > 4000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR;
            size = chars == 0 ? 1 : chars;
            if (stableSizes && chars <= 4000)
                size = 4000;
            ptr = chars == 0 ? static_cast<SQLPOINTER>(&emptyText) : s.wtext.data();
            bufLen = static_cast<SQLLEN>(chars * sizeof(SQLWCHAR));
            s.ind = bufLen;
            break;
        }
        case ValueType::Blob: {
            const Blob& b = v.blob();
            cType = SQL_C_BINARY;
            sqlType = SQL_LONGVARBINARY;
            size = b.empty() ? 1 : b.size();
            ptr = b.empty() ? static_cast<SQLPOINTER>(&emptyByte)
                            : const_cast<SQLPOINTER>(static_cast<const void*>(b.data()));
            bufLen = static_cast<SQLLEN>(b.size());
            s.ind = bufLen;
            break;
        }
        case ValueType::Null: // never bound: written as NULL into the text
            break;
        }
        SQLRETURN rc = SQLBindParameter(st, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, cType, sqlType, size, 0,
                                        ptr, bufLen, &s.ind);
        if (!SQL_SUCCEEDED(rc)) {
            err = diagError(SQL_HANDLE_STMT, st, "The parameter could not be bound.");
            return false;
        }
    }
    return true;
}

bool OdbcBackend::run(const std::string& sql, const Params* params, Result* last, Error& err)
{
    BoundParams bp;
    if (params && !prepareParams(sql, *params, bp, err))
        return false;
    return runBound(params ? bp.text : sql, params ? &bp : nullptr, last, err);
}

bool OdbcBackend::runBound(const std::string& sql, BoundParams* bp, Result* last, Error& err, bool stableSizes)
{
    StmtHandle st(dbc_);
    if (!st) {
        err = diagError(SQL_HANDLE_DBC, dbc_, "The ODBC statement handle could not be allocated.");
        return false;
    }
    const int limit = queryTimeout_ > 0 ? queryTimeout_ : LayerSettings::instance().statementTimeoutSeconds;
    if (!limitWait(st.get(), limit, err))
        return false;
    if (bp && !bindParams(st.get(), *bp, err, stableSizes))
        return false;
    WBuf text = wide(sql);
    const StatementDeadline deadline(limit, link_);
    SQLRETURN rc = SQLExecDirectW(st.get(), text.data(), SQL_NTS);
    // Every result is walked: an error in a later statement only shows when
    // its result is reached.
    return drain(st.get(), rc, last, err);
}

bool OdbcBackend::runInTransaction(const std::string& sql, const Params* params, Error& err, Result* last, bool keep)
{
    return inTransaction([&] { return run(sql, params, last, err); }, err, keep);
}

bool OdbcBackend::inTransaction(const std::function<bool()>& work, Error& err, bool keep)
{
    if (!ready(err))
        return false;
    // Its begin and end wait on the server as a statement does: the same
    // limit, and the same cut of the connection 3 s past it (the driver's
    // own wait restarts with every packet, and has no limit at all here).
    const int limit = queryTimeout_ > 0 ? queryTimeout_ : LayerSettings::instance().statementTimeoutSeconds;
    const auto bounded = [&](const std::function<SQLRETURN()>& call) {
        StatementDeadline deadline(limit, link_);
        const SQLRETURN rc = call();
        if (deadline.finish())
            dead_ = true; // its socket is shut: nothing more goes over it
        return rc;
    };
    const auto autocommit = [&](SQLULEN on) {
        return bounded([&] {
            return SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(on), SQL_IS_UINTEGER);
        });
    };
    if (!SQL_SUCCEEDED(autocommit(SQL_AUTOCOMMIT_OFF)) || dead_) {
        err = diagError(SQL_HANDLE_DBC, dbc_, "The transaction could not be started.");
        noteError(err);
        if (dead_ && !isConnectionState(err.sqlState))
            err.sqlState = "08S01"; // cut: the connection is lost
        return false;
    }
    bool ok = false;
    try {
        ok = work();
    } catch (const std::exception& e) {
        err = Error{std::string("The statement failed: ") + e.what(), 50000, "HY000"};
    }
    if (ok && keep && (!SQL_SUCCEEDED(bounded([&] { return SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT); })) || dead_)) {
        // Not known to be committed: the batch failed.
        err = diagError(SQL_HANDLE_DBC, dbc_, "The transaction could not be committed.");
        noteError(err);
        if (dead_ && !isConnectionState(err.sqlState))
            err.sqlState = "08S01";
        ok = false;
    }
    bool left = dead_;
    if (!dead_)
        left = ((ok && keep) || SQL_SUCCEEDED(bounded([&] { return SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK); }))) &&
               !dead_ && SQL_SUCCEEDED(autocommit(SQL_AUTOCOMMIT_ON)) && !dead_;
    if (!left) {
        // A transaction that could not be ended must not keep its locks on
        // the server: the connection goes, and the caller hears of it.
        close();
        // Committed, and only the return to autocommit went unanswered: the
        // batch stands (a failure here would have it sent again).
        if (ok && keep)
            return true;
        if (ok)
            err = Error{"The transaction could not be ended; the connection was closed.", 0, "08003"};
        else
            err.message += " The connection was closed because its transaction could not be rolled back.";
        ok = false;
    }
    return ok;
}

bool OdbcBackend::execBatch(const std::string& sql, Error& err)
{
    return runInTransaction(sql, nullptr, err);
}

bool OdbcBackend::execParams(const std::string& sql, const Params& params, Error& err)
{
    return runInTransaction(sql, &params, err);
}

// The runs go to the server as requests of as many statements as its limit
// of 2,100 parameters a request allows (at most 100), each the same text
// with its own values bound: one round trip for a whole group of rows.
bool OdbcBackend::execEach(const std::string& sql, const Params& values, const std::function<bool()>& next, Error& err)
{
    std::string one = sql;
    while (!one.empty() && (static_cast<unsigned char>(one.back()) <= ' ' || one.back() == ';'))
        one.pop_back();
    const std::vector<ParamToken> tokens = findParamTokens(one);
    constexpr std::size_t kParamsPerRequest = 2000, kRunsPerRequest = 100;
    const std::size_t runsPerRequest = std::clamp<std::size_t>(kParamsPerRequest / std::max<std::size_t>(1, tokens.size()), 1,
                                                               kRunsPerRequest);
    std::vector<Params> runs; // the values of the request being gathered
    runs.reserve(runsPerRequest);
    long long total = 0;
    auto send = [&] {
        BoundParams bp;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (i > 0)
                bp.text += ";\n";
            if (!appendParams(one, tokens, runs[i], bp, err))
                return false;
        }
        rowsTotal_ = 0;
        if (!runBound(bp.text, &bp, nullptr, err, true))
            return false;
        total += rowsTotal_;
        runs.clear();
        return true;
    };
    const bool ok = inTransaction(
        [&] {
            while (next()) {
                runs.push_back(values);
                if (runs.size() == runsPerRequest && !send())
                    return false;
            }
            return runs.empty() || send();
        },
        err);
    if (ok)
        rowsAffected_ = total;
    return ok;
}

bool OdbcBackend::query(const std::string& sql, Result& out, Error& err)
{
    Result last;
    if (!ready(err) || !run(sql, nullptr, &last, err))
        return false;
    out = std::move(last);
    return true;
}

bool OdbcBackend::queryParams(const std::string& sql, const Params& params, Result& out, Error& err)
{
    Result last;
    if (!ready(err) || !run(sql, &params, &last, err))
        return false;
    out = std::move(last);
    return true;
}

// Refused unless it reads as a query; what the server does anyway is undone.
bool OdbcBackend::queryReadOnly(const std::string& sql, Result& out, Error& err)
{
    if (!isPlainQuery(sql)) {
        err = notReadOnly();
        return false;
    }
    Result last;
    if (!runInTransaction(sql, nullptr, err, &last, false))
        return false;
    out = std::move(last);
    return true;
}

} // namespace

std::unique_ptr<Backend> makeOdbcBackend()
{
    return std::make_unique<OdbcBackend>();
}

} // namespace db
