// Who may open the game channel by the Origin a WebSocket handshake carries. Browsers let
// any web page open a WebSocket to 127.0.0.1 and say where the page came from in the
// Origin header; the game itself sends none (or "null"). A page from the internet must
// not be able to end the session or open pay windows, so web origins other than this
// machine are refused before any message is read.
#pragma once

#include <string>

namespace TamsuSdk {

/// Whether a handshake whose Origin header is `origin` may open the channel. `hasOrigin`
/// is false when the request carried no Origin header at all (the game's own client):
/// served. Served as well: "null" (a local file or sandboxed page), origins of other
/// schemes than http and https, and http(s) origins on a loopback host (localhost,
/// 127.0.0.0/8, [::1]). Refused: every other http(s) origin, and one that cannot be read.
bool IsOriginAllowed(bool hasOrigin, const std::string& origin);

}  // namespace TamsuSdk
