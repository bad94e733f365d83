// Every wait on something outside the program, against a peer that accepts
// and never answers and one that trickles: the wait ends within its bound
// (asserted with a wide margin) and the window's thread keeps running.

#include "output/SysRawPrint.h"
#include "platform/report/ReportEngine.h"
#include "platform/db/Connection.h"
#include "platform/db/LayerSettings.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/StallPeers.h"
#include "tests/support/TdsStub.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using testsupport::StallPeer;
using testsupport::UiPulse;
using testsupport::Watchdog;

// A plain client of a peer: connected socket, or -1.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// What arrives on fd until nothing more comes for quietMs (or the peer ends).
QByteArray readUntilQuiet(int fd, int quietMs)
{
    QByteArray got;
    char buf[256];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0)
            return got;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return got;
        got.append(buf, n);
    }
}

TEST(StallPeers, SilentAcceptsAndNeverAnswersUntilReleased)
{
    auto peer = StallPeer::silent();
    const int fd = connectTo(peer->port());
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, "HELLO", 5, MSG_NOSIGNAL), 5);
    EXPECT_TRUE(readUntilQuiet(fd, 500).isEmpty());
    EXPECT_EQ(peer->accepted(), 1);
    EXPECT_EQ(peer->received(), 5);
    // Released: the connection ends (end of stream, not silence).
    peer->release();
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);
    ::close(fd);
}

TEST(StallPeers, TrickleSendsByteByByteAndHoldsAfterTheGivenCount)
{
    struct Case {
        const char* label;
        int holdAfter;
        bool afterRequest;
        QByteArray expected;
    } cases[] = {
        {"all of it, once asked", -1, true, "220 ok\r\n"},
        {"held after 3 bytes, speaking first", 3, false, "220"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto peer = StallPeer::trickle("220 ok\r\n", 20, c.holdAfter, c.afterRequest);
        const int fd = connectTo(peer->port());
        ASSERT_GE(fd, 0);
        if (c.afterRequest) {
            // Nothing before the client speaks.
            EXPECT_TRUE(readUntilQuiet(fd, 300).isEmpty());
            ASSERT_EQ(::send(fd, "Q", 1, MSG_NOSIGNAL), 1);
        }
        QByteArray got;
        int reads = 0;
        char buf[64];
        // One byte per read: each comes on its own.
        while (got.size() < c.expected.size()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10000) <= 0)
                break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            got.append(buf, n);
            ++reads;
        }
        EXPECT_EQ(got, c.expected);
        EXPECT_GE(reads, c.expected.size() / 2);
        // Then it holds the connection open and silent.
        EXPECT_TRUE(readUntilQuiet(fd, 300).isEmpty());
        EXPECT_EQ(peer->sent(), c.expected.size());
        ::close(fd);
    }
}

TEST(StallPeers, PulseTicksWhileTheThreadRunsEventsAndNotWhileItIsHeld)
{
    UiPulse pulse(20);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const int running = pulse.ticks();
    EXPECT_GE(running, 5);
    ::usleep(300 * 1000);
    EXPECT_EQ(pulse.ticks(), running);
    EXPECT_GE(pulse.longestGapMs(), 300);
}

TEST(StallPeers, WatchdogRescuesAWaitThatWasNotBounded)
{
    auto peer = StallPeer::silent();
    const int fd = connectTo(peer->port());
    ASSERT_GE(fd, 0);
    Watchdog dog(300, [&] { peer->release(); });
    // An unbounded read: only the watchdog ends it.
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);
    dog.disarm();
    EXPECT_TRUE(dog.fired());
    ::close(fd);

    Watchdog calm(60000, [] {});
    calm.disarm();
    EXPECT_FALSE(calm.fired());
}

// --- the print server, for slips -----------------------------------------------------

