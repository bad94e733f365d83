#include "RawPort.h"

#include <cups/cups.h>

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rawprint {

namespace {

constexpr int kConnectTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 15000;
// How long closing waits for the printer to take the rest of the job.
constexpr int kDrainTimeoutMs = 3000;
// Every request to the print server; a server that stops answering fails
// the job instead of holding the program.
constexpr int kCupsTimeoutMs = 5000;

// Milliseconds left until a deadline (0 once it has passed).
class Deadline {
public:
    explicit Deadline(int ms) : end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    int left() const
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
        return ms > 0 ? static_cast<int>(ms) : 0;
    }

private:
    std::chrono::steady_clock::time_point end_;
};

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

// write() with SIGPIPE held back on this thread: a pipe whose reader has
// gone answers EPIPE instead of ending the process.
ssize_t writeNoSignal(int fd, const char* data, std::size_t size)
{
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    const ssize_t n = ::write(fd, data, size);
    const int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        const timespec zero{0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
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
            const ssize_t w = writeNoSignal(fd, data, size);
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

// Waits briefly for the printer's side to take the job. A socket: the write
// side is shut and the printer's end read to its end; a reset there means the
// printer dropped part of the job. A pipe: the bytes still in it must be read
// before its reader goes. A printer that stays silent past the limit is
// taken to have the job.
bool drain(int fd, std::string& error)
{
    const Deadline deadline(kDrainTimeoutMs);
    const char* dropped = "the printer dropped the connection before taking the whole job";
    const int shut = ::shutdown(fd, SHUT_WR);
    if (shut != 0 && errno != ENOTSOCK) {
        // A connection the printer already reset can no longer be shut.
        int soErr = 0;
        socklen_t len = sizeof soErr;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
        error = soErr == 0 || soErr == ECONNRESET ? dropped : std::string("after the job: ") + std::strerror(soErr);
        return false;
    }
    if (shut == 0) {
        char buf[512];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, deadline.left());
            if (r == 0)
                return true;
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return true;
            }
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n == 0)
                return true;
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n < 0) {
                error = errno == ECONNRESET ? dropped : std::string("after the job: ") + std::strerror(errno);
                return false;
            }
        }
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode))
        return true;
    for (;;) {
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0 || unread == 0)
            return true;
        // POLLERR on a pipe's write end: its reader has gone.
        pollfd p{fd, 0, 0};
        const int left = deadline.left();
        if (left == 0)
            return true;
        if (::poll(&p, 1, std::min(left, 20)) > 0 && (p.revents & (POLLERR | POLLHUP))) {
            error = "the printer closed the pipe before reading the whole job";
            return false;
        }
    }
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
        std::string err;
        const bool drained = drain(fd, err);
        if (::close(fd) != 0 && errno != EINTR && drained)
            return fail(sysError(name_ + ": close", errno));
        return drained ? true : fail(name_ + ": " + err);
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

// A connection of our own to the print server whose every wait is bounded:
// the shared default connection waits a minute and more per reply.
struct HttpDeleter {
    void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpDeleter>;

const std::string kNoServer = "cannot reach the print server";

// Bounds one request on a connection: past the limit the connection's socket
// is shut (again whenever libcups reconnects), so the request fails at once.
// libcups does not bound every wait itself (a lookup of a queue falls back to
// other requests of its own).
class CupsDeadline {
public:
    explicit CupsDeadline(http_t* http)
        : watcher_([this, http] {
              std::unique_lock<std::mutex> lock(m_);
              if (cv_.wait_for(lock, std::chrono::milliseconds(kCupsTimeoutMs), [this] { return done_; }))
                  return;
              expired_ = true;
              do {
                  const int fd = httpGetFd(http);
                  if (fd >= 0)
                      ::shutdown(fd, SHUT_RDWR);
              } while (!cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; }));
          })
    {
    }
    ~CupsDeadline()
    {
        {
            std::lock_guard<std::mutex> lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        watcher_.join();
    }
    CupsDeadline(const CupsDeadline&) = delete;
    CupsDeadline& operator=(const CupsDeadline&) = delete;

    bool expired()
    {
        std::lock_guard<std::mutex> lock(m_);
        return expired_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    bool expired_ = false;
    std::thread watcher_;
};

Http connectCups(std::string& error)
{
    const char* server = cupsServer();
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kCupsTimeoutMs, nullptr);
    if (!http) {
        // errno is not kept by the failed connect: the server's name says enough.
        error = kNoServer + " (" + (server ? server : "") + ")";
        return nullptr;
    }
    // The callback answers 0: a reply that does not come within the time-out fails the request.
    httpSetTimeout(http, kCupsTimeoutMs / 1000.0, [](http_t*, void*) { return 0; }, nullptr);
    return Http(http);
}

