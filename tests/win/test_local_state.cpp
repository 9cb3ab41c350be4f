// The local state on the real Win32 system: the shell's folder, real drives, the device
// id and install path across separate processes, a locked settings file and writers
// killed while saving.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <random>
#include <regex>

#include "debug_output_listener.h"
#include "platform/text_encoding.h"
#include "state/config_file.h"
#include "state/install_location.h"
#include "state_probe.h"

namespace {

// A fresh folder under the user's temporary folder, removed with its content.
class TempFolder {
 public:
  /// `name` goes into the folder's name (a user name in another script, say).
  explicit TempFolder(const std::wstring& name = L"") {
    static int counter = 0;
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    path_ = std::wstring(temp) + L"quav_state_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
            std::to_wstring(++counter) + name;
    ::CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::wstring& Path() const { return path_; }
  /// As a debugger line shows it.
  std::string Shown() const { return platform::DisplayText(path_).Bytes(); }

 private:
  std::wstring path_;
};

std::string FileBytes(const std::wstring& path) {
  std::string bytes;
  if (!state::MachineSystem().ReadFile(path, &bytes)) return "<missing>";
  return bytes;
}

// A state_probe process (built beside this test) whose standard output is piped here.
class Probe {
 public:
  explicit Probe(const std::wstring& arguments) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring exe =
        std::filesystem::path(self).replace_filename(L"state_probe.exe").wstring();
    std::wstring commandLine = L"\"" + exe + L"\" " + arguments;

