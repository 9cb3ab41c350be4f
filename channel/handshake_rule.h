// Which WebSocket handshakes open the game channel. The channel can end the launcher (any
// served connection's close does) and open pay windows over the game, so only the game
// may open it. Browsers let any web page open a WebSocket to 127.0.0.1 and say where the
// page came from in the Origin header, which a page cannot forge; the game's native client
// sends none. A game whose client is itself a web page (an embedded browser) connects
// with its site's Origin, which is one of the platform's own sites; and where the system
// tells which process owns the peer's socket, a socket of the game's own processes is
// served whatever Origin it sends.
//
// Pure functions: the server (web_socket_server.*) asks them, the owner is looked up by
// the Windows side (peer_owner.*, tcp_table_win32.*).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace TamsuSdk {

/// A site whose pages may open the channel: an http or https scheme and a host, both in
/// lower case ("https", "api.platform.example"; an IPv6 host keeps its brackets).
struct WebSite {
  std::string scheme;
  std::string host;
};

/// The site of an http(s) address or origin: its scheme and host, lower-cased, any port,
/// path, query or fragment dropped. Nothing for other schemes, user information
/// ("http://a@b"), an empty or malformed host or port, or text that is not an address.
std::optional<WebSite> SiteOfAddress(const std::string& address);

/// Which process owns the peer's end of a connection, as far as the system tells.
enum class PeerOwner {
  kUnknown,       ///< the system does not say (Wine answers 0 for every socket)
  kGame,          ///< the started game or one of the processes it started
  kOtherProcess,  ///< another program of this machine (a browser, ...)
};

/// The owner as the server learns it: who, and the process id where the system named one.
struct PeerOwnerAnswer {
  PeerOwner owner = PeerOwner::kUnknown;
  std::uint32_t process = 0;
};

/// What the server knows of a handshake when it decides.
struct Handshake {
  /// The request target: path and query as the client sent them.
  std::string resource;
  /// False when the request carried no Origin header at all.
  bool hasOrigin = false;
  std::string origin;
  PeerOwner owner = PeerOwner::kUnknown;
};

enum class HandshakeVerdict {
  kServed,
  kNotTheChannel,  ///< another resource than the channel's path: 404
  kOriginRefused,  ///< an Origin the channel does not serve: 403
};

/// Whether the Origin alone lets a handshake in: no Origin (the game's native client);
/// an http(s) origin on a loopback host (localhost, 127.0.0.0/8, [::1]); an https origin
/// of a host in `platformSites`, or an http one where that site itself is http. Refused:
/// "null" (a sandboxed frame of any site, a local file), every other scheme (file:,
/// browser extensions), other hosts, and an Origin that cannot be read.
bool IsOriginServed(bool hasOrigin, const std::string& origin,
                    const std::vector<WebSite>& platformSites);

/// The whole decision: the channel's exact path first, then the Origin, and a peer the
/// system names as one of the game's processes is served whatever its Origin.
HandshakeVerdict JudgeHandshake(const Handshake& handshake, const std::string& channelPath,
                                const std::vector<WebSite>& platformSites);

}  // namespace TamsuSdk
