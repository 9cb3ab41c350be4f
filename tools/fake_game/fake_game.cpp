// Game.exe, the stand-in game. Started the way the launcher starts the real game:
//
//   Game.exe web_socket!=!ws://127.0.0.1:66/quav/brisol,uid!=!<id>,login_token!=!<token>,
//            device!=!<device id>[,actions!=!<script>][,pay_url!=!<address>]
//
// It shows a top-level window titled "Marvane", connects to the web_socket address (trying
// again for a while if nobody listens yet), then runs its action script (game_actions.h;
// from the "actions" key or the MARVANE_GAME_ACTIONS environment variable). Its buttons
// send "pay" (to pay_url) and "game_exit" or drop the connection by hand. Closing the
// window ends the process and with it the connection. What it does is written to the
// debugger output as "Marvane: ..." lines (UTF-8), its current folder among them.
//
//   Game.exe web_socket!=!,decoy!=!<title>
//
// shows only a window of that title (class "MarvaneDecoy") and connects nowhere: another
// program's window with the game's title, such as Explorer on the "marvane" folder.
//
// With MARVANE_GAME_BOOTSTRAP=<ms> in its environment it is a bootstrapper instead: it
// starts itself again with the same command line (the client, which waits <ms> before it
// shows its window and connects) and exits at once, as many games' executables do.
#include <windows.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game_actions.h"
#include "game_channel.h"
#include "game_command_line.h"
#include "platform/debug_output.h"
#include "platform/text_encoding.h"

namespace {

using fake_game::GameAction;
using fake_game::GameChannel;

constexpr UINT kChannelEventMessage = WM_APP + 1;
constexpr UINT_PTR kWaitTimer = 1;
constexpr UINT_PTR kPaidTimer = 2;
constexpr UINT_PTR kModalTimer = 3;
constexpr UINT kPaidPollMs = 50;
constexpr int kConnectRetryMs = 20000;
constexpr int kPayButton = 101;
constexpr int kExitButton = 102;
constexpr int kDropButton = 103;
const wchar_t kWindowClass[] = L"MarvaneStandInGame";
const wchar_t kDecoyClass[] = L"MarvaneDecoy";
const wchar_t kDefaultPayUrl[] = L"https://pay.marvane.invalid/order?item=1&sub=2";

// The stand-in game writes its lines in UTF-8 whatever the system's code page: the tests
// read them so.
void Log(const std::string& text) { platform::DebugOutput(platform::AnsiText("Marvane: " + text)); }

std::wstring Key(const std::map<std::wstring, std::wstring>& keys, const wchar_t* name) {
  auto it = keys.find(name);
  return it == keys.end() ? std::wstring() : it->second;
}

class Game {
 public:
  explicit Game(std::map<std::wstring, std::wstring> keys) : keys_(std::move(keys)) {}

  bool Create(HINSTANCE instance, int show);
  void Start();
  LRESULT Handle(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void OnChannelEvent(GameChannel::Event event);
  void RunActions();
  void SetState(const std::wstring& state);

  std::map<std::wstring, std::wstring> keys_;
  HWND window_ = nullptr;
  std::unique_ptr<GameChannel> channel_;
  std::vector<GameAction> actions_;
  size_t nextAction_ = 0;
  bool payWindowSeen_ = false;  // for "paid": the window has been disabled
  bool actionsStarted_ = false;
  std::wstring state_ = L"starting";
};

Game* g_game = nullptr;

LRESULT CALLBACK WindowProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_game) return g_game->Handle(window, msg, wParam, lParam);
  return DefWindowProcW(window, msg, wParam, lParam);
}

