// winmsg: inspects and pokes a top-level window from another process, as the system or
// another program would. Used by tests that drive the launcher from outside.
//
//   winmsg wait <class> <ms>         exit 0 once a window of the class exists
//   winmsg close <class>             send WM_CLOSE
//   winmsg syscommand <class> <cmd>  send WM_SYSCOMMAND (close|maximize|minimize)
//   winmsg info <class>              print "x y width height style exstyle visible"
//   winmsg enabled <class>           print 1 when the window takes input, else 0
//   winmsg texts <class>             print the window's text, then each child window's
//                                    text, one per line, as UTF-8 (a message box's
//                                    caption, message and button)
//   winmsg hosted <class>            print the window's rectangle, its child windows and
//                                    the top-level windows it owns (see PrintHosted)
//   winmsg show <class> hide|show|restore
//                                    ShowWindow with SW_HIDE, SW_SHOWNA or SW_RESTORE
//   winmsg enable <class> 0|1        EnableWindow
//   winmsg click <class> <id>        send WM_COMMAND for the button <id> (a click on it)
//   winmsg dpichanged <class> <dpi>  send WM_DPICHANGED for <dpi> (as when the window
//                                    moves to a monitor of that scale), no rectangle
//   winmsg activate <class>          SetForegroundWindow (the player switching to it)
//   winmsg zorder -                  print every top-level window, top first: handle,
//                                    class, visible, owner, the windows above and below
//   winmsg bridge <class> <name> [argument]
//                                    make the page call window.external.name(argument)
//                                    on a browser window built with the bridge test hook
//   winmsg hold <path> <ms>          open the file without sharing (as a scanner does),
//                                    print "held", keep it <ms> milliseconds, let go
//   winmsg watch <class-a> <class-b> <ms>
//                                    sample the two windows every millisecond and print
//                                    "<ms since start> <a> <b> <foreground>" at each change
//                                    (a window: "-" absent, "0" hidden, "1" visible; the
//                                    foreground: "a", "b" or "-"); ends after <ms>, or once
//                                    b has been visible and in front with a hidden for 300 ms
#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

HWND Find(const char* className) { return ::FindWindowA(className, nullptr); }

// A whole decimal number argument; anything else is the caller's mistake (answered with
// the usage text), never read as 0.
bool ParseNumber(const char* text, long* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && errno == 0;
}

// The tag the browser windows' test hook accepts page calls under ("QUAV").
constexpr ULONG_PTR kBridgeCallTag = 0x51554156;

std::string ToUtf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], size, nullptr, nullptr);
  out.resize(static_cast<size_t>(size - 1));
  return out;
}

// Sends "name" or "name\0argument" (UTF-8, taken from the wide command line so any text
// arrives intact). Exit code 3 when the window does not take page calls.
int SendBridgeCall(HWND hwnd) {
  int argc = 0;
  wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (!argv || argc < 4) return 2;
  std::string payload = ToUtf8(argv[3]);
  if (argc > 4) {
    payload.push_back('\0');
    payload += ToUtf8(argv[4]);
  }
  ::LocalFree(argv);
  COPYDATASTRUCT data = {kBridgeCallTag, static_cast<DWORD>(payload.size()), &payload[0]};
  DWORD_PTR result = 0;
  if (!::SendMessageTimeoutW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                             5000, &result) ||
      result != TRUE) {
    std::fprintf(stderr, "winmsg: the window did not take the page call\n");
    return 3;
  }
  return 0;
}

std::string WindowText(HWND hwnd) {
  wchar_t text[1024] = {};
  ::GetWindowTextW(hwnd, text, 1024);
  return ToUtf8(text);
}

BOOL CALLBACK PrintChildText(HWND child, LPARAM) {
  std::printf("%s\n", WindowText(child).c_str());
  return TRUE;
}

int PrintTexts(HWND hwnd) {
  std::printf("%s\n", WindowText(hwnd).c_str());
  ::EnumChildWindows(hwnd, &PrintChildText, 0);
  return 0;
}

std::string ClassOf(HWND hwnd) {
  wchar_t name[256] = {};
  ::GetClassNameW(hwnd, name, 256);
  return ToUtf8(name);
}