TEST(Waits, PrintServerThatDoesNotAnswerOrTricklesFailsTheSlipWithinItsBound)
{
    const QByteArray reply = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nContent-Length: 9\r\n\r\n";
    struct Case {
        const char* label;
        std::function<std::unique_ptr<StallPeer>()> peer;
    } cases[] = {
        {"silent", [] { return StallPeer::silent(); }},
        {"a byte every 300 ms", [&] { return StallPeer::trickle(reply, 300); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto peer = c.peer();
        testsupport::UsePrintServer server(peer->hostPort().toStdString());
        QStringList errors;
        TRawPrint p;
        p.DeviceName = QStringLiteral("SLIPRAW");
        p.OnError = [&](TRawPrint*, const QString& e) { errors << e; };
        Watchdog dog(60000, [&] { peer->release(); });
        UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        EXPECT_FALSE(p.OpenDevice());
        const qint64 ms = clock.elapsed();
        dog.disarm();
        EXPECT_FALSE(dog.fired());
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.front().contains("cannot reach the print server")) << errors.front().toStdString();
        // 5 s per request.
        EXPECT_LT(ms, 15000);
        EXPECT_GE(pulse.ticks(), 20) << ms << " ms";
    }
}

// A print server whose answer never ends (well formed, as fast as the link
// takes it): the program keeps no more than its bound of it.
TEST(Waits, PrintServerWhoseAnswerNeverEndsIsCutAtItsSize)
{
    testsupport::LoopbackListener listener;
    std::atomic<bool> stop{false};
    std::atomic<long long> sent{0};
    std::thread server([&] {
        pollfd p{listener.fd(), POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0)
            return;
        const int c = ::accept(listener.fd(), nullptr, nullptr);
        readUntilQuiet(c, 300);
        auto put = [&](const std::string& bytes) {
            return ::send(c, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        };
        auto chunk = [&](const std::string& body) {
            char size[16];
            std::snprintf(size, sizeof size, "%zx\r\n", body.size());
            return put(size + body + "\r\n");
        };
        // Version 2.0, successful-ok, request 1, printer attributes.
        std::string head("\x02\x00\x00\x00\x00\x00\x00\x01\x04", 9);
        bool ok = put("HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nTransfer-Encoding: chunked\r\n\r\n") && chunk(head);
        const std::string value(1000, 'x');
        for (int n = 0; ok && !stop; ++n) {
            const std::string name = "x-" + std::to_string(n);
            std::string attr("\x41", 1);
            attr += static_cast<char>(name.size() >> 8);
            attr += static_cast<char>(name.size() & 0xFF);
            attr += name;
            attr += static_cast<char>(value.size() >> 8);
            attr += static_cast<char>(value.size() & 0xFF);
            attr += value;
            ok = chunk(attr);
            sent += static_cast<long long>(attr.size());
        }
        ::close(c);
    });
    testsupport::UsePrintServer use("127.0.0.1:" + std::to_string(listener.port()));
    QStringList errors;
    QElapsedTimer clock;
    clock.start();
    {
        TRawPrint p;
        p.DeviceName = QStringLiteral("SLIPRAW");
        p.OnError = [&](TRawPrint*, const QString& e) { errors << e; };
        EXPECT_FALSE(p.OpenDevice());
    }
    const qint64 ms = clock.elapsed();
    stop = true;
    server.join();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains("cannot reach the print server: its answer passed 64 MB")) << errors.front().toStdString();
    EXPECT_LT(sent.load(), 4LL * (64LL << 20));
    EXPECT_LT(ms, 2 * 5000);
}

// --- the raw printer port ------------------------------------------------------------

TEST(Waits, RawPrinterPortThatDoesNotAnswerOrTricklesEndsWithinItsBound)
{
    struct Case {
        const char* label;
        std::function<std::unique_ptr<StallPeer>()> peer;
        int slipBytes;
        bool printed;       // the printer is taken to have the job
        const char* reason; // else part of the reason
        int boundMs;        // what the code allows for it
    } cases[] = {
        // A printer that takes the bytes and says nothing is taken to have
        // the job once the close has waited for it.
        {"silent, takes the slip", [] { return StallPeer::silent(); }, 4000, true, "", 3000},
        {"status bytes trickle back", [] { return StallPeer::trickle(QByteArray(200, '\x12'), 100, -1, false); }, 4000, true, "",
         3000},
        // One that takes nothing: the write that cannot go on fails.
        {"silent, takes nothing, a slip past the buffers", [] { return StallPeer::silent(StallPeer::Input::Unread); },
         64 << 20, false, "write failed: timed out", 15000 + 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto peer = c.peer();
        QStringList errors;
        TRawPrint p;
        p.DeviceName = QStringLiteral("socket://127.0.0.1:%1").arg(peer->port());
        p.OnError = [&](TRawPrint*, const QString& e) { errors << e; };
        Watchdog dog(90000, [&] { peer->release(); });
        UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(p.OpenDevice()) << errors.join('\n').toStdString();
        p.WriteString(QByteArray(c.slipBytes, 'A'), true);
        const bool closed = p.CloseDevice();
        const qint64 ms = clock.elapsed();
        dog.disarm();
        EXPECT_FALSE(dog.fired());
        EXPECT_EQ(closed, c.printed) << errors.join('\n').toStdString();
        if (!c.printed) {
            ASSERT_FALSE(errors.isEmpty());
            EXPECT_TRUE(errors.front().contains(c.reason)) << errors.front().toStdString();
        }
        EXPECT_LT(ms, 2 * c.boundMs + 5000);
        EXPECT_GE(pulse.ticks(), c.boundMs / 50 / 4) << ms << " ms";
    }
}

TEST(Waits, RawPrinterPortThatNeverTakesTheConnectionFailsAtTheConnectBound)
{
    // A queue of pending connections that is full: the next connect is
    // neither taken nor refused.
    testsupport::LoopbackListener full(0);
    std::vector<int> queued;
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(full.port()));
        ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        queued.push_back(fd);
    }
    QStringList errors;
    TRawPrint p;
    p.DeviceName = QStringLiteral("socket://127.0.0.1:%1").arg(full.port());
    p.OnError = [&](TRawPrint*, const QString& e) { errors << e; };
    UiPulse pulse;
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(p.OpenDevice());
    const qint64 ms = clock.elapsed();
    for (int fd : queued)
        ::close(fd);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains("cannot connect: timed out")) << errors.front().toStdString();
    EXPECT_GE(ms, 4000);
    EXPECT_LT(ms, 15000);
    EXPECT_GE(pulse.ticks(), 20) << ms << " ms";
}

