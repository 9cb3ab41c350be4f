// Which peers the game channel serves: only those on the loopback interface, whichever
// way the dual-stack listening socket reports their address; only handshakes for the
// channel's path; and no web page a browser on this machine lets open a WebSocket to it,
// but the game's own client, the platform's pages and a socket of the game's processes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "channel/handshake_rule.h"
#include "channel/loopback_peer.h"
#include "channel/peer_owner.h"
#include "channel/web_socket_server.h"
#include "launcher_config.h"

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

const std::vector<TamsuSdk::WebSite> kPlatform = {{"https", "api.platform.example"},
                                                  {"http", "plain.platform.example"}};

TEST(HandshakeRule, OriginsByOwner) {
  using TamsuSdk::PeerOwner;
  constexpr bool kServed = true;
  constexpr bool kRefused = false;
  // Each origin with what the rule decides when the system names no owner (Wine, or a
  // table that cannot be read), names another program, or names one of the game's.
  const struct {
    bool hasOrigin;
    const char* origin;
    bool unknown;
    bool other;
    bool game;
  } cases[] = {
      {false, "", kServed, kServed, kServed},  // the game's native client sends no Origin
      {true, "http://127.0.0.1", kServed, kServed, kServed},
      {true, "http://127.0.0.1:8080", kServed, kServed, kServed},
      {true, "https://127.8.9.10", kServed, kServed, kServed},
      {true, "http://localhost", kServed, kServed, kServed},
      {true, "HTTP://LOCALHOST:3000", kServed, kServed, kServed},
      {true, "http://[::1]:66", kServed, kServed, kServed},
      // The platform's own pages: a game client that is a web page of the platform.
      {true, "https://api.platform.example", kServed, kServed, kServed},
      {true, "https://API.Platform.Example:8443", kServed, kServed, kServed},
      {true, "https://plain.platform.example", kServed, kServed, kServed},
      {true, "http://plain.platform.example:8080", kServed, kServed, kServed},
      // The platform is reached over https: a plain-http page of its host is anyone's.
      {true, "http://api.platform.example", kRefused, kRefused, kServed},
      // Any site can make a sandboxed frame, whose Origin is "null"; a local file too.
      {true, "null", kRefused, kRefused, kServed},
      {true, "NULL", kRefused, kRefused, kServed},
      {true, "file://", kRefused, kRefused, kServed},
      {true, "chrome-extension://abcdefghijklmnop", kRefused, kRefused, kServed},
      {true, "moz-extension://1b2c3d4e-0000-4000-8000-1234567890ab", kRefused, kRefused, kServed},
      {true, "https://evil.example", kRefused, kRefused, kServed},
      {true, "https://platform.example", kRefused, kRefused, kServed},
      {true, "https://api.platform.example.evil.example", kRefused, kRefused, kServed},
      {true, "https://evil-api.platform.example", kRefused, kRefused, kServed},
      {true, "http://localhost.example.org", kRefused, kRefused, kServed},
      {true, "http://127.0.0.1.example.org", kRefused, kRefused, kServed},
      {true, "http://127.0.0.1@example.org", kRefused, kRefused, kServed},
      {true, "https://api.platform.example@evil.example", kRefused, kRefused, kServed},
      {true, "http://128.0.0.1", kRefused, kRefused, kServed},
      {true, "http://127.0.0", kRefused, kRefused, kServed},
      {true, "http://127.0.0.256", kRefused, kRefused, kServed},
      {true, "http://[::2]", kRefused, kRefused, kServed},
      // Not an origin a browser writes: unreadable, refused.
      {true, "https://api.platform.example/", kRefused, kRefused, kServed},
      {true, "https://api.platform.example/login", kRefused, kRefused, kServed},
      {true, "http://127.0.0.1:", kRefused, kRefused, kServed},
      {true, "http://127.0.0.1:99999x", kRefused, kRefused, kServed},
      {true, "http://", kRefused, kRefused, kServed},
      {true, "https://a b", kRefused, kRefused, kServed},
      {true, "https://api.platform.example, https://evil.example", kRefused, kRefused, kServed},
      {true, "", kRefused, kRefused, kServed},  // present but empty
      {true, "127.0.0.1", kRefused, kRefused, kServed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.hasOrigin ? c.origin : "(no Origin header)");
    const std::pair<PeerOwner, bool> byOwner[] = {{PeerOwner::kUnknown, c.unknown},
                                                  {PeerOwner::kOtherProcess, c.other},
                                                  {PeerOwner::kGame, c.game}};
    for (const auto& [owner, served] : byOwner) {
      TamsuSdk::Handshake handshake;
      handshake.resource = "/quav/brisol";
      handshake.hasOrigin = c.hasOrigin;
      handshake.origin = c.origin;
      handshake.owner = owner;
      EXPECT_EQ(
          TamsuSdk::JudgeHandshake(handshake, "/quav/brisol", kPlatform),
          served ? TamsuSdk::HandshakeVerdict::kServed : TamsuSdk::HandshakeVerdict::kOriginRefused)
          << "owner " << static_cast<int>(owner);
    }
  }
}

