/*
 * Implements the launch rules as stateless functions. It chooses the package road from the
 * installed and served versions and derives every installation path from the install path. It
 * builds the progress and notice texts, and it reads the login page's and the game's JSON answers
 * through the JSON library's reader. It also builds the game's command line, strips a program path
 * off a command line, rewrites pay addresses and grows the pause between failed package queries.
 * None of these keeps state, so the flow may call them from any worker.
 */
#include "app/launch_rules.h"

#include <json/json.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <memory>
#include <vector>

namespace launch {

Road ChooseRoad(const std::string& localVersion, const std::string& versionName,
                bool updatesAllowed) {
  // A game without a version resource cannot be updated in place: the full package.
  if (localVersion.empty()) return Road::kFullPackage;
  if (localVersion == versionName) return Road::kUpToDate;
  // With updatesAllowed false, any version that differs downloads the full package, even an older
  // one.
  return updatesAllowed ? Road::kUpdatePackage : Road::kFullPackage;
}

std::string UnpackMarkerText(Road road) { return road == Road::kUpdatePackage ? "update" : "full"; }

Road RoadAfterUnfinishedUnpacking(const std::string& marker, bool updatesAllowed) {
  // Whatever else the file holds (a line end, a cut-off write) names no road: full.
  const bool update = marker.compare(0, 6, "update") == 0;
  return update && updatesAllowed ? Road::kUpdatePackage : Road::kFullPackage;
}

LaunchPaths MakeLaunchPaths(const std::wstring& installPath) {
  LaunchPaths paths;
  // Example: installPath C:\G gives the game folder C:\G\marvane, the archive C:\G\marvane.cache,
  // the exe C:\G\marvane\Game.exe and the library C:\G\tm7zxa.dll. The file-name constants already
  // start with a backslash.
  const std::wstring game = installPath + L"\\" + kGameFolderName;
  paths.installPath = installPath;
  paths.archivePath = game + kArchiveSuffix;
  paths.unpackMarkerPath = game + kUnpackMarkerSuffix;
  paths.cataloguePath = game + kCatalogueSuffix;
  paths.gameFolder = game;
  paths.exePath = game + L"\\" + kGameExeName;
  paths.libraryPath = installPath + kLibraryFileName;
  paths.launcherCopyPath = installPath + kLauncherCopyName;
  return paths;
}

bool HasArgument(const std::wstring& commandLine, const std::wstring& argument) {
  // Words split at blanks outside quotes, the quotes dropped: enough for switches.
  std::vector<std::wstring> words;
  std::wstring word;
  bool quoted = false;
  bool inWord = false;
  for (const wchar_t c : commandLine) {
    // A quote flips quoting and marks a word even when nothing else follows, so "" on its own
    // becomes an empty word.
    if (c == L'"') {
      quoted = !quoted;
      inWord = true;
    } else if ((c == L' ' || c == L'\t') && !quoted) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  // The first word is the program and is skipped: "launcher.exe --repair" holds --repair, while a
  // line whose only word is --repair does not.
  return words.size() > 1 && std::find(words.begin() + 1, words.end(), argument) != words.end();
}

int ProgressStep(double percent) {
  if (!(percent > 0)) return 0;  // also NaN
  // Example: 99.9 gives 99, so the bar shows 100 only once the value reaches 100.
  if (percent >= 100) return 100;
  return static_cast<int>(percent);  // truncates toward zero
}

std::wstring DownloadLabelText(double percent) {
  return L"正在下載 請耐心等待[" + std::to_wstring(ProgressStep(percent)) + L"/100]";
}

std::wstring UnzipLabelText(double fraction) {
  // The fraction is scaled to a percent first: 0.456 shows 45.
  return L"正在解压资源[" + std::to_wstring(ProgressStep(fraction * 100)) + L"/100]";
}

std::wstring RoomLabelText(std::uint64_t needed, std::uint64_t available) {
  return L"空间不足 需" + ByteSizeText(needed) + L" 剩" + ByteSizeText(available);
}

std::wstring CheckLabelText(double fraction) {
  return L"正在检查游戏[" + std::to_wstring(ProgressStep(fraction * 100)) + L"/100]";
}

std::wstring RepairLabelText(double fraction) {
  return L"正在修复游戏[" + std::to_wstring(ProgressStep(fraction * 100)) + L"/100]";
}

std::wstring NotRepairedLabelText(std::size_t files) {
  return std::to_wstring(files) + L"个文件未能修复";
}

std::wstring BlockedLabelText() { return L"游戏文件被杀毒软件拦截"; }

std::wstring ByteSizeText(std::uint64_t bytes) {
  // At most three digits: the label has room for about fourteen characters.
  constexpr double kKib = 1024.0;
  const double mib = static_cast<double>(bytes) / (kKib * kKib);
  const double gib = mib / kKib;
  wchar_t text[32];
  // Below 1 MiB the count is in whole kilobytes, rounded up: 1 byte gives 1KB and 1025 bytes give
  // 2KB.
  if (bytes < 1024ull * 1024) {
    std::swprintf(text, 32, L"%lluKB", static_cast<unsigned long long>((bytes + 1023) / 1024));
  } else if (bytes < 1024ull * 1024 * 1024) {
    // Example: 3,565,158 bytes is 3.4 MiB and shows as "3.4MB"; from 10 MiB on, no decimal is
    // shown.
    std::swprintf(text, 32, mib < 10 ? L"%.1fMB" : L"%.0fMB", mib);
  } else {
    // The decimals shrink as the gigabytes grow, so the text keeps three digits: 1.25GB, 12.3GB,
    // 123GB.
    std::swprintf(text, 32, gib < 10 ? L"%.2fGB" : gib < 100 ? L"%.1fGB" : L"%.0fGB", gib);
  }
  return text;
}

std::string FormatFileVersion(std::uint32_t versionMs, std::uint32_t versionLs) {
  char text[64];
  // Each double word is split into its high and low 16 bits, most significant double word first.
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", versionMs >> 16, versionMs & 0xFFFF,
                versionLs >> 16, versionLs & 0xFFFF);
  return text;
}

namespace {

// One JSON document, comments allowed; false when the text is not JSON.
bool ParseJson(const std::string& text, Json::Value* root) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), root, &errors);
}

