#include "sdk/base_pc_request.h"

#include <chrono>

#include "launcher_config.h"
#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "sdk/md5.h"

namespace TamsuSdk {

std::string BasePcRequest::getPostContent() const {
  std::string body;
  for (const auto& [name, value] : mParams) {
    body.append(name).append("=").append(value).append("&");
  }
  if (!body.empty()) body.pop_back();
  body += "&time=" + makeTimestamp();
  const std::string signature = md5Hex(body + "&" + config::kSignKey);
  body += "&sign=" + signature;
  platform::DebugOutput("BasePcRequest::getPostContent = " +
                        platform::Utf8DisplayText(platform::Utf8Text(body)));
  return body;
}

std::string makeTimestamp() {
  // One clock reading for both parts, so the milliseconds belong to the same second.
  // Time zones differ from UTC by whole minutes, so the local time's millisecond field
  // is the system time's.
  using namespace std::chrono;
  const auto sinceEpoch = system_clock::now().time_since_epoch();
  const auto whole = duration_cast<seconds>(sinceEpoch);
  const auto millis = duration_cast<milliseconds>(sinceEpoch - whole);
  return formatTimestamp(whole.count(), static_cast<int>(millis.count()));
}

std::string formatTimestamp(std::int64_t seconds, int milliseconds) {
  return std::to_string(seconds) + std::to_string(milliseconds);
}

}  // namespace TamsuSdk
