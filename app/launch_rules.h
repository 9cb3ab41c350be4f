// The launch flow's decisions and texts that need no window system: which package a
// launch needs, where its files go, what the progress label says and how the login
// page's answer is read. The launch flow (app/launch_flow.h, portable too) applies them;
// the progress label's texts below are what the download screen shows at each step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace launch {

// Fixed names of the installation.
inline constexpr wchar_t kInstallFolderName[] = L"marvane_brisolgame";
inline constexpr wchar_t kGameFolderName[] = L"marvane";
inline constexpr wchar_t kGameExeName[] = L"Game.exe";
inline constexpr wchar_t kArchiveSuffix[] = L".cache";
inline constexpr wchar_t kUnpackMarkerSuffix[] = L".unpacking";
inline constexpr wchar_t kCatalogueSuffix[] = L".catalogue";
inline constexpr wchar_t kLibraryFileName[] = L"\\tm7zxa.dll";
inline constexpr wchar_t kLibraryResourceType[] = L"Dll7zxa";
inline constexpr wchar_t kLauncherCopyName[] = L"\\Marvane_Launcher.exe";
inline constexpr wchar_t kShortcutName[] = L"\\Marvane.lnk";
// The Start menu's repair entry: <Programs>\Marvane\修复游戏.lnk.
inline constexpr wchar_t kStartMenuFolderName[] = L"\\Marvane";
inline constexpr wchar_t kRepairShortcutName[] = L"\\修复游戏.lnk";

/// The argument that starts the launcher with the full check (the repair shortcut's).
inline constexpr wchar_t kRepairArgument[] = L"--repair";

/// Whether `commandLine` (the whole line, program first) holds `argument` after its
/// program, as a word of its own (quoted or not).
bool HasArgument(const std::wstring& commandLine, const std::wstring& argument);

/// What a launch has to do before the login, given the installed game's file version.
enum class Road {
  kUpToDate,       // the installed version is the current one: straight to the login
  kFullPackage,    // nothing (usable) installed, or updates not allowed
  kUpdatePackage,  // installed but different, and the service allows updating
};

/// The road for an installed file version `localVersion` ("" when there is no game or no
/// version resource) against the service's `versionName`. Versions are compared as
/// bytes: "1.0.2" and "1.0.2.0" differ, and a different older version also counts.
Road ChooseRoad(const std::string& localVersion, const std::string& versionName,
                bool updatesAllowed);

/// What the unpacking marker holds for the download road `road`: "full" or "update".
std::string UnpackMarkerText(Road road);

/// The road of a launch whose last unpacking did not finish, whatever the installed
/// version says: the package of the road that downloaded the kept archive (`marker`, the
/// marker's text), so that the download finds it complete or resumes it; the full
/// package when that was the update package and updates are no longer allowed, or when
/// the marker names no road.
Road RoadAfterUnfinishedUnpacking(const std::string& marker, bool updatesAllowed);

/// The pause before asking the platform again after the `failures`-th failed package
/// query in a row (1 for the first): 5 s, doubling each time, at most 300 s; a
/// `failures` below 1 counts as 1.
int QueryRetryPauseSeconds(int failures);

/// The files of one installation, derived from the install path I (wide paths, as the
/// system gives and takes them).
struct LaunchPaths {
  std::wstring installPath;  // I itself
  std::wstring archivePath;  // I\marvane.cache: the downloaded package
  /// I\marvane.unpacking: there while an unpacking into the game folder has not
  /// finished, holding the road that downloaded the archive (UnpackMarkerText).
  std::wstring unpackMarkerPath;
  /// I\marvane.catalogue: the current full package's catalogue, kept after an install.
  std::wstring cataloguePath;
  std::wstring gameFolder;        // I\marvane: where the package is unpacked
  std::wstring exePath;           // I\marvane\Game.exe
  std::wstring libraryPath;       // I\tm7zxa.dll: the extraction library written from resources
  std::wstring launcherCopyPath;  // I\Marvane_Launcher.exe
};
LaunchPaths MakeLaunchPaths(const std::wstring& installPath);

/// A progress value as the bar shows it: truncated toward zero, kept within 0..100
/// (a value that is not a number shows as 0).
int ProgressStep(double percent);

