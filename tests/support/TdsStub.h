#pragma once
// A scripted TDS server on 127.0.0.1 for the tests of the ODBC path: the real
// FreeTDS driver logs in to it and gets the answers a test scripted.

#include "platform/db/OdbcBackend.h"
#include "tests/support/Loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testsupport {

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
inline const std::string kCollation("\x09\x04\xD0\x00\x34", 5); // Latin1 general, case-insensitive

inline std::string done(unsigned status, std::uint64_t rows, unsigned token = 0xFD)
{
    return Buf().u8(token).u16(status).u16(0xC1).u64(rows).b;
}

inline std::string error(int number, int severity, const std::string& msg)
{
    Buf body;
    body.u32(static_cast<std::uint32_t>(number)).u8(1).u8(severity).usvarchar(msg).bvarchar("stub").bvarchar("").u32(1);
    return Buf().u8(0xAA).u16(body.b.size()).raw(body.b).b;
}

inline std::string envchange(unsigned type, const std::string& newValue, const std::string& oldValue)
{
    Buf body;
    body.u8(type).raw(newValue).raw(oldValue);
    return Buf().u8(0xE3).u16(body.b.size()).raw(body.b).b;
}

inline std::string bvarbyte(const std::string& bytes) { return Buf().u8(bytes.size()).raw(bytes).b; }

// Column descriptions for COLMETADATA.
inline std::string col(unsigned type, const std::string& typeInfo, const std::string& name)
{
    return Buf().u32(0).u16(0x0001).u8(type).raw(typeInfo).bvarchar(name).b;
}
inline std::string cInt(const std::string& n) { return col(0x26, "\x04", n); }
inline std::string cBigInt(const std::string& n) { return col(0x26, "\x08", n); }
inline std::string cFloat(const std::string& n) { return col(0x6D, "\x08", n); }
inline std::string cMoney(const std::string& n) { return col(0x6E, "\x08", n); }
inline std::string cDecimal(const std::string& n) { return col(0x6A, std::string("\x09\x12\x02", 3), n); } // decimal(18,2)
inline std::string cBit(const std::string& n) { return col(0x68, "\x01", n); }
inline std::string cDateTime(const std::string& n) { return col(0x6F, "\x08", n); }
inline std::string cNVarChar(const std::string& n) { return col(0xE7, Buf().u16(8000).raw(kCollation).b, n); }
inline std::string cNVarCharMax(const std::string& n) { return col(0xE7, Buf().u16(0xFFFF).raw(kCollation).b, n); }
inline std::string cVarBinary(const std::string& n) { return col(0xA5, Buf().u16(8000).b, n); }
inline std::string cVarBinaryMax(const std::string& n) { return col(0xA5, Buf().u16(0xFFFF).b, n); }

inline std::string meta(const std::vector<std::string>& cols)
{
    Buf b;
    b.u8(0x81).u16(cols.size());
    for (const auto& c : cols)
        b.raw(c);
    return b.b;
}

inline std::string row(const std::vector<std::string>& values)
{
    Buf b;
    b.u8(0xD1);
    for (const auto& v : values)
        b.raw(v);
    return b.b;
}

// Column values; std::nullopt is NULL.
inline std::string vInt(std::optional<std::int32_t> v)
{
    return v ? Buf().u8(4).u32(static_cast<std::uint32_t>(*v)).b : std::string(1, '\0');
}
inline std::string vBigInt(std::optional<std::int64_t> v)
{
    return v ? Buf().u8(8).u64(static_cast<std::uint64_t>(*v)).b : std::string(1, '\0');
}
inline std::string vFloat(std::optional<double> v)
{
    if (!v)
        return std::string(1, '\0');
    std::uint64_t bits;
    std::memcpy(&bits, &*v, sizeof bits);
    return Buf().u8(8).u64(bits).b;
}
inline std::string vMoney(std::optional<double> v)
{
    if (!v)
        return std::string(1, '\0');
    auto units = static_cast<std::uint64_t>(std::llround(*v * 10000));
    return Buf().u8(8).u32(static_cast<std::uint32_t>(units >> 32)).u32(static_cast<std::uint32_t>(units)).b;
}
inline std::string vDecimal(std::optional<std::int64_t> unscaled)
{
    if (!unscaled)
        return std::string(1, '\0');
    std::int64_t v = *unscaled;
    return Buf().u8(9).u8(v >= 0 ? 1 : 0).u64(static_cast<std::uint64_t>(v >= 0 ? v : -v)).b;
}
inline std::string vBit(std::optional<bool> v) { return v ? Buf().u8(1).u8(*v ? 1 : 0).b : std::string(1, '\0'); }
// days since 1900-01-01 and 1/300 s since midnight.
inline std::string vDateTime(std::optional<std::pair<std::int32_t, std::uint32_t>> v)
{
    return v ? Buf().u8(8).u32(static_cast<std::uint32_t>(v->first)).u32(v->second).b : std::string(1, '\0');
}
inline std::string vNVarChar(std::optional<std::string> v)
{
    if (!v)
        return Buf().u16(0xFFFF).b;
    Buf text;
    text.ucs2(*v);
    return Buf().u16(text.b.size()).raw(text.b).b;
}
inline std::string vVarBinary(std::optional<std::string> v)
{
    return v ? Buf().u16(v->size()).raw(*v).b : Buf().u16(0xFFFF).b;
}
// (max) types travel in length-prefixed chunks.
inline std::string plp(std::optional<std::string> bytes)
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
inline std::string vNVarCharMax(std::optional<std::string> v)
{
    return v ? plp(Buf().ucs2(*v).b) : plp(std::nullopt);
}
inline std::string vVarBinaryMax(std::optional<std::string> v) { return plp(v); }

