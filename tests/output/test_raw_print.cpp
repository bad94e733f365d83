// The raw printer: its device states and error reports on a memory printer,
// the code page, the raster image, and real jobs through a network raw port,
// a named pipe and a private CUPS scheduler started by the test.

#include "output/SysRawPrint.h"
#include "tests/support/Corpus.h"
#include "tests/support/DialogRecorder.h"
#include "tests/support/IppProxy.h"
#include "tests/support/Loopback.h"
#include "tests/support/MemoryPrinter.h"
#include "tests/support/PrivateCups.h"
#include "tests/support/StallPeers.h"
#include "tests/support/TempDir.h"

#include <cups/cups.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace {

using testsupport::DialogRecorder;
using testsupport::MemoryPrinter;
namespace fs = std::filesystem;

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

TEST(RawPrint, OpenWriteCloseOnTheMemoryPrinter)
{
    MemoryPrinter printer;
    DialogRecorder rec;
    {
        TRawPrint p;
        EXPECT_EQ(p.JobName, "RawPrint");
        p.DeviceName = "SLIP-01";
        EXPECT_TRUE(p.CloseDevice()); // closed: nothing called
        EXPECT_TRUE(printer.opens.empty());
        ASSERT_TRUE(p.OpenDevice());
        EXPECT_TRUE(p.IsOpenDevice);
        EXPECT_TRUE(p.IsOpenPage);
        EXPECT_TRUE(p.WriteString(QString(), false)); // exactly CR LF
        EXPECT_TRUE(p.WriteString(QString(), true));  // nothing
        EXPECT_TRUE(p.WriteString(QByteArray("\x1B\x40", 2), true));
        EXPECT_TRUE(p.WriteString(QStringLiteral("Caf\u00E9 \u20AC5 \u2014 \u4E2D"), false));
        // Freed while open: page, document and printer are closed.
    }
    ASSERT_EQ(printer.jobs.size(), 1u);
    const auto& job = *printer.jobs.front();
    EXPECT_EQ(job.printer, "SLIP-01");
    EXPECT_EQ(job.jobName, "RawPrint");
    EXPECT_EQ(job.bytes, QByteArray("\r\n\x1B\x40", 4) + hex("436166e92080352097203f") + "\r\n");
    EXPECT_EQ(job.calls, (QStringList{"startDoc", "startPage", "write", "write", "write", "write", "endPage", "endDoc", "close"}));
    EXPECT_TRUE(rec.shown.empty());
}

