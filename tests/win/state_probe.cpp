// A stand-in for the launcher's use of its local state, run as a separate process by the
// Windows state tests, so that "a later start" is a new process:
//
//   state_probe device-id <local app-data folder>
//       prints GetDeviceId's answer;
//   state_probe install-path <local app-data folder> <drive root> <folder name>
//       prints GetInstallPath's answer, choosing among <drive root> only;
//   state_probe save-loop <settings file>
//       saves the two versions of SavedEntries in turn until it is killed.
#include "state_probe.h"

#include <cstdio>
#include <cstring>

#include "platform/text_encoding.h"
#include "state/config_file.h"
#include "state/device_id.h"
#include "state/install_location.h"

namespace {

// The real system, with the local data folder and the drive list set by the caller.
class ProbeSystem : public state::MachineLocalSystem {
 public:
  ProbeSystem(const char* appData, const char* root)
      : appData_(platform::AnsiToWide(appData)), root_(root ? root : "") {}
  std::wstring LocalAppDataFolder(state::OwnerWindow) override { return appData_; }
  std::vector<std::string> DriveRoots() override {
    return root_.empty() ? MachineLocalSystem::DriveRoots() : std::vector<std::string>{root_};
  }

 private:
  std::wstring appData_;
  std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "device-id") == 0) {
    ProbeSystem system(argv[2], nullptr);
    std::printf("%s\n", state::GetDeviceId(nullptr, system).c_str());
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "install-path") == 0) {
    ProbeSystem system(argv[2], argv[3]);
    std::printf("%s\n", state::GetInstallPath(nullptr, argv[4], system).c_str());
    return 0;
  }
  if (argc == 3 && std::strcmp(argv[1], "save-loop") == 0) {
    const state::ConfigMap versions[] = {state_probe::SavedEntries(0),
                                         state_probe::SavedEntries(1)};
    if (!state::SaveConfig(versions[0], argv[2])) return 1;
    std::printf("%s\n", state_probe::kSaving);
    std::fflush(stdout);
    for (unsigned i = 1;; ++i) state::SaveConfig(versions[i % 2], argv[2]);
  }
  std::fprintf(stderr, "usage: see state_probe.cpp\n");
  return 2;
}
