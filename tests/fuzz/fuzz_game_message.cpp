// The game's messages as the launcher reads them (code page 936 JSON), the pay address
// it opens from them, and the login page's answer.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/launch_rules.h"
#include "fuzz_support.h"

namespace {

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const launch::GameMessage message = launch::ParseGameMessage(text);
  if (message.kind != launch::GameMessage::kPay) FUZZ_CHECK(message.url.empty());
  // The address rewrite on the game's url, and on the raw text for addresses that
  // JSON would never deliver.
  for (const std::string& url : {message.url, text}) {
    const std::string rewritten = launch::RewritePayUrl(url);
    FUZZ_CHECK(rewritten.find("&sub=") == std::string::npos);
    FUZZ_CHECK(rewritten.size() == url.size() + 4 * Count(url, "&sub="));
  }

  launch::LoginReply reply{"unchanged", "unchanged"};
  if (!launch::ParseLoginReply(text, &reply)) {
    FUZZ_CHECK(reply.uid == "unchanged" && reply.token == "unchanged");
  }
  return 0;
}
