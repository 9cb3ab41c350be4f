/*
 * Checks a TLS peer by taking the server certificate out of libcurl's Schannel session, building
 * its chain with the system engine for server authentication, and running the SSL policy against
 * the host of the effective URL. Any missing piece, from session to chain to verdict, counts as
 * untrusted and is logged with a reason and a code; plain HTTP passes unchecked.
 */
#include "sdk/peer_check.h"

#define SECURITY_WIN32
#include <windows.h>
#include <wincrypt.h>
#include <security.h>
#include <schannel.h>

#include <cstdio>
#include <memory>
#include <string>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "sdk/shown_address.h"

namespace TamsuSdk {
namespace {

// Deleters, so each handle obtained below is released on every early return.
struct CertificateFree {
  void operator()(const CERT_CONTEXT* c) const { CertFreeCertificateContext(c); }
};
struct ChainFree {
  void operator()(const CERT_CHAIN_CONTEXT* c) const { CertFreeCertificateChain(c); }
};
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextFree {
  void operator()(char* text) const { curl_free(text); }
};

// The host of the transfer's address, without the brackets of an IPv6 literal.
std::string HostOf(CURL* curl) {
  char* address = nullptr;
  // The effective URL is the one after redirects, so the host checked is the one actually
  // connected to.
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &address) != CURLE_OK || !address) {
    return {};
  }
  std::unique_ptr<CURLU, UrlFree> url(curl_url());
  if (!url || curl_url_set(url.get(), CURLUPART_URL, address, 0) != CURLUE_OK) return {};
  char* part = nullptr;
  if (curl_url_get(url.get(), CURLUPART_HOST, &part, 0) != CURLUE_OK) return {};
  std::unique_ptr<char, CurlTextFree> owned(part);
  std::string host = part;
  // curl_url_get returns IPv6 hosts bracketed: "[::1]" becomes "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  return host;
}

bool IsTls(CURL* curl) {
  const char* scheme = nullptr;
  // A scheme that cannot be read is treated as TLS, so the check runs rather than being skipped.
  if (curl_easy_getinfo(curl, CURLINFO_SCHEME, &scheme) != CURLE_OK || !scheme) return true;
  return _stricmp(scheme, "https") == 0;
}

// The code is whatever the failing step reports (security status, last error or trust bits), shown
// as eight hex digits.
void LogRejected(const std::string& host, const char* reason, unsigned long code) {
  platform::DebugOutput("TLS certificate of " + ShownAddress(host) + " rejected: " +
                        platform::AsciiText(reason) + " (" + platform::Hex(code, 8) + ")");
}

}  // namespace

bool PeerIsTrusted(CURL* curl) {
  if (!IsTls(curl)) return true;
  const std::string host = HostOf(curl);
  curl_tlssessioninfo* session = nullptr;
  // Only a Schannel session exposes a CtxtHandle in internals; any other back end or a missing
  // session is refused rather than passed unchecked.
  if (curl_easy_getinfo(curl, CURLINFO_TLS_SSL_PTR, &session) != CURLE_OK || !session ||
      session->backend != CURLSSLBACKEND_SCHANNEL || !session->internals) {
    LogRejected(host, "no TLS session to examine", 0);
    return false;
  }
  auto* context = static_cast<CtxtHandle*>(session->internals);
  const CERT_CONTEXT* received = nullptr;
  // The returned certificate context must be freed by the caller, hence the owner below.
  const SECURITY_STATUS status =
      QueryContextAttributesW(context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &received);
  if (status != SEC_E_OK || !received) {
    LogRejected(host, "no server certificate", static_cast<unsigned long>(status));
    return false;
  }
  std::unique_ptr<const CERT_CONTEXT, CertificateFree> certificate(received);

  // The chain engine of the system: its trusted roots, and on Windows its root updates.
  char serverAuth[] = szOID_PKIX_KP_SERVER_AUTH;
  LPSTR usages[] = {serverAuth};
  CERT_CHAIN_PARA chainPara = {};
  chainPara.cbSize = sizeof chainPara;
  chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
  chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  const CERT_CHAIN_CONTEXT* built = nullptr;
  // The certificate's own store holds the intermediates the server sent, so the chain can be built
  // through them.
  if (!CertGetCertificateChain(nullptr, certificate.get(), nullptr, certificate->hCertStore,
                               &chainPara, 0, nullptr, &built) ||
      !built) {
    LogRejected(host, "no certificate chain", GetLastError());
    return false;
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(built);
  // The SSL policy below would refuse these on Windows too, but Wine's lets a chain that
  // ends short of any root (a server sending only its own certificate) pass. Revocation
  // was not asked for, so its "unknown" bits do not count.
  const DWORD chainErrors =
      chain->TrustStatus.dwErrorStatus &
      ~(CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION);
  // Any remaining bit, such as an untrusted root or an expired certificate, rejects.
  if (chainErrors != CERT_TRUST_NO_ERROR) {
    LogRejected(host, "certificate chain not trusted", chainErrors);
    return false;
  }

  std::wstring wideHost(host.begin(), host.end());  // host names are ASCII (IDNA)
  HTTPSPolicyCallbackData ssl = {};
  ssl.cbStruct = sizeof ssl;
  ssl.dwAuthType = AUTHTYPE_SERVER;
  ssl.pwszServerName = &wideHost[0];
  CERT_CHAIN_POLICY_PARA policy = {};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &ssl;
  CERT_CHAIN_POLICY_STATUS verdict = {};
  verdict.cbSize = sizeof verdict;
  // False here means the policy could not be evaluated at all; a policy that ran and refused
  // reports through dwError below.
  if (!CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &verdict)) {
    LogRejected(host, "policy check failed", GetLastError());
    return false;
  }
  // dwError covers a host name mismatch as well as chain problems the policy finds.
  if (verdict.dwError != 0) {
    LogRejected(host, "not trusted for this host", verdict.dwError);
    return false;
  }
  return true;
}

}  // namespace TamsuSdk
