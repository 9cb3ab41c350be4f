// The launcher's client of the platform's web service. The owner fills the callback slots
// of an operation, then starts it; the answer arrives on the request's worker thread.
#pragma once

#include <functional>
#include <string>

#include "launcher_config.h"
#include "platform/text_encoding.h"
#include "sdk/package_answer.h"

namespace TamsuSdk {

class Api {
 public:
  /// Package query answer.
  using GetPackSuccCallBack = std::function<void(PackageAnswer answer)>;
  /// Package query failure: a message for the debugger output, whatever failed (the
  /// transport, the reply's own message, a reply that cannot be read).
  using GetPackFailCallBack = std::function<void(platform::AnsiText message)>;

  /// `apiBaseUrl`: the API server, an http URL without trailing slash.
  explicit Api(std::string apiBaseUrl = config::kApiBaseUrl);

  /// Starts the package query on a worker thread and returns at once. The slots are read
  /// on that thread: leave them unchanged while a query is in flight.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void getBrisolGamePackage();

  /// Judges a package query reply and calls one slot (when set). Runs on the worker. A
  /// reply that cannot be read goes to the failure slot; what a slot throws is not caught
  /// here, and ends the worker at its edge guard.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onGetPackResponse(const std::string& response);
  /// Passes a transport failure of the package query on to the failure slot.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onGetPackFail(const platform::AnsiText& message);

  /// The text refusing `packageLink`, or empty when the launcher may download it. The
  /// package is the one thing the launcher runs: after a query made over https it must
  /// not come over plain http, where anyone on the way could swap it. Judged for the
  /// link of the road taken, when it is taken: an unused link does not matter.
  platform::AnsiText RefusePackageLink(const std::string& packageLink) const;

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  GetPackSuccCallBack m_GetPackSuccCallBack;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  GetPackFailCallBack m_GetPackFailCallBack;

 private:
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string mApiBaseUrl;
};

}  // namespace TamsuSdk
