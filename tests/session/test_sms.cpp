// The HTTP client, the SMS gateway client, the transaction-message
// dispatcher and the birthday run of the sign-in, against a gateway served
// on 127.0.0.1 by the test (its own thread: the client blocks the caller)
// and real embedded Common and company databases. Dialogs are recorded.

#include "platform/db/Connection.h"
#include "platform/net/HttpClient.h"
#include "session/data/DataCMN.h"
#include "session/data/DataVTX.h"
#include "session/SysComms.h"
#include "session/SysFuncGlobal.h"
#include "session/SysFuncVeltrix.h"
#include "session/SysSendSMS.h"
#include "session/SysSession.h"
#include "tests/support/Corpus.h"
#include "tests/support/CorpusText.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/Loopback.h"
#include "tests/support/StallPeers.h"
#include "tests/support/TempDir.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

namespace {

using testsupport::DialogRecorder;
using testsupport::TempDir;
namespace fs = std::filesystem;

// --- a gateway on the loopback ---------------------------------------------------

struct ReceivedRequest {
    // The target is the path with its query exactly as it stood in the request line, still
    // percent-encoded. The head is the request line and the headers without the closing blank
    // line, and the body holds just the bytes counted by Content-Length.
    std::string method, target, head, body;

    // The decoded value of one query item ("to", "text" ...); empty when absent.
    QString item(const QString& name) const
    {
        // The query is split on '&' before anything is decoded, so an encoded %26 inside a value
        // stays part of that value. The '=' is matched along with the name, so "to" does not pick
        // up an item such as "token=5". The first match wins, and a '+' is left as it is.
        const QString t = QString::fromStdString(target);
        const qsizetype q = t.indexOf(QLatin1Char('?'));
        for (const QString& pair : t.mid(q + 1).split(QLatin1Char('&')))
            if (pair.startsWith(name + QLatin1Char('=')))
                return QUrl::fromPercentEncoding(pair.mid(name.size() + 1).toUtf8());
        return {};
    }
};

// Accepts connections on its own thread, records each request and answers
// it with the configured reply, or, when silent, holds the connection open
// without a word until it is destroyed.
class FakeGateway {
public:
    FakeGateway()
    {
        // The thread is started in the constructor's body, not in the initialiser list: by then
        // the members declared after thread_, among them the stop flag, the mutex and the reply,
        // are built, and run() uses them.
        thread_ = std::thread([this] { run(); });
    }
    ~FakeGateway()
    {
        // The flag has to be set before the join, or run() would go on looping. It is noticed
        // within one 50 ms poll when no request is being read. After the join no other thread
        // touches held_, so the held connections are closed without the lock.
        stop_ = true;
        thread_.join();
        for (int fd : held_)
            ::close(fd);
    }
    // The thread works on this very object and held_ owns open descriptors, so a copy would close
    // the same descriptors twice.
    FakeGateway(const FakeGateway&) = delete;
    FakeGateway& operator=(const FakeGateway&) = delete;

    int port() const { return listener_.port(); }
    std::string url(const std::string& pathAndQueryStart) const
    {
        return "http://127.0.0.1:" + std::to_string(port()) + pathAndQueryStart;
    }

