#include "channel/web_socket_server.h"

namespace TamsuSdk {

WebSocketServer& WebSocketServer::Instance() {
  // Deliberately leaked (see the header): the run thread is detached, and static
  // destructors at exit would pull the endpoint from under it.
  static WebSocketServer* const kInstance = new WebSocketServer();
  return *kInstance;
}

namespace {
// Like the launcher's other process-wide objects, built during start-up, before main.
WebSocketServer& g_startupInstance = WebSocketServer::Instance();
}  // namespace

}  // namespace TamsuSdk
