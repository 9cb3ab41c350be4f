// Who may talk to the launcher over the game channel: the game runs on the same machine
// and connects to 127.0.0.1, so only loopback peers are served. Anyone else on the network
// could otherwise drive the launcher (open pay pages, end it).
#pragma once

#include <asio/ip/address.hpp>

namespace TamsuSdk {

/// Whether a peer at `address` is on this machine's loopback interface: 127.0.0.0/8 or ::1,
/// also when an IPv4 address arrives mapped into IPv6 (as a dual-stack socket reports it).
bool IsLoopbackPeer(const asio::ip::address& address);

}  // namespace TamsuSdk
