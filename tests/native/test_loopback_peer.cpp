// Which peers the game channel serves: only those on the loopback interface, whichever
// way the dual-stack listening socket reports their address, and no web page from
// elsewhere that a browser on this machine lets open a WebSocket to it.
#include <gtest/gtest.h>

#include "channel/loopback_peer.h"
#include "channel/origin_rule.h"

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

TEST(OriginRule, OnlyTheGameAndPagesOfThisMachineAreServed) {
  const struct {
    bool hasOrigin;
    const char* origin;
    bool allowed;
  } cases[] = {
      {false, "", true},  // the game's own client sends no Origin
      {true, "null", true},
      {true, "NULL", true},
      {true, "http://127.0.0.1", true},
      {true, "http://127.0.0.1:8080", true},
      {true, "https://127.8.9.10", true},
      {true, "http://localhost", true},
      {true, "HTTP://LOCALHOST:3000", true},
      {true, "http://[::1]:66", true},
      {true, "file://", true},  // not a web page from elsewhere
      {true, "https://example.org", false},
      {true, "http://localhost.example.org", false},
      {true, "http://127.0.0.1.example.org", false},
      {true, "http://127.0.0.1@example.org", false},
      {true, "http://128.0.0.1", false},
      {true, "http://127.0.0", false},
      {true, "http://127.0.0.256", false},
      {true, "http://[::2]", false},
      {true, "http://example.org:66/", false},
      {true, "http://127.0.0.1:", false},
      {true, "http://", false},
      {true, "", false},  // present but empty: no origin a browser sends
      {true, "127.0.0.1", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TamsuSdk::IsOriginAllowed(c.hasOrigin, c.origin), c.allowed)
        << (c.hasOrigin ? c.origin : "(no Origin header)");
  }
}

}  // namespace