// A failed request: the server's own refusal, or that it did not answer.
std::string cupsReason(const std::string& queue, bool expired)
{
    const char* text = cupsLastErrorString();
    if (expired)
        return queue + ": " + kNoServer + ": no answer within " + std::to_string(kCupsTimeoutMs / 1000) + " s";
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
        status == IPP_STATUS_ERROR_TIMEOUT)
        return queue + ": " + kNoServer + ": " + (text ? text : "");
    return queue + ": " + (text ? text : "");
}

// A server that gave no answer: it timed out, or the request failed as it was sent.
std::string noAnswer(bool expired)
{
    return kNoServer + ": " +
        (expired ? "no answer within " + std::to_string(kCupsTimeoutMs / 1000) + " s" : std::string(cupsLastErrorString()));
}

// One raw job on a CUPS queue: create, send as one document, finish.
class CupsPort : public Port {
public:
    CupsPort(std::string queue, Http http) : queue_(std::move(queue)), http_(std::move(http)) {}
    ~CupsPort() override
    {
        if (inDoc_)
            abortDoc();
    }

    bool startDoc(const std::string& jobName) override
    {
        CupsDeadline deadline(http_.get());
        jobId_ = cupsCreateJob(http_.get(), queue_.c_str(), jobName.c_str(), 0, nullptr);
        if (jobId_ == 0)
            return fail(cupsReason(queue_, deadline.expired()));
        if (cupsStartDocument(http_.get(), queue_.c_str(), jobId_, jobName.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            const std::string reason = cupsReason(queue_, deadline.expired());
            if (!deadline.expired())
                cupsCancelJob2(http_.get(), queue_.c_str(), jobId_, 0);
            return fail(reason);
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
        CupsDeadline deadline(http_.get());
        if (cupsWriteRequestData(http_.get(), data, size) != HTTP_STATUS_CONTINUE)
            return fail(cupsReason(queue_, deadline.expired()));
        return true;
    }
    bool endDoc() override
    {
        if (!inDoc_)
            return fail(queue_ + ": no document");
        inDoc_ = false;
        CupsDeadline deadline(http_.get());
        if (cupsFinishDocument(http_.get(), queue_.c_str()) > IPP_STATUS_OK_CONFLICTING)
            return fail(cupsReason(queue_, deadline.expired()));
        return true;
    }
    void abortDoc() override
    {
        if (jobId_ == 0)
            return;
        CupsDeadline deadline(http_.get());
        if (inDoc_) {
            inDoc_ = false;
            cupsFinishDocument(http_.get(), queue_.c_str());
        }
        if (!deadline.expired())
            cupsCancelJob2(http_.get(), queue_.c_str(), jobId_, 0);
    }

private:
    std::string queue_;
    Http http_;
    int jobId_ = 0;
    bool inDoc_ = false;
};

std::unique_ptr<Port> openCups(const std::string& printer, std::string& error)
{
    Http http = connectCups(error);
    if (!http)
        return nullptr;
    // The queue must exist before a job is created on it: one request for
    // its state, whose answer tells a missing queue from a silent server.
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     printer.c_str());
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
    ipp_t* response = nullptr;
    bool expired = false;
    {
        CupsDeadline deadline(http.get());
        response = cupsDoRequest(http.get(), request, "/");
        expired = deadline.expired();
    }
    const ipp_status_t status = cupsLastError();
    ippDelete(response);
    if (response && status == IPP_STATUS_ERROR_NOT_FOUND) {
        error = printer + ": printer not found";
        return nullptr;
    }
    if (!response || status > IPP_STATUS_OK_CONFLICTING) {
        error = response ? cupsReason(printer, false) : printer + ": " + noAnswer(expired);
        return nullptr;
    }
    return std::make_unique<CupsPort>(printer, std::move(http));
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

bool checkPrintServer(std::string& error)
{
    error.clear();
    Http http = connectCups(error);
    if (!http)
        return false;
    ipp_t* response = nullptr;
    bool expired = false;
    {
        CupsDeadline deadline(http.get());
        // Any answer will do, "no default printer" included.
        response = cupsDoRequest(http.get(), ippNewRequest(IPP_OP_CUPS_GET_DEFAULT), "/");
        expired = deadline.expired();
    }
    ippDelete(response);
    // A refusal (a login asked for, say) is an answer too.
    const ipp_status_t status = cupsLastError();
    if (response || (!expired && status != IPP_STATUS_ERROR_SERVICE_UNAVAILABLE && status != IPP_STATUS_ERROR_INTERNAL &&
                     status != IPP_STATUS_ERROR_TIMEOUT))
        return true;
    error = noAnswer(expired);
    return false;
}

void setPortFactory(PortFactory f)
{
    factory() = std::move(f);
}

} // namespace rawprint