    // Sets the answer for the requests read from now on and ends a silence. A connection already
    // held stays open and unanswered, so a client waiting on it is not released by this call.
    void reply(int status, std::string body)
    {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        silent_ = false;
    }
    // From the next request on, run() still reads and records what arrives, but keeps the
    // connection open instead of answering. A test can therefore count requests that got no reply.
    void silent()
    {
        std::lock_guard lock(mutex_);
        silent_ = true;
    }
    // Answers a copy taken under the lock, since the gateway's thread may be appending. run()
    // records a request before it sends the answer, so a client that has its reply finds its own
    // request in the list.
    std::vector<ReceivedRequest> requests() const
    {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    QStringList recipients() const
    {
        // The list is in order of arrival. requests() takes the lock itself and the mutex is not
        // recursive, so this method must not hold it around the call.
        QStringList out;
        for (const auto& r : requests())
            out << r.item(QStringLiteral("to"));
        return out;
    }
    QStringList texts() const
    {
        QStringList out;
        for (const auto& r : requests())
            out << r.item(QStringLiteral("text"));
        return out;
    }

private:
    void run()
    {
        // Connections are served one after another on this single thread. The poll gives up after
        // 50 ms so that stop_ is looked at regularly; a plain accept would block the destructor's
        // join until somebody connected.
        while (!stop_) {
            pollfd p{listener_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(listener_.fd(), nullptr, nullptr);
            if (c < 0)
                continue;
            ReceivedRequest r;
            // A client that leaves or stalls before its request is complete is dropped without
            // being recorded, so requests() holds complete requests. This runs outside the lock
            // because it can wait for seconds, and the test must still be able to call reply() or
            // requests().
            if (!readRequest(c, r)) {
                ::close(c);
                continue;
            }
            std::string answer;
            {
                // Recording the request and choosing its answer happen under one lock, so a
                // reply() from the test thread falls wholly before or wholly after this request.
                std::lock_guard lock(mutex_);
                requests_.push_back(r);
                if (silent_) {
                    // The descriptor now belongs to held_, and the destructor closes it. Closing
                    // it here would end the client's wait at once instead of leaving it to run
                    // into its own limit.
                    held_.push_back(c);
                    continue;
                }
                // The text is built under the lock because status_ and body_ may be replaced at
                // any moment, and it is sent after the lock is released. One connection carries
                // one request, which is why the reply announces the close.
                answer = "HTTP/1.1 " + std::to_string(status_) + " Reply\r\nContent-Type: application/json\r\n"
                         "Content-Length: " + std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
            }
            ::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close(c);
        }
    }

    // Fills the request and answers true once the head and its announced body are in. It answers
    // false when the peer closes, fails or sends nothing for five seconds; the request is then
    // left unfilled.
    static bool readRequest(int c, ReceivedRequest& r)
    {
        std::string data;
        char buf[4096];
        while (true) {
            // The search runs over everything received so far, so a blank line split between two
            // reads is still found.
            const auto end = data.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::string head = data.substr(0, end);
                // Header names are matched without regard to case. Lowering a copy keeps its
                // length, so a position found in it also holds in the original head.
                std::string lower = head;
                for (char& ch : lower)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                // A request without the header counts as having an empty body.
                std::size_t length = 0;
                // The 17 skips the line break and "content-length:", which are 2 and 15
                // characters. stoul passes over the space that follows and stops at the end of the
                // line.
                if (const auto cl = lower.find("\r\ncontent-length:"); cl != std::string::npos)
                    length = std::stoul(head.substr(cl + 17));
                // The 4 is the blank line itself. With the head ending at 100 and a length of 9,
                // reading goes on until 113 bytes are there.
                if (data.size() >= end + 4 + length) {
                    // For "POST /empty HTTP/1.1" the spaces are at 4 and 11, so the method is the
                    // first 4 characters and the target the 11 - 4 - 1 = 6 characters from
                    // position 5.
                    const auto sp1 = head.find(' ');
                    const auto sp2 = head.find(' ', sp1 + 1);
                    r.method = head.substr(0, sp1);
                    r.target = head.substr(sp1 + 1, sp2 - sp1 - 1);
                    r.head = head;
                    r.body = data.substr(end + 4, length);
                    return true;
                }
            }
            // The five seconds apply to each wait for more bytes, not to the request as a whole.
            pollfd p{c, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return false;
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            // Zero means that the peer closed its side before the request was complete.
            if (n <= 0)
                return false;
            data.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Declared before the thread, so it is open before run() polls it, and it is destroyed after
    // the thread object.
    testsupport::LoopbackListener listener_{16};
    std::thread thread_;
    // Written by the test's thread and read by the gateway's without the mutex, hence atomic.
    std::atomic<bool> stop_{false};
    // Guards the recorded requests, the held descriptors and the reply settings, which both
    // threads use. It is mutable so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
    std::vector<int> held_;
    int status_ = 200;
    // The reply until a test sets another: a message taken by the gateway, so tests that care only
    // about what is sent need no set-up.
    std::string body_ = R"({"status":"1","message":"Sent","details":""})";
    bool silent_ = false;
};

// A loopback port on which nothing listens.
int closedPort()
{
    // Binding to port 0 lets the system pick a free port, and getsockname reads back which one.
    // The socket never listens and is closed again, so a connection to that port is refused at
    // once instead of waiting for a time limit.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// --- HTTP client -----------------------------------------------------------------

TEST(HttpClient, GetSendsTheAddressAndHeadersAndAnswersStatusAndBody)
{
    FakeGateway gw;
    gw.reply(200, "hello");
    net::HttpClient client;
    const net::HttpResponse r = client.get(gw.url("/path/x?a=1&b=two"), {"X-Token: abc", "Accept: text/plain"});
    EXPECT_TRUE(r.transferred);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hello");
    EXPECT_TRUE(r.error.empty());
    const auto reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "GET");
    EXPECT_EQ(reqs[0].target, "/path/x?a=1&b=two");
    // The line break in front shows that the header starts a line of its own and is not merely
    // part of another one.
    EXPECT_NE(reqs[0].head.find("\r\nX-Token: abc"), std::string::npos) << reqs[0].head;
    EXPECT_NE(reqs[0].head.find("\r\nAccept: text/plain"), std::string::npos) << reqs[0].head;
}

TEST(HttpClient, AHeaderHoldingALineBreakIsRefusedAndNothingIsSent)
{
    FakeGateway gw;
    gw.reply(200, "hello");
    net::HttpClient client;
    // The pair CR LF, a lone LF and a lone CR are each enough for a refusal. With three request
    // methods for each header, nine calls are made and none may reach the gateway.
    for (const std::string header : {"Authorization: Bearer tok\r\nX-Injected: 1", "X-Token: a\nb", "X-Token: a\rb"}) {
        SCOPED_TRACE(header);
        for (const net::HttpResponse& r : {client.get(gw.url("/g"), {"Accept: */*", header}),
                                           client.post(gw.url("/p"), "body", {header}),
                                           client.postMultipart(gw.url("/m"), {}, {header})}) {
            EXPECT_FALSE(r.transferred);
            EXPECT_EQ(r.error, "A request header holds a line break; nothing was sent.");
        }
    }
    EXPECT_TRUE(gw.requests().empty());
    // The same client and gateway still work with a plain header. The empty list above is thus due
    // to the refusal and not to a dead gateway, and a refusal leaves nothing behind in the client.
    EXPECT_TRUE(client.get(gw.url("/ok"), {"X-Token: plain"}).ok());
}

TEST(HttpClient, PostSendsTheBodyAndAnEmptyBodyAsZeroLength)
{
    FakeGateway gw;
    net::HttpClient client;
    EXPECT_TRUE(client.post(gw.url("/in"), R"({"k":"v"})", {"Content-Type: application/json"}).ok());
    EXPECT_TRUE(client.post(gw.url("/empty"), std::string()).ok());
    const auto reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, R"({"k":"v"})");
    EXPECT_NE(reqs[0].head.find("Content-Type: application/json"), std::string::npos);
    EXPECT_EQ(reqs[1].method, "POST");
    EXPECT_EQ(reqs[1].target, "/empty");
    EXPECT_TRUE(reqs[1].body.empty());
    // The empty body alone would prove little, because the gateway also takes a missing length as
    // zero. The head has to show that the client stated the length itself.
    EXPECT_NE(reqs[1].head.find("Content-Length: 0"), std::string::npos) << reqs[1].head;
}

TEST(HttpClient, ErrorStatusArrivesButIsNotOk)
{
    FakeGateway gw;
    gw.reply(503, "busy");
    const net::HttpResponse r = net::HttpClient().get(gw.url("/"));
    // A reply that arrived counts as transferred whatever its status, with status and body filled;
    // ok() is the check that also looks at the status. Callers need both to tell a refusing server
    // from an unreachable one.
    EXPECT_TRUE(r.transferred);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.status, 503);
    EXPECT_EQ(r.body, "busy");
}

TEST(HttpClient, RefusedConnectionFailsWithCurlsTextAndNoCredentials)
{
    const std::string url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/send?user=u&password=TopSecret9";
    const net::HttpResponse r = net::HttpClient().post(url, "");
    EXPECT_FALSE(r.transferred);
    EXPECT_FALSE(r.ok());
    // Status 0 means that no HTTP reply was received. The error text must still explain the
    // failure, but without the query, where the gateway's login travels.
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
    EXPECT_EQ(r.error.find("TopSecret9"), std::string::npos) << r.error;
}

TEST(HttpClient, GatewayThatNeverAnswersTimesOut)
{
    FakeGateway gw;
    // The gateway accepts and reads the request, so connecting succeeds and it is the total limit
    // that runs out.
    gw.silent();
    net::HttpClient client;
    client.setConnectTimeoutMs(1000);
    client.setTotalTimeoutMs(1000);
    QElapsedTimer t;
    t.start();
    const net::HttpResponse r = client.get(gw.url("/never?password=TopSecret9"));
    const qint64 ms = t.elapsed();
    EXPECT_FALSE(r.transferred);
    EXPECT_NE(r.error.find("timed out"), std::string::npos) << r.error;
    EXPECT_EQ(r.error.find("TopSecret9"), std::string::npos) << r.error;
    // The lower limit leaves 100 ms for timer inaccuracy and the upper one is wide for slow
    // machines. The single request below shows that the client does not try again by itself.
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 20000);
    EXPECT_EQ(gw.requests().size(), 1u);
}

// A peer that takes the request and then sends its reply one byte every
// 300 ms, for as long as the client stays.
class TricklingPeer {
public:
    // Serves one connection. The head alone is 43 bytes, about 13 s at this pace, and the whole
    // reply would take more than eight hours, so a client can only end it by its own limit or by a
    // cancel.
    TricklingPeer()
    {
        thread_ = std::thread([this] {
            pollfd p{listener_.fd(), POLLIN, 0};
            // stop_ is not looked at during this wait, so a test that creates this peer should
            // connect to it; otherwise the destructor's join lasts until the 30 s are over.
            if (::poll(&p, 1, 30000) <= 0)
                return;
            const int c = ::accept(listener_.fd(), nullptr, nullptr);
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'x');
            for (std::size_t i = 0; i < reply.size() && !stop_; ++i) {
                // A failed send means that the client has gone, which is the normal end of this
                // loop.
                if (::send(c, reply.data() + i, 1, MSG_NOSIGNAL) != 1)
                    break;
                // The 300 ms are slept in six slices of 50 ms, so the destructor waits for one
                // slice at most.
                for (int k = 0; k < 6 && !stop_; ++k)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            ::close(c);
        });
    }
    ~TricklingPeer()
    {
        stop_ = true;
        thread_.join();
    }
    int port() const { return listener_.port(); }

private:
    testsupport::LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(HttpClient, CancelEndsTheRequestAtOnceInEveryPhase)
{
    // Connected but never accepted: a TLS handshake and a plain reply that
    // never come; and a reply that trickles.
    testsupport::LoopbackListener unaccepted;
    // Both peers outlive the loop, so in every case it is the client that ends the connection.
    TricklingPeer trickling;
    const std::string cases[] = {
        "https://127.0.0.1:" + std::to_string(unaccepted.port()) + "/tls",
        "http://127.0.0.1:" + std::to_string(unaccepted.port()) + "/reply",
        "http://127.0.0.1:" + std::to_string(trickling.port()) + "/trickle",
    };
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        // The flag is declared before the client that is given its address, so it outlives the
        // client. It stays true once set, which is why each case has its own flag and client.
        std::atomic<bool> cancel{false};
        net::HttpClient client;
        // Both limits lie far beyond the 700 ms at which the cancel comes, so a quick end can only
        // be the cancel's doing.
        client.setConnectTimeoutMs(20000);
        client.setTotalTimeoutMs(30000);
        client.setCancelFlag(&cancel);
        std::atomic<qint64> cancelledAt{-1};
        QElapsedTimer t;
        t.start();
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            // The time is taken before the flag is set, so the difference checked below covers the
            // client's whole reaction. The join comes before cancelledAt is read, which makes sure
            // that it was written.
            cancelledAt = t.elapsed();
            cancel = true;
        });
        const net::HttpResponse r = client.get(url);
        const qint64 ended = t.elapsed();
        canceller.join();
        EXPECT_TRUE(r.cancelled) << r.error;
        EXPECT_FALSE(r.transferred);
        // Within a second of the cancel; the limits left were 20 s and more.
        EXPECT_LT(ended - cancelledAt, 2000);
    }
}

