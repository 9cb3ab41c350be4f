// A stand-in for the launcher's use of its local state, run as a separate process by the
// Windows state tests, so that "a later start" is a new process:
//
//   state_probe device-id <local app-data folder>
//       prints GetDeviceId's answer;
//   state_probe install-path <local app-data folder> <drive root> <folder name>
//       prints GetInstallPath's answer (UTF-8), choosing among <drive root> only;
//   state_probe save-loop <settings file>
//       saves the two versions of SavedEntries in turn until it is killed.
#include "state_probe.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/text_encoding.h"
#include "state/config_file.h"
#include "state/device_id.h"
#include "state/install_location.h"

namespace {

// The real system, with the local data folder and the drive list set by the caller.
class ProbeSystem : public state::MachineLocalSystem {
 public:
  ProbeSystem(std::wstring appData, std::wstring root)
      : appData_(std::move(appData)), root_(std::move(root)) {}
  std::wstring LocalAppDataFolder(state::OwnerWindow) override { return appData_; }
  std::vector<std::wstring> DriveRoots() override {
    return root_.empty() ? MachineLocalSystem::DriveRoots() : std::vector<std::wstring>{root_};
  }

 private:
  std::wstring appData_;
  std::wstring root_;
};

}  // namespace

// The arguments are taken as the system holds them (wide), so folders of any script
// reach the state code unchanged; answers are printed as UTF-8.
int main() {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv) return 2;
  const std::vector<std::wstring> args(argv, argv + argc);
  ::LocalFree(argv);
  if (argc == 3 && args[1] == L"device-id") {
    ProbeSystem system(args[2], L"");
    std::printf("%s\n", state::GetDeviceId(nullptr, system).c_str());
    return 0;
  }
  if (argc == 5 && args[1] == L"install-path") {
    ProbeSystem system(args[2], args[3]);
    std::printf("%s\n",
                platform::WideToUtf8(state::GetInstallPath(nullptr, args[4], system)).CStr());
    return 0;
  }
  if (argc == 3 && args[1] == L"save-loop") {
    const state::ConfigMap versions[] = {state_probe::SavedEntries(0),
                                         state_probe::SavedEntries(1)};
    if (!state::SaveConfig(versions[0], args[2])) return 1;
    std::printf("%s\n", state_probe::kSaving);
    std::fflush(stdout);
    for (unsigned i = 1;; ++i) state::SaveConfig(versions[i % 2], args[2]);
  }
  std::fprintf(stderr, "usage: see state_probe.cpp\n");
  return 2;
}
