#include "TlsTrust.h"

#include <mutex>

namespace net {

namespace {
std::mutex mutex;
std::string bundle;
} // namespace

void setTrustedCaBundle(const std::string& pemPath)
{
    std::lock_guard lock(mutex);
    bundle = pemPath;
}

std::string trustedCaBundle()
{
    std::lock_guard lock(mutex);
    return bundle;
}

} // namespace net