/// "正在下載 請耐心等待[N/100]" for a download at `percent` (0 to 100).
std::wstring DownloadLabelText(double percent);
/// "正在解压资源[N/100]" for an unpacking at `fraction` (0 to 1) done.
std::wstring UnzipLabelText(double fraction);

/// "磁盘空间不足 需要 <needed> 可用 <free>": the room a download needs and the drive has.
std::wstring RoomLabelText(std::uint64_t needed, std::uint64_t available);
/// "正在检查游戏[N/100]" for a full check at `fraction` (0 to 1) done.
std::wstring CheckLabelText(double fraction);
/// "正在修复游戏[N/100]" for a repair at `fraction` (0 to 1) done.
std::wstring RepairLabelText(double fraction);
/// "N个文件未能修复": the files a repair could not put back (the login opens after it).
std::wstring NotRepairedLabelText(std::size_t files);
/// "游戏文件被杀毒软件拦截": an antivirus program refused a file of the game.
std::wstring BlockedLabelText();
/// How long a notice on the label (files not repaired, a file refused) stays before the
/// download screen goes on to the login window.
inline constexpr int kNoticeSeconds = 3;
/// A byte count as a player reads it, in at most three digits: "812KB", "3.4MB", "512MB",
/// "1.25GB", "12.3GB" (units of 1024, kilobytes rounded up).
std::wstring ByteSizeText(std::uint64_t bytes);

/// "a.b.c.d" of a fixed file version: the high and low halves of the most significant
/// double word, then of the least significant one, each unsigned.
std::string FormatFileVersion(std::uint32_t versionMs, std::uint32_t versionLs);

/// The player's identity as the login page reports it.
struct LoginReply {
  std::string uid;    // member "uuid"
  std::string token;  // member "login_token"
};

/// Reads the login page's JSON text. A missing member, or null, reads as ""; a number or
/// boolean as its JSON text. False when the text is not JSON, its root is not an object,
/// or a member is an object or an array: such an answer cannot name a player.
bool ParseLoginReply(const std::string& json, LoginReply* reply);

// --- The game session -------------------------------------------------------------

inline constexpr unsigned short kChannelPort = 66;
inline constexpr char kChannelPath[] = "/quav/brisol";
inline constexpr char kChannelAddress[] = "ws://127.0.0.1:66";
/// How long the launcher waits, after the game's process ended, for a channel connection
/// or a game window from a process the game started (a bootstrapper's client).
inline constexpr int kGameGraceSeconds = 60;
/// Title of the game's top-level window.
inline constexpr wchar_t kGameWindowTitle[] = L"Marvane";
/// Room for the game's command line, terminating NUL included.
inline constexpr std::size_t kCommandLineUnits = 2048;

/// The game's command line: its path, one space, then
/// "web_socket!=!<channel>,uid!=!<uid>,login_token!=!<token>,device!=!<device>", every
/// value inserted unchanged; cut to fit kCommandLineUnits with its NUL.
std::wstring GameCommandLine(const std::wstring& exePath, const std::wstring& channel,
                             const std::wstring& uid, const std::wstring& token,
                             const std::wstring& device);
/// The arguments of `commandLine` after its program `exePath` and the space that follows
/// it (what the shell takes apart from the program); the whole line when it does not start
/// with the program.
std::wstring ArgumentsAfterProgram(const std::wstring& commandLine, const std::wstring& exePath);

/// Replaces every occurrence of `from` (not empty) in `text` by `to`, left to right; the
/// inserted text is not searched again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to);

/// The address a pay window opens for the game's "url": "&sub=" becomes "%26sub%3D" (the
/// platform's pay page expects the sub parameter inside the value before it). The
/// scheme is kept.
std::string RewritePayUrl(std::string url);

/// What a game message asks for.
struct GameMessage {
  enum Kind {
    kIgnored,   // not JSON, or JSON of another shape: nothing happens
    kPay,       // open a pay window on `url`
    kGameExit,  // end the launcher
    kOther,     // a command the launcher does not know: nothing happens
  };
  Kind kind = kIgnored;
  std::string url;  // for kPay, as the game sent it ("" when missing)
};

/// Reads one game message (code page 936 JSON text). Commands are compared exactly; a
/// missing member reads as ""; a number or boolean where text is read as its JSON text.
/// An array root, a "param" that is not an object, or an object or array where text is
/// read makes the message kIgnored.
GameMessage ParseGameMessage(const std::string& text);

}  // namespace launch
