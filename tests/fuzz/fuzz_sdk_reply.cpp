// The package query's reply handling on arbitrary server answers, with both slots set,
// over an http and an https API address, and the package-link rule on what it hands on.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz_support.h"
#include "sdk/api.h"

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceDebugOutput();
  const std::string reply(reinterpret_cast<const char*>(data), size);
  for (const char* base : {"http://api.example", "https://api.example"}) {
    const bool https = base[4] == 's';
    TamsuSdk::Api api(base);
    int successes = 0;
    int failures = 0;
    api.m_GetPackSuccCallBack = [&](TamsuSdk::PackageAnswer answer) {
      const std::string& link = answer.packageLink;
      const std::string& updateLink = answer.updatePackageLink;
      ++successes;
      // Both links reach the owner; the one of the road taken is judged when it is taken:
      // refused exactly when the API is https and the link plain http, whatever its case.
      for (const std::string* l : {&link, &updateLink}) {
        FUZZ_CHECK(api.RefusePackageLink(*l).Empty() ==
                   !(https && StartsWithNoCase(*l, "http://")));
      }
    };
    api.m_GetPackFailCallBack = [&](const platform::AnsiText&) { ++failures; };
    api.onGetPackResponse(reply);
    // Every reply ends in exactly one outcome for the owner.
    FUZZ_CHECK(successes + failures == 1);
  }
  return 0;
}
