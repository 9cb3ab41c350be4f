// The install folder the launcher makes at a drive root gets an access list of its own;
// one that was there keeps its own. Wine enforces no access list and, for files, keeps
// none either (it maps the list onto the Unix mode), so nothing can be read back here:
// CTest runs this under Wine's security trace (protected_install_folder_under_wine),
// which shows the list handed to the system and the folder it was set on.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/text_encoding.h"
#include "state/install_location.h"
#include "state/local_system.h"

namespace {

// The real system with the drive C: alone and a local data folder of the test's own.
class OneDriveSystem : public state::MachineLocalSystem {
 public:
  explicit OneDriveSystem(std::wstring appData) : appData_(std::move(appData)) {}
  std::wstring LocalAppDataFolder(state::OwnerWindow) override { return appData_; }
  std::vector<std::wstring> DriveRoots() override { return {L"C:\\"}; }

 private:
  std::wstring appData_;
};

// A data folder of the test's own, removed with what the launcher stored in it. Wine gives
// later processes the ids of earlier ones: names carry the time as well.
class DataFolder {
 public:
  explicit DataFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + name + L"_" + std::to_wstring(::GetTickCount64());
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    std::filesystem::create_directories(path_, ignored);
  }
  ~DataFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring path_;
};

TEST(InstallFolder, MadeAtADriveRootItGetsItsOwnAccessListAndAnOldOneKeepsItsOwn) {
  const std::wstring process =
      std::to_wstring(::GetCurrentProcessId()) + L"_" + std::to_wstring(::GetTickCount64());
  const std::wstring made = L"quav_acl_new_" + process;
  const std::wstring kept = L"quav_acl_kept_" + process;
  ASSERT_TRUE(::CreateDirectoryW((L"C:\\" + kept).c_str(), nullptr));

  const DataFolder firstData(L"quav_acl_data_a");
  OneDriveSystem first(firstData.Path());
  EXPECT_EQ(state::GetInstallPath(nullptr, made, first), L"C:\\" + made);
  EXPECT_EQ(first.Kind(L"C:\\" + made), state::PathKind::kDirectory);
  const DataFolder secondData(L"quav_acl_data_b");
  OneDriveSystem second(secondData.Path());
  EXPECT_EQ(state::GetInstallPath(nullptr, kept, second), L"C:\\" + kept);

  ::RemoveDirectoryW((L"C:\\" + made).c_str());
  ::RemoveDirectoryW((L"C:\\" + kept).c_str());
}

}  // namespace
