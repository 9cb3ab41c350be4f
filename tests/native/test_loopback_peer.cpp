// Which peers the game channel serves: only those on the loopback interface, whichever
// way the dual-stack listening socket reports their address.
#include <gtest/gtest.h>

#include "channel/loopback_peer.h"

namespace {

TEST(LoopbackPeer, OnlyLoopbackAddressesAreServed) {
  const struct {
    const char* address;
    bool loopback;
  } cases[] = {
      {"127.0.0.1", true},
      {"127.255.3.4", true},
      {"::1", true},
      {"::ffff:127.0.0.1", true},  // IPv4 client of the IPv6 socket
      {"::ffff:127.9.9.9", true},
      {"0.0.0.0", false},
      {"192.0.2.2", false},
      {"10.1.2.3", false},
      {"128.0.0.1", false},
      {"::", false},
      {"::2", false},
      {"fe80::1", false},
      {"fd00::2", false},
      {"::ffff:198.18.66.2", false},
      {"::ffff:0.0.0.0", false},
      {"::127.0.0.1", false},  // the old "IPv4-compatible" form is not a mapped address
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(TamsuSdk::IsLoopbackPeer(asio::ip::make_address(c.address)), c.loopback);
  }
}

}  // namespace