// --- the script host of reports ------------------------------------------------------

TEST(Waits, ScriptHostThatStallsIsInterruptedOrStoppedWithinItsBound)
{
    struct Case {
        const char* label;
        const char* expr;
        int timeoutMs;
        bool runs;          // the report goes on with the error marker
        const char* reason; // else why it stopped
        int boundMs;
    } cases[] = {
        // The engine's own time-out (2 s) interrupts a loop.
        {"a loop, interrupted", "(function(){ while (true) {} })()", 2000, true, "", 2000 + 500},
        // A native call that never looks at the interrupt: the host is
        // given up at the time-out and its grace.
        {"a long native call", "JSON.stringify(new Array(1e7).fill('abc')).length", 300, false,
         "longer than 300 ms and could not be interrupted", 300 + 500},
    };
    report::Dataset d;
    d.columns = {"Code"};
    d.rows = {{QStringLiteral("R1")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QByteArray tpl = QByteArray(R"J({"format": "vtx-report", "bands": [{"type": "detail", "height": 5, "items": [
            {"type": "field", "x": 0, "y": 0, "w": 30, "field": "Code"},
            {"type": "expr", "x": 30, "y": 0, "w": 60, "expr": ")J") + c.expr + R"J("}]}]})J";
        report::Engine e;
        e.setExpressionTimeout(c.timeoutMs);
        e.setMemoryLimit(2048);
        QString err;
        ASSERT_TRUE(e.load(tpl, &err)) << err.toStdString();
        e.setDataset("SQL01", &d);
        report::Document doc;
        UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        const bool ran = e.run(doc, &err);
        const qint64 ms = clock.elapsed();
        EXPECT_EQ(ran, c.runs) << err.toStdString();
        if (!c.runs) {
            EXPECT_TRUE(err.contains(c.reason)) << err.toStdString();
        }
        // Starting the host is part of it (up to 10 s on a starved machine).
        EXPECT_LT(ms, 2 * c.boundMs + 10000);
        EXPECT_GE(pulse.ticks(), c.boundMs / 100 / 4) << ms << " ms";
    }
}