// A member as text, as the JSON library converts scalars; false for objects and arrays.
bool MemberText(const Json::Value& root, const char* name, std::string* text) {
  // A missing member reads as null, which asString turns into "". The const lookup accepts only an
  // object or null, which is why every caller checks the container's type first.
  const Json::Value& value = root[name];
  if (value.isObject() || value.isArray()) return false;
  *text = value.asString();
  return true;
}

}  // namespace

bool ParseLoginReply(const std::string& json, LoginReply* reply) {
  Json::Value root;
  if (!ParseJson(json, &root)) return false;
  // A root of null (the text "null") passes, and all its members then read as "".
  if (!root.isObject() && !root.isNull()) return false;
  LoginReply result;
  // Both members must convert before *reply is written, so a failure leaves the caller's reply
  // unchanged.
  if (!MemberText(root, "uuid", &result.uid) || !MemberText(root, "login_token", &result.token)) {
    return false;
  }
  *reply = result;
  return true;
}

std::wstring GameCommandLine(const std::wstring& exePath, const std::wstring& channel,
                             const std::wstring& uid, const std::wstring& token,
                             const std::wstring& device) {
  std::wstring line = exePath + L" web_socket!=!" + channel + L",uid!=!" + uid +
                      L",login_token!=!" + token + L",device!=!" + device;
  // The line is cut to 2047 units, so it fits kCommandLineUnits together with its terminating NUL.
  if (line.size() > kCommandLineUnits - 1) line.resize(kCommandLineUnits - 1);
  return line;
}

std::wstring ArgumentsAfterProgram(const std::wstring& commandLine, const std::wstring& exePath) {
  // Example with exePath C:\g.exe: "C:\g.exe a b" gives "a b" and "C:\g.exe" gives "". "C:\g.exe2
  // a" is returned whole, because no space follows the program.
  if (commandLine.compare(0, exePath.size(), exePath) != 0) return commandLine;
  if (commandLine.size() == exePath.size()) return std::wstring();
  if (commandLine[exePath.size()] != L' ') return commandLine;
  return commandLine.substr(exePath.size() + 1);
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return;
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

std::string RewritePayUrl(std::string url) {
  // Example: "...?id=1&sub=2" becomes "...?id=1%26sub%3D2".
  ReplaceAll(url, "&sub=", "%26sub%3D");
  return url;
}

GameMessage ParseGameMessage(const std::string& text) {
  Json::Value root;
  GameMessage message;
  if (!ParseJson(text, &root)) return message;
  if (!root.isObject() && !root.isNull()) return message;
  std::string command;
  if (!MemberText(root, "cmd", &command)) return message;
  if (command == "pay") {
    const Json::Value& param = root["param"];
    // A missing param reads as null, so its url reads as "" and the message is still kPay.
    if (!param.isObject() && !param.isNull()) return message;
    if (!MemberText(param, "url", &message.url)) return message;
    message.kind = GameMessage::kPay;
  } else if (command == "game_exit") {
    message.kind = GameMessage::kGameExit;
  } else {
    message.kind = GameMessage::kOther;
  }
  return message;
}

int QueryRetryPauseSeconds(int failures) {
  constexpr int kFirst = 5;
  constexpr int kLongest = 300;
  int pause = kFirst;
  // The pause doubles once for each failure after the first until it passes 300, then it is
  // capped. Failures 1 to 7 give 5, 10, 20, 40, 80, 160 and 300 s, and zero or negative counts
  // give 5.
  for (int i = 1; i < failures && pause < kLongest; ++i) pause *= 2;
  return pause < kLongest ? pause : kLongest;
}

}  // namespace launch
