// The window framework on real windows under Wine: skin loading from the executable's
// skin package, sizing, notifications, click routing, the default handlers, the modal
// loop and centring.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/control.h"
#include "ui/label.h"
#include "ui/window_dpi.h"
#include "ui/window_impl_base.h"

namespace {

// Runs the thread's queue for `ms` milliseconds the way the launcher's loops do.
void Pump(DWORD ms = 50) {
  const DWORD start = ::GetTickCount();
  MSG msg;
  do {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(static_cast<int>(msg.wParam));
        return;
      }
      if (!ui::CPaintManagerUI::TranslateQueuedMessage(&msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
    ::Sleep(5);
  } while (::GetTickCount() - start < ms);
}

// Runs the thread's queue for `ms` milliseconds and counts the redraw ticks `hwnd` got.
int RedrawTicksDuring(HWND hwnd, DWORD ms) {
  int ticks = 0;
  const DWORD start = ::GetTickCount();
  MSG msg;
  do {
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_TIMER && msg.hwnd == hwnd &&
          msg.wParam == ui::CPaintManagerUI::kLayeredTimerId) {
        ++ticks;
      }
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    ::Sleep(5);
  } while (::GetTickCount() - start < ms);
  return ticks;
}

// A skinned window built from the executable's skin package (or from markup text).
class SkinWindow : public ui::WindowImplBase {
 public:
  explicit SkinWindow(std::wstring skin, int source = ui::kSkinZipResource)
      : skin_(std::move(skin)), source_(source) {}

  void OnSkinLoaded() override { ++skinLoaded; }
  void Notify(ui::NotifyMsg& msg) override {
    notes.push_back(msg.sType + L":" + (msg.pSender ? msg.pSender->GetName() : L""));
    WindowImplBase::Notify(msg);
  }
  void OnClick(ui::NotifyMsg& msg) override {
    clicks.push_back(msg.pSender->GetName());
    WindowImplBase::OnClick(msg);
  }
  int Count(const std::wstring& note) const {
    int n = 0;
    for (const auto& s : notes) n += (s == note);
    return n;
  }

  int skinLoaded = 0;
  std::vector<std::wstring> notes;
  std::vector<std::wstring> clicks;
  std::vector<WPARAM> closes;  // wParam of each WM_CLOSE seen
  bool keepOnClose = false;

 protected:
  std::wstring ClassName() const override { return L"FrameworkTestWindow"; }
  std::wstring SkinFolder() const override { return L""; }
  std::wstring SkinFile() const override { return skin_; }
  int SkinSource() const override { return source_; }
  int SkinResourceId() const override { return 102; }
  LRESULT OnClose(UINT, WPARAM wParam, LPARAM, BOOL& handled) override {
    closes.push_back(wParam);
    handled = keepOnClose ? TRUE : FALSE;
    return 0;
  }

 private:
  std::wstring skin_;
  int source_;
};

RECT ClientRect(HWND hwnd) {
  RECT rc = {};
  ::GetClientRect(hwnd, &rc);
  return rc;
}

RECT WindowRect(HWND hwnd) {
  RECT rc = {};
  ::GetWindowRect(hwnd, &rc);
  return rc;
}

class FrameworkTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
  }
  void TearDown() override {
    for (SkinWindow* w : windows_) {
      if (w->Handle()) ::DestroyWindow(w->Handle());
      delete w;
    }
    Pump(10);
  }
  SkinWindow* Open(const std::wstring& skin, int source = ui::kSkinZipResource,
                   HWND owner = nullptr, int x = 0, int y = 0, int cx = 0, int cy = 0) {
    auto* w = new SkinWindow(skin, source);
    windows_.push_back(w);
    EXPECT_NE(w->Create(owner, L"test", WS_OVERLAPPEDWINDOW, 0, x, y, cx, cy), nullptr);
    return w;
  }
  std::vector<SkinWindow*> windows_;
};