TEST(HttpClient, TimeoutsBelowOneKeepTheCurrentLimit)
{
    net::HttpClient client;
    EXPECT_EQ(client.connectTimeoutMs(), net::HttpClient::DefaultConnectTimeoutMs);
    EXPECT_EQ(client.totalTimeoutMs(), net::HttpClient::DefaultTotalTimeoutMs);
    // Zero and negative values are ignored and do not switch the limit off, so a bad setting
    // cannot leave a request waiting without end.
    client.setConnectTimeoutMs(0);
    client.setTotalTimeoutMs(-5);
    EXPECT_EQ(client.connectTimeoutMs(), net::HttpClient::DefaultConnectTimeoutMs);
    EXPECT_EQ(client.totalTimeoutMs(), net::HttpClient::DefaultTotalTimeoutMs);
}

TEST(HttpClient, PercentEncodingAndRedaction)
{
    // Letters, digits and "-._~" stay as they are; other bytes become % and two upper-case hex
    // digits. The encoding works on UTF-8 bytes, not characters: the one "ö" is C3 B6 and gives
    // %C3%B6.
    const std::pair<std::string, std::string> encodings[] = {
        {"AZaz09-._~", "AZaz09-._~"},
        {"a b&c=d", "a%20b%26c%3Dd"},
        {"50% off!", "50%25%20off%21"},
        {"(082)123", "%28082%29123"},
        {"w\xC3\xB6rd", "w%C3%B6rd"},
        {"+/?#", "%2B%2F%3F%23"},
        {"", ""},
    };
    for (const auto& [in, out] : encodings)
        EXPECT_EQ(net::percentEncode(in), out) << in;

    // Login, query and fragment are removed, while host, port and path stay readable. In the third
    // row the '@' belongs to the query, so it must not be taken for the end of a login. An address
    // without a scheme is cut the same way.
    const std::pair<std::string, std::string> redactions[] = {
        {"http://gw.example/api/send?password=x", "http://gw.example/api/send"},
        {"https://user:pw@gw.example:8443/a#frag", "https://gw.example:8443/a"},
        {"http://gw.example?to=a@b", "http://gw.example"},
        {"gw.example/x?y", "gw.example/x"},
    };
    for (const auto& [in, out] : redactions)
        EXPECT_EQ(net::redactUrl(in), out) << in;
}

// --- cellphone check and reply parser ----------------------------------------------

TEST(CellNumber, PatternTable)
{
    // Ten digits are accepted in groups of 3, 3 and 4, optionally parted by a hyphen, a dot or the
    // black circle U+25CF. Spaces, slashes, underscores and the international form fail. The row
    // ending in a line break matters because a plain '$' in a regular expression also matches just
    // before a final line break.
    const std::pair<QString, bool> cases[] = {
        {"0821234567", true},
        {"082-123-4567", true},
        {"082.123.4567", true},
        {"(082)123-4567", true},
        {"(082)-123-4567", true},
        {"082-1234567", true},
        {QString::fromUtf8("082\u25CF123\u25CF4567"), true},
        {"(0821234567", true}, // the brackets are optional each on its own
        {"(082) 123-4567", false},
        {"082 123 4567", false},
        {"+27821234567", false},
        {"27821234567", false},
        {"082123456", false},
        {"082/123/4567", false},
        {"082_123_4567", false},
        {" 0821234567", false},
        {"0821234567\n", false},
        {"abcdefghij", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& [number, valid] : cases)
        EXPECT_EQ(IsValidCellNumber(number), valid) << number.toStdString();
}

TEST(SmsJson, GetJSONValueTable)
{
    struct Case {
        QString json, name, value;
        bool isObject;
    };
    // The rules the rows pin down: names are matched with case and at the top level only, the
    // first of two equal names wins, and a number keeps its written form, so 12.50 stays "12.50".
    // Booleans become "True" and "False", null becomes empty, and arrays keep their raw text. A
    // non-ASCII character written directly turns into '?', while the same one written as an escape
    // survives.
    const Case cases[] = {
        {R"({"status":"1","message":"Sent"})", "status", "1", true},
        {R"({"status":1})", "status", "1", true},
        {R"({ "amount" : 12.50 , "x":1})", "amount", "12.50", true},
        {R"({"ok":true})", "ok", "True", true},
        {R"({"ok":false})", "ok", "False", true},
        {R"({"v":null})", "v", "", true},
        {R"({"Status":"1"})", "status", "", true},
        {R"({"a":{"status":"9"},"status":"2"})", "status", "2", true},
        {R"({"status":"1","status":"2"})", "status", "1", true},
        {R"({"a":"x, \"status\":\"7\"","b":2})", "status", "", true},
        {R"({"d":[1,{"e":2}]})", "d", R"([1,{"e":2}])", true},
        {R"({"msg":"say \"hi\"\n"})", "msg", "say \"hi\"\n", true},
        {QString::fromUtf8(R"({"msg":"café ✓"})"), "msg", "caf? ?", true},
        {R"({"msg":"caf\u00e9"})", "msg", QString::fromUtf8("café"), true},
        {"<html><body>502 Bad Gateway</body></html>", "status", "", false},
        {R"([{"status":"1"}])", "status", "", false},
        {R"({"status":"1")", "status", "", false},
        {"", "status", "", false},
    };
    for (const Case& c : cases) {
        // Starting from "stale" shows that the value is emptied when the name is missing or the
        // text is no object. A caller in a loop therefore does not see the previous reply's value.
        QString value = "stale";
        EXPECT_EQ(GetJSONValue(c.json, c.name, value), c.isObject) << c.json.toStdString();
        EXPECT_EQ(value, c.value) << c.json.toStdString();
    }
}

// --- the session on real databases ---------------------------------------------------

QString corpusText(const std::string& name)
{
    return testsupport::corpusText("session_sms_grids.sql", name);
}

QString sqlOf(const QStringList& lines)
{
    // Only spaces at the very end of the joined text are dropped. Spaces at the end of inner lines
    // are kept and count in the comparison with the stored text.
    QString s = lines.join(QLatin1Char('\n'));
    while (s.endsWith(QLatin1Char(' ')))
        s.chop(1);
    return s;
}

