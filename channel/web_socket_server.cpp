#include "channel/web_socket_server.h"

#include <optional>

#include "channel/channel_text.h"
#include "channel/loopback_peer.h"
#include "launcher_config.h"
#include "platform/debug_output.h"
#include "platform/thread_guard.h"

namespace TamsuSdk {
namespace {

using websocketpp::lib::placeholders::_1;
using websocketpp::lib::placeholders::_2;

// The owner's callbacks run inside the event loop, each behind its own guard: an
// exception escaping one would end the loop, and with it the channel, for every
// connection.
const char kOwnerCallback[] = "WebSocketServer callback";

// A text from the peer (an Origin, a resource) for a debugger line: printable ASCII as it
// is, every other byte as \xNN, at most 200 characters, in quotes.
platform::AsciiText Quoted(const std::string& text) {
  constexpr std::size_t kMostShown = 200;
  std::string shown = "\"";
  for (std::size_t i = 0; i < text.size() && i < kMostShown; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
      shown += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[c >> 4];
      shown += kHex[c & 0xf];
    }
  }
  if (text.size() > kMostShown) shown += "...";
  return platform::AsciiText(shown + "\"");
}

}  // namespace

WebSocketServer::WebSocketServer() {
  mEndpoint.set_error_channels(websocketpp::log::elevel::all);
  mEndpoint.set_access_channels(websocketpp::log::alevel::all);
  mEndpoint.clear_access_channels(websocketpp::log::alevel::frame_payload);
  mEndpoint.get_alog().write(websocketpp::log::alevel::devel, "server constructor");

  websocketpp::lib::error_code ec;
  mEndpoint.init_asio(ec);
  if (ec) {
    // run() then finds the endpoint unready, reports that and returns.
    platform::DebugOutput("WebSocketServer init_asio failed: " + platform::AnsiText(ec.message()));
  }

  mEndpoint.get_alog().write(websocketpp::log::alevel::devel, "set_message_handler");
  mEndpoint.set_message_handler(
      websocketpp::lib::bind(&WebSocketServer::on_msg_handler, this, _1, _2));
  mEndpoint.get_alog().write(websocketpp::log::alevel::devel, "set_open_handler");
  mEndpoint.set_open_handler(websocketpp::lib::bind(&WebSocketServer::on_open, this, _1));
  mEndpoint.get_alog().write(websocketpp::log::alevel::devel, "set_close_handler");
  mEndpoint.set_close_handler(websocketpp::lib::bind(&WebSocketServer::on_close, this, _1));

  mEndpoint.set_tcp_pre_init_handler(
      websocketpp::lib::bind(&WebSocketServer::RefuseRemotePeer, this, _1));
  for (const char* address : config::kPlatformAddresses) {
    if (std::optional<WebSite> site = SiteOfAddress(address)) platformSites.push_back(*site);
  }

  mEndpoint.set_validate_handler(
      websocketpp::lib::bind(&WebSocketServer::AcceptHandshake, this, _1));
}

bool WebSocketServer::Listen(uint16_t port, std::string path, platform::AnsiText* error) {
  channel_path = std::move(path);
  websocketpp::lib::error_code ec;
  // The loopback address, not a wildcard: a socket listening on every address makes
  // Windows ask the player about its firewall just as the game starts.
  mEndpoint.listen(asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), port), ec);
  if (ec) {
    if (error) *error = platform::AnsiText(ec.message());  // the system's words
    return false;
  }
  return true;
}

void WebSocketServer::run(uint16_t port, std::string path) {
  platform::DebugOutput("WebSocketServer run~~~");
  platform::AnsiText error;
  if (!mEndpoint.is_listening() && !Listen(port, std::move(path), &error)) {
    platform::DebugOutput("WebSocketServer listen on port " + platform::Decimal(unsigned{port}) +
                          " failed: " + error);
    return;
  }
  websocketpp::lib::error_code ec;
  mEndpoint.start_accept(ec);
  if (ec) {
    platform::DebugOutput("WebSocketServer accept failed: " + platform::AnsiText(ec.message()));
  } else {
    platform::RunGuarded("WebSocketServer event loop", [this] { mEndpoint.run(); });
  }
  // Nobody serves the port any more: let clients get a refusal instead of a hang.
  mEndpoint.stop_listening(ec);
}

uint16_t WebSocketServer::ListeningPort() {
  if (!mEndpoint.is_listening()) return 0;
  std::error_code ec;
  const asio::ip::tcp::endpoint local = mEndpoint.get_local_endpoint(ec);
  return ec ? 0 : local.port();
}

void WebSocketServer::stop() { mEndpoint.stop(); }

void WebSocketServer::on_open(const websocketpp::connection_hdl&) {
  platform::DebugOutput("on_open~~~");
  if (open_callback) platform::RunGuarded(kOwnerCallback, open_callback);
}

void WebSocketServer::on_close(const websocketpp::connection_hdl&) {
  platform::DebugOutput("on_close~~~");
  if (close_callback) platform::RunGuarded(kOwnerCallback, close_callback);
}