TEST(HandshakeRule, OnlyTheChannelsPathIsServedWhoeverAsks) {
  for (const char* resource : {"/", "", "/quav", "/quav/brisol/", "/quav/brisol?x=1",
                               "/QUAV/BRISOL", "/quav/brisol#", "//quav/brisol"}) {
    for (TamsuSdk::PeerOwner owner : {TamsuSdk::PeerOwner::kUnknown, TamsuSdk::PeerOwner::kGame}) {
      TamsuSdk::Handshake handshake;
      handshake.resource = resource;
      handshake.owner = owner;  // no Origin: the game's own client
      EXPECT_EQ(TamsuSdk::JudgeHandshake(handshake, "/quav/brisol", kPlatform),
                TamsuSdk::HandshakeVerdict::kNotTheChannel)
          << resource;
    }
  }
}

TEST(HandshakeRule, SitesOfAddresses) {
  const struct {
    const char* address;
    const char* scheme;  // null: no site
    const char* host;
  } cases[] = {
      {"http://127.0.0.1:18080", "http", "127.0.0.1"},
      {"https://API.Platform.example/web-sdk/?a=1", "https", "api.platform.example"},
      {"https://[::1]:8443/x", "https", "[::1]"},
      {"ftp://platform.example/", nullptr, nullptr},
      {"https://user@platform.example/", nullptr, nullptr},
      {"https:///path", nullptr, nullptr},
      {"platform.example", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto site = TamsuSdk::SiteOfAddress(c.address);
    ASSERT_EQ(site.has_value(), c.scheme != nullptr);
    if (!site) continue;
    EXPECT_EQ(site->scheme, c.scheme);
    EXPECT_EQ(site->host, c.host);
  }
}

TEST(HandshakeRule, TheServerServesThePlatformsBuildTimeSites) {
  // Every build-time address of the platform (web service, web SDK with the login and pay
  // pages) is a site the launcher's channel serves, whatever the deployment sets.
  const std::vector<TamsuSdk::WebSite>& served =
      TamsuSdk::WebSocketServer::Instance().platformSites;
  for (const char* address : config::kPlatformAddresses) {
    SCOPED_TRACE(address);
    const auto site = TamsuSdk::SiteOfAddress(address);
    ASSERT_TRUE(site);
    EXPECT_TRUE(std::any_of(served.begin(), served.end(), [&](const TamsuSdk::WebSite& s) {
      return s.scheme == site->scheme && s.host == site->host;
    }));
  }
  EXPECT_NE(std::find(std::begin(config::kPlatformAddresses), std::end(config::kPlatformAddresses),
                      config::kWebSdkBaseUrl),
            std::end(config::kPlatformAddresses));
}

TEST(PeerOwner, FoundByTheConnectionsClientRow) {
  using TamsuSdk::PeerOwner;
  constexpr std::uint32_t kLoopback = 0x7f000001;
  const TamsuSdk::TcpEndpoint server{kLoopback, 66};
  const TamsuSdk::TcpEndpoint gamePeer{kLoopback, 50001};
  const TamsuSdk::TcpEndpoint browserPeer{kLoopback, 50002};
  const TamsuSdk::TcpEndpoint silentPeer{kLoopback, 50003};
  const TamsuSdk::TcpEndpoint childPeer{kLoopback, 50004};
  constexpr std::uint32_t kLauncher = 100;
  const std::set<std::uint32_t> game = {200, 201};  // the started game and its client
  const std::vector<TamsuSdk::TcpConnectionRow> table = {
      {server, {0, 0}, kLauncher},  // the listening socket
      // The server's own end of each connection, owned by the launcher: never the peer.
      {server, gamePeer, kLauncher},
      {server, browserPeer, kLauncher},
      {server, childPeer, kLauncher},
      // An old connection of the same ports waiting out its close names no process.
      {browserPeer, server, 0},
      {gamePeer, server, 200},
      {browserPeer, server, 300},
      {silentPeer, server, 0},  // the system does not say (Wine: every row)
      {childPeer, server, 201},
      {gamePeer, {kLoopback, 67}, 300},  // same client port, another server port
  };
  const auto isGame = [&](std::uint32_t process) { return game.count(process) != 0; };
  const struct {
    TamsuSdk::TcpEndpoint peer;
    PeerOwner owner;
    std::uint32_t process;
  } cases[] = {
      {gamePeer, PeerOwner::kGame, 200},
      {childPeer, PeerOwner::kGame, 201},
      {browserPeer, PeerOwner::kOtherProcess, 300},
      {silentPeer, PeerOwner::kUnknown, 0},
      {{kLoopback, 50009}, PeerOwner::kUnknown, 0},  // no row at all
      {{0x7f000002, 50001}, PeerOwner::kUnknown, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.peer.port);
    const TamsuSdk::PeerOwnerAnswer answer = TamsuSdk::FindPeerOwner(table, c.peer, server, isGame);
    EXPECT_EQ(answer.owner, c.owner);
    EXPECT_EQ(answer.process, c.process);
  }
  // A table nobody could read gives no answer.
  EXPECT_EQ(TamsuSdk::FindPeerOwner({}, gamePeer, server, isGame).owner, PeerOwner::kUnknown);
}

}  // namespace
