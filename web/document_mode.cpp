/*
 * Lists the file names to opt into a browser mode: both fixed launcher names, then the running
 * file's name unless it matches one of them.
 */
#include "web/document_mode.h"

#include <algorithm>

namespace web {
namespace {

const wchar_t* const kLauncherFileNames[] = {L"MarvaneLauncher.exe", L"Marvane_Launcher.exe"};

bool SameFileName(const std::wstring& a, const std::wstring& b) {
  // Folds only ASCII A to Z, so non-ASCII letters must match exactly.
  auto lower = [](wchar_t ch) { return ch >= L'A' && ch <= L'Z' ? ch - L'A' + L'a' : ch; };
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [&](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

}  // namespace

std::vector<std::wstring> DocumentModeFileNames(const std::wstring& runningPath) {
  std::vector<std::wstring> names(std::begin(kLauncherFileNames), std::end(kLauncherFileNames));
  const size_t slash = runningPath.find_last_of(L"\\/");
  const std::wstring running =
      slash == std::wstring::npos ? runningPath : runningPath.substr(slash + 1);
  const bool known = std::any_of(names.begin(), names.end(), [&](const std::wstring& name) {
    return SameFileName(name, running);
  });
  // A path ending in a separator leaves an empty name, which is skipped.
  if (!running.empty() && !known) names.push_back(running);
  return names;
}

}  // namespace web
