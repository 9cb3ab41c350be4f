/*
 * Returns empty settings for every address; libcurl reads any proxy from the environment by
 * itself.
 */
#include "sdk/system_proxy.h"

namespace TamsuSdk {

SystemProxySettings ReadSystemProxy(const std::string&) { return {}; }

}  // namespace TamsuSdk