    SECURITY_ATTRIBUTES inherit = {sizeof(inherit), nullptr, TRUE};
    HANDLE write = nullptr;
    ::CreatePipe(&output_, &write, &inherit, 0);
    ::SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    if (::CreateProcessW(exe.c_str(), &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &info)) {
      ::CloseHandle(info.hThread);
      process_ = info.hProcess;
    } else {
      startError_ = ::GetLastError();
    }
    ::CloseHandle(write);
  }
  ~Probe() {
    if (process_) {
      ::TerminateProcess(process_, 1);
      ::WaitForSingleObject(process_, INFINITE);
      ::CloseHandle(process_);
    }
    ::CloseHandle(output_);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  bool Started() const { return process_ != nullptr; }
  /// The system's error when the process could not be started.
  DWORD StartError() const { return startError_; }
  // Reads the output until `text` has arrived or the output ends; returns all read.
  std::string ReadUntil(const std::string& text) {
    char c;
    DWORD read = 0;
    while (received_.find(text) == std::string::npos &&
           ::ReadFile(output_, &c, 1, &read, nullptr) && read == 1) {
      received_ += c;
    }
    return received_;
  }
  // The first line of the output, once the process has ended.
  std::string Line() {
    ReadUntil("\n");
    ::WaitForSingleObject(process_, INFINITE);
    return received_.substr(0, received_.find_first_of("\r\n"));
  }
  void Kill() {
    ::TerminateProcess(process_, 1);
    ::WaitForSingleObject(process_, INFINITE);
  }

 private:
  HANDLE process_ = nullptr;
  DWORD startError_ = 0;
  HANDLE output_ = nullptr;
  std::string received_;
};

TEST(LocalStateWin, LocalDataDirIsUnderTheUsersLocalAppData) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  wchar_t localAppData[MAX_PATH] = {};
  ASSERT_GT(::GetEnvironmentVariableW(L"LOCALAPPDATA", localAppData, MAX_PATH), 0u);
  const std::wstring expected = std::wstring(localAppData) + L"\\QUAV_BRISOL";
  EXPECT_EQ(state::GetLocalDataDir(nullptr), expected);
  EXPECT_TRUE(listener.WaitFor(platform::DisplayText(expected).Bytes(), 2000));
}

TEST(LocalStateWin, PickInstallDriveMeasuresTheRealFixedDrives) {
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  const std::wstring chosen = state::PickInstallDrive();
  EXPECT_EQ(::GetDriveTypeW(chosen.c_str()), static_cast<UINT>(DRIVE_FIXED))
      << platform::DisplayText(chosen);
  EXPECT_TRUE(
      listener.WaitFor("\xd3\xb2\xc5\xcc"
                       "C:\\",
                       2000));  // "硬盘C:\"
  bool sized = false;
  for (const std::string& line : listener.Lines()) {
    sized = sized || std::regex_match(line, std::regex(R"(C:\\ freespace:\d+\.\d{6} MB)"));
  }
  EXPECT_TRUE(sized);
}

TEST(LocalStateWin, DeviceIdIsMadeOnceAndReadBackByLaterStarts) {
  TempFolder appData, otherAppData;
  const std::wstring file = appData.Path() + L"\\QUAV_BRISOL\\data.cof";

  Probe first(L"device-id " + appData.Path());
  ASSERT_TRUE(first.Started());
  const std::string id = first.Line();
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
      << id;
  EXPECT_EQ(FileBytes(file), "uuid=" + id + "\r\n");

  EXPECT_EQ(Probe(L"device-id " + appData.Path()).Line(), id);
  EXPECT_EQ(FileBytes(file), "uuid=" + id + "\r\n");

  // Another process draws other random digits (the first 15 and the last 4): each
  // process seeds its generator from the system's random source.
  const std::string other = Probe(L"device-id " + otherAppData.Path()).Line();
  ASSERT_EQ(other.size(), 36u);
  EXPECT_NE(other.substr(0, 18), id.substr(0, 18));
  EXPECT_NE(other.substr(32), id.substr(32));
}

TEST(LocalStateWin, InstallPathIsCreatedStoredAndReused) {
  TempFolder appData;
  const std::string name = "quav_state_test_" + std::to_string(::GetCurrentProcessId());
  const std::string expected = "C:\\" + name;
  const std::wstring arguments = L"install-path " + appData.Path() + L" C:\\ " +
                                 platform::AnsiToWide(platform::AnsiText(name));

  EXPECT_EQ(Probe(arguments).Line(), expected);
  EXPECT_EQ(::GetFileAttributesA(expected.c_str()) & FILE_ATTRIBUTE_DIRECTORY,
            static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
  const std::wstring file = appData.Path() + L"\\QUAV_BRISOL\\data.cof";
  EXPECT_EQ(FileBytes(file), "install_path=" + expected + "\r\n");

  // A later start gets the stored path even once the folder is gone.
  ::RemoveDirectoryA(expected.c_str());
  EXPECT_EQ(Probe(arguments).Line(), expected);
  EXPECT_EQ(::GetFileAttributesA(expected.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(FileBytes(file), "install_path=" + expected + "\r\n");
}

// A user name the ANSI code page cannot write (Hangul under code page 936, which the
// tests run in): the settings file still lands in the shell's folder, so every start
// reads the same device id, and the install path is stored as text that names the same
// folder at the next start (its short form, which is ASCII).
TEST(LocalStateWin, AUserFolderTheCodePageCannotWriteKeepsOneDeviceIdAndInstallPath) {
  TempFolder appData(L"_\uc0ac\uc6a9\uc790");  // "사용자"
  bool writable = true;
  platform::WideToAnsi(appData.Path(), &writable);
  ASSERT_FALSE(writable) << "the folder name must lie outside the test's code page";
  const std::wstring dataFolder = appData.Path() + L"\\QUAV_BRISOL";

  const std::string id = Probe(L"device-id \"" + appData.Path() + L"\"").Line();
  ASSERT_EQ(id.size(), 36u) << id;
  EXPECT_EQ(Probe(L"device-id \"" + appData.Path() + L"\"").Line(), id);

  // Drive Q: does not exist: the install folder falls back to the data folder.
  const std::wstring arguments =
      L"install-path \"" + appData.Path() + L"\" Q:\\ marvane_brisolgame";
  const std::wstring chosen = dataFolder + L"\\marvane_brisolgame\\";
  EXPECT_EQ(Probe(arguments).Line(), platform::WideToUtf8(chosen).Bytes());

  const state::ConfigMap stored = state::LoadConfig(dataFolder + L"\\data.cof");
  ASSERT_EQ(stored.count("uuid"), 1u);
  EXPECT_EQ(stored.at("uuid"), id);
  ASSERT_EQ(stored.count("install_path"), 1u);
  const std::string storedPath = stored.at("install_path");
  for (char c : storedPath) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << storedPath;

  // The next start reads the stored text back, and it names the folder chosen first.
  EXPECT_EQ(Probe(arguments).Line(), storedPath);
  ASSERT_TRUE(::CreateDirectoryW(chosen.c_str(), nullptr));
  wchar_t longForm[MAX_PATH] = {};
  ASSERT_GT(::GetLongPathNameW(platform::AnsiToWide(platform::AnsiText(storedPath)).c_str(),
                               longForm, MAX_PATH),
            0u)
      << storedPath;
  EXPECT_EQ(::CompareStringOrdinal(longForm, -1, chosen.c_str(), -1, TRUE), CSTR_EQUAL)
      << platform::WideToUtf8(longForm).Bytes();
}

TEST(LocalStateWin, LockedSettingsFileIsNotOverwritten) {
  TempFolder folder;
  const std::wstring path = folder.Path() + L"\\data.cof";
  ASSERT_TRUE(state::MachineSystem().WriteFileFlushed(path, "uuid=Y\r\n"));
  test_support::DebugOutputListener listener;
  ASSERT_TRUE(listener.IsListening());
  {
    // Another program holds the file open and shares it with nobody.
    HANDLE lock = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(lock, INVALID_HANDLE_VALUE);
    EXPECT_EQ(state::ReadConfig("uuid", folder.Path()), "");
    state::WriteConfig("install_path", "D:\\g", folder.Path());
    ::CloseHandle(lock);
  }
  EXPECT_EQ(FileBytes(path), "uuid=Y\r\n");
  EXPECT_TRUE(listener.WaitFor(
      (platform::DisplayText(path) + " cannot be read; install_path is not stored.").Bytes(),
      2000));
}

TEST(LocalStateWin, KilledWriterNeverLeavesADamagedFile) {
  TempFolder folder;
  const std::wstring path = folder.Path() + L"\\data.cof";
  const state::ConfigMap versions[] = {state_probe::SavedEntries(0), state_probe::SavedEntries(1)};
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> delayMilliseconds(0, 30);
  const int kRuns = 200;
  int killedMidSave = 0;
  int startRetries = 0;
  for (int run = 0; run < kRuns; ++run) {
    // Under Wine, starting a process right after killing another one now and then fails;
    // that is not what this test is about, so a failed start is tried again.
    auto writer = std::make_unique<Probe>(L"save-loop " + path);
    for (int attempt = 1; attempt < 3 && !writer->Started(); ++attempt) {
      ++startRetries;
      ::Sleep(100);
      writer = std::make_unique<Probe>(L"save-loop " + path);
    }
    ASSERT_TRUE(writer->Started()) << "run " << run << ": error " << writer->StartError();
    ASSERT_NE(writer->ReadUntil(state_probe::kSaving).find(state_probe::kSaving),
              std::string::npos);
    ::Sleep(delayMilliseconds(random));
    writer->Kill();

    if (::GetFileAttributesW((path + L".tmp").c_str()) != INVALID_FILE_ATTRIBUTES) ++killedMidSave;
    const state::ConfigMap loaded = state::LoadConfig(path);
    ASSERT_TRUE(loaded == versions[0] || loaded == versions[1])
        << "run " << run << ": " << loaded.size() << " entries";
  }
  // Without kills inside a save the test would prove nothing.
  EXPECT_GT(killedMidSave, 0);
  RecordProperty("runs", kRuns);
  RecordProperty("killed_mid_save", killedMidSave);
  std::printf("%d writers killed, %d of them in the middle of a save; %d starts tried again\n",
              kRuns, killedMidSave, startRetries);
}

}  // namespace
