// The launcher's end of the game channel: a local WebSocket server. Every message that
// arrives on the channel path is handed to the owner as narrow text, and connections
// opening and closing are reported as events. The server never writes to a connection.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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
  void run(uint16_t port, std::string path);

  /// Listens as run() does, without serving yet: lets the owner learn before anything
  /// depends on the channel that the port is taken by another program. False, with the
  /// system's reason in *error, when the port cannot be listened on. A later run() serves
  /// this socket (its own arguments are then not used again). Before run(), from the
  /// thread that starts it.
  bool Listen(uint16_t port, std::string path, std::string* error);

  /// The port the server listens on once Listen (or run) succeeded (the one the system
  /// chose for port 0), else 0.
  uint16_t ListeningPort();

  /// Asks the event loop to stop: from any thread, at any time, any number of times, also
  /// before run(). A stopped loop stays stopped. Open connections are left as they are.
  void stop();

  /// Called with the text of each message on the channel path (code page 936 text, or
  /// the hex dump of a data message). May be empty.
  std::function<void(std::string)> msg_callback;
  /// Called when a connection has opened. May be empty.
  std::function<void()> open_callback;
  /// Called when a connection has closed, also when it ended without a close handshake.
  std::function<void()> close_callback;

 private:
  void on_open(const websocketpp::connection_hdl& handle);
  void on_close(const websocketpp::connection_hdl& handle);
  void on_msg_handler(const websocketpp::connection_hdl& handle, const Endpoint::message_ptr& msg);

  /// Closes an accepted connection from a peer off the loopback interface before its
  /// handshake is read (a second line of defence: the listening address admits none).
  void RefuseRemotePeer(const websocketpp::connection_hdl& handle);

  /// Refuses (403) a handshake whose Origin names a web page off this machine: browsers
  /// let any page open a WebSocket to 127.0.0.1. The game's own client is served.
  bool AcceptOrigin(const websocketpp::connection_hdl& handle);

  Endpoint mEndpoint;
  std::string channel_path;
};

}  // namespace TamsuSdk
