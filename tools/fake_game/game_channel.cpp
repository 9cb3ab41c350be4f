#include "game_channel.h"

#include <utility>

namespace fake_game {
namespace {
constexpr long kRetryPauseMs = 250;
}  // namespace

GameChannel::GameChannel(EventHandler onEvent) : mOnEvent(std::move(onEvent)) {
  // A window program has nowhere to show the library's log.
  mClient.clear_access_channels(websocketpp::log::alevel::all);
  mClient.clear_error_channels(websocketpp::log::elevel::all);
  websocketpp::lib::error_code ec;
  mClient.init_asio(ec);
  mClient.start_perpetual();  // the loop waits for work between attempts

  mClient.set_open_handler([this](websocketpp::connection_hdl handle) {
    mConnection = handle;
    mOnEvent(Event::kConnected, "connected to " + mUrl);
  });
  mClient.set_close_handler(
      [this](websocketpp::connection_hdl) { mOnEvent(Event::kClosed, "connection closed"); });
  mClient.set_fail_handler([this](websocketpp::connection_hdl handle) {
    websocketpp::lib::error_code ignored;
    Client::connection_ptr connection = mClient.get_con_from_hdl(handle, ignored);
    const std::string reason = connection ? connection->get_ec().message() : "unknown";
    if (std::chrono::steady_clock::now() < mGiveUpAt) {
      mOnEvent(Event::kRetrying, "cannot connect yet to " + mUrl + ": " + reason);
      mClient.set_timer(kRetryPauseMs, [this](const websocketpp::lib::error_code& ec) {
        if (!ec) TryConnect();
      });
    } else {
      mOnEvent(Event::kGaveUp, "cannot connect to " + mUrl + ": " + reason);
    }
  });

  mThread = std::thread([this] { mClient.run(); });
}

GameChannel::~GameChannel() {
  mClient.stop_perpetual();
  mClient.stop();
  mThread.join();
}

template <typename Work>
void GameChannel::Post(Work work) {
  asio::post(mClient.get_io_service(), std::move(work));
}

void GameChannel::Connect(const std::string& url, int retryMs) {
  Post([this, url, retryMs] {
    mUrl = url;
    mGiveUpAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(retryMs);
    TryConnect();
  });
}

void GameChannel::TryConnect() {
  websocketpp::lib::error_code ec;
  Client::connection_ptr connection = mClient.get_connection(mUrl, ec);
  if (ec) {
    mOnEvent(Event::kGaveUp, "bad channel address " + mUrl + ": " + ec.message());
    return;
  }
  mClient.connect(connection);
}

void GameChannel::SendText(const std::string& text) {
  Post([this, text] {
    websocketpp::lib::error_code ec;
    mClient.send(mConnection, text, websocketpp::frame::opcode::text, ec);
  });
}

void GameChannel::Close() {
  Post([this] {
    websocketpp::lib::error_code ec;
    mClient.close(mConnection, websocketpp::close::status::going_away, "", ec);
  });
}

void GameChannel::Drop() {
  Post([this] {
    websocketpp::lib::error_code ec;
    Client::connection_ptr connection = mClient.get_con_from_hdl(mConnection, ec);
    if (ec) return;
    // An orderly TCP end (what was sent still arrives) but no WebSocket close frame.
    std::error_code ignored;
    connection->get_raw_socket().shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    connection->get_raw_socket().close(ignored);
  });
}

}  // namespace fake_game
