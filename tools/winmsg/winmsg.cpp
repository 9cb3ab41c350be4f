// winmsg: inspects and pokes a top-level window from another process, as the system or
// another program would. Used by tests that drive the launcher from outside.
//
//   winmsg wait <class> <ms>         exit 0 once a window of the class exists
//   winmsg close <class>             send WM_CLOSE
//   winmsg syscommand <class> <cmd>  send WM_SYSCOMMAND (close|maximize|minimize)
//   winmsg info <class>              print "x y width height style exstyle visible"
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

HWND Find(const char* className) { return ::FindWindowA(className, nullptr); }

int Usage() {
  std::fprintf(stderr, "usage: winmsg wait|close|syscommand|info <class> [arg]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const char* verb = argv[1];
  const char* className = argv[2];
  if (std::strcmp(verb, "wait") == 0) {
    const DWORD limit = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 10000;
    const DWORD start = ::GetTickCount();
    while (!Find(className)) {
      if (::GetTickCount() - start > limit) return 1;
      ::Sleep(50);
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
                                                             : 0;
    if (!command) return Usage();
    ::SendMessageTimeoutA(hwnd, WM_SYSCOMMAND, command, 0, SMTO_NORMAL, 5000, &result);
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
  return Usage();
}
