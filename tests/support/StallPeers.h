#pragma once
// Peers that hold a wait open, for the tests of every wait on an outside
// party, and a pulse that shows the window's thread kept running meanwhile.
//
//   StallPeer::silent()          accepts every connection on 127.0.0.1 and
//                                never says a word (it reads what comes, or
//                                with Input::Unread leaves it in the socket,
//                                as a stopped printer does)
//   StallPeer::trickle(bytes, ms, holdAfter)
//                                answers each connection with bytes, one
//                                byte every ms, and falls silent after
//                                holdAfter bytes (-1: sends them all, then
//                                keeps the connection open in silence)
//   UiPulse                      a timer on the test's thread counting ticks
//   Watchdog                     ends a stalled wait (release()) should the
//                                code under test not bound it, so the test
//                                fails instead of hanging
//
// The peer's port is one the system picks; release() shuts every connection
// it holds (a server that finally gives up), and so does its end.

#include "tests/support/Loopback.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class StallPeer {
public:
    enum class Input { Read, Unread };

    static std::unique_ptr<StallPeer> silent(Input input = Input::Read)
    {
        return std::unique_ptr<StallPeer>(new StallPeer({}, 0, 0, input));
    }
    // Starts answering once the client has sent its first bytes when
    // afterRequest (a server that is asked first: HTTP, IPP, TDS), else at once
    // (a server that speaks first: SMTP).
    static std::unique_ptr<StallPeer> trickle(QByteArray reply, int intervalMs, int holdAfter = -1,
                                              bool afterRequest = true)
    {
        auto* p = new StallPeer(std::move(reply), intervalMs, holdAfter, Input::Read);
        p->afterRequest_ = afterRequest;
        return std::unique_ptr<StallPeer>(p);
    }

    ~StallPeer()
    {
        stop_ = true;
        thread_.join();
        for (const Conn& c : conns_)
            ::close(c.fd);
    }
    StallPeer(const StallPeer&) = delete;
    StallPeer& operator=(const StallPeer&) = delete;

    int port() const { return listener_.port(); }
    QString hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // Connections accepted so far.
    int accepted() const { return accepted_; }
    // Bytes sent so far on all connections.
    int sent() const { return sent_; }
    // Bytes the clients sent (read ones only).
    int received() const { return received_; }
    // Shuts every connection held and every one still to come.
    void release() { released_ = true; }

private:
    struct Conn {
        int fd;
        std::size_t next = 0; // next byte of the reply
        bool asked = false;   // the client has spoken
        std::chrono::steady_clock::time_point due{};
        bool shut = false;
    };

    StallPeer(QByteArray reply, int intervalMs, int holdAfter, Input input)
        : reply_(std::move(reply)), intervalMs_(std::max(intervalMs, 1)), input_(input)
    {
        limit_ = holdAfter < 0 ? static_cast<std::size_t>(reply_.size())
                               : std::min<std::size_t>(static_cast<std::size_t>(holdAfter), reply_.size());
        thread_ = std::thread([this] { run(); });
    }

    void run()
    {
        while (!stop_) {
            std::vector<pollfd> fds;
            fds.push_back({listener_.fd(), POLLIN, 0});
            for (const Conn& c : conns_)
                fds.push_back({c.fd, static_cast<short>(input_ == Input::Read && !c.shut ? POLLIN : 0), 0});
            ::poll(fds.data(), fds.size(), 10);
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    ++accepted_;
                    conns_.push_back({c});
                    conns_.back().due = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs_);
                }
            }
            const auto now = std::chrono::steady_clock::now();
            for (std::size_t i = 0; i < conns_.size(); ++i) {
                Conn& c = conns_[i];
                if (released_ && !c.shut) {
                    ::shutdown(c.fd, SHUT_RDWR);
                    c.shut = true;
                }
                if (c.shut)
                    continue;
                if (i + 1 < fds.size() && (fds[i + 1].revents & (POLLIN | POLLHUP))) {
                    char buf[4096];
                    const ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0) {
                        received_ += static_cast<int>(n);
                        if (!c.asked)
                            c.due = now + std::chrono::milliseconds(intervalMs_);
                        c.asked = true;
                    } else if (n == 0) {
                        c.shut = true; // the client has gone
                        continue;
                    }
                }
                if (c.next < limit_ && (c.asked || !afterRequest_) && now >= c.due) {
                    if (::send(c.fd, reply_.constData() + c.next, 1, MSG_NOSIGNAL | MSG_DONTWAIT) == 1) {
                        ++c.next;
                        ++sent_;
                    }
                    c.due = now + std::chrono::milliseconds(intervalMs_);
                }
            }
        }
    }

    LoopbackListener listener_{16};
    QByteArray reply_;
    int intervalMs_;
    std::size_t limit_ = 0;
    Input input_;
    bool afterRequest_ = true;
    std::vector<Conn> conns_; // the peer's thread only
    std::atomic<bool> stop_{false}, released_{false};
    std::atomic<int> accepted_{0}, sent_{0}, received_{0};
    std::thread thread_;
};

// Counts the ticks of a timer on the calling thread (the window's thread in
// a test): a wait that holds that thread gets none.
class UiPulse {
public:
    explicit UiPulse(int intervalMs = 50)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.elapsed();
            longestGap_ = std::max(longestGap_, now - last_);
            last_ = now;
            ++ticks_;
        });
        clock_.start();
        timer_.start(intervalMs);
    }
    int ticks() const { return ticks_; }
    // The longest time between two ticks (or since the start), ms.
    qint64 longestGapMs() const { return std::max(longestGap_, clock_.elapsed() - last_); }
    qint64 elapsedMs() const { return clock_.elapsed(); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    qint64 longestGap_ = 0;
    int ticks_ = 0;
};

// Calls rescue once, on a thread of its own, should it still be armed after
// limitMs: a wait the code did not bound ends and the test fails on fired().
class Watchdog {
public:
    Watchdog(int limitMs, std::function<void()> rescue)
        : thread_([this, limitMs, rescue = std::move(rescue)] {
              std::unique_lock<std::mutex> lock(m_);
              if (!cv_.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return done_; })) {
                  fired_ = true;
                  rescue();
              }
          })
    {
    }
    ~Watchdog() { disarm(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void disarm()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool fired() const { return fired_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace testsupport
