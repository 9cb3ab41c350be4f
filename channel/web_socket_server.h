// The launcher's end of the game channel: a local WebSocket server. Only handshakes for
// the channel's path from the game (channel/handshake_rule.h) open a connection; every
// message of an open connection is handed to the owner as narrow text, and served
// connections opening and closing are reported as events. The server never writes to a
// connection.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/text_encoding.h"
#include "channel/handshake_rule.h"

#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

namespace TamsuSdk {

class WebSocketServer {
 public:
  using Endpoint = websocketpp::server<websocketpp::config::asio>;

  /// The one server of the launcher process. Never destroyed: the thread that ran it may
  /// still be leaving the stopped event loop while the process exits.
  static WebSocketServer& Instance();

  /// Configures the endpoint (log channels, handlers, its own event loop); no socket yet.
  WebSocketServer();
  WebSocketServer(const WebSocketServer&) = delete;
  WebSocketServer& operator=(const WebSocketServer&) = delete;

  /// Listens on `port` of the loopback address 127.0.0.1 only (the game dials it there;
  /// nothing off the machine can even connect, and the system's firewall has nothing to
  /// ask the player about) and serves connections from loopback peers, handing on
  /// messages whose request path equals `path`. Blocks until
  /// stop(); returns at once when stop() came first. A port that cannot be listened on,
  /// or a failing event loop, is reported on the debugger output and makes it return.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void run(uint16_t port, std::string path);

  /// Listens as run() does, without serving yet: lets the owner learn before anything
  /// depends on the channel that the port is taken by another program. False, with the
  /// system's reason in *error, when the port cannot be listened on. A later run() serves
  /// this socket (its own arguments are then not used again). Before run(), from the
  /// thread that starts it.
  bool Listen(uint16_t port, std::string path, platform::AnsiText* error);

  /// The port the server listens on once Listen (or run) succeeded (the one the system
  /// chose for port 0), else 0.
  uint16_t ListeningPort();

  /// Asks the event loop to stop: from any thread, at any time, any number of times, also
  /// before run(). A stopped loop stays stopped. Open connections are left as they are.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void stop();

  /// Called with the text of each message on the channel path (code page 936 text, or
  /// the hex dump of a data message). May be empty.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::function<void(platform::Gbk936Text)> msg_callback;
  /// Called when a connection has opened. May be empty.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::function<void()> open_callback;
  /// Called when a served connection has closed, also when it ended without a close
  /// handshake. A refused handshake never opens, so it never closes either.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::function<void()> close_callback;

  /// The platform's own sites, from the build-time addresses: their pages (a game client
  /// that is a web page of the platform) may open the channel. Read on the server's thread.
  std::vector<WebSite> platformSites;
  /// Tells which process owns the peer's end of a connection (`peer` dialled `local`).
  /// Asked only for a handshake the Origin alone would refuse, on the server's thread.
  /// Empty: the owner is never known.
  std::function<PeerOwnerAnswer(const asio::ip::tcp::endpoint& peer,
                                const asio::ip::tcp::endpoint& local)>
      peerOwner;

 private:
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void on_open(const websocketpp::connection_hdl& handle);
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void on_close(const websocketpp::connection_hdl& handle);
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void on_msg_handler(const websocketpp::connection_hdl& handle, const Endpoint::message_ptr& msg);

  /// Closes an accepted connection from a peer off the loopback interface before its
  /// handshake is read (a second line of defence: the listening address admits none).
  void RefuseRemotePeer(const websocketpp::connection_hdl& handle);

  /// Serves a handshake for the channel's path from the game (handshake_rule.h); refuses
  /// another resource with 404 and an Origin that is not served with 403, before the
  /// connection opens, with a debugger line naming what was refused.
  bool AcceptHandshake(const websocketpp::connection_hdl& handle);

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  Endpoint mEndpoint;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string channel_path;
  /// The debugger output has said that the system names no socket owners.
  std::atomic<bool> ownerUnknownTold_{false};
};

}  // namespace TamsuSdk
