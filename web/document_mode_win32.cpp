/*
 * Writes the IE11 edge mode value under the per-user browser emulation key for each launcher file
 * name, opening or creating the key first.
 */
#include <windows.h>

#include <string>

#include "platform/debug_output.h"
#include "platform/module_path.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"
#include "web/document_mode.h"

namespace web {

void OptIntoModernDocumentMode() {
  const std::wstring path = platform::OwnProgramPath();
  // An empty path ends the call before the key is touched.
  if (path.empty()) return;
  platform::RegistryKey key;
  const LSTATUS opened =
      ::RegCreateKeyExW(HKEY_CURRENT_USER, kBrowserEmulationKey, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, key.Receive(), nullptr);
  if (opened != ERROR_SUCCESS) {
    platform::DebugOutput("FEATURE_BROWSER_EMULATION, cannot open the key, error " +
                          platform::Decimal(opened));
    return;
  }
  const DWORD mode = kBrowserEmulationIe11;
  for (const std::wstring& name : DocumentModeFileNames(path)) {
    DWORD current = 0;
    DWORD type = 0;
    DWORD size = sizeof(current);
    // A value that already holds 11001 as a DWORD is left alone, so a repeat run writes nothing;
    // any other type or number is overwritten.
    if (::RegQueryValueExW(key.Get(), name.c_str(), nullptr, &type,
                           reinterpret_cast<BYTE*>(&current), &size) == ERROR_SUCCESS &&
        type == REG_DWORD && current == mode) {
      continue;
    }
    const LSTATUS written = ::RegSetValueExW(key.Get(), name.c_str(), 0, REG_DWORD,
                                             reinterpret_cast<const BYTE*>(&mode), sizeof(mode));
    // A failed write is only logged, and the loop goes on to the next name.
    if (written != ERROR_SUCCESS) {
      platform::DebugOutput("FEATURE_BROWSER_EMULATION, cannot set " + platform::DisplayText(name) +
                            ", error " + platform::Decimal(written));
    }
  }
}

}  // namespace web
