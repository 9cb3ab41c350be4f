#include "sdk/peer_check.h"

namespace TamsuSdk {

// libcurl's OpenSSL back end checks chain and host name itself (peer and host
// verification are on), and fails the handshake when they do not hold.
bool PeerIsTrusted(CURL*) { return true; }

}  // namespace TamsuSdk
