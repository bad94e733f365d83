#pragma once
// Caps the size any file of this process may grow to, as a full disk does:
// a write past it fails with EFBIG (SIGXFSZ ignored, so the process lives
// on). Lifted again at the end of the scope.

#include <csignal>

#include <sys/resource.h>

namespace testsupport {

class FileSizeCap {
public:
    explicit FileSizeCap(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit r = saved_;
        r.rlim_cur = bytes;
        applied_ = setrlimit(RLIMIT_FSIZE, &r) == 0;
    }
    ~FileSizeCap()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeCap(const FileSizeCap&) = delete;
    FileSizeCap& operator=(const FileSizeCap&) = delete;

    bool applied() const { return applied_; }

private:
    rlimit saved_{};
    bool applied_ = false;
    void (*previousHandler_)(int) = SIG_DFL;
};

} // namespace testsupport
