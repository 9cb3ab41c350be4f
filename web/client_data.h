// The texts the web pages and the launcher exchange, kept free of Windows so they can be
// checked natively: the login page address, the two replies to the page's client query
// and the rule for which addresses may be handed to the shell.
#pragma once

#include <cstddef>
#include <string>

namespace web {

/// The login page address: the web SDK base address, the login route with the
/// application's fixed query, then the screen size and the device id (no escaping).
std::string LoginPageUrl(const std::string& webSdkBaseUrl, int screenWidth, int screenHeight,
                         const std::string& deviceId);

/// The application identity the page asks for with "init_client".
std::string ClientInfoJson();

/// The device description sent after the application identity; `deviceId` is used as
/// "mac" and "uid" as it is (the pay window has none: both stay empty).
std::string DeviceInfoJson(int screenWidth, int screenHeight, const std::string& deviceId);

/// Whether a page may have `url` opened in the player's default browser: only absolute
/// http and https addresses with a host. Anything else (file paths, shares, other schemes,
/// text with control characters, quotes or backslashes) could start a program or open a
/// local file through the shell, so it is refused.
bool IsBrowsableWebAddress(const std::string& url);

/// Whether the pay window may open `url`: an http or https address (any case) with a host
/// and no control characters. Any other text (empty, another scheme, a file path) can
/// never be the platform's payment page; opened in the invisible pay window it would keep
/// the game's window disabled behind it.
bool IsPayPageAddress(const std::wstring& url);

}  // namespace web

namespace web {

/// A page call as an outside test sends it to a window: "name" or "name\0argument"
/// (UTF-8).
struct BridgeCallText {
  std::string name;
  bool hasArgument = false;
  std::string argument;
};
BridgeCallText ParseBridgeCallText(const char* data, size_t size);

}  // namespace web