TEST_F(FrameworkTest, ZeroSizedWindowTakesItsSkinSizeAndLayering) {
  struct Case {
    const wchar_t* skin;
    int x, cx, width, height;
    bool layered;  // per-pixel alpha, redrawn from the 10 ms timer
  };
  const Case cases[] = {{L"skin.xml", 0, 0, 800, 400, true},
                        {L"SKIN.XML", 0, 0, 800, 400, true},  // entry names ignore letter case
                        {L"login.xml", 0, 0, 1280, 720, true},
                        {L"pay.xml", CW_USEDEFAULT, CW_USEDEFAULT, 1, 1, false}};
  for (const Case& c : cases) {
    SkinWindow* w = Open(c.skin, ui::kSkinZipResource, nullptr, c.x, c.x, c.cx, c.cx);
    const RECT rc = WindowRect(w->Handle());
    EXPECT_EQ(rc.right - rc.left, c.width) << c.skin;
    EXPECT_EQ(rc.bottom - rc.top, c.height) << c.skin;
    // The framework makes the whole window client area.
    EXPECT_EQ(ClientRect(w->Handle()).right, c.width) << c.skin;
    EXPECT_EQ(w->skinLoaded, 1);
    EXPECT_EQ(::GetWindowLongPtrW(w->Handle(), GWL_STYLE) & WS_CAPTION, 0);
    EXPECT_EQ((::GetWindowLongPtrW(w->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0, c.layered)
        << c.skin;
    // Killing the timer succeeds only where it was set (the window closes right after).
    EXPECT_EQ(::KillTimer(w->Handle(), ui::CPaintManagerUI::kLayeredTimerId) != 0, c.layered)
        << c.skin;
  }
}

TEST_F(FrameworkTest, HiddenLayeredWindowStopsItsRedrawTicks) {
  // The launcher stays hidden for a whole game: no ticks while nothing can be seen.
  SkinWindow* w = Open(L"skin.xml");
  ::ShowWindow(w->Handle(), SW_SHOWNOACTIVATE);
  ::ShowWindow(w->Handle(), SW_HIDE);
  EXPECT_EQ(::KillTimer(w->Handle(), ui::CPaintManagerUI::kLayeredTimerId), 0);
  ::ShowWindow(w->Handle(), SW_SHOWNOACTIVATE);
  EXPECT_NE(::KillTimer(w->Handle(), ui::CPaintManagerUI::kLayeredTimerId), 0);
}

TEST_F(FrameworkTest, ShownLayeredWindowTicksOnlyWhileItHasSomethingToPresent) {
  // A download screen waiting for the platform must not wake a hundred times a second.
  SkinWindow* w = Open(L"skin.xml");
  ::ShowWindow(w->Handle(), SW_SHOWNOACTIVATE);
  auto settles = [w] {
    // Ticks go on while something waits to be presented.
    for (int round = 0; round < 60; ++round) {
      if (RedrawTicksDuring(w->Handle(), 250) == 0) return true;
    }
    return false;
  };
  ASSERT_TRUE(settles()) << "the redraw tick never stopped";
  // Nothing follows the download screen: after a show, its first tick with nothing to
  // present is its last (no follower checks).
  ::ShowWindow(w->Handle(), SW_HIDE);
  ::ShowWindow(w->Handle(), SW_SHOWNOACTIVATE);
  ::UpdateWindow(w->Handle());
  EXPECT_LE(RedrawTicksDuring(w->Handle(), 250), 1);
  EXPECT_EQ(RedrawTicksDuring(w->Handle(), 250), 0) << "ticks without followers to check";
  auto* label = dynamic_cast<ui::CLabelUI*>(w->PaintManager().FindControlByName(L"progress_lbl"));
  ASSERT_NE(label, nullptr);
  label->SetText(L"42%");
  EXPECT_GT(RedrawTicksDuring(w->Handle(), 250), 0) << "a changed label was not presented";
  EXPECT_TRUE(settles()) << "the redraw tick went on after the change was presented";
}

TEST_F(FrameworkTest, WindowInitArrivesOnceOnFirstPaint) {
  SkinWindow* w = Open(L"skin.xml");
  EXPECT_EQ(w->Count(L"windowinit:vlayout_background"), 0);
  ::ShowWindow(w->Handle(), SW_SHOWNOACTIVATE);
  ::UpdateWindow(w->Handle());
  EXPECT_EQ(w->Count(L"windowinit:vlayout_background"), 1);
  ::InvalidateRect(w->Handle(), nullptr, FALSE);
  ::UpdateWindow(w->Handle());
  Pump();
  EXPECT_EQ(w->Count(L"windowinit:vlayout_background"), 1);
  EXPECT_NE(w->PaintManager().FindControlByName(L"Progress"), nullptr);
}

TEST_F(FrameworkTest, ButtonClicksReachNotifyAndOnClick) {
  SkinWindow* w = Open(L"skin.xml");
  ::ShowWindow(w->Handle(), SW_SHOWNOACTIVATE);
  ::UpdateWindow(w->Handle());
  const LPARAM onFacebook = MAKELPARAM(200, 150);
  for (int i = 0; i < 2; ++i) {
    ::SendMessageW(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, onFacebook);
    ::SendMessageW(w->Handle(), WM_LBUTTONUP, 0, onFacebook);
  }
  // Pressed on the button, released on the background: no click.
  ::SendMessageW(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(200, 210));
  ::SendMessageW(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(600, 300));
  EXPECT_EQ(w->Count(L"click:facebook_btn"), 2);
  EXPECT_EQ(w->Count(L"click:group_btn"), 0);
  EXPECT_EQ(w->clicks, (std::vector<std::wstring>{L"facebook_btn", L"facebook_btn"}));
}

TEST_F(FrameworkTest, CaptionBandHitTest) {
  SkinWindow* w = Open(
      L"<Window size=\"400,300\" caption=\"0,0,0,150\"><Container>"
      L"<Label name=\"l\" float=\"true\" pos=\"10,10,100,40\"/>"
      L"<Progress name=\"p\" float=\"true\" pos=\"10,50,100,60\"/>"
      L"<Button name=\"b\" float=\"true\" pos=\"10,70,100,100\"/>"
      L"<Button name=\"low\" float=\"true\" pos=\"10,200,100,230\"/></Container></Window>",
      ui::kSkinFiles);
  ::SetWindowPos(w->Handle(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  struct Case {
    int x, y;
    LRESULT expected;
  };
  const Case cases[] = {
      {200, 20, HTCAPTION},                         // background in the band
      {20, 20, HTCAPTION},                          // label
      {20, 55, HTCAPTION},                          // progress
      {20, 80, HTCLIENT},                           // button
      {200, 149, HTCAPTION}, {200, 150, HTCLIENT},  // the band ends at 150
      {20, 210, HTCLIENT},                          // button below the band
  };
  for (const Case& c : cases) {
    EXPECT_EQ(::SendMessageW(w->Handle(), WM_NCHITTEST, 0, MAKELPARAM(100 + c.x, 100 + c.y)),
              c.expected)
        << c.x << "," << c.y;
  }
}

TEST_F(FrameworkTest, MinimizeButtonMinimizesThroughOnClick) {
  SkinWindow* login = Open(L"login.xml");
  ::ShowWindow(login->Handle(), SW_SHOWNOACTIVATE);
  const LPARAM onMinimize = MAKELPARAM(1160, 50);
  ::SendMessageW(login->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, onMinimize);
  ::SendMessageW(login->Handle(), WM_LBUTTONUP, 0, onMinimize);
  EXPECT_EQ(login->clicks, std::vector<std::wstring>{L"minbtn"});
  EXPECT_TRUE(::IsIconic(login->Handle()));
}

TEST_F(FrameworkTest, SkinLimitsTrackSize) {
  SkinWindow* main = Open(L"skin.xml");
  SkinWindow* login = Open(L"login.xml");
  MINMAXINFO info = {};
  ::SendMessageW(main->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMaxTrackSize.x, 800);
  EXPECT_EQ(info.ptMaxTrackSize.y, 400);
  info = {};
  ::SendMessageW(login->Handle(), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize.x, 1280);
  EXPECT_EQ(info.ptMaxTrackSize.y, 720);
}

TEST_F(FrameworkTest, EscapeAndSystemCloseSendClose) {
  SkinWindow* w = Open(L"skin.xml");
  w->keepOnClose = true;
  ::ShowWindow(w->Handle(), SW_SHOW);
  ::PostMessageW(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
  ::PostMessageW(w->Handle(), WM_KEYDOWN, VK_RETURN, 0);
  Pump();
  EXPECT_EQ(w->closes, std::vector<WPARAM>{1});
  ::SendMessageW(w->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(w->closes, (std::vector<WPARAM>{1, 0}));
  EXPECT_TRUE(::IsWindow(w->Handle()));
}

TEST_F(FrameworkTest, CloseDestroysByDefaultAndReleasesTheTree) {
  SkinWindow* w = Open(L"skin.xml");
  HWND hwnd = w->Handle();
  w->Close(1);
  Pump();
  EXPECT_FALSE(::IsWindow(hwnd));
  EXPECT_EQ(w->Handle(), nullptr);
  EXPECT_EQ(w->PaintManager().GetRoot(), nullptr);
  w->Close(1);  // no window: nothing happens
}

// Timer procedures are stdcall on 32-bit Windows, which a lambda cannot be.
void CALLBACK CloseWhileOwnerDisabled(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(hwnd, id);
  EXPECT_FALSE(::IsWindowEnabled(::GetWindow(hwnd, GW_OWNER)));
  ::PostMessageW(hwnd, WM_CLOSE, 1, 0);
}

void CALLBACK PostQuitSeven(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  ::KillTimer(hwnd, id);
  ::PostQuitMessage(7);
}

TEST_F(FrameworkTest, RunModalReturnsCloseResultAndReenablesOwner) {
  SkinWindow* owner = Open(L"skin.xml");
  SkinWindow* dialog = Open(L"pay.xml", ui::kSkinZipResource, owner->Handle());
  ::SetTimer(dialog->Handle(), 1, 50, CloseWhileOwnerDisabled);
  EXPECT_EQ(dialog->RunModal(), 1u);
  EXPECT_TRUE(::IsWindowEnabled(owner->Handle()));
  MSG msg;
  EXPECT_FALSE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE));
}

TEST_F(FrameworkTest, QuitDuringModalLoopEndsItAndIsPostedAgain) {
  SkinWindow* dialog = Open(L"pay.xml");
  ::SetTimer(dialog->Handle(), 1, 50, PostQuitSeven);
  dialog->RunModal();
  MSG msg;
  ASSERT_TRUE(::PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(FrameworkTest, ResourceImageDrawsLikeTheSameFileFromThePackage) {
  Open(L"skin.xml");  // opens the skin package for the file below
  const std::wstring size = L"<Window size=\"207,49\"><Container bkimage=\"";
  SkinWindow* fromFile = Open(size + L"file='facebook.png'\"/></Window>", ui::kSkinFiles);
  SkinWindow* fromResource = Open(size + L"res='201' restype='PNG'\"/></Window>", ui::kSkinFiles);
  SkinWindow* missing = Open(size + L"res='299' restype='PNG'\"/></Window>", ui::kSkinFiles);
  const RECT client{0, 0, 207, 49};
  ui::PixelBuffer a(207, 49), b(207, 49), none(207, 49);
  fromFile->PaintManager().Paint(a, client, client);
  fromResource->PaintManager().Paint(b, client, client);
  missing->PaintManager().Paint(none, client, client);
  int opaque = 0;
  for (int y = 0; y < 49; ++y) {
    for (int x = 0; x < 207; ++x) {
      ASSERT_EQ(b.At(x, y), a.At(x, y)) << x << "," << y;
      ASSERT_EQ(none.At(x, y), 0u) << x << "," << y;
      opaque += (a.At(x, y) >> 24) == 0xFF;
    }
  }
  EXPECT_GT(opaque, 207 * 49 / 2);
}

// An accelerator hook that notes who was asked, on which thread, and may take the message.
class NotingHook : public ui::ITranslateAccelerator {
 public:
  NotingHook(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
  LRESULT TranslateAccelerator(MSG*) override {
    log_.push_back(name_ + (::GetCurrentThreadId() == mainThread_ ? "" : " (other thread)"));
    return accept ? S_OK : S_FALSE;
  }
  bool accept = false;

 private:
  std::vector<std::string>& log_;
  std::string name_;
  DWORD mainThread_ = ::GetCurrentThreadId();
};

TEST_F(FrameworkTest, QueuedMessagesAskEveryManagerNewestFirst) {
  // outer (older) holds inner, a skinned child window (newer), which holds a plain child.
  const wchar_t kSkin[] = L"<Window size=\"200,100\"><Container/></Window>";
  SkinWindow* outer = Open(kSkin, ui::kSkinFiles);
  auto* inner = new SkinWindow(kSkin, ui::kSkinFiles);
  windows_.push_back(inner);
  ASSERT_NE(inner->Create(outer->Handle(), L"inner", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, 0),
            nullptr);
  HWND leaf = ::CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0,
                                10, 10, inner->Handle(), nullptr, nullptr, nullptr);
  ASSERT_NE(leaf, nullptr);
  std::vector<std::string> log;
  NotingHook outerHook(log, "outer"), innerHook(log, "inner");
  outer->PaintManager().AddTranslateAccelerator(&outerHook);
  inner->PaintManager().AddTranslateAccelerator(&innerHook);

  struct Case {
    HWND target;
    bool outerAccepts, innerAccepts;
    bool consumed;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      // A child window's message: every manager up its ancestors, newest first.
      {leaf, false, false, false, {"inner", "outer"}},
      {leaf, false, true, true, {"inner"}},
      {leaf, true, false, true, {"inner", "outer"}},
      // A top-level window's message: only its own manager.
      {outer->Handle(), false, true, false, {"outer"}},
      {outer->Handle(), true, false, true, {"outer"}},
  };
  for (const Case& c : cases) {
    log.clear();
    outerHook.accept = c.outerAccepts;
    innerHook.accept = c.innerAccepts;
    MSG msg = {c.target, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
    EXPECT_EQ(ui::CPaintManagerUI::TranslateQueuedMessage(&msg), c.consumed);
    EXPECT_EQ(log, c.asked);
  }

  // A child window that another thread made and runs: its loop asks the managers of the
  // windows it sits in as well.
  log.clear();
  outerHook.accept = innerHook.accept = false;
  std::atomic<bool> done{false};
  bool consumed = true;
  std::thread worker([&] {
    HWND foreign = ::CreateWindowExW(WS_EX_NOPARENTNOTIFY, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10,
                                     inner->Handle(), nullptr, nullptr, nullptr);
    if (foreign) {
      MSG msg = {foreign, WM_KEYDOWN, VK_F5, 0, 0, {0, 0}};
      consumed = ui::CPaintManagerUI::TranslateQueuedMessage(&msg);
      ::DestroyWindow(foreign);
    }
    done = true;
  });
  while (!done) Pump(10);  // the parent's thread keeps answering while the child is made
  worker.join();
  EXPECT_FALSE(consumed);
  EXPECT_EQ(log, (std::vector<std::string>{"inner (other thread)", "outer (other thread)"}));
  outer->PaintManager().RemoveTranslateAccelerator(&outerHook);
  inner->PaintManager().RemoveTranslateAccelerator(&innerHook);
}

TEST_F(FrameworkTest, CenterOnOwnerUsesWorkArea) {
  SkinWindow* w = Open(L"skin.xml");
  w->CenterOnOwner();
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromWindow(w->Handle(), MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT work = monitor.rcWork;
  const RECT rc = WindowRect(w->Handle());
  EXPECT_EQ(rc.left, (work.left + work.right) / 2 - 400);
  EXPECT_EQ(rc.top, (work.top + work.bottom) / 2 - 200);

  // A window larger than the work area keeps its own size, its top edge (the caption
  // band) and its right edge (the minimize and close buttons) on the work area.
  SkinWindow* big = Open(L"<Window size=\"5000,5000\"><Container/></Window>", ui::kSkinFiles);
  big->CenterOnOwner();
  const RECT placed = WindowRect(big->Handle());
  EXPECT_EQ(std::vector<long>({placed.right - placed.left, placed.bottom - placed.top}),
            std::vector<long>({5000, 5000}));
  EXPECT_EQ(placed.right, work.right);
  EXPECT_EQ(placed.top, work.top);
}

}  // namespace

namespace {

// Where the per-window DPI query is missing (Windows 8.1, 10 before 1607) the monitor's
// DPI is asked for, through shcore.dll loaded at run time (the release check makes sure
// it is never imported). Under Wine the query exists and, for a primary monitor, agrees
// with the system's DPI.
TEST(WindowDpiTest, TheMonitorsDpiIsReadWithoutImportingShcore) {
  HWND window = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 10, 10, 50, 50, nullptr, nullptr,
                                  nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HDC screen = ::GetDC(nullptr);
  const int systemDpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  EXPECT_EQ(ui::MonitorDpi(window), systemDpi);
  EXPECT_EQ(ui::MonitorDpi(nullptr), 0);
  EXPECT_EQ(ui::WindowDpi(window), systemDpi);
  ::DestroyWindow(window);
}

}  // namespace
