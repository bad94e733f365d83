#include "RawPort.h"

#include <cups/cups.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>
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
// A whole job, from its creation to the server's answer to its document.
constexpr int kCupsJobMs = 30000;
// What one answer of the print server may bring (a list of printers is a few KB).
constexpr long long kMaxAnswerBytes = 64LL << 20;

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

// What bounds the waits of one job or look-up beyond each request's own 5 s:
// its end, and a flag that asks it to stop (the user's Esc or Close).
struct JobBounds {
    std::chrono::steady_clock::time_point end = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* cancel = nullptr;
};

JobBounds boundsFor(int ms, const std::atomic<bool>* cancel)
{
    return JobBounds{std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), cancel};
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

// Why a wait was ended from outside.
enum class Ended { No, Request, Job, Cancelled, TooLarge };

std::string endedReason(Ended e)
{
    switch (e) {
    case Ended::Request:
        return kNoServer + ": no answer within " + std::to_string(kCupsTimeoutMs / 1000) + " s";
    case Ended::Job:
        return kNoServer + ": the job was not taken within " + std::to_string(kCupsJobMs / 1000) + " s";
    case Ended::Cancelled:
        return "stopped";
    case Ended::TooLarge:
        return kNoServer + ": its answer passed " + std::to_string(kMaxAnswerBytes >> 20) + " MB";
    case Ended::No:
        break;
    }
    return {};
}

// Bytes a TCP socket has received so far (the kernel's count, which the C
// library's struct tcp_info stops short of); -1 for any other socket.
long long bytesReceived(int fd)
{
    struct {
        tcp_info base;
        std::uint64_t pacingRate, maxPacingRate, bytesAcked, bytesReceived;
    } info{};
    socklen_t len = sizeof info;
    if (fd < 0 || ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(decltype(info), bytesReceived) + sizeof info.bytesReceived)
        return -1;
    return static_cast<long long>(info.bytesReceived);
}

// Bounds one request on a connection: past 5 s, past the job's end or once
// the job is cancelled the connection's socket is shut (again whenever
// libcups reconnects), so the request fails at once.
class CupsDeadline {
public:
    explicit CupsDeadline(http_t* http, const JobBounds& job = {})
    {
        const auto requestEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCupsTimeoutMs);
        const auto end = std::min(requestEnd, job.end);
        const Ended why = job.end < requestEnd ? Ended::Job : Ended::Request;
        const std::atomic<bool>* cancel = job.cancel;
        watcher_ = std::thread([this, http, end, why, cancel] {
            int countedFd = -2;
            long long start = -1;
            std::unique_lock<std::mutex> lock(m_);
            for (;;) {
                if (done_)
                    return;
                if (cancelled(cancel)) {
                    ended_ = Ended::Cancelled;
                    break;
                }
                const auto now = std::chrono::steady_clock::now();
                if (now >= end) {
                    ended_ = why;
                    break;
                }
                // An answer without end (libcups keeps all of it): a server over TCP gets so much.
                const int fd = httpGetFd(http);
                const long long got = bytesReceived(fd);
                if (fd != countedFd) {
                    countedFd = fd;
                    start = got;
                } else if (got >= 0 && start >= 0 && got - start > kMaxAnswerBytes) {
                    ended_ = Ended::TooLarge;
                    break;
                }
                cv_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
            }
            do {
                const int fd = httpGetFd(http);
                if (fd >= 0)
                    ::shutdown(fd, SHUT_RDWR);
            } while (!cv_.wait_for(lock, std::chrono::milliseconds(50), [this] { return done_; }));
        });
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

    Ended ended()
    {
        std::lock_guard<std::mutex> lock(m_);
        return ended_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    Ended ended_ = Ended::No;
    std::thread watcher_;
};

Http connectCups(std::string& error, const std::atomic<bool>* cancel = nullptr)
{
    const char* server = cupsServer();
    // libcups polls an int of ours while it connects: the job's cancel flag is copied into it.
    int stop = 0;
    std::mutex m;
    std::condition_variable cv;
    bool connected = false;
    std::thread mirror;
    if (cancel)
        mirror = std::thread([&] {
            std::unique_lock<std::mutex> lock(m);
            while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return connected; }))
                if (cancel->load())
                    std::atomic_ref<int>(stop).store(1);
        });
    http_t* http = httpConnect2(server, ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, kCupsTimeoutMs, &stop);
    if (mirror.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m);
            connected = true;
        }
        cv.notify_all();
        mirror.join();
    }
    if (!http) {
        // errno is not kept by the failed connect: the server's name says enough.
        error = cancelled(cancel) ? std::string("stopped") : kNoServer + " (" + (server ? server : "") + ")";
        return nullptr;
    }
    // The callback answers 0: a reply that does not come within the time-out fails the request.
    httpSetTimeout(http, kCupsTimeoutMs / 1000.0, [](http_t*, void*) { return 0; }, nullptr);
    return Http(http);
}

