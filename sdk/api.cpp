#include "sdk/api.h"

#include <json/json.h>

#include <cctype>
#include <exception>
#include <utility>

#include "platform/debug_output.h"
#include "sdk/form_post.h"
#include "sdk/get_brisol_game_pack_request.h"
#include "sdk/network_options.h"
#include "sdk/shown_address.h"

namespace TamsuSdk {
namespace {

// Whether `url` begins with `scheme` ("http://"), ignoring letter case as URLs do.
bool HasScheme(const std::string& url, const char* scheme) {
  std::size_t i = 0;
  for (; scheme[i]; ++i) {
    if (i >= url.size() || std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) {
      return false;
    }
  }
  return true;
}

bool IsHttps(const std::string& url) { return HasScheme(url, "https://"); }

const char kReplyNotJson[] =
    "\xbd\xe2\xce\xf6\xb7\xfe\xce\xf1\xc6\xf7\xb7\xb5\xbb\xd8\xbd\xe1\xb9\xfb\xb4\xed\xce\xf3"
    "\xa1\xa3";  // 解析服务器返回结果错误。

}  // namespace

Api::Api(std::string apiBaseUrl) : mApiBaseUrl(std::move(apiBaseUrl)) {}

void Api::getBrisolGamePackage() {
  std::string body;
  std::string url;
  {
    GetBrisolGamePackRequest request;
    body = request.getPostContent();
    url = mApiBaseUrl + request.getApiPath();
  }
  platform::DebugOutput("Api::getBrisolGamePackage, postUrl = " + ShownAddress(url));
  postFormAsync(
      url, body, [this](const std::string& response) { onGetPackResponse(response); },
      [this](const platform::AnsiText& message) { onGetPackFail(message); });
}

void Api::onGetPackResponse(const std::string& response) {
  platform::DebugOutput(platform::Utf8DisplayText(platform::Utf8Text(response)));
  // Reading the reply is guarded: the JSON library reports a field of the wrong type by
  // throwing, and the owner hears of that through the failure slot. The slots are called
  // after it: what the owner's own handler throws is the owner's, and goes on to the
  // thread's edge, not back into a failure of the query.
  PackageAnswer answer;
  bool answered = false;
  platform::AnsiText failure;
  try {
    Json::Value root;
    Json::Reader reader;  // the default reader: comments allowed, any value at the top
    // Const access throughout: reading a missing member gives null and adds nothing.
    const Json::Value& reply = root;
    if (!reader.parse(response, root)) {
      failure = kReplyNotJson;
    } else if (reply["code"].asInt() != 0) {
      // The platform's own words, in UTF-8 as all of its reply.
      failure = platform::Utf8DisplayText(platform::Utf8Text(reply["msg"].asString()));
      if (m_GetPackFailCallBack) platform::DebugOutput(failure);
    } else {
      if (!m_GetPackSuccCallBack) return;
      platform::DebugOutput("NULL != m_GetPackSuccCallBack");
      const Json::Value& data = reply["data"];
      answer.packageLink = data["package_link"].asString();
      answer.updatePackageLink = data["update_package_link"].asString();
      answer.versionName = data["version_name"].asString();
      // "1" and 1 both read as the text 1; true reads as "true" and does not count.
      answer.updatesAllowed = data["is_allow_update"].asString() == "1";
      answered = true;
    }
  } catch (const std::exception& e) {
    failure = platform::ExceptionText(e.what());
    platform::DebugOutput(failure);
  }
  if (answered) {
    m_GetPackSuccCallBack(std::move(answer));
  } else if (m_GetPackFailCallBack) {
    m_GetPackFailCallBack(failure);
  }
}

platform::AnsiText Api::RefusePackageLink(const std::string& packageLink) const {
  if (IsHttps(mApiBaseUrl) && HasScheme(packageLink, "http://")) {
    return "Package link refused, not https: " + ShownAddress(packageLink);
  }
  return {};
}

void Api::onGetPackFail(const platform::AnsiText& message) {
  // A laptop moved from the office (a configuration script's proxy) to home: the next
  // query reads the player's proxy settings again instead of trying the old one for good.
  ForgetSystemProxyChoices();
  if (!m_GetPackFailCallBack) return;
  platform::DebugOutput(message);
  m_GetPackFailCallBack(message);
}

}  // namespace TamsuSdk