// Days from 1900-01-01 to a civil date.
inline std::int32_t daysSince1900(int y, unsigned m, unsigned d)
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
    // A handler answer that makes the stub keep the connection open and never
    // say another word on it, as a server that hangs does. Later connections
    // are served as usual.
    static inline const std::string kGoSilent = std::string("\x01go silent", 11);
    // What a login is answered with instead of its acknowledgement (the
    // tokens of a refusal, say); empty: the login is accepted.
    using LoginHandler = std::function<std::string(const Login& login)>;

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
    // Ends the connections left in silence, as a server that finally gives up.
    void releaseSilent()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (int fd : silent_)
            ::shutdown(fd, SHUT_RDWR);
    }
    // From now on every reply goes out one byte every ms (0: at once), as a
    // server on a link that barely moves; a handler may set it.
    void trickleReplies(int ms) { trickleMs_ = ms; }
    void onLogin(LoginHandler h)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        loginHandler_ = std::move(h);
    }
    // Asked with "begin", "commit" or "rollback" as such a request comes:
    // kGoSilent, kHangUp, the tokens to answer instead (an error), or empty
    // for the usual answer.
    void onTransaction(Handler h)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        transaction_ = std::move(h);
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
        struct CloseSilent {
            std::vector<int>& fds;
            ~CloseSilent()
            {
                for (int fd : fds)
                    ::close(fd);
            }
        } closeSilent{silent_};
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            int c = ::accept(listener_.fd(), nullptr, nullptr);
            if (c < 0)
                continue;
            if (serve(c)) {
                std::lock_guard<std::mutex> lock(mutex_);
                silent_.push_back(c);
            } else {
                ::close(c);
            }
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
            if (trickleMs_ > 0) {
                for (std::size_t i = 0; i < packet.size() && !stop_; ++i) {
                    if (::send(fd, packet.data() + i, 1, MSG_NOSIGNAL) != 1)
                        return;
                    std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs_.load()));
                }
                continue;
            }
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

    // Answers the connection until it ends; true when it is to be kept open
    // in silence.
    bool serve(int fd)
    {
        unsigned type = 0;
        std::string p;
        if (!readMessage(fd, type, p) || type != 0x12)
            return false;
        // Prelogin answer: a version and "encryption not supported".
        Buf pre;
        pre.u8(0x00).u8(0).u8(11).u8(0).u8(6);
        pre.u8(0x01).u8(0).u8(17).u8(0).u8(1);
        pre.u8(0xFF);
        pre.u8(16).u8(0).u8(0x10).u8(0).u8(0).u8(0);
        pre.u8(0x02);
        send(fd, pre.b);

        if (!readMessage(fd, type, p) || type != 0x10)
            return false;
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
        LoginHandler onLogin;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            login_ = l;
            onLogin = loginHandler_;
        }
        if (std::string refusal = onLogin ? onLogin(l) : std::string(); !refusal.empty()) {
            if (refusal == kGoSilent)
                return true;
            send(fd, refusal);
            return false;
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
                    return false;
                if (answer == kGoSilent)
                    return true;
                if (answer.empty())
                    answer = done(0, 0);
            } else if (type == 0x0E) { // transaction manager request
                std::string body = afterAllHeaders(p);
                unsigned request = rd16(body, 0);
                Handler th;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    th = transaction_;
                }
                const char* kind = request == 5 ? "begin" : request == 7 ? "commit" : request == 8 ? "rollback" : nullptr;
                if (std::string instead = th && kind ? th(kind) : std::string(); !instead.empty()) {
                    note(std::string(kind) + ":" + (instead == kGoSilent ? "silent" : instead == kHangUp ? "hang up" : "refused"));
                    if (instead == kHangUp)
                        return false;
                    if (instead == kGoSilent)
                        return true;
                    send(fd, instead);
                    continue;
                }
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
                    return false;
                if (answer == kGoSilent)
                    return true;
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
        return false;
    }

    LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::atomic<int> trickleMs_{0};
    mutable std::mutex mutex_;
    Handler batch_, rpc_, transaction_;
    LoginHandler loginHandler_;
    std::vector<int> silent_; // connections left open without an answer, closed at the end
    std::vector<std::string> events_;
    Login login_;
    std::string rpcPayload_;
    std::thread thread_;
};

} // namespace tds

} // namespace testsupport