TEST(RawPrint, FailuresAreReportedOncePerJobAndFailTheJob)
{
    struct Case {
        const char* label;
        std::function<void(MemoryPrinter&)> arrange;
        bool opens;
        QByteArray sent;
        QStringList tail; // the job's last calls
    } cases[] = {
        {"printer cannot be opened", [](MemoryPrinter& m) { m.failing = {"open"}; }, false, {}, {}},
        {"document cannot start", [](MemoryPrinter& m) { m.failing = {"startDoc"}; }, false, {}, {"startDoc", "close"}},
        {"second write fails", [](MemoryPrinter& m) { m.failWriteNo = 2; }, true, "A\r\n", {"write", "abort", "close"}},
        {"short write", [](MemoryPrinter& m) { m.shortWriteNo = 1; }, true, "A", {"write", "abort", "close"}},
        {"end of document fails", [](MemoryPrinter& m) { m.failing = {"endDoc"}; }, true, "A\r\nB\r\nC\r\n",
         {"endDoc", "abort", "close"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        MemoryPrinter printer;
        c.arrange(printer);
        DialogRecorder rec;
        {
            TRawPrint p;
            p.DeviceName = "SLIP-02";
            EXPECT_EQ(p.OpenDevice(), c.opens);
            // The slip goes on writing; nothing more is sent after a failure.
            p.WriteString(QStringLiteral("A"), false);
            p.WriteString(QStringLiteral("B"), false);
            const bool wrote = p.WriteString(QStringLiteral("C"), false);
            EXPECT_EQ(wrote, c.opens && printer.failWriteNo == 0 && printer.shortWriteNo == 0);
            p.CloseDevice();
            EXPECT_TRUE(p.Failed());
        }
        ASSERT_EQ(rec.errorNumbers(), QStringList{"RAW-001"});
        const QString msg = rec.shown.front().fields.value("xMessage").toString();
        EXPECT_TRUE(msg.contains("SLIP-02")) << msg.toStdString();
        EXPECT_EQ(printer.allBytes(), c.sent);
        if (!c.tail.isEmpty()) {
            const QStringList& calls = printer.jobs.front()->calls;
            EXPECT_EQ(calls.mid(calls.size() - c.tail.size()), c.tail) << calls.join(',').toStdString();
        }
    }
}

TEST(RawPrint, OnErrorTakesTheReportAndAPageFailureStillPrints)
{
    MemoryPrinter printer;
    printer.failing = {"startPage"};
    DialogRecorder rec;
    QStringList errors;
    TRawPrint p;
    p.DeviceName = "SLIP-03";
    p.OnError = [&](TRawPrint* sender, const QString& text) {
        EXPECT_EQ(sender, &p);
        errors << text;
    };
    EXPECT_TRUE(p.OpenDevice());
    EXPECT_FALSE(p.IsOpenPage);
    EXPECT_TRUE(p.WriteString(QStringLiteral("X"), false));
    EXPECT_TRUE(p.CloseDevice());
    EXPECT_FALSE(p.IsOpenDevice);
    EXPECT_EQ(errors, QStringList{"startPage refused"});
    EXPECT_TRUE(rec.shown.empty());
    EXPECT_EQ(printer.allBytes(), "X\r\n");
}

TEST(RawPrint, RasterImageOfTheLogo)
{
    // White left half, black right half; white dots give 1 bits.
    QImage img(880, 440, QImage::Format_RGB32);
    img.fill(Qt::black);
    for (int y = 0; y < 440; ++y)
        for (int x = 0; x < 440; ++x)
            img.setPixel(x, y, qRgb(255, 255, 255));
    const QByteArray r = srp_RasterImage(img, 440, 220);
    EXPECT_EQ(r.left(8), hex("1d76300037" "00dc00"));
    ASSERT_EQ(r.size(), 8 + 12100);
    for (int row : {0, 219}) {
        const QByteArray line = r.mid(8 + row * 55, 55);
        EXPECT_EQ(line.left(27), QByteArray(27, '\xFF'));
        EXPECT_EQ(line.mid(28), QByteArray(27, '\0'));
        EXPECT_EQ(static_cast<unsigned char>(line.at(27)), 0xF0);
    }

    // A width that is no multiple of 8: the header counts the bytes each row has.
    QImage small(12, 2, QImage::Format_RGB32);
    small.fill(Qt::white);
    EXPECT_EQ(srp_RasterImage(small, 12, 2), hex("1d76300002000200" "fff0fff0"));

    MemoryPrinter printer;
    TRawPrint p;
    p.DeviceName = "SLIP-04";
    p.OpenDevice();
    p.PrintPicture(img, 440, 220);
    EXPECT_EQ(img.size(), QSize(440, 220)); // scaled in place
    p.CloseDevice();
    EXPECT_EQ(printer.allBytes(), r); // no line end after the image
}

// --- real ways out -------------------------------------------------------------------

// Accepts one connection on 127.0.0.1 and keeps what arrives until the peer closes.
class Listener {
public:
    Listener() : port(sock_.port())
    {
        received = std::async(std::launch::async, [this] { return serve(); });
    }
    ~Listener()
    {
        stop_ = true;
        if (received.valid())
            received.wait();
    }

private:
    testsupport::LoopbackListener sock_{4};

public:
    const int port;
    std::future<QByteArray> received;

private:
    QByteArray serve()
    {
        QByteArray data;
        const QDeadlineTimer deadline(60000);
        pollfd p{sock_.fd(), POLLIN, 0};
        while (!stop_ && !deadline.hasExpired()) {
            if (::poll(&p, 1, 100) > 0)
                break;
        }
        if (stop_ || deadline.hasExpired())
            return data;
        const int c = ::accept(sock_.fd(), nullptr, nullptr);
        pollfd q{c, POLLIN, 0};
        char buf[65536];
        while (!deadline.hasExpired()) {
            if (::poll(&q, 1, 100) <= 0) {
                if (stop_)
                    break;
                continue;
            }
            const ssize_t n = ::read(c, buf, sizeof buf);
            if (n <= 0)
                break;
            data.append(buf, n);
        }
        ::close(c);
        return data;
    }
    std::atomic<bool> stop_{false};
};

// Every byte value, the drawer kick and a text line.
QByteArray sampleJob()
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    b += hex("1b7031 1b7031 1b7030 1b7030 1b70 1b32fa0f 1b7031");
    return b;
}

void printSample(const QString& printer)
{
    TRawPrint p;
    p.DeviceName = printer;
    ASSERT_TRUE(p.OpenDevice());
    ASSERT_TRUE(p.WriteString(sampleJob(), true));
    ASSERT_TRUE(p.WriteString(QStringLiteral("TOTAL 12.50"), false));
    ASSERT_TRUE(p.CloseDevice());
}

TEST(RawPrintOut, NetworkRawPort)
{
    Listener l;
    DialogRecorder rec;
    printSample(QStringLiteral("socket://127.0.0.1:%1").arg(l.port));
    ASSERT_EQ(l.received.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(l.received.get(), sampleJob() + "TOTAL 12.50\r\n");
    EXPECT_TRUE(rec.shown.empty());
}

TEST(RawPrintOut, DevicesOnlyNeverFiles)
{
    testsupport::TempDir dir;
    const std::string fifo = (dir.path() / "lp0").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto reader = std::async(std::launch::async, [&] {
        QByteArray data;
        const int fd = ::open(fifo.c_str(), O_RDONLY);
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            data.append(buf, n);
        ::close(fd);
        return data;
    });
    // The pipe has its reader once the open of the other end returns; wait for it.
    DialogRecorder rec;
    QByteArray got;
    for (int i = 0; i < 200; ++i) {
        TRawPrint probe;
        probe.DeviceName = QString::fromStdString(fifo);
        probe.OnError = [](TRawPrint*, const QString&) {};
        if (probe.OpenDevice()) {
            probe.WriteString(sampleJob(), true);
            probe.CloseDevice();
            got = reader.get();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_EQ(got, sampleJob());

    // A regular file is not a printer: refused, reported, left as it was.
    const fs::path file = dir.path() / "passwd";
    std::ofstream(file) << "keep";
    {
        TRawPrint p;
        p.DeviceName = QString::fromStdString(file.string());
        EXPECT_FALSE(p.OpenDevice());
        EXPECT_FALSE(p.WriteString(QStringLiteral("x"), false));
    }
    EXPECT_EQ(fs::file_size(file), 4u);
    ASSERT_EQ(rec.errorNumbers(), QStringList{"RAW-001"});
    EXPECT_TRUE(rec.shown.front().fields.value("xMessage").toString().contains("not a printer device"));
}

using testsupport::PrivateCups;

TEST(RawPrintOut, CupsRawQueueDeliversTheExactBytes)
{
    if (!fs::exists("/usr/sbin/cupsd") || !fs::exists("/usr/lib/cups/backend/socket"))
        GTEST_SKIP() << "cupsd or its socket backend is not installed (scripts/setup installs them)";
    Listener l;
    PrivateCups cups(l.port);
    ASSERT_TRUE(cups.started);
    ASSERT_TRUE(fs::exists(cups.socketPath)) << cups.log();

    DialogRecorder rec;
    printSample(QStringLiteral("SLIPRAW"));
    ASSERT_EQ(l.received.wait_for(std::chrono::seconds(60)), std::future_status::ready) << cups.log();
    EXPECT_EQ(l.received.get(), sampleJob() + "TOTAL 12.50\r\n") << cups.log();
    EXPECT_TRUE(rec.shown.empty());

    // A queue the scheduler does not have is reported, and nothing is sent.
    TRawPrint p;
    p.DeviceName = QStringLiteral("NOSUCHQUEUE");
    EXPECT_FALSE(p.OpenDevice());
    ASSERT_EQ(rec.errorNumbers(), QStringList{"RAW-001"});
    EXPECT_TRUE(rec.shown.front().fields.value("xMessage").toString().contains("NOSUCHQUEUE: printer not found"));
}

// --- printers that fail mid-job ------------------------------------------------------

// Accepts one connection, reads `keep` bytes and then resets it (RST).
class ResettingListener {
public:
    explicit ResettingListener(int keep) : port(sock_.port())
    {
        done = std::async(std::launch::async, [this, keep] {
            pollfd p{sock_.fd(), POLLIN, 0};
            if (::poll(&p, 1, 30000) <= 0)
                return 0;
            const int c = ::accept(sock_.fd(), nullptr, nullptr);
            int got = 0;
            char buf[16];
            while (got < keep) {
                const ssize_t n = ::read(c, buf, std::min<int>(sizeof buf, keep - got));
                if (n <= 0)
                    break;
                got += static_cast<int>(n);
            }
            linger l{1, 0};
            ::setsockopt(c, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            ::close(c);
            return got;
        });
    }

private:
    testsupport::LoopbackListener sock_{4};

public:
    const int port;
    std::future<int> done;
};

// A slip of n bytes, text only.
QByteArray slipOf(int n)
{
    QByteArray b;
    while (b.size() < n)
        b += "ITEM 0001 WHITE BREAD 700G      15.99\r\n";
    return b.left(n);
}

TEST(RawPrintOut, APrinterThatResetsMidJobFailsTheJob)
{
    // The whole slip fits in the socket's buffers: only the close can notice.
    ResettingListener l(100);
    DialogRecorder rec;
    TRawPrint p;
    p.DeviceName = QStringLiteral("socket://127.0.0.1:%1").arg(l.port);
    ASSERT_TRUE(p.OpenDevice());
    p.WriteString(slipOf(2000), true);
    ASSERT_EQ(l.done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(l.done.get(), 100);
    EXPECT_FALSE(p.CloseDevice());
    EXPECT_TRUE(p.Failed());
    ASSERT_EQ(rec.errorNumbers(), QStringList{"RAW-001"});
    const QString msg = rec.shown.front().fields.value("xMessage").toString();
    EXPECT_TRUE(msg.contains("dropped the connection")) << msg.toStdString();
}

TEST(RawPrintOut, APipeWhoseReaderQuitsFailsTheJobAndNeverKillsTheProgram)
{
    // The default action of SIGPIPE ends the process: the write must not raise it.
    struct sigaction none {}, old {};
    none.sa_handler = SIG_DFL;
    sigemptyset(&none.sa_mask);
    ::sigaction(SIGPIPE, &none, &old);

    struct Case {
        const char* label;
        int size;     // bytes of the slip
        int readFirst; // bytes the reader takes before it quits
    } cases[] = {
        {"the slip fits in the pipe: noticed at the close", 1000, 100},
        {"a slip larger than the pipe: the write fails", 1 << 20, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        testsupport::TempDir dir;
        const std::string fifo = (dir.path() / "lp1").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::promise<void> opened;
        auto reader = std::async(std::launch::async, [&] {
            const int fd = ::open(fifo.c_str(), O_RDONLY);
            opened.set_value();
            int got = 0;
            char buf[16];
            while (got < c.readFirst) {
                const ssize_t n = ::read(fd, buf, std::min<int>(sizeof buf, c.readFirst - got));
                if (n <= 0)
                    break;
                got += static_cast<int>(n);
            }
            ::close(fd);
            return got;
        });
        DialogRecorder rec;
        // The reader is there once its open returns; the writer opens without waiting.
        bool open = false;
        TRawPrint p;
        p.DeviceName = QString::fromStdString(fifo);
        for (int i = 0; i < 400 && !open; ++i) {
            p.OnError = [](TRawPrint*, const QString&) {};
            open = p.OpenDevice();
            if (!open)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(open);
        p.OnError = nullptr;
        opened.get_future().wait();
        p.WriteString(slipOf(c.size), true);
        EXPECT_EQ(reader.get(), c.readFirst);
        EXPECT_FALSE(p.CloseDevice());
        EXPECT_EQ(rec.errorNumbers(), QStringList{"RAW-001"});
    }
    ::sigaction(SIGPIPE, &old, nullptr);
}

TEST(RawPrintOut, APrintServerThatStopsAnsweringFailsWithinSecondsAndTheWindowPaints)
{
    if (!fs::exists("/usr/sbin/cupsd"))
        GTEST_SKIP() << "cupsd is not installed (scripts/setup installs it)";
    Listener l;
    PrivateCups cups(l.port);
    ASSERT_TRUE(cups.started);
    ASSERT_TRUE(fs::exists(cups.socketPath)) << cups.log();
    const qint64 pid = cups.proc.processId();
    // Connections are still accepted (the listening socket stays), nothing answers.
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGSTOP), 0);
    struct Resume {
        qint64 pid;
        ~Resume() { ::kill(static_cast<pid_t>(pid), SIGCONT); }
    } resume{pid};

    DialogRecorder rec;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(100);
    QElapsedTimer clock;
    clock.start();
    TRawPrint p;
    p.DeviceName = QStringLiteral("SLIPRAW");
    p.DeviceSource = QStringLiteral("the print form's printer (SYSForms.DefaultPrinter of SLIP1)");
    EXPECT_FALSE(p.OpenDevice());
    const qint64 ms = clock.elapsed();
    EXPECT_LT(ms, 20000);
    // The window's own events ran while the print waited.
    EXPECT_GE(ticks, 10) << ms << " ms";
    ASSERT_EQ(rec.errorNumbers(), QStringList{"RAW-001"});
    const QString msg = rec.shown.front().fields.value("xMessage").toString();
    EXPECT_TRUE(msg.contains("cannot reach the print server")) << msg.toStdString();
    EXPECT_FALSE(msg.contains("printer not found")) << msg.toStdString();
    EXPECT_TRUE(msg.contains("named by the print form's printer (SYSForms.DefaultPrinter of SLIP1)")) << msg.toStdString();
}

// A print server that stops somewhere in a slip's job (a proxy in front of
// the private scheduler holds one kind of request): the slip fails within its
// bound with the reason it failed for, never counts as printed, and a job
// already made is withdrawn.
TEST(RawPrintOut, ASlipThePrintServerStopsTakingFailsInTimeWithItsReason)
{
    if (!fs::exists("/usr/sbin/cupsd"))
        GTEST_SKIP() << "cupsd is not installed (scripts/setup installs it)";
    testsupport::LoopbackListener device;
    PrivateCups cups(device.port());
    ASSERT_TRUE(cups.started);
    ASSERT_TRUE(fs::exists(cups.socketPath)) << cups.log();
    using Proxy = testsupport::IppProxy;
    struct Case {
        const char* label;
        int op;
        Proxy::Rule rule;
        int slipBytes;
        const char* failsAt; // OpenDevice, WriteString or CloseDevice
    } cases[] = {
        {"Create-Job unanswered", IPP_OP_CREATE_JOB, {Proxy::Act::Silent}, 2000, "OpenDevice"},
        {"the document no longer read after 100 bytes, a small slip", IPP_OP_SEND_DOCUMENT, {Proxy::Act::StopReading, 100},
         2000, "CloseDevice"},
        {"the document no longer read after 100 bytes, 8 MB", IPP_OP_SEND_DOCUMENT, {Proxy::Act::StopReading, 100},
         8 << 20, "WriteString"},
        {"the document taken, its answer never sent", IPP_OP_SEND_DOCUMENT, {Proxy::Act::NoAnswer}, 2000, "CloseDevice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int held = c.op;
        const Proxy::Rule rule = c.rule;
        Proxy proxy(cups.socketPath, [held, rule](int op) { return op == held ? rule : Proxy::Rule{}; });
        testsupport::UsePrintServer server(proxy.hostPort());
        QStringList errors;
        testsupport::Watchdog dog(60000, [&] { proxy.release(); });
        testsupport::UiPulse pulse;
        QElapsedTimer clock;
        clock.start();
        QString failedAt;
        {
            TRawPrint p;
            p.DeviceName = QStringLiteral("SLIPRAW");
            p.OnError = [&](TRawPrint*, const QString& e) { errors << e; };
            if (!p.OpenDevice())
                failedAt = "OpenDevice";
            else if (!p.WriteString(slipOf(c.slipBytes), true))
                failedAt = "WriteString";
            else if (!p.CloseDevice())
                failedAt = "CloseDevice";
            EXPECT_TRUE(p.Failed());
        }
        const qint64 ms = clock.elapsed();
        dog.disarm();
        EXPECT_FALSE(dog.fired()) << "the slip waited on the server without a bound";
        EXPECT_EQ(failedAt, c.failsAt) << "a slip the server did not take counts as printed";
        ASSERT_FALSE(errors.isEmpty());
        EXPECT_TRUE(errors.front().contains("cannot reach the print server")) << errors.front().toStdString();
        EXPECT_FALSE(errors.front().contains("successful-ok")) << errors.front().toStdString();
        // 5 s for the step held, then the job withdrawn: 5 s to connect, 5 s for the answer.
        EXPECT_LT(ms, 2 * (5000 + 5000 + 5000)) << errors.front().toStdString();
        EXPECT_LT(pulse.longestGapMs(), 1000) << ms << " ms";
        const std::vector<int> ops = proxy.ops();
        if (c.op == IPP_OP_SEND_DOCUMENT)
            EXPECT_NE(std::find(ops.begin(), ops.end(), IPP_OP_CANCEL_JOB), ops.end()) << "the job was not withdrawn";
    }
}

} // namespace