// --- SQL Server over ODBC ------------------------------------------------------------

namespace tds = testsupport::tds;

std::string serverString(int port, int connectTimeout)
{
    return "Provider=SQLOLEDB.1;User ID=sa;Password=x;Initial Catalog=db;Data Source=127.0.0.1," + std::to_string(port) +
        ";Connect Timeout=" + std::to_string(connectTimeout) + ";Application Name=vtxKWP;";
}

// The layer's limits for a test: the checks' and every other statement's.
struct LayerLimits {
    db::LayerSettings& s = db::LayerSettings::instance();
    int check = s.checkTimeoutSeconds, statement = s.statementTimeoutSeconds;
    LayerLimits(int checkSeconds, int statementSeconds)
    {
        s.checkTimeoutSeconds = checkSeconds;
        s.statementTimeoutSeconds = statementSeconds;
    }
    ~LayerLimits()
    {
        s.checkTimeoutSeconds = check;
        s.statementTimeoutSeconds = statement;
    }
};

// What a server answers to a query of one long text column.
std::string longAnswer()
{
    using namespace tds;
    return meta({cNVarChar("Text")}) + row({vNVarChar(std::string(400, 'x'))}) + done(kCount, 1);
}

// Every batch unanswered (the connection left open).
std::string silence(tds::Stub&)
{
    return tds::Stub::kGoSilent;
}

// Logs in to a fresh stub, has it answer every batch after that with
// answer, and runs one query (limitSeconds > 0: with that limit): true when
// it failed (with state, when given). rescue lets a stalled stub go.
bool queryAfterLoginFails(std::function<void()>& rescue, const std::function<std::string(tds::Stub&)>& answer,
                          int limitSeconds, const std::string& state)
{
    auto stub = std::make_shared<tds::Stub>();
    db::Connection c;
    if (!c.open(serverString(stub->port(), 5)))
        return false;
    tds::Stub* s = stub.get();
    stub->onBatch([s, answer](const std::string&) { return answer(*s); });
    rescue = [stub] {
        stub->trickleReplies(0);
        stub->releaseSilent();
    };
    const bool failed = !(limitSeconds > 0 ? c.query("SELECT Text FROM Notes", limitSeconds) : c.query("SELECT Text FROM Notes"));
    return failed && c.lastError().isSet() && (state.empty() || c.lastError().sqlState == state);
}

