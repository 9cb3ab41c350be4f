// The document mode of the hosted browser. The system's WebBrowser control renders in
// the old IE7 standards mode unless the hosting program's file name is opted into a
// newer one (per user, FEATURE_BROWSER_EMULATION); the platform's pages need a modern
// engine (JSON, addEventListener, hash routing).
#pragma once

#include <string>
#include <vector>

namespace web {

/// IE11 edge mode, whatever the page's own DOCTYPE or meta tags say.
inline constexpr unsigned long kBrowserEmulationIe11 = 11001;

/// The per-user key that holds one value per executable file name.
inline constexpr wchar_t kBrowserEmulationKey[] =
    L"Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

/// The file names the launcher runs under: its download name, the name of its placed
/// copy and the name of the running file (a renamed download, say), taken from
/// `runningPath` (either separator); each once, compared without regard to ASCII case as
/// the system compares file names. Empty names are left out.
std::vector<std::wstring> DocumentModeFileNames(const std::wstring& runningPath);

/// Opts every name of DocumentModeFileNames for the running executable into IE11 edge
/// mode, before any browser of the process exists; other programs' values stay as they
/// are. A failure writes a debugger line and leaves the browser in its default mode.
void OptIntoModernDocumentMode();

}  // namespace web
