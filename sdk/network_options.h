// What every request of the launcher asks of libcurl about the network it crosses: the
// player's proxy, a revocation check that does not fail where it cannot be made, and the
// proxy's own answer kept away from the response header handlers.
#pragma once

#include <curl/curl.h>

#include <string>

namespace TamsuSdk {

/// Sets `curl`'s network options for a request to `url`:
///  - the proxy of the system settings (looked up once per scheme and host for the life
///    of the process, with a debugger line when one is used), unless the environment
///    names a proxy, which libcurl then takes by itself;
///  - the answer to a proxy's CONNECT is not handed to the header function, so the
///    first header it sees is the server's (the TLS peer check runs there);
///  - certificate revocation is checked best effort: a check that cannot be made (no
///    revocation server reachable, an inspecting proxy or antivirus) does not fail the
///    request, a certificate known to be revoked still does.
void ApplyNetworkOptions(CURL* curl, const std::string& url);

/// Forgets the proxies chosen so far: the next request to each host reads the system's
/// settings again (after they changed).
void ForgetSystemProxyChoices();

}  // namespace TamsuSdk