TEST(Waits, SqlServerThatDoesNotAnswerOrTricklesFailsEachWaitWithinItsBound)
{
    LayerLimits limits(1, 2);
    // The prelogin answer's first bytes, then nothing / a byte at a time.
    const QByteArray prelogin("\x04\x01\x00\x25\x00\x00\x01\x00\x00\x00\x15\x00\x06\x01", 14);
    struct Case {
        const char* label;
        int boundMs;
        // Runs the wait against its own peer; answers whether it failed as it should.
        std::function<bool(std::function<void()>& rescue)> wait;
    } cases[] = {
        {"connect: the login, silent peer (Connect Timeout 2 s)", 2000,
         [](std::function<void()>& rescue) {
             auto peer = std::shared_ptr<StallPeer>(StallPeer::silent());
             rescue = [peer] { peer->release(); };
             db::Connection c;
             return !c.open(serverString(peer->port(), 2)) && c.lastError().isSet();
         }},
        {"connect: the login, its answer trickling", 2000,
         [&](std::function<void()>& rescue) {
             auto peer = std::shared_ptr<StallPeer>(StallPeer::trickle(prelogin, 400));
             rescue = [peer] { peer->release(); };
             db::Connection c;
             return !c.open(serverString(peer->port(), 2)) && c.lastError().isSet();
         }},
        {"connect: the first statement after the login (the check, 1 s)", 1000,
         [](std::function<void()>& rescue) {
             auto stub = std::make_shared<tds::Stub>();
             stub->onBatch([](const std::string& text) {
                 return text.rfind("SET ANSI_NULLS", 0) == 0 ? tds::Stub::kGoSilent : std::string();
             });
             rescue = [stub] { stub->releaseSilent(); };
             db::Connection c;
             return !c.open(serverString(stub->port(), 5)) && c.lastError().isSet();
         }},
        {"connect: the first statement, its answer trickling", 1000 + 3000,
         [](std::function<void()>& rescue) {
             auto stub = std::make_shared<tds::Stub>();
             tds::Stub* s = stub.get();
             stub->onBatch([s](const std::string& text) {
                 if (text.rfind("SET ANSI_NULLS", 0) != 0)
                     return std::string();
                 s->trickleReplies(100);
                 return longAnswer();
             });
             rescue = [stub] { stub->trickleReplies(0); };
             db::Connection c;
             return !c.open(serverString(stub->port(), 5)) && c.lastError().isSet();
         }},
        {"check: the heartbeat (1 s)", 1000,
         [](std::function<void()>& rescue) {
             return queryAfterLoginFails(rescue, silence, 1, "HYT00");
         }},
        {"statement: silent (2 s)", 2000,
         [](std::function<void()>& rescue) {
             return queryAfterLoginFails(rescue, silence, 0, "HYT00");
         }},
        // Its connection cut 3 s past the limit.
        {"statement: the answer trickling, a byte every 100 ms", 2000 + 3000,
         [](std::function<void()>& rescue) {
             return queryAfterLoginFails(
                 rescue,
                 [](tds::Stub& stub) {
                     stub.trickleReplies(100);
                     return longAnswer();
                 },
                 0, "");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::function<void()> rescue;
        std::mutex m;
        Watchdog dog(60000, [&] {
            std::lock_guard<std::mutex> lock(m);
            if (rescue)
                rescue();
        });
        UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        const bool failed = c.wait(rescue);
        const qint64 ms = clock.elapsed();
        dog.disarm();
        EXPECT_FALSE(dog.fired()) << "the wait was not bounded";
        EXPECT_TRUE(failed);
        EXPECT_LT(ms, 2 * c.boundMs + 5000);
        // The window's thread ran on while the server was waited on.
        EXPECT_GE(pulse.ticks(), c.boundMs / 50 / 4) << ms << " ms";
        EXPECT_LT(pulse.longestGapMs(), c.boundMs) << ms << " ms";
    }
}

// A batch runs in one transaction: the server going silent (or answering a
// byte at a time) as it begins, commits or rolls back holds the batch no
// longer than a statement (its limit, then the cut 3 s past it), and a batch
// whose commit was not answered is a failed batch.
TEST(Waits, SqlServerSilentAsATransactionBeginsOrEndsFailsTheBatchWithinItsBound)
{
    LayerLimits limits(1, 2);
    const int boundMs = 2000 + 3000;
    struct Case {
        const char* label;
        const char* step;       // begin, commit or rollback
        bool trickle;           // its answer a byte every 400 ms instead of none
        const char* batch;      // "FAIL" makes the batch fail (and roll back)
    } cases[] = {
        {"begin: silent", "begin", false, "UPDATE Notes SET Text = 'a'"},
        {"commit: silent", "commit", false, "UPDATE Notes SET Text = 'a'"},
        {"commit: trickling", "commit", true, "UPDATE Notes SET Text = 'a'"},
        {"rollback: silent", "rollback", false, "FAIL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto stub = std::make_shared<tds::Stub>();
        db::Connection con;
        ASSERT_TRUE(con.open(serverString(stub->port(), 5))) << con.lastError().message;
        tds::Stub* s = stub.get();
        stub->onBatch([](const std::string& text) {
            return text == "FAIL" ? tds::error(208, 16, "Invalid object name 'FAIL'.") + tds::done(tds::kErrorStatus, 0)
                                  : std::string();
        });
        const std::string step = c.step;
        const bool trickle = c.trickle;
        stub->onTransaction([s, step, trickle](const std::string& kind) {
            if (kind != step)
                return std::string();
            if (!trickle)
                return tds::Stub::kGoSilent;
            s->trickleReplies(400);
            return tds::envchange(kind == "commit" ? 9 : 10, tds::bvarbyte(""), tds::bvarbyte(std::string(8, '\0'))) +
                tds::done(0, 0);
        });
        Watchdog dog(60000, [stub] {
            stub->trickleReplies(0);
            stub->releaseSilent();
        });
        UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        const bool ran = con.execBatch(c.batch);
        const qint64 ms = clock.elapsed();
        dog.disarm();
        EXPECT_FALSE(dog.fired()) << "the wait was not bounded";
        EXPECT_FALSE(ran) << "a batch whose transaction did not end counts as done";
        EXPECT_TRUE(con.lastError().isSet());
        EXPECT_LT(ms, 2 * boundMs) << con.lastError().message;
        EXPECT_GE(pulse.ticks(), 2000 / 50 / 4) << ms << " ms";
        EXPECT_LT(pulse.longestGapMs(), 2000) << ms << " ms";
        stub->trickleReplies(0);
        stub->releaseSilent();
    }
}

// A server silent once the batch is committed (as the connection returns to
// autocommit): the batch stands, in time, and the connection is closed.
TEST(Waits, SqlServerSilentAfterTheCommitKeepsTheBatchAndClosesTheConnection)
{
    LayerLimits limits(1, 2);
    auto stub = std::make_shared<tds::Stub>();
    db::Connection con;
    ASSERT_TRUE(con.open(serverString(stub->port(), 5))) << con.lastError().message;
    std::atomic<bool> committed{false};
    stub->onTransaction([&committed](const std::string& kind) {
        if (kind == "commit")
            committed = true;
        return committed && kind == "rollback" ? tds::Stub::kGoSilent : std::string();
    });
    Watchdog dog(60000, [stub] { stub->releaseSilent(); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(con.execBatch("UPDATE Notes SET Text = 'a'")) << con.lastError().message;
    const qint64 ms = clock.elapsed();
    dog.disarm();
    EXPECT_FALSE(dog.fired());
    EXPECT_TRUE(committed);
    EXPECT_LT(ms, 2 * (2000 + 3000));
    EXPECT_FALSE(con.isConnected());
    stub->releaseSilent();
}

// A commit the server refuses is the batch's failure, never its success.
TEST(Waits, SqlServerRefusingTheCommitFailsTheBatch)
{
    LayerLimits limits(1, 2);
    tds::Stub stub;
    db::Connection con;
    ASSERT_TRUE(con.open(serverString(stub.port(), 5))) << con.lastError().message;
    stub.onTransaction([](const std::string& kind) {
        return kind == "commit" ? tds::error(1205, 13, "Transaction was deadlocked and has been chosen as the deadlock victim.") +
                tds::done(tds::kErrorStatus, 0)
                                : std::string();
    });
    EXPECT_FALSE(con.execBatch("UPDATE Notes SET Text = 'a'"));
    EXPECT_NE(con.lastError().message.find("deadlock"), std::string::npos) << con.lastError().message;
    stub.onTransaction({});
    // The next batch goes through on the same connection (or a new one).
    EXPECT_TRUE(con.execBatch("UPDATE Notes SET Text = 'b'")) << con.lastError().message;
}

// The cut finds the driver's socket even when another part of the program
// opened a TCP connection while the driver connected.
TEST(Waits, SqlServerStatementIsCutEvenWhenAnotherConnectionOpenedDuringTheConnect)
{
    LayerLimits limits(1, 2);
    testsupport::LoopbackListener other;
    std::atomic<int> otherFd{-1};
    auto stub = std::make_shared<tds::Stub>();
    stub->onLogin([&](const tds::Login&) {
        otherFd = connectTo(other.port());
        return std::string();
    });
    db::Connection con;
    ASSERT_TRUE(con.open(serverString(stub->port(), 5))) << con.lastError().message;
    ASSERT_GE(otherFd.load(), 0);
    tds::Stub* s = stub.get();
    stub->onBatch([s](const std::string&) {
        s->trickleReplies(100);
        return longAnswer();
    });
    Watchdog dog(60000, [stub] { stub->trickleReplies(0); });
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(con.query("SELECT Text FROM Notes"));
    const qint64 ms = clock.elapsed();
    dog.disarm();
    EXPECT_FALSE(dog.fired()) << "the statement was not cut";
    // 2 s, then the cut 3 s past it.
    EXPECT_LT(ms, 2 * (2000 + 3000));
    stub->trickleReplies(0);
    ::close(otherFd);
}

} // namespace