bool Game::Create(HINSTANCE instance, int show) {
  WNDCLASSEXW wc = {};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a system colour + 1 is its brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  const std::wstring decoy = Key(keys_, L"decoy");
  wc.lpszClassName = decoy.empty() ? kWindowClass : kDecoyClass;
  if (!RegisterClassExW(&wc)) return false;
  window_ = CreateWindowExW(0, wc.lpszClassName, decoy.empty() ? L"Marvane" : decoy.c_str(),
                            WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 520, 300, nullptr,
                            nullptr, instance, nullptr);
  if (!window_) return false;
  if (!decoy.empty()) {
    ShowWindow(window_, show);
    return true;
  }
  const struct {
    int id;
    const wchar_t* label;
    int x;
  } buttons[] = {{kPayButton, L"Pay", 16},
                 {kExitButton, L"Exit game", 136},
                 {kDropButton, L"Drop connection", 256}};
  for (const auto& b : buttons) {
    CreateWindowExW(0, L"BUTTON", b.label, WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.x, 200, 110, 28,
                    // NOLINTNEXTLINE(performance-no-int-to-ptr): a child's id is its menu.
                    window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(b.id)), instance,
                    nullptr);
  }
  ShowWindow(window_, show);
  UpdateWindow(window_);
  return true;
}

void Game::Start() {
  if (!Key(keys_, L"decoy").empty()) return;
  Log("started with web_socket=" + platform::WideToUtf8(Key(keys_, L"web_socket")).Bytes() +
      " uid=" + platform::WideToUtf8(Key(keys_, L"uid")).Bytes() +
      " login_token=" + platform::WideToUtf8(Key(keys_, L"login_token")).Bytes() +
      " device=" + platform::WideToUtf8(Key(keys_, L"device")).Bytes());
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  Log("current folder " + platform::WideToUtf8(folder).Bytes());

  std::wstring script = Key(keys_, L"actions");
  if (script.empty()) {
    wchar_t buffer[4096];
    DWORD length = GetEnvironmentVariableW(L"MARVANE_GAME_ACTIONS", buffer, 4096);
    if (length > 0 && length < 4096) script.assign(buffer, length);
  }
  std::wstring error;
  actions_ = fake_game::ParseGameActions(script, &error);
  if (!error.empty()) Log("unknown action: " + platform::WideToUtf8(error).Bytes());

  const std::wstring url = Key(keys_, L"web_socket");
  if (url.empty()) {
    Log("no web_socket key on the command line");
    SetState(L"no channel address");
    return;
  }
  HWND window = window_;
  channel_.reset(new GameChannel([window](GameChannel::Event event, const std::string& line) {
    Log(line);
    PostMessageW(window, kChannelEventMessage, static_cast<WPARAM>(event), 0);
  }));
  SetState(L"connecting to " + url);
  channel_->Connect(platform::WideToUtf8(url).Bytes(), kConnectRetryMs);
}

void Game::OnChannelEvent(GameChannel::Event event) {
  switch (event) {
    case GameChannel::Event::kConnected:
      SetState(L"connected");
      if (!actionsStarted_) {
        actionsStarted_ = true;
        RunActions();
      }
      break;
    case GameChannel::Event::kClosed:
      SetState(L"connection closed");
      break;
    case GameChannel::Event::kRetrying:
      SetState(L"waiting for the channel");
      break;
    case GameChannel::Event::kGaveUp:
      SetState(L"cannot connect");
      break;
  }
}

// Runs the script from where it stopped, up to the next pause or its end.
void Game::RunActions() {
  while (nextAction_ < actions_.size()) {
    const GameAction& action = actions_[nextAction_++];
    switch (action.kind) {
      case GameAction::kPay:
        Log("send pay " + action.argument);
        channel_->SendText(fake_game::PayMessage(action.argument));
        break;
      case GameAction::kExit:
        Log("send game_exit");
        channel_->SendText(fake_game::ExitMessage());
        break;
      case GameAction::kText:
        Log("send text " + action.argument);
        channel_->SendText(action.argument);
        break;
      case GameAction::kWait:
        SetTimer(window_, kWaitTimer,
                 static_cast<UINT>(std::strtoul(action.argument.c_str(), nullptr, 10)), nullptr);
        return;
      case GameAction::kPaid:
        payWindowSeen_ = false;
        SetTimer(window_, kPaidTimer, kPaidPollMs, nullptr);
        return;
      case GameAction::kModal:
        SetTimer(window_, kModalTimer, kPaidPollMs, nullptr);
        return;
      case GameAction::kClose:
        Log("close");
        channel_->Close();
        break;
      case GameAction::kDrop:
        Log("drop");
        channel_->Drop();
        break;
      case GameAction::kQuit:
        Log("quit");
        DestroyWindow(window_);
        return;
    }
  }
}