void PrintRect(HWND hwnd) {
  RECT rc = {};
  ::GetWindowRect(hwnd, &rc);
  std::printf("%ld %ld %ld %ld", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
}

// The first visible window below `hwnd` in the Z order (hidden helper windows, such as
// input method windows, do not count: nothing of them is seen between two windows).
HWND NextVisibleBelow(HWND hwnd) {
  HWND next = ::GetWindow(hwnd, GW_HWNDNEXT);
  while (next && !::IsWindowVisible(next)) next = ::GetWindow(next, GW_HWNDNEXT);
  return next;
}

struct OwnedSearch {
  HWND owner;
};

BOOL CALLBACK PrintOwned(HWND hwnd, LPARAM param) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): our pointer, back from EnumWindows.
  const HWND owner = reinterpret_cast<OwnedSearch*>(param)->owner;
  if (::GetWindow(hwnd, GW_OWNER) != owner) return TRUE;
  // "owned <class> x y w h style exstyle visible enabled directly-above-owner"
  std::printf("owned %s ", ClassOf(hwnd).c_str());
  PrintRect(hwnd);
  std::printf(" 0x%08lx 0x%08lx %d %d %d\n",
              static_cast<unsigned long>(::GetWindowLongPtrW(hwnd, GWL_STYLE)),
              static_cast<unsigned long>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)),
              ::IsWindowVisible(hwnd) ? 1 : 0, ::IsWindowEnabled(hwnd) ? 1 : 0,
              NextVisibleBelow(hwnd) == owner ? 1 : 0);
  // "inner <class> x y w h visible" for each window inside it
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    std::printf("inner %s ", ClassOf(child).c_str());
    PrintRect(child);
    std::printf(" %d\n", ::IsWindowVisible(child) ? 1 : 0);
  }
  return TRUE;
}

