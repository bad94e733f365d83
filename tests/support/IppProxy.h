#pragma once
// A print server that answers some requests and not others: a proxy on
// 127.0.0.1 in front of a private scheduler's socket (PrivateCups) that
// passes each IPP request on, or holds it, by its operation.
//
//   Pass        the request and its answer go through
//   Silent      the request is read and dropped: no answer, ever
//   NoAnswer    the request reaches the scheduler; its answer never comes back
//   StopReading the first `bytes` of the request's body pass, then nothing
//               more is read from the client (a server that stalls) and no
//               answer comes
//   Slow        as Pass, each answer held back delayMs
//
// Requests are told apart as HTTP/1.1 without pipelining allows: a request
// starts with the client's first bytes after the previous final answer.

#include "tests/support/Loopback.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class IppProxy {
public:
    enum class Act { Pass, Silent, NoAnswer, StopReading, Slow };
    struct Rule {
        Act act = Act::Pass;
        int bytes = 0;   // StopReading
        int delayMs = 0; // Slow
    };
    // Asked with each request's operation (IPP_OP_...).
    using Rules = std::function<Rule(int op)>;

    IppProxy(std::string upstreamSocket, Rules rules) : upstream_(std::move(upstreamSocket)), rules_(std::move(rules))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~IppProxy()
    {
        stop_ = true;
        thread_.join();
        for (Conn& c : conns_) {
            ::close(c.client);
            if (c.server >= 0)
                ::close(c.server);
        }
    }
    IppProxy(const IppProxy&) = delete;
    IppProxy& operator=(const IppProxy&) = delete;

    std::string hostPort() const { return "127.0.0.1:" + std::to_string(listener_.port()); }
    // The operations of the requests seen, in order.
    std::vector<int> ops() const
    {
        std::lock_guard<std::mutex> lock(m_);
        return ops_;
    }
    void setRules(Rules rules)
    {
        std::lock_guard<std::mutex> lock(m_);
        rules_ = std::move(rules);
    }
    // Shuts every connection (a server that finally gives up).
    void release() { released_ = true; }

