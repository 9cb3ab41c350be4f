// The web service's transport: one form POST over libcurl, on a thread of its own.
#pragma once

#include <functional>
#include <string>

#include "platform/text_encoding.h"

namespace TamsuSdk {

/// Receives the reply body as it came; may be empty.
using TextCallback = std::function<void(const std::string&)>;
/// Receives a failure message for the debugger output; may be empty.
using FailureTextCallback = std::function<void(const platform::AnsiText&)>;

/// Starts a detached thread that runs postForm with copies of the arguments and returns
/// at once. Nobody waits for the thread; it ends after calling one of the callables. A
/// request that fails unexpectedly before calling one calls onFailure; what a callable
/// throws ends the thread at its guard ("Request <url> ended by an unexpected failure"),
/// and no other callable is called.
// NOLINTNEXTLINE(readability-identifier-naming): a fixed name
void postFormAsync(const std::string& url, const std::string& body, TextCallback onSuccess,
                   const FailureTextCallback& onFailure);

/// POSTs `body` as "application/x-www-form-urlencoded" to `url` on the calling thread
/// and calls exactly one of the callables (when set): onSuccess with the reply body for
/// any completed exchange, whatever its HTTP status; onFailure with a message when no
/// exchange completed. Logs the outcome.
// NOLINTNEXTLINE(readability-identifier-naming): a fixed name
void postForm(const std::string& url, const std::string& body, const TextCallback& onSuccess,
              const FailureTextCallback& onFailure);

}  // namespace TamsuSdk