// Company "01", branch "001" (customer data in branch "000") signed in as
// KWPUSER, with the gateway's settings pointing at a loopback gateway.
class SmsSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The session is a global shared by the tests of this process, so it is reset before
        // anything else is set in it.
        Session = TSession{};
        Session.Env.Suite = QStringLiteral("VELTRIX");
        Session.Company.CO = QStringLiteral("01");
        Session.Branch.Branch = QStringLiteral("001");
        Session.Branch.SHDEB = QStringLiteral("000");
        Session.User.UserCode = QStringLiteral("KWPUSER");
        // Both objects are owned through global pointers and freed in TearDown. A failed ASSERT
        // below skips the test body, but TearDown still runs.
        cData = new TcData;
        gData = new TgData;
        ASSERT_TRUE(cData->VeltrixCommon.open(testsupport::embeddedConnString(dir.str(), "Common")));
        ASSERT_TRUE(gData->Veltrix.open(testsupport::embeddedConnString(dir.str(), "Company")));
        const fs::path schema = fs::path(VTX_SUITE_DIR) / "schema";
        ASSERT_TRUE(cData->VeltrixCommon.execBatch(testsupport::readFile(schema / "common.sql")));
        ASSERT_TRUE(gData->Veltrix.execBatch(testsupport::readFile(schema / "company.sql")));
        sfvtx_CreateMemTables();
        setParam(99, "VELTRIX");
        // The address ends in '?' because the client appends its first query item straight after
        // it.
        setParam(104, QString::fromStdString(gw.url("/api/sms.php?")));
        setParam(105, "shop user");
        // The value holds '&', '=', a space and a letter outside ASCII, so a password that was not
        // encoded would break the query apart and show up in the tests.
        setParam(106, QString::fromUtf8("p&ss=wörd Secret7"));
        // Ten seconds for a whole request: longer than the run bounds set in the tests with a
        // silent gateway, so those tests can tell the two limits apart.
        SetSMSGatewayTimeouts(5000, 10000);
        Session.Env.LogsDir = QString::fromStdString(dir.str()) + QStringLiteral("/LOGS/");
        ClearSMSGlobals();
        syssms_ClearGlobals();
    }
    void TearDown() override
    {
        // A run still out writes its results to the company database, so it has to end before
        // gData is deleted. It also logs what it did not send, which the password check on the log
        // then covers.
        sli_EndBirthdaySMSs();
        // The run bound and the timeouts are not part of the Session that SetUp resets, so a test
        // that lowered them would otherwise pass its short limits on to the next.
        SetSMSRunBound(30000);
        SetSMSGatewayTimeouts(net::HttpClient::DefaultConnectTimeoutMs, net::HttpClient::DefaultTotalTimeoutMs);
        // No log line, ever, may hold the gateway's password.
        EXPECT_FALSE(smsLog().contains("Secret7"));
        // No dialog, ever, may show the gateway's password.
        for (const auto& s : rec.shown)
            for (const auto& v : s.fields)
                EXPECT_FALSE(v.toString().contains("Secret7"));
        // The globals are set to null after the delete so that no pointer to a freed object is
        // left between tests.
        delete cData;
        delete gData;
        cData = nullptr;
        gData = nullptr;
    }

    void setParam(int no, const QString& value)
    {
        // An existing SYS row is changed in place. A test that sets parameter 104 again thus
        // replaces the address from SetUp instead of adding a second row with the same number.
        for (TParamRow& row : Session.Params.ParamTable)
            if (row.Level == QLatin1String("SYS") && row.ParamNo == no) {
                row.ParamValue = value;
                return;
            }
        Session.Params.ParamTable.append({QStringLiteral("SYS"), no, QString(), value});
    }
    // The failures logged so far, one a line.
    QString smsLog() const
    {
        // A missing file reads as empty text, which means that no failure has been logged yet.
        QFile f(Session.Env.LogsDir + QStringLiteral("SendSMS_Error.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // One such entry is written for each recipient not reached, including those for whom no
    // request was made, so this can exceed the number of requests at the gateway.
    int loggedFailures() const { return static_cast<int>(smsLog().count(QStringLiteral("Not sent to "))); }
    // Runs the window's events until the birthday run is no longer out.
    static void awaitBirthdayRun(int limitMs = 60000)
    {
        // The run reports back through the event loop, so sleeping here would keep it from
        // finishing. When the limit passes this returns quietly, and the checks of the calling
        // test show the failure.
        QElapsedTimer t;
        t.start();
        while (sli_BirthdaySMSsRunning() && t.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The birthday run of a sign-in, waited out.
    bool birthdays()
    {
        // The answer is that of the start of the run, known before any message has been answered;
        // waiting does not change it. Tests look at the gateway, the records and the log for the
        // outcome.
        const bool r = sli_Process_Birthday_SMSs();
        awaitBirthdayRun();
        return r;
    }

    // The ASSERT leaves only this helper. The test is marked as failed but goes on with its next
    // statement.
    void company(const std::string& sql) { ASSERT_TRUE(gData->Veltrix.execBatch(sql)) << gData->Veltrix.lastError().message; }
    int count(const std::string& sql)
    {
        auto r = gData->Veltrix.query(sql);
        // A failed query gives -1, which no expected count can equal, so an error is not mistaken
        // for zero rows.
        return r && r->recordCount() == 1 ? static_cast<int>(r->value(0, 0).toInt()) : -1;
    }

    // Declared first and so destroyed last: the databases and the log live in it and TearDown has
    // closed the databases by then. The gateway is built before SetUp runs, which needs its port.
    TempDir dir;
    FakeGateway gw;
    DialogRecorder rec;
};

// --- gateway client ------------------------------------------------------------------

using SmsGateway = SmsSession;

TEST_F(SmsGateway, SendsOnePostWithEveryValuePercentEncoded)
{
    // The message is passed in globals, not arguments; the number is sent as typed, brackets and
    // hyphen included, once the check has accepted it.
    SMSTo = "(082)123-4567";
    SMSText = QString::fromUtf8("Hi Jane & co: 50% off! Ünïcode");
    gw.reply(200, R"({"status":"1","message":"Message sent","details":"id 77"})");
    EXPECT_TRUE(SendSMSMessage());
    const auto reqs = gw.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].method, "POST");
    // The whole target is compared, so the order of the items is fixed as well as their encoding.
    // The body stays empty because everything travels in the query.
    EXPECT_EQ(reqs[0].target, "/api/sms.php?action=message_send&username=shop%20user"
                              "&password=p%26ss%3Dw%C3%B6rd%20Secret7&to=%28082%29123-4567"
                              "&text=Hi%20Jane%20%26%20co%3A%2050%25%20off%21%20%C3%9Cn%C3%AFcode&from=VELTRIX");
    EXPECT_TRUE(reqs[0].body.empty());
    EXPECT_NE(reqs[0].head.find("Content-Length: 0"), std::string::npos);
    EXPECT_EQ(LastSMSReply.Status, "1");
    EXPECT_EQ(LastSMSReply.Message, "Message sent");
    EXPECT_EQ(LastSMSReply.Details, "id 77");
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsGateway, SenderIdTable)
{
    struct Case {
        QString from, param99, sent;
    };
    // A sender that is empty or just spaces gives way to parameter 99. That parameter goes out
    // untrimmed, as " PAD " shows, unless it is blank as a whole; then the sender is empty and the
    // message is sent all the same.
    const Case cases[] = {
        {"", "VELTRIX", "VELTRIX"},
        {"  ", "VELTRIX", "VELTRIX"},
        {"SHOP", "VELTRIX", "SHOP"},
        {"", "  ", ""},
        {"", " PAD ", " PAD "},
    };
    for (const Case& c : cases) {
        ClearSMSGlobals();
        setParam(99, c.param99);
        SMSTo = "0821234567";
        SMSText = "x";
        SMSFrom = c.from;
        EXPECT_TRUE(SendSMSMessage());
        ASSERT_FALSE(gw.requests().empty());
        const QString from = gw.requests().back().item("from");
        EXPECT_EQ(from, c.sent) << "[" << c.from.toStdString() << "] [" << c.param99.toStdString() << "]";
    }
}

TEST_F(SmsGateway, ReplyStatusTable)
{
    struct Case {
        int http;
        std::string body;
        bool sent;
    };
    // A message counts as sent when the HTTP status is a success, the body is a JSON object and
    // its top-level "status" reads exactly "1", as text or number. So 201 passes, but status "1"
    // under HTTP 500 does not, nor does true, which reads as "True".
    const Case cases[] = {
        {200, R"({"status":"1","message":"Sent","details":""})", true},
        {200, R"({"status":1})", true},
        {200, R"({"details":"x","message":"y","status":1})", true},
        {201, R"({"status":"1"})", true},
        {200, R"({"status":"0","message":"Insufficient credit"})", false},
        {200, R"({"status":0})", false},
        {200, R"({"status":" 1"})", false},
        {200, R"({"status":"2"})", false},
        {200, R"({"status":true})", false},
        {200, R"({"Status":"1"})", false},
        {200, R"({"message":"no status here"})", false},
        {200, R"([{"status":"1"}])", false},
        {200, "<html><body>Gateway error</body></html>", false},
        {200, "", false},
        {500, R"({"status":"1"})", false},
        {404, "Not found", false},
    };
    for (const Case& c : cases) {
        gw.reply(c.http, c.body);
        ClearSMSGlobals();
        SMSTo = "082.123.4567";
        SMSText = "status check";
        EXPECT_EQ(SendSMSMessage(), c.sent) << c.http << " " << c.body;
    }
    // One request for each row: a refused or unreadable reply does not lead to a second attempt,
    // which could deliver a message twice.
    EXPECT_EQ(gw.requests().size(), std::size(cases));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsGateway, InvalidNumberSendsNothing)
{
    for (const QString& to : {QString("+27 82 123 4567"), QString("082 123 4567"), QString(), QString("12345")}) {
        ClearSMSGlobals();
        SMSTo = to;
        SMSText = "never sent";
        EXPECT_FALSE(SendSMSMessage()) << to.toStdString();
    }
    // The number is checked before any connection is made, so a number the gateway could not use
    // costs no request.
    EXPECT_TRUE(gw.requests().empty());
}

TEST_F(SmsGateway, DeadGatewayFailsAfterTheTimeLimit)
{
    gw.silent();
    SetSMSGatewayTimeouts(1000, 1000);
    SMSTo = "0821234567";
    SMSText = "anyone there?";
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(SendSMSMessage());
    const qint64 ms = t.elapsed();
    EXPECT_GE(ms, 900);
    EXPECT_LT(ms, 20000);
    EXPECT_EQ(gw.requests().size(), 1u);
    EXPECT_FALSE(LastSMSReply.Error.isEmpty());
    EXPECT_FALSE(LastSMSReply.Error.contains("Secret7"));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsGateway, ASilentOrTricklingGatewayFailsWithinItsLimitWhileTheWindowRuns)
{
    auto silent = testsupport::StallPeer::silent();
    // The body announces 50 bytes but has 14, so the reply can never be complete. Its readable
    // status "1" must not count as a sent message.
    auto trickling = testsupport::StallPeer::trickle("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{\"status\":\"1\"}", 200);
    SetSMSGatewayTimeouts(1000, 1500);
    for (const auto* peer : {silent.get(), trickling.get()}) {
        setParam(104, QString("http://%1/api/sms.php?").arg(peer->hostPort()));
        ClearSMSGlobals();
        SMSTo = "0821234567";
        SMSText = "anyone there?";
        testsupport::UiPulse pulse(20);
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(SendSMSMessage());
        EXPECT_LT(t.elapsed(), 3000 * 2);
        // The pulse ticks only when events are processed in this thread, so the ticks show that
        // the window stayed alive while SendSMSMessage was waiting.
        EXPECT_GE(pulse.ticks(), 20);
        EXPECT_EQ(peer->accepted(), 1);
        EXPECT_TRUE(LastSMSReply.Error.contains("timed out")) << LastSMSReply.Error.toStdString();
    }
    EXPECT_EQ(loggedFailures(), 2);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsGateway, UnreachableGatewayFailsQuietly)
{
    // The port refuses the connection, so this covers a failure before anything is sent, unlike
    // the silent gateway, which takes the request.
    setParam(104, QString("http://127.0.0.1:%1/api/sms.php?").arg(closedPort()));
    SMSTo = "0821234567";
    SMSText = "x";
    EXPECT_FALSE(SendSMSMessage());
    EXPECT_FALSE(LastSMSReply.Error.isEmpty());
    EXPECT_FALSE(LastSMSReply.Error.contains("Secret7"));
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsGateway, ClearSMSGlobalsEmptiesTheMessage)
{
    SMSTo = "0821234567";
    SMSText = "t";
    SMSFrom = "f";
    ClearSMSGlobals();
    EXPECT_TRUE(SMSTo.isEmpty());
    EXPECT_TRUE(SMSText.isEmpty());
    EXPECT_TRUE(SMSFrom.isEmpty());
}

// --- templates -------------------------------------------------------------------------

using SmsTemplate = SmsSession;

TEST_F(SmsTemplate, PlaceholderTable)
{
    Session.User.UserCode = "CLERK1";
    // Clearing takes the user code over from the session, so the session's user must be set first.
    syssms_ClearGlobals();
    EXPECT_EQ(TxanSMSRequest.UserCode, "CLERK1");
    TxanSMSRequest.Account = "ACC001";
    TxanSMSRequest.AccName = "Jane Doe";
    TxanSMSRequest.TranDate = "2024/03/05";
    TxanSMSRequest.DocNo = "  INV42  ";
    TxanSMSRequest.RefNo = " REF-9 ";
    TxanSMSRequest.Details = "\tpaid in full ";
    TxanSMSRequest.Amount = 1234.5;
    TxanSMSRequest.Balance = -17.125;
    TxanSMSRequest.OTP = 4821;
    const QString today = sg_GetServerDateStr(0);

    // Each value is trimmed and then put in with one space on either side, so "  INV42  " becomes
    // " INV42 ". Names of placeholders are matched with case. After the values, '&' becomes 'n'
    // and 'H' becomes 'h' throughout the text. Amounts have two decimals, and -17.125 rounds away
    // from zero to -17.13.
    const std::pair<QString, QString> cases[] = {
        {"Acc@Account#.", "Acc ACC001 ."},
        {"Dear@AccName#!", "Dear Jane Doe !"},
        {"Paid@Amount#", "Paid 1234.50 "},
        {"@TranDate#", " 2024/03/05 "},
        {"@User#", " CLERK1 "},
        {"@RefNo#|@DocNo#|@Details#", " REF-9 | INV42 | paid in full "},
        {"Bal@Balance#", "Bal -17.13 "},
        {"PIN@OTP#", "PIN 4821 "},
        {"@Account#@Account#", " ACC001  ACC001 "},
        {"no placeholders", "no placeholders"},
        {"@account#", "@account#"},
        {"@CurrDate#", " " + today + " "},
        {"Fish & Chips", "Fish n Chips"},
        {"HELLO Hi h", "hELLO hi h"},
        {"Hi@AccName#", "hi Jane Doe "},
    };
    for (const auto& [tmpl, expanded] : cases)
        EXPECT_EQ(syssms_ExpandTemplate(tmpl), expanded) << tmpl.toStdString();

    // Values take part in the last replacements too.
    TxanSMSRequest.AccName = "Harry & Sons";
    // The name is already in the text when the last replacements run, so " Harry & Sons " becomes
    // " harry n Sons ".
    EXPECT_EQ(syssms_ExpandTemplate("To@AccName#"), "To harry n Sons ");

    // A value holding a later placeholder is filled in by that one's turn.
    TxanSMSRequest.AccName = "@User#";
    // AccName is replaced before User, giving "x @User# y". User's turn then adds its own pair of
    // spaces, hence two on each side of the name.
    EXPECT_EQ(syssms_ExpandTemplate("x@AccName#y"), "x  CLERK1  y");

    const QString dt = syssms_ExpandTemplate("at@CurrDateTime#");
    // The time moves on between the call and the check, so its form is tested and not its value.
    EXPECT_TRUE(QRegularExpression("^at " + QRegularExpression::escape(today) + " \\d\\d:\\d\\d:\\d\\d $").match(dt).hasMatch())
        << dt.toStdString();
}

TEST_F(SmsTemplate, AmountFormatTable)
{
    // The rows show eight significant digits and then two decimals: 1234567.891 becomes 1234567.9
    // and is written 1234567.90. Halves round away from zero on the decimal value, so 2.675 gives
    // 2.68. A small negative that rounds to zero loses its sign, and nine digits before the point
    // switch to the exponent form.
    const std::pair<double, QString> cases[] = {
        {0.0, "0.00"},
        {5.0, "5.00"},
        {0.125, "0.13"},
        {2.675, "2.68"},
        {-3.456, "-3.46"},
        {-0.001, "0.00"},
        {1234567.891, "1234567.90"},
        {12345678.0, "12345678.00"},
        {99999999.4, "99999999.00"},
        {123456789.0, "1.2345679E+08"},
    };
    syssms_ClearGlobals();
    for (const auto& [amount, text] : cases) {
        TxanSMSRequest.Amount = amount;
        EXPECT_EQ(syssms_ExpandTemplate("@Amount#"), " " + text + " ") << amount;
    }
}

// --- dispatcher ------------------------------------------------------------------------

class SmsDispatch : public SmsSession {
protected:
    void SetUp() override
    {
        // The base must run first, because it opens the company database and creates the tables
        // filled here.
        SmsSession::SetUp();
        // Beside the rows that should match stand near misses that differ in company, branch, type
        // or account, so dropping one condition from a query sends a message too many. The
        // contacts that count are in branch "000", where the session keeps its customers, and not
        // in the session's own branch.
        company(R"(
INSERT INTO SYSUser (UserCode, UserName, CellNo) VALUES
 ('KWPUSER', 'Clerk', '0821110001'), ('NOCELL', 'No cell', ''), ('MGR', 'Manager', '082.111.0003'),
 ('BADCELL', 'Bad cell', '+27 82 111 0004') ;
INSERT INTO SYSUserSMS (CO, Branch, UserCode, TxTp, MsgType) VALUES
 ('01', '001', 'KWPUSER', 'SALE', 'U'), ('01', '001', 'NOCELL', 'SALE', 'U'), ('01', '001', 'MGR', 'SALE', 'U'),
 ('01', '001', 'BADCELL', 'SALE', 'U'), ('01', '002', 'KWPUSER', 'SALE', 'U'), ('01', '001', 'MGR', 'SALE', 'C'),
 ('01', '001', 'MGR', 'OTHER', 'U'), ('01', '001', 'MGR', 'BOTH', 'U'), ('02', '001', 'MGR', 'SALE', 'U') ;
INSERT INTO DEBContacts (CO, Branch, Account, Name, CellPhone, SMSTxans, SMSOTP, PrtySeq) VALUES
 ('01', '000', 'ACC001', 'Second', '0831230002', 'Y', 'N', 2),
 ('01', '000', 'ACC001', 'First', '0831230001', 'Y', 'Y', 1),
 ('01', '000', 'ACC001', 'Blank', '  ', 'Y', 'Y', 3),
 ('01', '000', 'ACC001', 'OTP only', '0831230004', 'N', 'Y', 0),
 ('01', '001', 'ACC001', 'Session branch', '0839999991', 'Y', 'Y', 0),
 ('01', '000', 'ACC002', 'Other account', '0839999992', 'Y', 'Y', 0),
 ('02', '000', 'ACC001', 'Other company', '0839999993', 'Y', 'Y', 0) ;
INSERT INTO SysTxanSMS (CO, Branch, TxTp, MsgType, TxtHeader, TxtTrailer) VALUES
 ('01', '001', 'SALE', 'U', 'Sale @DocNo# for@Amount#', 'By @User#'),
 ('01', '001', 'SALE', 'O', 'Own channel @DocNo#', ''),
 ('01', '002', 'SALE', 'U', 'Other branch', ''),
 ('01', '001', 'PAY', 'C', 'Thank you@AccName#, received@Amount#', '   '),
 ('01', '001', 'OTP', 'N', 'Your PIN is@OTP#', ''),
 ('01', '001', 'EMPTY', 'U', '@DocNo#', '   '),
 ('01', '001', 'BOTH', 'C', 'To customer', ''),
 ('01', '001', 'BOTH', 'U', 'To staff', '') ;
)");
    }

    bool dispatch(const QString& txTp)
    {
        // Clearing comes first, since it also sets the user code used by @User#. The number in
        // TxTp picks no recipient itself: the rules found for it decide who is written to.
        syssms_ClearGlobals();
        TxanSMSRequest.TxTp = txTp;
        TxanSMSRequest.Account = "ACC001";
        TxanSMSRequest.AccName = "Jane";
        TxanSMSRequest.DocNo = " INV001 ";
        TxanSMSRequest.Amount = 99.5;
        TxanSMSRequest.OTP = 4321;
        return syssms_SendSMS_By_TxTp();
    }
};

TEST_F(SmsDispatch, UsersOfTheRuleWithACellNumberGetTheMessage)
{
    // Four users are listed for the rule in this branch: one has no number and one an unusable
    // number, which leaves two. The type's second rule, with message type 'O', sends nothing here.
    EXPECT_TRUE(dispatch("SALE"));
    QStringList to = gw.recipients();
    // The check does not depend on the order in which the users are read. The dotted number sorts
    // first because '.' comes before the digits.
    to.sort();
    // BADCELL's number fails the cellphone check: read, but nothing goes out.
    EXPECT_EQ(to, (QStringList{"082.111.0003", "0821110001"}));
    // The header expands to "Sale  INV001  for 99.50 " and the trailer to "By  KWPUSER ". The
    // outer spaces at the join and the end are gone and one space joins the two parts.
    EXPECT_EQ(gw.texts(), (QStringList(2, "Sale  INV001  for 99.50 By  KWPUSER")));
    EXPECT_EQ(TxanSMSRequest.Message, "Sale  INV001  for 99.50 By  KWPUSER");
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsDispatch, CustomerContactsOfTheCustomerBranchInPriorityOrder)
{
    EXPECT_TRUE(dispatch("PAY"));
    // The contact with a blank number and the one marked for PINs only are left out; the other two
    // follow PrtySeq 1 and 2, not their order in the table.
    EXPECT_EQ(gw.recipients(), (QStringList{"0831230001", "0831230002"}));
    // A blank trailer: the header alone, followed by one space.
    EXPECT_EQ(gw.texts(), (QStringList(2, "Thank you Jane , received 99.50 ")));
}

TEST_F(SmsDispatch, OneTimePinGoesToTheOtpContacts)
{
    EXPECT_TRUE(dispatch("OTP"));
    // Here the SMSOTP mark decides. The contact with PrtySeq 0 comes before the one with 1, and
    // the third marked contact has a blank number.
    EXPECT_EQ(gw.recipients(), (QStringList{"0831230004", "0831230001"}));
    EXPECT_EQ(gw.texts(), (QStringList(2, "Your PIN is 4321 ")));
}

TEST_F(SmsDispatch, EveryRuleOfTheTypeIsSent)
{
    EXPECT_TRUE(dispatch("BOTH"));
    // The customer rule reaches two contacts and the user rule one user, so one call sends three
    // messages with two different texts.
    EXPECT_EQ(gw.texts(), (QStringList{"To customer ", "To customer ", "To staff "}));
}

TEST_F(SmsDispatch, BlankMessageSendsNothing)
{
    // The helper dispatch() would fill in a document number. Left empty, the header's only
    // placeholder expands to blanks and the trailer is blank too. A rule was found, so the answer
    // is still true.
    syssms_ClearGlobals();
    TxanSMSRequest.TxTp = "EMPTY";
    EXPECT_TRUE(syssms_SendSMS_By_TxTp());
    EXPECT_TRUE(gw.requests().empty());
}

TEST_F(SmsDispatch, BlankTypeOrNoRuleAnswersFalse)
{
    EXPECT_FALSE(dispatch("  "));
    EXPECT_FALSE(dispatch("NONE"));
    EXPECT_FALSE(dispatch("OTHER")); // users listed, but no rule
    // A branch without rules of its own gets none from branch "001".
    Session.Branch.Branch = "003";
    EXPECT_FALSE(dispatch("SALE"));
    EXPECT_TRUE(gw.requests().empty());
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsDispatch, ASilentGatewayHoldsNeitherTheWindowNorTheMessagesPastTheirBound)
{
    gw.silent();
    // The bound covers the whole dispatch. The first message uses up the 1.5 s, far less than its
    // own 10 s limit. The second is then logged as not sent without a request, which is why one
    // request stands against two failures.
    SetSMSRunBound(1500);
    testsupport::UiPulse pulse(20);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(dispatch("PAY"));
    EXPECT_LT(t.elapsed(), 4000);
    EXPECT_GE(pulse.ticks(), 20);
    EXPECT_EQ(gw.requests().size(), 1u);
    EXPECT_EQ(loggedFailures(), 2);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(SmsDispatch, FailedSendDoesNotStopTheRun)
{
    gw.reply(200, R"({"status":"0","message":"Insufficient credit"})");
    // The answer tells whether the rules were read and worked through, not whether the gateway
    // took the messages, so it stays true after two refusals.
    EXPECT_TRUE(dispatch("PAY"));
    EXPECT_EQ(gw.recipients(), (QStringList{"0831230001", "0831230002"}));
    EXPECT_TRUE(rec.shown.empty());
}

struct ReadFailure {
    // The table to drop, the type that leads the dispatcher to read it, and the message and
    // routine name its error dialog must show.
    const char* table;
    const char* txTp;
    const char* message;
    const char* routine;
};

class SmsDispatchReadFailure : public SmsDispatch, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(SmsDispatchReadFailure, IsReportedAndAnswersFalse)
{
    const ReadFailure& c = GetParam();
    // Only the one table is removed, so the reads before it still succeed and the error comes from
    // the routine under test.
    company(std::string("DROP TABLE ") + c.table + " ;");
    EXPECT_FALSE(dispatch(c.txTp));
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    const QVariantMap& f = rec.shown[0].fields;
    const QString message = f.value("xMessage").toString();
    EXPECT_TRUE(message.startsWith("\r" + QString(c.message) + "\r")) << message.toStdString();
    // The 2 stands for the two carriage returns around the fixed text.
    EXPECT_GT(message.size(), QString(c.message).size() + 2); // the database's text follows
    EXPECT_EQ(f.value("xPrgName").toString(), "SysComms");
    EXPECT_EQ(f.value("xRoutine").toString(), c.routine);
    EXPECT_TRUE(gw.requests().empty());
}

// The routine names serve as test names because they differ in every row; DEBContacts appears
// twice, once for each routine that reads it.
INSTANTIATE_TEST_SUITE_P(
    Reads, SmsDispatchReadFailure,
    ::testing::Values(ReadFailure{"SysTxanSMS", "SALE", "SQL Error on Table: SysTxanSMS :-", "syssms_GetTxTp"},
                      ReadFailure{"SYSUserSMS", "SALE", "SQL Error on Table: SysUserSMS :-", "syssms_GetUsers"},
                      ReadFailure{"DEBContacts", "PAY", "SQL Error on Table: DEBContacts :-", "syssms_SendToDebtorContacts"},
                      ReadFailure{"DEBContacts", "OTP", "SQL Error on Table: DEBContacts :-",
                                  "syssms_SendOTPToDebtorContacts"}),
    [](const ::testing::TestParamInfo<ReadFailure>& info) { return std::string(info.param.routine); });

TEST_F(SmsDispatch, QueriesAreTheProgramsTexts)
{
    // The stored query texts were taken with branch "001" for the customers too, so the session is
    // set to match before the comparison.
    Session.Branch.SHDEB = "001";
    ASSERT_TRUE(dispatch("POSEMP") == false); // no rule yet
    // The query object keeps its last statement after the dispatch. vQuery11 is used by three
    // different reads, so each comparison has to follow its own dispatch before the next one
    // overwrites the text.
    EXPECT_EQ(sqlOf(gData->vQuery10.SQL), corpusText("SysComms.syssms_GetTxTp"));
    company("INSERT INTO SysTxanSMS (CO, Branch, TxTp, MsgType, TxtHeader, TxtTrailer) VALUES "
            "('01', '001', 'POSEMP', 'U', 'u', '') ;");
    EXPECT_TRUE(dispatch("POSEMP"));
    EXPECT_EQ(sqlOf(gData->vQuery11.SQL), corpusText("SysComms.syssms_GetUsers"));
    EXPECT_TRUE(dispatch("PAY"));
    EXPECT_EQ(sqlOf(gData->vQuery11.SQL), corpusText("SysComms.syssms_SendToDebtorContacts"));
    EXPECT_TRUE(dispatch("OTP"));
    EXPECT_EQ(sqlOf(gData->vQuery11.SQL), corpusText("SysComms.syssms_SendOTPToDebtorContacts"));
}

// --- birthday run ----------------------------------------------------------------------

class BirthdaySms : public SmsSession {
protected:
    void SetUp() override
    {
        SmsSession::SetUp();
        // The date comes from the same function the program uses, so the seeded birthdays agree
        // with what the run takes as today.
        today = sg_GetServerDateStr(0);
        const QDate d = QDate::fromString(today, "yyyy/MM/dd");
        ASSERT_TRUE(d.isValid()) << today.toStdString();
        // Everything after the year is kept, slash included, so the birthday falls on today's
        // month and day in another year.
        bornToday = "1990" + today.mid(4);
        // The day is added to the full date before the year is cut off, so the ends of months and
        // of the year come out right.
        bornTomorrow = "1985" + d.addDays(1).toString("yyyy/MM/dd").mid(4);
        yesterday = d.addDays(-1).toString("yyyy/MM/dd");
        const std::string t = bornToday.toStdString();
        // Zed has the lower number but the later name, which tells name order from number order.
        // His record of yesterday and Amy's record of another type today must not count as served,
        // while the employees of the other branch and company must not be picked up at all.
        company("INSERT INTO SYSUser (UserCode, UserName, CellNo) VALUES ('MGR', 'Manager', '0821110001') ;"
                "INSERT INTO SYSUserSMS (CO, Branch, UserCode, TxTp, MsgType) VALUES ('01', '001', 'MGR', 'POSEMP', 'U') ;"
                "INSERT INTO EMPMaster (CO, Branch, EmplNo, EmplName, BirthDate, IDNo, Telephone, CellPhone) VALUES "
                " ('01', '001', 'E1', 'Zed', '" + t + "', 'ID-Z', '011', '0825550001'),"
                " ('01', '001', 'E2', 'Amy', '" + t + "', 'ID-A', '012', '0825550002'),"
                " ('01', '001', 'E3', 'Bob', '" + bornTomorrow.toStdString() + "', 'ID-B', '013', '0825550003'),"
                " ('01', '002', 'E4', 'Other branch', '" + t + "', 'ID-4', '', ''),"
                " ('02', '001', 'E5', 'Other company', '" + t + "', 'ID-5', '', '') ;"
                // Yesterday's record does not count for today.
                "INSERT INTO EMPTxans (CO, Branch, EmplNo, TranDate, TxTp, Details, Reference, DrCr, Amount) VALUES "
                " ('01', '001', 'E1', '" + yesterday.toStdString() + "', 'POSEMP', '', '', '', 0),"
                " ('01', '001', 'E2', '" + today.toStdString() + "', 'OTHER', '', '', '', 0) ;");
    }

    // Kept out of SetUp so that a test can start without a rule and add it later.
    void addRule()
    {
        company("INSERT INTO SysTxanSMS (CO, Branch, TxTp, MsgType, TxtHeader, TxtTrailer) VALUES "
                "('01', '001', 'POSEMP', 'U', 'Happy birthday@AccName#!', 'Born@TranDate#') ;");
    }
    int todaysRecords()
    {
        return count("SELECT COUNT(*) FROM EMPTxans WHERE TxTp = 'POSEMP' AND TranDate = '" + today.toStdString() + "'");
    }

    QString today, yesterday, bornToday, bornTomorrow;
};

TEST_F(BirthdaySms, SendsOncePerEmployeeAndDayAcrossTwoRuns)
{
    addRule();
    EXPECT_TRUE(birthdays());
    // The messages go to the user listed for the rule and not to the employees, so the same number
    // appears once for each birthday.
    EXPECT_EQ(gw.recipients(), (QStringList{"0821110001", "0821110001"}));
    // In name order; "H" is sent as "h".
    EXPECT_EQ(gw.texts(), (QStringList{"happy birthday Amy ! Born " + bornToday, "happy birthday Zed ! Born " + bornToday}));
    EXPECT_EQ(todaysRecords(), 2);
    auto r = gData->Veltrix.query("SELECT CO, Branch, EmplNo, TranDate, TxTp, Details, Reference, DrCr, Amount FROM EMPTxans "
                                  "WHERE TxTp = 'POSEMP' AND TranDate = '" + today.toStdString() + "' ORDER BY EmplNo");
    ASSERT_TRUE(r);
    ASSERT_EQ(r->recordCount(), 2u);
    EXPECT_EQ(r->value(0, "EmplNo").toString(), "E1");
    // The record keeps the employee's cell number in Details and the identity number in Reference.
    // Its presence for today is what keeps the next run from sending again.
    EXPECT_EQ(r->value(0, "Details").toString(), "0825550001");
    EXPECT_EQ(r->value(0, "Reference").toString(), "ID-Z");
    EXPECT_EQ(r->value(1, "CO").toString(), "01");
    EXPECT_EQ(r->value(1, "Branch").toString(), "001");
    EXPECT_EQ(r->value(1, "EmplNo").toString(), "E2");
    EXPECT_EQ(r->value(1, "Details").toString(), "0825550002");
    EXPECT_EQ(r->value(1, "Reference").toString(), "ID-A");
    EXPECT_EQ(r->value(1, "DrCr").toString(), "");
    EXPECT_EQ(r->value(1, "Amount").toDouble(), 0.0);

    // The second sign-in of the day finds both served.
    EXPECT_TRUE(birthdays());
    // Unchanged from the first run: the two records of today exclude both employees.
    EXPECT_EQ(gw.requests().size(), 2u);
    EXPECT_EQ(todaysRecords(), 2);
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(BirthdaySms, EmployeeNotDispatchedIsTriedAgainLaterThatDay)
{
    // No rule for "POSEMP": nothing goes out and nothing is recorded.
    EXPECT_TRUE(birthdays());
    EXPECT_TRUE(gw.requests().empty());
    EXPECT_EQ(todaysRecords(), 0);

    addRule();
    // The earlier run left no record behind, so both employees are still due once the rule exists.
    EXPECT_TRUE(birthdays());
    EXPECT_EQ(gw.requests().size(), 2u);
    EXPECT_EQ(todaysRecords(), 2);

    EXPECT_TRUE(birthdays());
    EXPECT_EQ(gw.requests().size(), 2u);
}

TEST_F(BirthdaySms, AGatewayRefusalRecordsNothingAndIsLoggedWithItsReason)
{
    addRule();
    gw.reply(200, R"({"status":"0","message":"Insufficient credit"})");
    EXPECT_TRUE(birthdays());
    // A refusal of the first message does not stop the second. Neither is recorded, so a later run
    // that day can try both again.
    EXPECT_EQ(gw.requests().size(), 2u);
    EXPECT_EQ(todaysRecords(), 0);
    EXPECT_EQ(loggedFailures(), 2);
    EXPECT_TRUE(smsLog().contains("Not sent to 0821110001 | The gateway refused the message (status 0: Insufficient credit)."))
        << smsLog().toStdString();
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(BirthdaySms, ASilentGatewayHoldsNeitherTheSignInNorTheWindowAndOnlySentMessagesAreRecorded)
{
    // Two birthdays, two recipients each: four messages.
    addRule();
    company("INSERT INTO SYSUser (UserCode, UserName, CellNo) VALUES ('MGR2', 'Deputy', '0821110002') ;"
            "INSERT INTO SYSUserSMS (CO, Branch, UserCode, TxTp, MsgType) VALUES ('01', '001', 'MGR2', 'POSEMP', 'U') ;");
    gw.silent();
    SetSMSRunBound(2000);
    testsupport::UiPulse pulse(20);
    QElapsedTimer t;
    t.start();
    // Started directly and not through birthdays(), which would wait for the end and hide whether
    // the call itself returns early.
    EXPECT_TRUE(sli_Process_Birthday_SMSs());
    // The sign-in goes on while the run is out: nothing has been answered yet.
    EXPECT_TRUE(sli_BirthdaySMSsRunning());
    awaitBirthdayRun();
    const qint64 ms = t.elapsed();
    EXPECT_FALSE(sli_BirthdaySMSsRunning());
    // One bound for the whole run (2 s here, 30 s in use), not 10 s a message.
    EXPECT_LT(ms, 6000);
    EXPECT_GE(pulse.ticks(), 25);
    // The first message's request takes up the whole bound. The other three are logged without
    // being tried, so one request goes with four failures.
    EXPECT_EQ(gw.requests().size(), 1u);
    EXPECT_EQ(todaysRecords(), 0);
    EXPECT_EQ(loggedFailures(), 4);
    EXPECT_TRUE(smsLog().contains("time limit of 2 s was reached")) << smsLog().toStdString();
    EXPECT_TRUE(rec.shown.empty());

    // The gateway back: the next sign-in sends them all and records both,
    // and the one after sends nothing more.
    gw.reply(200, R"({"status":"1"})");
    SetSMSRunBound(30000);
    EXPECT_TRUE(birthdays());
    // The one request from the silent run and four new ones, as two birthdays go to two users
    // each. Nothing was recorded before, so all four messages are sent again.
    EXPECT_EQ(gw.requests().size(), 5u);
    EXPECT_EQ(todaysRecords(), 2);
    EXPECT_TRUE(birthdays());
    EXPECT_EQ(gw.requests().size(), 5u);
}

TEST_F(BirthdaySms, ProgramCloseEndsARunStillOutAtOnce)
{
    addRule();
    gw.silent();
    EXPECT_TRUE(sli_Process_Birthday_SMSs());
    QElapsedTimer wait;
    wait.start();
    // Waits until the gateway has the first request, so the run is ended with a request truly
    // under way and not before it started. Events are processed meanwhile because the run needs
    // them to proceed.
    while (gw.requests().empty() && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(gw.requests().size(), 1u);
    QElapsedTimer t;
    t.start();
    sli_EndBirthdaySMSs();
    // The request's own limit is 10 s, the run's 30 s.
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_FALSE(sli_BirthdaySMSsRunning());
    EXPECT_EQ(todaysRecords(), 0);
    // Both birthdays have one recipient each: the message that was cut off and the one not yet
    // tried are logged alike.
    EXPECT_EQ(loggedFailures(), 2);
    // Nothing left to deliver to a run that is gone.
    QCoreApplication::processEvents();
    EXPECT_EQ(gw.requests().size(), 1u);
}

TEST_F(BirthdaySms, NoBirthdayTodayAnswersFalse)
{
    addRule();
    // An employee born tomorrow stays in the table, so the false answer comes from the date check
    // and not from an empty table.
    company("DELETE FROM EMPMaster WHERE BirthDate = '" + bornToday.toStdString() + "' ;");
    EXPECT_FALSE(birthdays());
    EXPECT_TRUE(gw.requests().empty());
    EXPECT_TRUE(rec.shown.empty());
}

TEST_F(BirthdaySms, LeapDayBirthdayOnlyOnTheLeapDay)
{
    addRule();
    company("DELETE FROM EMPMaster ;"
            "INSERT INTO EMPMaster (CO, Branch, EmplNo, EmplName, BirthDate, IDNo, Telephone, CellPhone) VALUES "
            " ('01', '001', 'L1', 'Leap', '1996/02/29', '', '', '') ;");
    // The expectation is worked out from today's date, so the test holds on any day: one message
    // on the leap day itself and none on others, the neighbouring days included.
    const bool leapDay = today.mid(5) == "02/29";
    EXPECT_EQ(birthdays(), leapDay);
    EXPECT_EQ(gw.requests().size(), leapDay ? 1u : 0u);
}

TEST_F(BirthdaySms, FailedEmployeeReadIsReported)
{
    company("DROP TABLE EMPMaster ;");
    EXPECT_FALSE(birthdays());
    // Checked with ASSERT because the next line reads the first dialog, which must exist.
    ASSERT_EQ(rec.errorNumbers(), QStringList{"999999"});
    const QVariantMap& f = rec.shown[0].fields;
    EXPECT_TRUE(f.value("xMessage").toString().startsWith("\rSQL Error on Table: [EMPMaster] :-\r"));
    EXPECT_EQ(f.value("xPrgName").toString(), "SysLogIn");
    EXPECT_EQ(f.value("xRoutine").toString(), "sli_Process_Birthday_SMSs");
}

TEST_F(BirthdaySms, StatementsAreTheProgramsTexts)
{
    addRule();
    // A single employee with fixed details leaves one record statement in vUpdSQL, and its text
    // can be compared with the stored one.
    company("DELETE FROM EMPMaster ;"
            "INSERT INTO EMPMaster (CO, Branch, EmplNo, EmplName, BirthDate, IDNo, Telephone, CellPhone) VALUES "
            " ('01', '001', 'E0042', 'Sam', '" + bornToday.toStdString() + "', '8001015009087', '', '0821234567') ;");
    EXPECT_TRUE(birthdays());
    // The stored texts contain a fixed date, which is exchanged for today before comparing; the
    // rest must match character for character apart from spaces at the very end.
    EXPECT_EQ(sqlOf(gData->vLoadQuery2.SQL), corpusText("SysLogIn.sli_Process_Birthday_SMSs.1").replace("2026/12/17", today));
    EXPECT_EQ(sqlOf(gData->vUpdSQL.SQL), corpusText("SysLogIn.sli_Process_Birthday_SMSs.2").replace("2026/12/17", today));
}

} // namespace