private:
    struct Pending {
        std::chrono::steady_clock::time_point due;
        std::string bytes;
    };
    struct Conn {
        int client = -1, server = -1;
        bool inRequest = false; // the current request's operation is known
        bool answered = true;   // its final answer has started
        std::string head;       // the request's first bytes until its operation is known
        std::string fromServer; // the start of the current answer, for its status line
        Rule rule;
        long long bodyLeft = 0; // StopReading: bytes still to pass
        bool reading = true;
        std::deque<Pending> toClient;
        bool shut = false;
    };

    static int connectUnix(const std::string& path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    static void sendAll(int fd, const char* data, std::size_t n)
    {
        while (n > 0) {
            const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
            if (w <= 0)
                return;
            data += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    // The operation in a request's first bytes, or -1 while they are too few.
    static int operationOf(const std::string& head, std::size_t& bodyAt)
    {
        const std::size_t end = head.find("\r\n\r\n");
        if (end == std::string::npos)
            return -1;
        std::size_t at = end + 4;
        std::string lower = head.substr(0, end);
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        if (lower.find("transfer-encoding: chunked") != std::string::npos) {
            const std::size_t line = head.find("\r\n", at);
            if (line == std::string::npos)
                return -1;
            at = line + 2;
        }
        if (head.size() < at + 4)
            return -1;
        bodyAt = end + 4;
        return (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    }

    void fromClient(Conn& c, const char* data, std::size_t n)
    {
        if (c.answered && !c.inRequest) {
            // nothing: a new request is being read
        } else if (c.answered && c.inRequest) {
            c.inRequest = false; // the previous request is over: this is the next one
            c.head.clear();
            c.fromServer.clear();
        }
        if (!c.inRequest) {
            c.head.append(data, n);
            std::size_t bodyAt = 0;
            const int op = operationOf(c.head, bodyAt);
            if (op < 0)
                return;
            {
                std::lock_guard<std::mutex> lock(m_);
                ops_.push_back(op);
                c.rule = rules_ ? rules_(op) : Rule{};
            }
            c.inRequest = true;
            c.answered = false;
            std::string first;
            first.swap(c.head);
            if (c.rule.act == Act::StopReading) {
                c.bodyLeft = c.rule.bytes;
                const std::size_t pass = std::min<std::size_t>(first.size(), bodyAt + static_cast<std::size_t>(c.rule.bytes));
                c.bodyLeft -= static_cast<long long>(pass - std::min(pass, bodyAt));
                forward(c, first.data(), pass);
                if (c.bodyLeft <= 0)
                    c.reading = false;
                return;
            }
            forward(c, first.data(), first.size());
            return;
        }
        if (c.rule.act == Act::StopReading) {
            const std::size_t pass = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(0LL, c.bodyLeft)));
            c.bodyLeft -= static_cast<long long>(pass);
            forward(c, data, pass);
            if (c.bodyLeft <= 0)
                c.reading = false;
            return;
        }
        forward(c, data, n);
    }

    void forward(Conn& c, const char* data, std::size_t n)
    {
        if (c.rule.act != Act::Silent && c.server >= 0 && n > 0)
            sendAll(c.server, data, n);
    }

    void fromServer(Conn& c, const char* data, std::size_t n)
    {
        // The answer's status line: a final one (not 100) ends the request.
        if (!c.answered && c.fromServer.size() < 4096)
            c.fromServer.append(data, n);
        while (!c.answered && c.fromServer.size() >= 12 && c.fromServer.compare(0, 5, "HTTP/") == 0) {
            if (c.fromServer.compare(9, 3, "100") != 0) {
                c.answered = true;
                break;
            }
            const std::size_t e = c.fromServer.find("\r\n\r\n");
            if (e == std::string::npos)
                break;
            c.fromServer.erase(0, e + 4); // the interim answer is over
        }
        if (c.rule.act == Act::NoAnswer || c.rule.act == Act::StopReading || c.rule.act == Act::Silent)
            return;
        const int delay = c.rule.act == Act::Slow ? c.rule.delayMs : 0;
        c.toClient.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(delay), std::string(data, n)});
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> fds;
            fds.push_back({listener_.fd(), POLLIN, 0});
            for (const Conn& c : conns_) {
                fds.push_back({c.client, static_cast<short>(c.reading && !c.shut ? POLLIN : 0), 0});
                fds.push_back({c.server, static_cast<short>(c.server >= 0 && !c.shut ? POLLIN : 0), 0});
            }
            ::poll(fds.data(), fds.size(), 10);
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    Conn c;
                    c.client = fd;
                    c.server = connectUnix(upstream_);
                    conns_.push_back(std::move(c));
                }
            }
            const auto now = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < conns_.size(); ++i) {
                Conn& c = conns_[i];
                if (c.shut)
                    continue;
                if (released_) {
                    ::shutdown(c.client, SHUT_RDWR);
                    c.shut = true;
                    continue;
                }
                char buf[65536];
                const std::size_t at = 1 + 2 * i;
                if (at < fds.size() && (fds[at].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(c.client, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0)
                        fromClient(c, buf, static_cast<std::size_t>(n));
                    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        c.shut = true; // the client has gone
                        if (c.server >= 0)
                            ::shutdown(c.server, SHUT_RDWR);
                        continue;
                    }
                }
                if (at + 1 < fds.size() && (fds[at + 1].revents & (POLLIN | POLLHUP | POLLERR))) {
                    const ssize_t n = ::recv(c.server, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0)
                        fromServer(c, buf, static_cast<std::size_t>(n));
                    else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                        ::close(c.server);
                        c.server = -1;
                    }
                }
                while (!c.toClient.empty() && c.toClient.front().due <= now) {
                    sendAll(c.client, c.toClient.front().bytes.data(), c.toClient.front().bytes.size());
                    c.toClient.pop_front();
                }
                if (c.server < 0 && c.toClient.empty() && c.rule.act == Act::Pass && c.answered) {
                    ::shutdown(c.client, SHUT_WR); // the scheduler closed: so does the proxy
                }
            }
        }
    }

    LoopbackListener listener_{16};
    std::string upstream_;
    mutable std::mutex m_;
    Rules rules_;
    std::vector<int> ops_;
    std::vector<Conn> conns_; // the proxy's thread only
    std::atomic<bool> stop_{false}, released_{false};
    std::thread thread_;
};

} // namespace testsupport
