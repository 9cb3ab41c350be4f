#include "app/game_session.h"

#include <windows.h>
#include <tlhelp32.h>

#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "app/game_process.h"
#include "app/launch_rules.h"
#include "channel/peer_owner.h"
#include "channel/tcp_table_win32.h"
#include "channel/web_socket_server.h"
#include "platform/debug_output.h"
#include "platform/detached_thread.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"
#include "web/pay_window.h"

namespace {

// Code page 936 texts of the debugger output.
const char kServerStarted[] = "startWebSocketServer~\xa3\xa1";  // startWebSocketServer~！
const char kSearchingWindow[] = "NULL == mGameHwnd\xa3\xac FindWindowEx";  // ...mGameHwnd， ...

constexpr auto kWatchPause = std::chrono::milliseconds(300);
// Between searches for a window that is not there yet: short enough that a pay request
// right after the game shows its window finds it, long enough not to spin a core.
constexpr auto kSearchPause = std::chrono::milliseconds(50);

// The game's process and every process it started, directly or through others (a game
// that starts through a bootstrapper shows its window from a child process).
std::set<DWORD> GameProcessTree(DWORD game) {
  std::set<DWORD> tree = {game};
  const platform::FileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot) return tree;
  std::vector<std::pair<DWORD, DWORD>> parents;  // process, parent
  PROCESSENTRY32W entry = {};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.Get(), &entry); more;
       more = ::Process32NextW(snapshot.Get(), &entry)) {
    parents.emplace_back(entry.th32ProcessID, entry.th32ParentProcessID);
  }
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [process, parent] : parents) {
      if (tree.count(parent) && tree.insert(process).second) grew = true;
    }
  }
  return tree;
}

struct GameWindowSearch {
  std::set<DWORD> processes;
  HWND found = nullptr;
};

BOOL CALLBACK MatchGameWindow(HWND hwnd, LPARAM param) {
  // EnumWindows hands back the pointer it was given as its LPARAM.
  auto* search = reinterpret_cast<GameWindowSearch*>(param);  // NOLINT(performance-no-int-to-ptr)
  DWORD process = 0;
  ::GetWindowThreadProcessId(hwnd, &process);
  if (!search->processes.count(process)) return TRUE;
  wchar_t title[16] = {};
  ::GetWindowTextW(hwnd, title, 16);
  // Compared as the system compares window titles when it searches by title.
  if (::CompareStringOrdinal(title, -1, launch::kGameWindowTitle, -1, TRUE) != CSTR_EQUAL) {
    return TRUE;
  }
  search->found = hwnd;
  return FALSE;
}