bool serverTrouble(ipp_status_t status)
{
    return status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE || status == IPP_STATUS_ERROR_INTERNAL ||
        status == IPP_STATUS_ERROR_TIMEOUT;
}

// A request that failed with no bound ending it: the server's refusal, or
// what ended the connection. Never the status of an earlier request: libcups
// keeps the last one it saw, "successful-ok" included, when a write fails.
std::string failure(http_t* http, ipp_t* response)
{
    if (response) {
        const ipp_status_t status = ippGetStatusCode(response);
        if (status == IPP_STATUS_ERROR_NOT_FOUND)
            return "printer not found";
        ipp_attribute_t* msg = ippFindAttribute(response, "status-message", IPP_TAG_TEXT);
        const char* text = msg ? ippGetString(msg, 0, nullptr) : nullptr;
        const std::string reason = text && *text ? text : ippErrorString(status);
        return serverTrouble(status) ? kNoServer + ": " + reason : reason;
    }
    if (const int err = httpError(http); err != 0)
        return kNoServer + ": " + std::strerror(err);
    const ipp_status_t last = cupsLastError();
    if (last > IPP_STATUS_OK_CONFLICTING) {
        const char* text = cupsLastErrorString();
        const std::string reason = text && *text ? text : ippErrorString(last);
        return serverTrouble(last) ? kNoServer + ": " + reason : reason;
    }
    return kNoServer + ": the connection ended before its answer";
}

bool answered(ipp_t* response)
{
    return response && ippGetStatusCode(response) <= IPP_STATUS_OK_CONFLICTING;
}

std::string printerUri(const std::string& queue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(), "/printers/%s",
                     queue.c_str());
    return uri;
}

// One request and its answer under the bounds; the answer or null.
ipp_t* ask(http_t* http, ipp_t* request, const JobBounds& bounds, Ended& ended)
{
    CupsDeadline deadline(http, bounds);
    ipp_t* response = cupsDoRequest(http, request, "/");
    ended = deadline.ended();
    return response;
}

// Create-Job: one request (cupsCreateJob would make three under one bound).
// The job's number, or 0 with the reason.
int createJob(http_t* http, const std::string& queue, const std::string& title, int copies, const JobBounds& bounds,
              std::string& error, Ended& ended)
{
    const std::string uri = printerUri(queue);
    ipp_t* request = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.c_str());
    if (copies > 1)
        ippAddInteger(request, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", copies);
    ipp_t* response = ask(http, request, bounds, ended);
    int id = 0;
    if (ended == Ended::No && answered(response))
        if (ipp_attribute_t* a = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER))
            id = ippGetInteger(a, 0);
    if (id <= 0)
        error = queue + ": " +
            (ended != Ended::No ? endedReason(ended)
                                : answered(response) ? std::string("the print server gave the job no number")
                                                     : failure(http, response));
    ippDelete(response);
    return id;
}

// Cancel-Job for a job that will not be completed; its own 5 s.
void cancelJob(http_t* http, const std::string& queue, int jobId)
{
    const std::string uri = printerUri(queue);
    ipp_t* request = ippNewRequest(IPP_OP_CANCEL_JOB);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    Ended ended = Ended::No;
    ippDelete(ask(http, request, {}, ended));
}

// Cancel-Job on a connection of its own, for a job whose connection a bound
// has cut: a job the program reports as not printed must not print later.
// 5 s to connect, 5 s for the answer.
void withdrawJob(const std::string& queue, int jobId)
{
    std::string ignored;
    if (Http http = connectCups(ignored))
        cancelJob(http.get(), queue, jobId);
}

// The one document of a job (Send-Document): started, written in pieces,
// then the server's answer, which must take the job. Every step is bounded
// by 5 s and the job's end.
class DocumentSend {
public:
    DocumentSend(http_t* http, std::string queue, const JobBounds& bounds)
        : http_(http), queue_(std::move(queue)), bounds_(bounds)
    {
    }

    Ended ended() const { return ended_; }
    bool open() const { return open_; }

