#pragma once
// Makes a cancel flag take effect at once in every phase of a libcurl
// transfer, also where libcurl runs no progress callback (connecting, the
// TLS handshake, a reply wait, the closing QUIT inside curl_easy_cleanup):
// a watcher thread shuts the transfer's sockets down as soon as the flag is
// set, so every wait on them ends. A socket opened after that is refused.

#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace net {

class CancelWatch {
public:
    // cancel may be nullptr: then only the socket bookkeeping is done.
    explicit CancelWatch(const std::atomic<bool>* cancel);
    ~CancelWatch();
    CancelWatch(const CancelWatch&) = delete;
    CancelWatch& operator=(const CancelWatch&) = delete;

    // Installs the socket callbacks on a handle; the watch must outlive the
    // handle's cleanup.
    void attach(CURL* curl);
    // Shuts every socket of the transfer down now (no more waits on them).
    void shutdownAll();
    // The flag was set while the transfer ran.
    bool cancelled() const { return cancel_ && cancel_->load(); }

private:
    static int opened(void* self, curl_socket_t fd, curlsocktype purpose);
    static int closed(void* self, curl_socket_t fd);
    void watch();

    const std::atomic<bool>* cancel_;
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<curl_socket_t> sockets_;
    bool stop_ = false;
    std::thread watcher_;
};

} // namespace net
