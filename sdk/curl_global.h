// libcurl's process-wide set-up. It must happen once before any thread uses libcurl,
// and the launcher starts its transfers on several threads at once.
#pragma once

namespace TamsuSdk {

/// Initialises libcurl on the first call (from any thread); later calls do nothing.
/// The set-up is never undone: transfers may run until the process ends.
void EnsureCurlReady();

}  // namespace TamsuSdk
