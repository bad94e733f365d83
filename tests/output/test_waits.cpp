// Every wait on something outside the program, against a peer that accepts
// and never answers and one that trickles: the wait ends within its bound
// (asserted with a wide margin) and the window's thread keeps running.

#include "tests/support/StallPeers.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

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

} // namespace
