// The HTTPS cases the downloader must get right on every platform, against the test
// server's certificate made out for "localhost" by an authority made for the run.
#pragma once

namespace sdk_test {

struct TlsCase {
  const char* name;
  const char* host;         // the address's host: the certificate names "localhost"
  bool trustTestAuthority;  // the run's authority given as the download's CA bundle
  bool downloads;
};

inline constexpr TlsCase kTlsCases[] = {
    {"authority unknown to the system", "localhost", false, false},
    {"trusted authority, other name", "127.0.0.1", true, false},
    {"trusted authority, matching name", "localhost", true, true},
};

}  // namespace sdk_test
