// The stand-in game's side of the channel: a WebSocket client on a thread of its own that
// connects to the launcher (trying again while the launcher's server is not listening
// yet), sends text messages, and closes or drops the connection on request.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace fake_game {

class GameChannel {
 public:
  /// kRetrying: a try to connect failed and another follows shortly.
  enum class Event { kConnected, kClosed, kRetrying, kGaveUp };
  /// `onEvent` runs on the channel's thread, with a line describing what happened.
  using EventHandler = std::function<void(Event, const std::string&)>;

  explicit GameChannel(EventHandler onEvent);
  /// Stops the channel's thread; a connection still open ends with it.
  ~GameChannel();  // NOLINT(bugprone-exception-escape): see the definition
  GameChannel(const GameChannel&) = delete;
  GameChannel& operator=(const GameChannel&) = delete;

  /// Starts connecting to `url`; refused attempts are repeated for `retryMs` milliseconds.
  void Connect(const std::string& url, int retryMs);
  /// Queues a text message (UTF-8) behind the ones queued before.
  void SendText(const std::string& text);
  /// Closes the connection with a close handshake.
  void Close();
  /// Ends the TCP connection without a WebSocket close handshake, as a crash would.
  void Drop();

 private:
  using Client = websocketpp::client<websocketpp::config::asio_client>;

  void TryConnect();
  template <typename Work>
  void Post(Work work);

  EventHandler onEvent_;
  Client client_;
  std::thread thread_;
  std::string url_;
  std::chrono::steady_clock::time_point giveUpAt_;
  websocketpp::connection_hdl connection_;
};

}  // namespace fake_game