void Game::SetState(const std::wstring& state) {
  state_ = state;
  InvalidateRect(window_, nullptr, TRUE);
}

LRESULT Game::Handle(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kChannelEventMessage:
      OnChannelEvent(static_cast<GameChannel::Event>(wParam));
      return 0;
    case WM_TIMER:
      if (wParam == kWaitTimer) {
        KillTimer(window, kWaitTimer);
        RunActions();
      } else if (wParam == kPaidTimer) {
        if (!IsWindowEnabled(window)) {
          payWindowSeen_ = true;
        } else if (payWindowSeen_) {
          KillTimer(window, kPaidTimer);
          Log("the pay window is gone");
          RunActions();
        }
      } else if (wParam == kModalTimer && !IsWindowEnabled(window)) {
        KillTimer(window, kModalTimer);
        Log("a pay window is over the game");
        RunActions();
      }
      return 0;
    case WM_COMMAND:
      if (!channel_) return 0;
      switch (LOWORD(wParam)) {
        case kPayButton: {
          std::wstring url = Key(keys_, L"pay_url");
          if (url.empty()) url = kDefaultPayUrl;
          Log("send pay " + platform::WideToUtf8(url).Bytes());
          channel_->SendText(fake_game::PayMessage(platform::WideToUtf8(url).Bytes()));
          return 0;
        }
        case kExitButton:
          Log("send game_exit");
          channel_->SendText(fake_game::ExitMessage());
          return 0;
        case kDropButton:
          Log("drop");
          channel_->Drop();
          return 0;
      }
      break;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      const std::wstring text = L"Marvane (stand-in game)\nplayer: " + Key(keys_, L"uid") +
                                L"\ndevice: " + Key(keys_, L"device") + L"\nchannel: " +
                                Key(keys_, L"web_socket") + L"\nstate: " + state_;
      RECT rc = {16, 16, 500, 190};
      SetBkMode(dc, TRANSPARENT);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, DT_LEFT | DT_NOPREFIX);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

std::wstring Environment(const wchar_t* name) {
  wchar_t buffer[64] = {};
  const DWORD length = GetEnvironmentVariableW(name, buffer, 64);
  return length > 0 && length < 64 ? std::wstring(buffer, length) : std::wstring();
}

// The bootstrapper's part: the client is this program again, told to wait `delay` before
// it starts. False when it cannot be started.
bool StartClient(const std::wstring& delay) {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring commandLine = GetCommandLineW();
  SetEnvironmentVariableW(L"MARVANE_GAME_BOOTSTRAP", nullptr);
  SetEnvironmentVariableW(L"MARVANE_GAME_START_DELAY", delay.c_str());
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(path, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    Log("bootstrapper cannot start the client");
    return false;
  }
  Log("bootstrapper started the client, process " + std::to_string(process.dwProcessId));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  // The whole command line first: tests compare it with what the launcher built.
  Log("command line: " + platform::WideToUtf8(GetCommandLineW()).Bytes());
  const std::wstring bootstrap = Environment(L"MARVANE_GAME_BOOTSTRAP");
  if (!bootstrap.empty()) return StartClient(bootstrap) ? 0 : 1;
  const std::wstring delay = Environment(L"MARVANE_GAME_START_DELAY");
  if (!delay.empty()) Sleep(static_cast<DWORD>(std::wcstoul(delay.c_str(), nullptr, 10)));
  Game game(fake_game::ParseGameKeys(GetCommandLineW()));
  g_game = &game;
  if (!game.Create(instance, show)) return 1;
  game.Start();
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  g_game = nullptr;
  Log("ended");
  return 0;
}