void WebSocketServer::on_msg_handler(const websocketpp::connection_hdl& handle,
                                     const Endpoint::message_ptr& msg) {
  const std::string& payload = msg->get_payload();
  platform::DebugOutput("on_msg_handler, msg->get_payload():" +
                        platform::Utf8DisplayText(platform::Utf8Text(payload)));

  websocketpp::lib::error_code ec;
  Endpoint::connection_ptr connection = mEndpoint.get_con_from_hdl(handle, ec);
  if (ec) return;
  const std::string resource = connection->get_resource();

  platform::Gbk936Text text;
  if (msg->get_opcode() == websocketpp::frame::opcode::text) {
    switch (Utf8ToCodePage936(platform::Utf8Text(payload), &text)) {
      case TextConversion::kOk:
        break;
      case TextConversion::kInvalidUtf8:
        platform::DebugOutput("on_msg_handler, dropped: the text is not valid UTF-8");
        return;
      case TextConversion::kNotEncodable:
        platform::DebugOutput(
            "on_msg_handler, dropped: the text holds a character code page 936 cannot encode");
        return;
    }
    platform::DebugOutput("on_msg_handler, message:" + platform::GbkDisplayText(text));
  } else {
    text = platform::Gbk936Text(HexDump(payload));  // hexadecimal digits: ASCII
  }

  if (resource == channel_path && msg_callback) {
    platform::RunGuarded(kOwnerCallback, [&] { msg_callback(text); });
  }
}

void WebSocketServer::RefuseRemotePeer(const websocketpp::connection_hdl& handle) {
  websocketpp::lib::error_code ec;
  Endpoint::connection_ptr connection = mEndpoint.get_con_from_hdl(handle, ec);
  if (ec) return;
  asio::ip::tcp::socket& socket = connection->get_raw_socket();
  std::error_code peerError;
  const asio::ip::tcp::endpoint peer = socket.remote_endpoint(peerError);
  if (!peerError && IsLoopbackPeer(peer.address())) return;

  platform::DebugOutput("WebSocketServer refused a connection from " +
                        (peerError ? platform::AnsiText(peerError.message())
                                   : platform::AnsiText(peer.address().to_string())));
  // A reset rather than an orderly close: the peer learns at once that it is not served.
  // The library then fails the connection on its first read; no open or close follows.
  std::error_code ignored;
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

bool WebSocketServer::AcceptHandshake(const websocketpp::connection_hdl& handle) {
  websocketpp::lib::error_code ec;
  Endpoint::connection_ptr connection = mEndpoint.get_con_from_hdl(handle, ec);
  if (ec) return false;
  const websocketpp::http::parser::request& request = connection->get_request();
  Handshake handshake;
  handshake.resource = connection->get_resource();
  handshake.origin = request.get_header("Origin");
  // The parser answers "" for a missing header; an empty header is still one.
  handshake.hasOrigin = !handshake.origin.empty() || request.get_headers().count("Origin") != 0;
  HandshakeVerdict verdict = JudgeHandshake(handshake, channel_path, platformSites);

  // The owner only widens the rule (a game whose own web client sends a foreign Origin),
  // so the system's table is read only for a handshake the Origin alone refuses.
  PeerOwnerAnswer owner;
  if (verdict == HandshakeVerdict::kOriginRefused && peerOwner) {
    asio::ip::tcp::socket& socket = connection->get_raw_socket();
    std::error_code peerError;
    std::error_code localError;
    const asio::ip::tcp::endpoint peer = socket.remote_endpoint(peerError);
    const asio::ip::tcp::endpoint local = socket.local_endpoint(localError);
    if (!peerError && !localError) {
      platform::RunGuarded(kOwnerCallback, [&] { owner = peerOwner(peer, local); });
    }
    if (owner.owner == PeerOwner::kUnknown && !ownerUnknownTold_.exchange(true)) {
      platform::DebugOutput(
          "WebSocketServer cannot tell which process owns a peer's socket (the system names "
          "none): the Origin alone decides");
    }
    handshake.owner = owner.owner;
    verdict = JudgeHandshake(handshake, channel_path, platformSites);
  }

  // Refused before the connection opens: no open or close reaches the owner.
  switch (verdict) {
    case HandshakeVerdict::kServed:
      return true;
    case HandshakeVerdict::kNotTheChannel:
      platform::DebugOutput("WebSocketServer refused a handshake for " +
                            Quoted(handshake.resource) + ": the channel is " +
                            platform::AsciiText(channel_path));
      connection->set_status(websocketpp::http::status_code::not_found);
      return false;
    case HandshakeVerdict::kOriginRefused:
      platform::DebugOutput("WebSocketServer refused a handshake from the origin " +
                            Quoted(handshake.origin) +
                            (owner.process != 0 ? " of process " + platform::Decimal(owner.process)
                                                : platform::AsciiText()));
      connection->set_status(websocketpp::http::status_code::forbidden);
      return false;
  }
  return false;
}

}  // namespace TamsuSdk
