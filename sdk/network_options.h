// What every request of the launcher asks of libcurl about the network it crosses: the
// player's proxy, a revocation check that does not fail where it cannot be made, and the
// proxy's own answer kept away from the response header handlers.
#pragma once

#include <curl/curl.h>

#include <string>

#include "platform/text_encoding.h"

namespace TamsuSdk {

/// Sets `curl`'s network options for a request to `url`:
///  - the proxy of the system settings (looked up once per scheme and host for the life
///    of the process, with a debugger line when one is used), unless the environment
///    names a proxy, which libcurl then takes by itself;
///  - a proxy of the system settings that asks who the player is (schools, offices) is
///    offered the player's own Windows sign-in, Negotiate or NTLM (the system's security
///    provider with an empty user and password: the signed-in user);
///  - the answer to a proxy's CONNECT is not handed to the header function, so the
///    first header it sees is the server's (the TLS peer check runs there);
///  - certificate revocation is checked best effort: a check that cannot be made (no
///    revocation server reachable, an inspecting proxy or antivirus) does not fail the
///    request, a certificate known to be revoked still does.
/// Returns the proxy set ("" when none was, the environment's included).
std::string ApplyNetworkOptions(CURL* curl, const std::string& url);

/// After a request made through `proxy` (ApplyNetworkOptions' answer): when a proxy
/// refused it (407, the answer itself or to CONNECT), writes a debugger line naming the
/// proxy and the sign-in schemes it asks for, and returns the failure text "the proxy
/// <proxy> refused the sign-in (it asks for <schemes>)"; "" otherwise.
platform::Utf8Text ProxyRefusal(CURL* curl, const std::string& proxy);

/// The names of the schemes in a libcurl CURLAUTH_* mask, in the order Negotiate, NTLM,
/// Digest, Basic, then "other" for the rest, joined by ", "; "none named" for 0.
std::string ProxySchemeNames(unsigned long mask);

/// Forgets the proxies chosen so far: the next request to each host reads the system's
/// settings again (after they changed).
void ForgetSystemProxyChoices();

}  // namespace TamsuSdk