    bool start(int jobId, const char* format, std::string& error)
    {
        const std::string uri = printerUri(queue_);
        ipp_t* request = ippNewRequest(IPP_OP_SEND_DOCUMENT);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
        ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
        ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
        http_status_t status;
        {
            CupsDeadline deadline(http_, bounds_);
            status = cupsSendRequest(http_, request, "/", CUPS_LENGTH_VARIABLE);
            ended_ = deadline.ended();
        }
        ippDelete(request);
        if (ended_ != Ended::No || status != HTTP_STATUS_CONTINUE)
            return failed(nullptr, error);
        open_ = true;
        return true;
    }
    bool write(const char* data, std::size_t size, std::string& error)
    {
        constexpr std::size_t kPiece = 64 * 1024;
        while (size > 0) {
            const std::size_t n = std::min(size, kPiece);
            http_status_t status;
            {
                CupsDeadline deadline(http_, bounds_);
                status = cupsWriteRequestData(http_, data, n);
                ended_ = deadline.ended();
            }
            if (ended_ != Ended::No || status != HTTP_STATUS_CONTINUE)
                return failed(nullptr, error);
            data += n;
            size -= n;
        }
        return true;
    }
    // Ends the document and reads the server's answer: true only when it
    // came in time and took the job.
    bool finish(std::string& error)
    {
        open_ = false;
        ipp_t* response = nullptr;
        {
            CupsDeadline deadline(http_, bounds_);
            response = cupsGetResponse(http_, "/");
            ended_ = deadline.ended();
        }
        bool ok = ended_ == Ended::No && answered(response);
        if (ok) {
            ipp_attribute_t* state = ippFindAttribute(response, "job-state", IPP_TAG_ENUM);
            const int s = state ? ippGetInteger(state, 0) : 0;
            if (s == IPP_JSTATE_ABORTED || s == IPP_JSTATE_CANCELED) {
                error = queue_ + ": the print server did not take the job (" +
                    (s == IPP_JSTATE_ABORTED ? "aborted" : "canceled") + ")";
                ok = false;
            }
        } else {
            failed(response, error);
        }
        ippDelete(response);
        return ok;
    }

private:
    bool failed(ipp_t* response, std::string& error)
    {
        error = queue_ + ": " + (ended_ != Ended::No ? endedReason(ended_) : failure(http_, response));
        return false;
    }

    http_t* http_;
    std::string queue_;
    JobBounds bounds_;
    Ended ended_ = Ended::No;
    bool open_ = false;
};

// One raw job on a CUPS queue: create, send as one document, finish.
class CupsPort : public Port {
public:
    CupsPort(std::string queue, Http http) : queue_(std::move(queue)), http_(std::move(http)) {}
    ~CupsPort() override
    {
        if (jobId_ != 0 && send_)
            abortDoc();
    }

    bool startDoc(const std::string& jobName) override
    {
        const JobBounds bounds = boundsFor(kCupsJobMs, nullptr);
        std::string error;
        Ended ended = Ended::No;
        jobId_ = createJob(http_.get(), queue_, jobName, 1, bounds, error, ended);
        if (jobId_ == 0)
            return fail(error);
        send_ = std::make_unique<DocumentSend>(http_.get(), queue_, bounds);
        if (!send_->start(jobId_, CUPS_FORMAT_RAW, error)) {
            if (send_->ended() == Ended::No)
                cancelJob(http_.get(), queue_, jobId_);
            else
                withdrawJob(queue_, jobId_);
            send_.reset();
            jobId_ = 0;
            return fail(error);
        }
        return true;
    }
    bool write(const char* data, std::size_t size) override
    {
        if (!send_ || !send_->open())
            return fail(queue_ + ": no document");
        std::string error;
        return send_->write(data, size, error) ? true : fail(error);
    }
    bool endDoc() override
    {
        if (!send_ || !send_->open())
            return fail(queue_ + ": no document");
        std::string error;
        const bool ok = send_->finish(error);
        if (ok) {
            send_.reset();
            jobId_ = 0;
        }
        return ok ? true : fail(error);
    }
    void abortDoc() override
    {
        if (jobId_ == 0 || !send_)
            return;
        std::string ignored;
        if (send_->ended() == Ended::No && send_->open())
            send_->finish(ignored);
        if (send_->ended() == Ended::No)
            cancelJob(http_.get(), queue_, jobId_);
        else
            withdrawJob(queue_, jobId_); // the connection was cut
        send_.reset();
        jobId_ = 0;
    }

private:
    std::string queue_;
    Http http_;
    int jobId_ = 0;
    std::unique_ptr<DocumentSend> send_;
};

std::unique_ptr<Port> openCups(const std::string& printer, std::string& error)
{
    Http http = connectCups(error);
    if (!http)
        return nullptr;
    // The queue must exist before a job is created on it: one request for
    // its state, whose answer tells a missing queue from a silent server.
    const std::string uri = printerUri(printer);
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state");
    Ended ended = Ended::No;
    ipp_t* response = ask(http.get(), request, {}, ended);
    if (!answered(response) || ended != Ended::No) {
        error = printer + ": " + (ended != Ended::No ? endedReason(ended) : failure(http.get(), response));
        ippDelete(response);
        return nullptr;
    }
    ippDelete(response);
    return std::make_unique<CupsPort>(printer, std::move(http));
}

