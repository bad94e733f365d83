#include "CancelWatch.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace net {

CancelWatch::CancelWatch(const std::atomic<bool>* cancel) : cancel_(cancel)
{
    if (cancel_)
        watcher_ = std::thread([this] { watch(); });
}

CancelWatch::~CancelWatch()
{
    {
        std::lock_guard<std::mutex> lock(m_);
        stop_ = true;
    }
    cv_.notify_all();
    if (watcher_.joinable())
        watcher_.join();
}

void CancelWatch::attach(CURL* curl)
{
    curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, &CancelWatch::opened);
    curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, this);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETFUNCTION, &CancelWatch::closed);
    curl_easy_setopt(curl, CURLOPT_CLOSESOCKETDATA, this);
}

void CancelWatch::shutdownAll()
{
    std::lock_guard<std::mutex> lock(m_);
    for (curl_socket_t fd : sockets_)
        ::shutdown(fd, SHUT_RDWR);
}

int CancelWatch::opened(void* self, curl_socket_t fd, curlsocktype)
{
    auto* w = static_cast<CancelWatch*>(self);
    std::lock_guard<std::mutex> lock(w->m_);
    if (w->cancelled())
        return CURL_SOCKOPT_ERROR;
    w->sockets_.push_back(fd);
    return CURL_SOCKOPT_OK;
}

int CancelWatch::closed(void* self, curl_socket_t fd)
{
    auto* w = static_cast<CancelWatch*>(self);
    // Closed under the lock: the watcher never shuts down a number the
    // system has already given to another file.
    std::lock_guard<std::mutex> lock(w->m_);
    w->sockets_.erase(std::remove(w->sockets_.begin(), w->sockets_.end(), fd), w->sockets_.end());
    return ::close(fd);
}

void CancelWatch::watch()
{
    std::unique_lock<std::mutex> lock(m_);
    while (!stop_) {
        if (cancel_->load()) {
            for (curl_socket_t fd : sockets_)
                ::shutdown(fd, SHUT_RDWR);
            // Sockets opened later are refused by opened(); ones still open
            // are shut again should the transfer go on using them.
        }
        cv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
    }
}

} // namespace net
