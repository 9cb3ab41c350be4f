// A second look at the server certificate of an HTTPS transfer. libcurl over OpenSSL
// checks chain and name itself; over Schannel it leaves that to the TLS layer's automatic
// validation, which Windows does but Wine's Schannel skips, so a launcher run under Wine
// would take a package from any server that answers for the host. This check asks the
// system's chain engine directly, on every platform where the TLS layer may skip it.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace TamsuSdk {

/// Verifies a transfer's TLS peer once, when its first response header arrives (after
/// the handshake, before any body byte). An untrusted peer ends the transfer with an
/// error and a debugger line naming the host and the reason.
class PeerCheck {
 public:
  /// Installs the check as `curl`'s header function. The object must outlive the
  /// transfer; a transfer with a CA bundle of its own should not use it (the bundle, not
  /// the system's store, is what is trusted then).
  void Attach(CURL* curl);

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* check);

  CURL* curl_ = nullptr;
  bool checked_ = false;
};

/// Sets up `curl` to check its TLS peer: certificates and host names are always checked,
/// against the PEM bundle `caBundlePath` when one is given (libcurl then checks it itself
/// on every back end), else through `check`, which must outlive the transfer. Packages
/// are executable payloads: every transfer of them goes through here.
void VerifyPeerOf(CURL* curl, PeerCheck& check, const std::string& caBundlePath);

/// True when the transfer's connection is plain HTTP, or TLS with a certificate that
/// chains to an authority the system trusts and is made out for the host asked for.
/// Logs the reason when it is not. Only meaningful during the transfer.
bool PeerIsTrusted(CURL* curl);

}  // namespace TamsuSdk
