// Helpers for the local-state tests: a temporary folder, the real system with a chosen
// local data folder and a table of drives, and a recorder of debugger lines.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "state/local_system.h"

namespace state_test {

/// Test data is written as UTF-8; the state code takes wide paths.
inline std::wstring W(const std::string& utf8) {
  return platform::Utf8ToWide(platform::Utf8Text(utf8));
}
inline std::string U(const std::wstring& wide) { return platform::WideToUtf8(wide).Bytes(); }

/// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "state-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

/// One drive as the system would describe it.
struct FakeDrive {
  std::string root;
  unsigned type = state::kDriveFixed;
  bool ready = true;
  std::uint64_t available = 0;
  std::uint64_t total = 0;
};

/// The real file system, with the shell folder, the drive list and single failures
/// chosen by the test.
class TestSystem : public state::MachineLocalSystem {
 public:
  explicit TestSystem(const std::string& appDataFolder = {}) : appDataFolder(W(appDataFolder)) {}

  std::wstring appDataFolder;  // what the shell answers
  std::vector<FakeDrive> drives;
  std::set<std::string> unreadable;  // paths (UTF-8) whose reading fails
  bool failWrites = false;           // as on a full disk
  bool failReplace = false;
  std::vector<std::string> measured;          // roots whose free space was asked for
  std::vector<std::string> protectedFolders;  // folders given their own access list
  /// Short forms the system answers, by long folder (UTF-8); none by default, as on a
  /// volume without short names.
  std::map<std::string, std::string> shortPaths;

  std::wstring LocalAppDataFolder(state::OwnerWindow) override { return appDataFolder; }
  std::vector<std::wstring> DriveRoots() override {
    std::vector<std::wstring> roots;
    for (const FakeDrive& drive : drives) roots.push_back(W(drive.root));
    return roots;
  }
  /// As the system answers for a root it does not know: no such root.
  unsigned DriveType(const std::wstring& root) override {
    for (const FakeDrive& drive : drives) {
      if (drive.root == U(root)) return drive.type;
    }
    return state::kDriveNoRootDir;
  }
  bool QueryDiskSpace(const std::wstring& root, state::DiskSpace* space) override {
    measured.push_back(U(root));
    const FakeDrive& drive = Find(U(root));
    space->availableToCaller = drive.available;
    space->total = drive.total;
    return drive.ready;
  }
  bool ReadFile(const std::wstring& path, std::string* content) override {
    return !unreadable.count(U(path)) && MachineLocalSystem::ReadFile(path, content);
  }
  bool ProtectFolder(const std::wstring& path) override {
    protectedFolders.push_back(U(path));
    return MachineLocalSystem::ProtectFolder(path);
  }
  bool WriteFileFlushed(const std::wstring& path, const std::string& content) override {
    if (failWrites) {
      // A full disk takes part of the content before it refuses the rest.
      MachineLocalSystem::WriteFileFlushed(path, content.substr(0, content.size() / 2));
      return false;
    }
    return MachineLocalSystem::WriteFileFlushed(path, content);
  }
  bool ReplaceFile(const std::wstring& source, const std::wstring& target) override {
    return !failReplace && MachineLocalSystem::ReplaceFile(source, target);
  }
  std::wstring ShortPath(const std::wstring& path) override {
    auto found = shortPaths.find(U(path));
    return found == shortPaths.end() ? std::wstring() : W(found->second);
  }

 private:
  const FakeDrive& Find(const std::string& root) const {
    for (const FakeDrive& drive : drives) {
      if (drive.root == root) return drive;
    }
    std::abort();
  }
};

/// Collects the debugger lines written while it lives.
class DebugLines {
 public:
  DebugLines() : capture_([this](const std::string& line) { lines.push_back(line); }) {}
  std::vector<std::string> lines;
  bool Contains(const std::string& line) const {
    for (const std::string& seen : lines) {
      if (seen == line) return true;
    }
    return false;
  }

 private:
  platform::DebugOutputCapture capture_;
};

/// Reads a whole file; "<missing>" when it cannot be read.
inline std::string FileBytes(const std::string& path) {
  std::string bytes;
  if (!state::MachineSystem().ReadFile(W(path), &bytes)) return "<missing>";
  return bytes;
}

}  // namespace state_test
