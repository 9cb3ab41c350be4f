#include "game_channel.h"

#include <utility>

namespace fake_game {
namespace {
constexpr long kRetryPauseMs = 250;
}  // namespace

GameChannel::GameChannel(EventHandler onEvent) : onEvent_(std::move(onEvent)) {
  // A window program has nowhere to show the library's log.
  client_.clear_access_channels(websocketpp::log::alevel::all);
  client_.clear_error_channels(websocketpp::log::elevel::all);
  websocketpp::lib::error_code ec;
  client_.init_asio(ec);
  client_.start_perpetual();  // the loop waits for work between attempts

  client_.set_open_handler([this](const websocketpp::connection_hdl& handle) {
    connection_ = handle;
    onEvent_(Event::kConnected, "connected to " + url_);
  });
  client_.set_close_handler([this](const websocketpp::connection_hdl&) {
    onEvent_(Event::kClosed, "connection closed");
  });
  client_.set_fail_handler([this](const websocketpp::connection_hdl& handle) {
    websocketpp::lib::error_code ignored;
    Client::connection_ptr connection = client_.get_con_from_hdl(handle, ignored);
    const std::string reason = connection ? connection->get_ec().message() : "unknown";
    if (std::chrono::steady_clock::now() < giveUpAt_) {
      onEvent_(Event::kRetrying, "cannot connect yet to " + url_ + ": " + reason);
      client_.set_timer(kRetryPauseMs, [this](const websocketpp::lib::error_code& ec) {
        if (!ec) TryConnect();
      });
    } else {
      onEvent_(Event::kGaveUp, "cannot connect to " + url_ + ": " + reason);
    }
  });

  thread_ = std::thread([this] { client_.run(); });
}

// The join throws only for a thread that cannot be joined or is the caller: the loop's
// thread is made by the constructor, and the game ends the channel from its window's thread.
// NOLINTNEXTLINE(bugprone-exception-escape)
GameChannel::~GameChannel() {
  client_.stop_perpetual();
  client_.stop();
  thread_.join();
}

template <typename Work>
void GameChannel::Post(Work work) {
  asio::post(client_.get_io_service(), std::move(work));
}

void GameChannel::Connect(const std::string& url, int retryMs) {
  Post([this, url, retryMs] {
    url_ = url;
    giveUpAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
    TryConnect();
  });
}

void GameChannel::TryConnect() {
  websocketpp::lib::error_code ec;
  Client::connection_ptr connection = client_.get_connection(url_, ec);
  if (ec) {
    onEvent_(Event::kGaveUp, "bad channel address " + url_ + ": " + ec.message());
    return;
  }
  client_.connect(connection);
}

void GameChannel::SendText(const std::string& text) {
  Post([this, text] {
    websocketpp::lib::error_code ec;
    client_.send(connection_, text, websocketpp::frame::opcode::text, ec);
  });
}

void GameChannel::Close() {
  Post([this] {
    websocketpp::lib::error_code ec;
    client_.close(connection_, websocketpp::close::status::going_away, "", ec);
  });
}

void GameChannel::Drop() {
  Post([this] {
    websocketpp::lib::error_code ec;
    Client::connection_ptr connection = client_.get_con_from_hdl(connection_, ec);
    if (ec) return;
    // An orderly TCP end (what was sent still arrives) but no WebSocket close frame.
    std::error_code ignored;
    connection->get_raw_socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    connection->get_raw_socket().close(ignored);
  });
}

}  // namespace fake_game