// What a layered window shows and what it carries: "window x y w h exstyle", then
// "child <class> visible" per direct child window (the system never shows those of a
// layered window), then "owned ..." per top-level window it owns, each followed by the
// "inner ..." windows inside it.
int PrintHosted(HWND hwnd) {
  std::printf("window ");
  PrintRect(hwnd);
  std::printf(" 0x%08lx\n", static_cast<unsigned long>(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    std::printf("child %s %d\n", ClassOf(child).c_str(), ::IsWindowVisible(child) ? 1 : 0);
  }
  OwnedSearch search = {hwnd};
  ::EnumWindows(&PrintOwned, reinterpret_cast<LPARAM>(&search));
  return 0;
}

// Holds a file the way an antivirus scanner or an indexer does: open without any sharing.
int HoldFile(int argc) {
  int wargc = 0;
  wchar_t** wargv = ::CommandLineToArgvW(::GetCommandLineW(), &wargc);
  if (!wargv || wargc < 4 || argc < 4) return 2;
  HANDLE file = ::CreateFileW(wargv[2], GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "winmsg: cannot hold the file (error %lu)\n", ::GetLastError());
    ::LocalFree(wargv);
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  ::Sleep(static_cast<DWORD>(_wtoi(wargv[3])));
  ::CloseHandle(file);
  ::LocalFree(wargv);
  return 0;
}

char Presence(HWND hwnd) { return !hwnd ? '-' : ::IsWindowVisible(hwnd) ? '1' : '0'; }

// Samples the visibility of two windows and the foreground window, printing each change.
int WatchWindows(const char* classA, const char* classB, DWORD limit) {
  std::printf("watching\n");
  std::fflush(stdout);
  const DWORD start = ::GetTickCount();
  std::string last;
  DWORD settledSince = 0;
  while (::GetTickCount() - start < limit) {
    const HWND a = Find(classA);
    const HWND b = Find(classB);
    const HWND front = ::GetForegroundWindow();
    const char fg = front && front == a ? 'a' : front && front == b ? 'b' : '-';
    const std::string state = {Presence(a), ' ', Presence(b), ' ', fg};
    if (state != last) {
      std::printf("%lu %s\n", ::GetTickCount() - start, state.c_str());
      std::fflush(stdout);
      last = state;
      settledSince = ::GetTickCount();
    }
    if (state == "0 1 b" && ::GetTickCount() - settledSince > 300) return 0;
    ::Sleep(1);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: winmsg "
               "wait|close|syscommand|info|enabled|texts|hosted|show|enable|click|dpichanged|"
               "activate|bridge "
               "<class> [arg]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* verb = argv[1];
  const char* className = argv[2];
  if (std::strcmp(verb, "wait") == 0) {
    long milliseconds = 10000;
    if (argc > 3 && !ParseNumber(argv[3], &milliseconds)) return Usage();
    const DWORD limit = static_cast<DWORD>(milliseconds);
    const DWORD start = ::GetTickCount();
    while (!Find(className)) {
      if (::GetTickCount() - start > limit) return 1;
      ::Sleep(50);
    }
    return 0;
  }
  if (std::strcmp(verb, "hold") == 0) return HoldFile(argc);
  if (std::strcmp(verb, "watch") == 0 && argc > 4) {
    long milliseconds = 0;
    if (!ParseNumber(argv[4], &milliseconds)) return Usage();
    return WatchWindows(className, argv[3], static_cast<DWORD>(milliseconds));
  }
  if (std::strcmp(verb, "zorder") == 0) {
    for (HWND w = ::GetTopWindow(nullptr); w; w = ::GetWindow(w, GW_HWNDNEXT)) {
      std::printf("%p %s %d owner=%p prev=%p next=%p\n", static_cast<void*>(w), ClassOf(w).c_str(),
                  ::IsWindowVisible(w) ? 1 : 0, static_cast<void*>(::GetWindow(w, GW_OWNER)),
                  static_cast<void*>(::GetWindow(w, GW_HWNDPREV)),
                  static_cast<void*>(::GetWindow(w, GW_HWNDNEXT)));
    }
    return 0;
  }
  HWND hwnd = Find(className);
  if (!hwnd) {
    std::fprintf(stderr, "winmsg: no window of class %s\n", className);
    return 1;
  }
  DWORD_PTR result = 0;
  if (std::strcmp(verb, "close") == 0) {
    ::SendMessageTimeoutA(hwnd, WM_CLOSE, 0, 0, SMTO_NORMAL, 5000, &result);
    return 0;
  }
  if (std::strcmp(verb, "syscommand") == 0 && argc > 3) {
    WPARAM command = std::strcmp(argv[3], "close") == 0      ? SC_CLOSE
                     : std::strcmp(argv[3], "maximize") == 0 ? SC_MAXIMIZE
                     : std::strcmp(argv[3], "minimize") == 0 ? SC_MINIMIZE
                     : std::strcmp(argv[3], "restore") == 0  ? SC_RESTORE
                                                             : 0;
    if (!command) return Usage();
    ::SendMessageTimeoutA(hwnd, WM_SYSCOMMAND, command, 0, SMTO_NORMAL, 5000, &result);
    return 0;
  }
  if (std::strcmp(verb, "dpichanged") == 0 && argc > 3) {
    long number = 0;
    if (!ParseNumber(argv[3], &number)) return Usage();
    const WORD dpi = static_cast<WORD>(number);
    // Without a suggested rectangle: a pointer would not reach another process.
    ::SendMessageTimeoutA(hwnd, 0x02E0, MAKEWPARAM(dpi, dpi), 0, SMTO_NORMAL, 5000, &result);
    return 0;
  }
  if (std::strcmp(verb, "info") == 0) {
    RECT rc = {};
    ::GetWindowRect(hwnd, &rc);
    std::printf("%ld %ld %ld %ld 0x%08lx 0x%08lx %d\n", rc.left, rc.top, rc.right - rc.left,
                rc.bottom - rc.top,
                static_cast<unsigned long>(::GetWindowLongPtrA(hwnd, GWL_STYLE)),
                static_cast<unsigned long>(::GetWindowLongPtrA(hwnd, GWL_EXSTYLE)),
                ::IsWindowVisible(hwnd) ? 1 : 0);
    return 0;
  }
  if (std::strcmp(verb, "enabled") == 0) {
    std::printf("%d\n", ::IsWindowEnabled(hwnd) ? 1 : 0);
    return 0;
  }
  if (std::strcmp(verb, "texts") == 0) return PrintTexts(hwnd);
  if (std::strcmp(verb, "hosted") == 0) return PrintHosted(hwnd);
  if (std::strcmp(verb, "show") == 0 && argc > 3) {
    const int command = std::strcmp(argv[3], "hide") == 0      ? SW_HIDE
                        : std::strcmp(argv[3], "restore") == 0 ? SW_RESTORE
                                                               : SW_SHOWNA;
    ::ShowWindow(hwnd, command);
    return 0;
  }
  if (std::strcmp(verb, "activate") == 0) return ::SetForegroundWindow(hwnd) ? 0 : 1;
  if (std::strcmp(verb, "enable") == 0 && argc > 3) {
    long enable = 0;
    if (!ParseNumber(argv[3], &enable)) return Usage();
    ::EnableWindow(hwnd, enable != 0);
    return 0;
  }
  if (std::strcmp(verb, "click") == 0 && argc > 3) {
    long id = 0;
    if (!ParseNumber(argv[3], &id) || id < 0 || id > 0xffff) return Usage();
    ::SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, static_cast<int>(id))));
    return 0;
  }
  if (std::strcmp(verb, "bridge") == 0 && argc > 3) return SendBridgeCall(hwnd);
  return Usage();
}
