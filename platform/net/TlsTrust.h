#pragma once
// Which certificate authorities the TLS connections of the network layer
// trust. The program itself never sets this: it uses the system's store.
// Tests point it at a throwaway authority made at test time, so that their
// loopback servers are verified exactly like real ones (verification of the
// peer and of its host name is never switched off).

#include <string>

namespace net {

// A PEM file of trusted authorities used instead of the system store; an
// empty path restores the system store.
void setTrustedCaBundle(const std::string& pemPath);
std::string trustedCaBundle();

} // namespace net
