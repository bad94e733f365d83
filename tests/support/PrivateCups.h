#pragma once
// A private CUPS scheduler started by a test: a local socket in a temp folder,
// one raw queue SLIPRAW whose device is a network raw port. The program's
// print calls (on any thread) reach it through CUPS_SERVER while it lives.

#include "tests/support/Corpus.h"
#include "tests/support/TempDir.h"

#include <cups/cups.h>

#include <QDeadlineTimer>
#include <QProcess>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace testsupport {

// Points the program's print calls at another print server while it lives
// ("127.0.0.1:port" or a socket's path): threads of their own read it from
// the environment, this thread from cupsSetServer.
struct UsePrintServer {
    explicit UsePrintServer(const std::string& server)
    {
        ::setenv("CUPS_SERVER", server.c_str(), 1);
        cupsSetServer(server.c_str());
    }
    ~UsePrintServer()
    {
        ::unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    UsePrintServer(const UsePrintServer&) = delete;
    UsePrintServer& operator=(const UsePrintServer&) = delete;
};

class PrivateCups {
public:
    explicit PrivateCups(int devicePort)
    {
        using P = std::filesystem::perms;
        std::filesystem::permissions(dir.path(), P::owner_all | P::group_read | P::group_exec | P::others_read | P::others_exec);
        const std::filesystem::path root = dir.path();
        for (const char* d : {"conf", "spool", "spool/tmp", "state", "cache", "log"})
            std::filesystem::create_directories(root / d);
        socketPath = (root / "cups.sock").string();
        std::ofstream(root / "conf/cupsd.conf") << "Listen " << socketPath << "\n"
                                                << "LogLevel warn\nWebInterface No\nBrowsing Off\n"
                                                << "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n";
        std::ofstream(root / "conf/cups-files.conf")
            << "ServerRoot " << (root / "conf").string() << "\nRequestRoot " << (root / "spool").string()
            << "\nTempDir " << (root / "spool/tmp").string() << "\nStateDir " << (root / "state").string()
            << "\nCacheDir " << (root / "cache").string() << "\nErrorLog " << (root / "log/error_log").string()
            << "\nAccessLog " << (root / "log/access_log").string() << "\nPageLog " << (root / "log/page_log").string()
            << "\n";
        // No PPD: a raw queue.
        std::ofstream(root / "conf/printers.conf") << "<Printer SLIPRAW>\nState Idle\nAccepting Yes\n"
                                                   << "DeviceURI socket://127.0.0.1:" << devicePort << "\nType 4\n</Printer>\n";
        proc.setProgram(QStringLiteral("/usr/sbin/cupsd"));
        proc.setArguments({"-f", "-c", QString::fromStdString((root / "conf/cupsd.conf").string()), "-s",
                           QString::fromStdString((root / "conf/cups-files.conf").string())});
        proc.start();
        started = proc.waitForStarted(10000);
        const QDeadlineTimer deadline(20000);
        while (started && !deadline.hasExpired() && !std::filesystem::exists(socketPath))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server = std::make_unique<UsePrintServer>(socketPath);
    }
    ~PrivateCups()
    {
        server.reset();
        proc.terminate();
        if (!proc.waitForFinished(10000))
            proc.kill();
        proc.waitForFinished(5000);
    }
    std::string log() const { return readFile(dir.path() / "log/error_log"); }

    TempDir dir;
    std::string socketPath;
    QProcess proc;
    bool started = false;
    std::unique_ptr<UsePrintServer> server;
};

} // namespace testsupport
