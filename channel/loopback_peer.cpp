/*
 * Tells whether a peer is on loopback, unwrapping an IPv4-mapped IPv6 address so 127.x.x.x counts.
 */
#include "channel/loopback_peer.h"

namespace TamsuSdk {

bool IsLoopbackPeer(const asio::ip::address& address) {
  if (address.is_v4()) return address.to_v4().is_loopback();
  const asio::ip::address_v6 v6 = address.to_v6();
  if (v6.is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, v6).is_loopback();
  return v6.is_loopback();
}

}  // namespace TamsuSdk