// The game's own "Marvane" window: one of the game's processes, never another program's
// window of that title (an Explorer window on the "marvane" folder has it too).
HWND FindGameWindow(DWORD game) {
  GameWindowSearch search;
  search.processes = GameProcessTree(game);
  ::EnumWindows(&MatchGameWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

TamsuSdk::TcpEndpoint ToTcpEndpoint(const asio::ip::tcp::endpoint& endpoint) {
  return TamsuSdk::TcpEndpoint{endpoint.address().to_v4().to_uint(), endpoint.port()};
}

// The folder a file path lies in, without the last separator.
std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

}  // namespace

namespace app {

GameSession::GameSession(SessionThread& session, std::function<void()> endLauncher)
    : session_(session), endLauncher_(std::move(endLauncher)) {}

bool GameSession::Start(const std::wstring& exePath, const std::wstring& commandLine,
                        HWND promptOwner) {
  TamsuSdk::WebSocketServer& server = TamsuSdk::WebSocketServer::Instance();
  server.open_callback = [this] { OnChannelOpened(); };
  server.msg_callback = [this](const platform::Gbk936Text& message) { OnGameMessage(message); };
  server.close_callback = [this] { OnChannelClosed(); };
  server.peerOwner = [this](const asio::ip::tcp::endpoint& peer,
                            const asio::ip::tcp::endpoint& local) {
    return OwnerOfPeer(peer, local);
  };
  // The port first: a game started while another program holds it would talk to that
  // program, or to nobody, and the player would be left with a launcher that hides.
  platform::AnsiText error;
  if (!server.Listen(launch::kChannelPort, launch::kChannelPath, &error)) {
    platform::DebugOutput("StartGame, the game channel cannot listen on " +
                          platform::AnsiText(launch::kChannelAddress) + " (" + error +
                          "): another program holds the port; the game is not started");
    return false;
  }
  if (!platform::StartDetachedThread("The channel server", [] {
        TamsuSdk::WebSocketServer::Instance().run(launch::kChannelPort, launch::kChannelPath);
      })) {
    platform::DebugOutput("StartGame, the channel server thread cannot be started");
    return false;
  }
  platform::DebugOutput(kServerStarted);
  platform::DebugOutput(platform::DisplayText(commandLine));

  // The game's own folder as its current folder: games read their assets and settings by
  // relative paths, and the launcher's own folder is the Desktop or Downloads.
  ProcessStarter starter;
  starter.promptOwner = promptOwner;
  DWORD startError = 0;
  platform::KernelHandle gameProcess =
      StartGameProcess(starter, exePath, commandLine, FolderOf(exePath), &startError);
  if (!gameProcess) return false;
  gameProcessId_ = ::GetProcessId(gameProcess.Get());
  // Shared, as a thread's work is copyable; the watcher takes it over.
  auto watched = std::make_shared<platform::KernelHandle>(std::move(gameProcess));
  if (!platform::StartDetachedThread("The game process watcher",
                                     [this, watched] { WatchProcess(std::move(*watched)); }) ||
      !platform::StartDetachedThread("The game window watcher", [this] { WatchWindow(); })) {
    platform::DebugOutput("StartGame, the watcher threads cannot be started");
  }
  return true;
}

void GameSession::WatchWindow() {
  while (running_) {
    if (!gameWindow_) {
      platform::DebugOutput(kSearchingWindow);
      gameWindow_ = FindGameWindow(gameProcessId_);
      if (!gameWindow_) std::this_thread::sleep_for(kSearchPause);
    } else {
      std::this_thread::sleep_for(kWatchPause);
    }
  }
}

void GameSession::WatchProcess(platform::KernelHandle process) {
  // A game that ends, whether it said goodbye or crashed before it ever connected, ends
  // the hidden launcher with it. But many games' executable only starts the real client
  // and exits: the session goes on while, within a grace period, a channel connection
  // opens (its close ends the launcher then) or a game window appears (its process is
  // waited for as the game's own).
  while (process) {
    ::WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    const DWORD ended = ::GetProcessId(process.Get());
    process.Reset();
    platform::DebugOutput("Game process ended, exit code " + platform::Decimal(code));
    const HANDLE next = WaitForGameToGoOn(ended);
    if (next == INVALID_HANDLE_VALUE) return;
    process.Reset(next);
  }
  platform::DebugOutput("No game window and no channel connection within " +
                        platform::Decimal(launch::kGameGraceSeconds) +
                        " s of the game process's end");
  endLauncher_();
}

HANDLE GameSession::WaitForGameToGoOn(DWORD ended) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(launch::kGameGraceSeconds);
  while (running_) {
    if (channelOpened_) return INVALID_HANDLE_VALUE;
    // The window watcher stops searching once it found a window; this one may be gone.
    HWND window = gameWindow_;
    if (!window || !::IsWindow(window)) window = FindGameWindow(gameProcessId_);
    DWORD owner = 0;
    // A window of the process that just ended may outlive it for a moment.
    if (window && ::GetWindowThreadProcessId(window, &owner) && owner && owner != ended) {
      HANDLE process = ::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, owner);
      if (process) {
        platform::DebugOutput("The game goes on in process " + platform::Decimal(owner));
        return process;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(kSearchPause);
  }
  return INVALID_HANDLE_VALUE;  // the launcher is ending anyway
}

TamsuSdk::PeerOwnerAnswer GameSession::OwnerOfPeer(const asio::ip::tcp::endpoint& peer,
                                                   const asio::ip::tcp::endpoint& local) const {
  // The channel listens on IPv4 loopback only.
  if (!peer.address().is_v4() || !local.address().is_v4()) return {};
  std::vector<TamsuSdk::TcpConnectionRow> table;
  platform::AnsiText error;
  if (!TamsuSdk::ReadTcpTable(&table, &error)) {
    if (!tableFailureTold_.exchange(true)) {
      platform::DebugOutput("The channel's peers cannot be looked up: " + error);
    }
    return {};
  }
  const std::set<DWORD> game = GameProcessTree(gameProcessId_);
  return TamsuSdk::FindPeerOwner(
      table, ToTcpEndpoint(peer), ToTcpEndpoint(local),
      [&game](std::uint32_t process) { return game.count(process) != 0; });
}

void GameSession::OnChannelOpened() {
  platform::DebugOutput("OnWebSocketOpenCallback");
  channelOpened_ = true;
}

void GameSession::OnChannelClosed() {
  platform::DebugOutput("OnWebSocketCloseCallback");
  endLauncher_();
}

void GameSession::OnGameMessage(const platform::Gbk936Text& message) {
  platform::DebugOutput("OnWebSocketMessageCallback: " + platform::GbkDisplayText(message));
  const launch::GameMessage parsed = launch::ParseGameMessage(message.Bytes());
  switch (parsed.kind) {
    case launch::GameMessage::kPay: {
      // On the session thread, one pay window after another: the channel goes on reading
      // the game's messages (its exit among them) while a pay window is open.
      const platform::Gbk936Text url(launch::RewritePayUrl(parsed.url));
      session_.Post([this, url] { OpenPayWindow(url); });
      break;
    }
    case launch::GameMessage::kGameExit:
      endLauncher_();
      break;
    case launch::GameMessage::kOther:
    case launch::GameMessage::kIgnored:
      break;
  }
}

void GameSession::OpenPayWindow(const platform::Gbk936Text& url) {
  platform::DebugOutput("pay_url: " + platform::GbkDisplayText(url));
  // Each request makes a new window, which deletes itself when it goes: not touched after
  // its modal loop.
  const HWND game = gameWindow_;
  bool owned = false;
  PayWindow* pay = CreatePayWindowOver(
      game, [&url] { return new PayWindow(url); }, &owned);
  if (!pay) return;
  // Only a window the pay window owns is disabled by it, and given its input back here.
  payOwner_ = owned ? game : nullptr;
  pay->RunModal();
  payOwner_ = nullptr;
}

void GameSession::End() {
  // A pay window still open ends with the process and never gives the game's window back
  // its input: the launcher does it here.
  if (HWND game = payOwner_.exchange(nullptr)) ::EnableWindow(game, TRUE);
  gameWindow_ = nullptr;
  running_ = false;
  TamsuSdk::WebSocketServer::Instance().stop();
}

}  // namespace app
