#include "RawPort.h"

#include <cups/cups.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawprint {

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 15000;

std::string sysError(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

// Waits until fd can take more bytes; false on time-out or error.
bool waitWritable(int fd, int timeoutMs, std::string& error)
{
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        const int r = ::poll(&p, 1, timeoutMs);
        if (r > 0)
            return true;
        if (r == 0) {
            error = "timed out";
            return false;
        }
        if (errno != EINTR) {
            error = std::strerror(errno);
            return false;
        }
    }
}

bool writeAll(int fd, const char* data, std::size_t size, std::string& error)
{
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t w = ::write(fd, data, size);
            if (w > 0) {
                data += w;
                size -= static_cast<std::size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && errno != EAGAIN) {
                error = std::strerror(errno);
                return false;
            }
        } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            error = std::strerror(errno);
            return false;
        }
        if (!waitWritable(fd, kWriteTimeoutMs, error))
            return false;
    }
    return true;
}

// A descriptor that takes the bytes as they come: a TCP socket or a device.
class FdPort : public Port {
public:
    FdPort(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
    ~FdPort() override { close(); }

    bool startDoc(const std::string&) override
    {
        if (fd_ < 0)
            return fail(name_ + ": not open");
        return true;
    }
    bool write(const char* data, std::size_t size) override
    {
        std::string err;
        if (fd_ < 0)
            return fail(name_ + ": not open");
        if (!writeAll(fd_, data, size, err))
            return fail(name_ + ": write failed: " + err);
        return true;
    }
    bool endDoc() override { return fd_ >= 0 ? true : fail(name_ + ": not open"); }
    bool close() override
    {
        if (fd_ < 0)
            return true;
        const int fd = fd_;
        fd_ = -1;
        ::shutdown(fd, SHUT_WR);
        if (::close(fd) != 0 && errno != EINTR)
            return fail(sysError(name_ + ": close", errno));
        return true;
    }

private:
    int fd_;
    std::string name_;
};

std::unique_ptr<Port> openSocket(const std::string& printer, std::string& error)
{
    // socket://host:port, host may be [v6]; the raw port defaults to 9100.
    std::string rest = printer.substr(9);
    const auto slash = rest.find('/');
    if (slash != std::string::npos)
        rest.erase(slash);
    std::string host, port = "9100";
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        if (close == std::string::npos) {
            error = printer + ": bad address";
            return nullptr;
        }
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size() && rest[close + 1] == ':')
            port = rest.substr(close + 2);
    } else {
        const auto colon = rest.rfind(':');
        host = rest.substr(0, colon);
        if (colon != std::string::npos)
            port = rest.substr(colon + 1);
    }
    if (host.empty() || port.empty()) {
        error = printer + ": bad address";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &list); rc != 0) {
        error = printer + ": " + ::gai_strerror(rc);
        return nullptr;
    }
    std::string last = "no address";
    for (addrinfo* a = list; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            last = std::strerror(errno);
            continue;
        }
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            std::string err;
            int soErr = 0;
            socklen_t len = sizeof soErr;
            if (waitWritable(fd, kConnectTimeoutMs, err) && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len) == 0 &&
                soErr == 0) {
                ::freeaddrinfo(list);
                return std::make_unique<FdPort>(fd, printer);
            }
            last = err.empty() ? std::strerror(soErr) : err;
        } else {
            last = std::strerror(errno);
        }
        ::close(fd);
    }
    ::freeaddrinfo(list);
    error = printer + ": cannot connect: " + last;
    return nullptr;
}

std::unique_ptr<Port> openDevice(const std::string& printer, std::string& error)
{
    struct stat st {};
    if (::stat(printer.c_str(), &st) != 0) {
        error = sysError(printer, errno);
        return nullptr;
    }
    if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        error = printer + ": not a printer device";
        return nullptr;
    }
    // Non-blocking open: a pipe without a reader fails at once instead of hanging.
    const int fd = ::open(printer.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = sysError(printer, errno);
        return nullptr;
    }
    return std::make_unique<FdPort>(fd, printer);
}

// One raw job on a CUPS queue: create, send as one document, finish.
class CupsPort : public Port {
public:
    explicit CupsPort(std::string queue) : queue_(std::move(queue)) {}
    ~CupsPort() override
    {
        if (inDoc_)
            abortDoc();
    }

    bool startDoc(const std::string& jobName) override
    {
        jobId_ = cupsCreateJob(CUPS_HTTP_DEFAULT, queue_.c_str(), jobName.c_str(), 0, nullptr);
        if (jobId_ == 0)
            return fail(queue_ + ": " + cupsLastErrorString());
        if (cupsStartDocument(CUPS_HTTP_DEFAULT, queue_.c_str(), jobId_, jobName.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            const std::string reason = cupsLastErrorString();
            cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), jobId_, 0);
            return fail(queue_ + ": " + reason);
        }
        inDoc_ = true;
        return true;
    }
    bool write(const char* data, std::size_t size) override
    {
        if (!inDoc_)
            return fail(queue_ + ": no document");
        if (size == 0)
            return true;
        if (cupsWriteRequestData(CUPS_HTTP_DEFAULT, data, size) != HTTP_STATUS_CONTINUE)
            return fail(queue_ + ": " + cupsLastErrorString());
        return true;
    }
    bool endDoc() override
    {
        if (!inDoc_)
            return fail(queue_ + ": no document");
        inDoc_ = false;
        if (cupsFinishDocument(CUPS_HTTP_DEFAULT, queue_.c_str()) > IPP_STATUS_OK_CONFLICTING)
            return fail(queue_ + ": " + cupsLastErrorString());
        return true;
    }
    void abortDoc() override
    {
        if (jobId_ == 0)
            return;
        if (inDoc_) {
            inDoc_ = false;
            cupsFinishDocument(CUPS_HTTP_DEFAULT, queue_.c_str());
        }
        cupsCancelJob2(CUPS_HTTP_DEFAULT, queue_.c_str(), jobId_, 0);
    }

private:
    std::string queue_;
    int jobId_ = 0;
    bool inDoc_ = false;
};

std::unique_ptr<Port> openCups(const std::string& printer, std::string& error)
{
    // The queue must exist before a job is created on it.
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
    if (!dest) {
        error = printer + ": printer not found";
        return nullptr;
    }
    cupsFreeDests(1, dest);
    return std::make_unique<CupsPort>(printer);
}

PortFactory& factory()
{
    static PortFactory f;
    return f;
}

} // namespace

std::unique_ptr<Port> openPort(const std::string& printer, std::string& error)
{
    error.clear();
    if (factory())
        return factory()(printer, error);
    if (printer.empty()) {
        error = "no printer named";
        return nullptr;
    }
    if (printer.rfind("socket://", 0) == 0)
        return openSocket(printer, error);
    if (printer[0] == '/')
        return openDevice(printer, error);
    return openCups(printer, error);
}

void setPortFactory(PortFactory f)
{
    factory() = std::move(f);
}

std::string defaultPrinter()
{
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
    if (!dest)
        return {};
    std::string name = dest->name ? dest->name : "";
    cupsFreeDests(1, dest);
    return name;
}

} // namespace rawprint
