// Requests to the platform's web service: a form of parameters, a time stamp and a
// signature over both made with the launcher's built-in key.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace TamsuSdk {

/// Base of every web-service request. Subclasses fill the parameters in their
/// constructor and name the operation's path.
class BasePcRequest {
 public:
  virtual ~BasePcRequest() = default;

  /// Path of the operation on the API server, beginning with "/".
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  virtual std::string getApiPath() const = 0;

  /// The complete signed form body: "name=value&..." in ascending name order (nothing
  /// escaped), then "&time=" and the time stamp, then "&sign=" and the MD5 of all that
  /// followed by "&" and the signing key. Logs the body.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string getPostContent() const;

 protected:
  /// Parameter name to value, ordered byte-wise (unsigned bytes, a prefix first).
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::map<std::string, std::string> mParams;
};

/// Seconds since 1970 followed directly by the millisecond field (0-999, no leading
/// zeros) of the current time.
// NOLINTNEXTLINE(readability-identifier-naming): a fixed name
std::string makeTimestamp();

/// The time stamp text for a given moment.
// NOLINTNEXTLINE(readability-identifier-naming): a fixed name
std::string formatTimestamp(std::int64_t seconds, int milliseconds);

}  // namespace TamsuSdk