// A text of the print server's for a list: no control bytes, a bounded length.
std::string clean(const char* text, std::size_t max)
{
    std::string out;
    for (const char* p = text ? text : ""; *p && out.size() < max; ++p)
        out += static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F ? ' ' : *p;
    return out;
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

bool listPrinters(std::vector<PrinterInfo>& printers, std::string& defaultPrinter, std::string& error,
                  const std::atomic<bool>* cancel)
{
    printers.clear();
    defaultPrinter.clear();
    error.clear();
    Http http = connectCups(error, cancel);
    if (!http)
        return false;
    const JobBounds bounds{std::chrono::steady_clock::time_point::max(), cancel};
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const kWanted[] = {"printer-name", "printer-info", "printer-location", "printer-state",
                                          "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, kWanted);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    constexpr int kMaxPrinters = 1000;
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "limit", kMaxPrinters);
    Ended ended = Ended::No;
    ipp_t* response = ask(http.get(), request, bounds, ended);
    // A server without printers answers "not found".
    const bool none = ended == Ended::No && response && ippGetStatusCode(response) == IPP_STATUS_ERROR_NOT_FOUND;
    if (!none && (ended != Ended::No || !answered(response))) {
        error = ended != Ended::No ? endedReason(ended) : failure(http.get(), response);
        ippDelete(response);
        return false;
    }
    ipp_attribute_t* a = none ? nullptr : ippFirstAttribute(response);
    while (a && printers.size() < static_cast<std::size_t>(kMaxPrinters)) {
        while (a && ippGetGroupTag(a) != IPP_TAG_PRINTER)
            a = ippNextAttribute(response);
        if (!a)
            break;
        PrinterInfo p;
        for (; a && ippGetGroupTag(a) == IPP_TAG_PRINTER; a = ippNextAttribute(response)) {
            const char* name = ippGetName(a);
            if (!name)
                continue;
            const std::string n = name;
            if (n == "printer-name")
                p.name = clean(ippGetString(a, 0, nullptr), 127);
            else if (n == "printer-info")
                p.info = clean(ippGetString(a, 0, nullptr), 127);
            else if (n == "printer-location")
                p.location = clean(ippGetString(a, 0, nullptr), 127);
            else if (n == "printer-state")
                p.state = ippGetInteger(a, 0);
            else if (n == "printer-is-accepting-jobs")
                p.accepting = ippGetBoolean(a, 0) != 0;
        }
        if (!p.name.empty())
            printers.push_back(std::move(p));
    }
    ippDelete(response);

    // The user's own choice first, then the server's default.
    for (const char* var : {"LPDEST", "PRINTER"}) {
        const char* v = std::getenv(var);
        if (v && *v && std::any_of(printers.begin(), printers.end(), [&](const PrinterInfo& p) { return p.name == v; })) {
            defaultPrinter = v;
            return true;
        }
    }
    ipp_t* askDefault = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
    ippAddString(askDefault, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    response = ask(http.get(), askDefault, bounds, ended);
    if (ended != Ended::No) {
        error = endedReason(ended);
        ippDelete(response);
        return false;
    }
    // No default ("not found") leaves the choice to the user.
    if (answered(response))
        if (ipp_attribute_t* n = ippFindAttribute(response, "printer-name", IPP_TAG_NAME))
            defaultPrinter = clean(ippGetString(n, 0, nullptr), 127);
    ippDelete(response);
    return true;
}

bool printFile(const std::string& printer, const std::string& path, const std::string& format, const std::string& title,
               int copies, std::string& error, const std::atomic<bool>* cancel)
{
    error.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = sysError(path, errno);
        return false;
    }
    struct CloseFd {
        int fd;
        ~CloseFd() { ::close(fd); }
    } closeFd{fd};
    const JobBounds bounds = boundsFor(kCupsJobMs, cancel);
    Http http = connectCups(error, cancel);
    if (!http)
        return false;
    Ended ended = Ended::No;
    const int jobId = createJob(http.get(), printer, clean(title.c_str(), 255), std::clamp(copies, 1, 999), bounds, error,
                                ended);
    if (jobId == 0)
        return false;
    DocumentSend send(http.get(), printer, bounds);
    bool ok = send.start(jobId, format.c_str(), error);
    std::vector<char> buf(64 * 1024);
    while (ok) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = sysError(path, errno);
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ok = send.write(buf.data(), static_cast<std::size_t>(n), error);
    }
    if (ok && send.finish(error))
        return true;
    if (!ok && send.open()) {
        std::string ignored;
        if (send.ended() == Ended::No)
            send.finish(ignored);
    }
    // The job will not be completed, or its answer did not come: it is withdrawn.
    if (send.ended() == Ended::No)
        cancelJob(http.get(), printer, jobId);
    else
        withdrawJob(printer, jobId);
    return false;
}

void setPortFactory(PortFactory f)
{
    factory() = std::move(f);
}

} // namespace rawprint
