#include "sdk/curl_global.h"

#include <curl/curl.h>

namespace TamsuSdk {

void EnsureCurlReady() {
  // A function-local static is initialised exactly once, even when threads race here.
  static const CURLcode kInit = curl_global_init(CURL_GLOBAL_ALL);
  (void)kInit;
}

}  // namespace TamsuSdk
