// The login and pay windows with the system's WebBrowser object under Wine. There is no
// HTML engine here, so each layer is driven by what really talks to it: the page's calls
// through the control's IDispatch as a script engine makes them, the browser's events
// through the sink with the DWebBrowserEvents2 argument layouts, and the real browser
// object for creation, activation, navigation and release.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>
#include <downloadmgr.h>
#include <exdispid.h>
#include <ocidl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "debug_output_listener.h"
#include "platform/text_encoding.h"
#include "platform/win32_owners.h"
#include "ui/paint_manager.h"
#include "web/script_call.h"
#include "web/web_event_handlers.h"
#include "script_engine_host.h"
#include "web_test_support.h"
#include "wait_limit.h"

namespace {

using web_test::PageCall;
using web_test::Pump;
using web_test::PumpUntil;

constexpr DWORD kLoginStyle = WS_VISIBLE | WS_OVERLAPPEDWINDOW;  // 0x10CF0000
const char kWebSdk[] = "http://127.0.0.1:18080/web-sdk/";
const char kDeviceId[] = "5d1e8c3a-0f47-4b9e-a2d6-7c3b9e1f0a58";
// The login address's fixed part with the default build-time constants.
const char kLoginRoute[] =
    "#/login?app_id=APP1000427&game_id=1000427&app_key=b6e21f09d4c873a5e0f7b2c9a1d46e3f"
    "&facebook_app_id=418273645091827&facebook_client_token=5f8a2c6e0d9b3f7a1e4c8b2d6f0a9e57"
    "&af_id=Jv7sKe2YhPqZ4tWmXr9Ba&system_name=windows&screen=";
const char kClientJson[] =
    "{\"app_id\": \"APP2000731\",\"game_id\": \"2000731\",\"app_key\": "
    "\"7a3f90c2e8b14d6f0a5c3e1f8d7a1c46\",\"facebook_app_id\": \"562091837465019\","
    "\"facebook_client_token\": \"c07e5a9d3b1f6e2a8d4c0b7f5e9a1d36\",\"af_id\": "
    "\"QpTf3wLkx9VjRy2HnGc8Ud\"}";

std::string ScreenText() {
  RECT rc = {};
  ::GetClientRect(::GetDesktopWindow(), &rc);
  return std::to_string(rc.right - rc.left) + "x" + std::to_string(rc.bottom - rc.top);
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

RECT ClientRectIn(HWND child, HWND parent) {
  RECT rc = {};
  ::GetWindowRect(child, &rc);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rc), 2);
  return rc;
}

std::vector<long> Values(const RECT& rc) { return {rc.left, rc.top, rc.right, rc.bottom}; }

// Every test owns the debugger output of its process and a COM apartment with OLE. The
// windows it opens delete themselves when they go; every one is gone when it ends.
class WebWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
  }
  void SetUp() override {
    ole_ = std::make_unique<platform::ComScope>(platform::ComScope::Kind::kOle);
    ASSERT_TRUE(SUCCEEDED(ole_->Result()));
    ASSERT_TRUE(listener_.IsListening());
    ASSERT_EQ(web_test::LiveWindows(), 0);
  }
  void TearDown() override {
    for (HWND window : windows_) {
      if (::IsWindow(window)) ::DestroyWindow(window);
    }
    Pump(20);
    EXPECT_EQ(web_test::LiveWindows(), 0) << "a window outlived its native window";
    ole_.reset();
  }

  // Opens a login window the way the main window does: made with new, it deletes itself
  // when its window goes, so only its handle is kept here.
  template <class Window = web_test::WatchedLoginWindow>
  Window* OpenLogin() {
    auto* window = new Window(kWebSdk, kDeviceId);
    window->mCloseCallback = [this] { ++closeCallbacks_; };
    window->mLoginCallback = [this](const platform::Utf8Text& text) {
      logins_.push_back(text.Bytes());
    };
    HWND hwnd = window->Create(nullptr, L"MarvaneLauncher", kLoginStyle, 0, 0, 0, 0, 0);
    EXPECT_NE(hwnd, nullptr);
    if (!hwnd) return nullptr;
    window->CenterOnOwner();
    ::ShowWindow(hwnd, SW_SHOW);
    windows_.push_back(hwnd);
    Pump(50);
    return window;
  }

  // The debugger lines so far, once they hold `expected`'s last line as often as
  // `expected` does: the lines written before it have then arrived too (they come in
  // order), where waiting for its first copy could leave the rest on their way.
  std::vector<std::string> LinesThrough(const std::vector<std::string>& expected) {
    const std::string& last = expected.back();
    const int count = static_cast<int>(std::count(expected.begin(), expected.end(), last));
    EXPECT_TRUE(listener_.WaitFor(last, 5000, count)) << "missing line: " << last;
    return listener_.Lines();
  }
  std::vector<std::string> LinesThrough(const std::string& last) {
    return LinesThrough(std::vector<std::string>{last});
  }

  std::unique_ptr<platform::ComScope> ole_;
  test_support::DebugOutputListener listener_;
  std::vector<HWND> windows_;
  int closeCallbacks_ = 0;
  std::vector<std::string> logins_;
};

// --- The login window -------------------------------------------------------------------

using LoginWindowTest = WebWindowTest;

TEST_F(LoginWindowTest, Opens1280x720LayeredWithThePageAddressOfThisScreen) {
  LoginWindow* window = OpenLogin();
  const std::string url = std::string(kWebSdk) + kLoginRoute + ScreenText() + "&mac=" + kDeviceId +
                          "&package_version=20240108&package_name=com.dovrel.twpc&uid=" + kDeviceId;
  EXPECT_EQ(window->LoadUrl(), url);
  EXPECT_EQ(listener_.Count("LoginWindow, mLoadUrl=" + url), 1);

  HWND hwnd = window->Handle();
  RECT client = {};
  ::GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 1280);
  EXPECT_EQ(client.bottom, 720);
  EXPECT_TRUE(::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED);
  const LONG_PTR style = ::GetWindowLongPtrW(hwnd, GWL_STYLE);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MAXIMIZEBOX)) << std::hex << style;

  const struct {
    const wchar_t* name;
    const wchar_t* tag;
    std::vector<long> rect;
  } controls[] = {
      {L"minbtn", L"Button", {1135, 25, 1185, 75}},
      {L"closebtn", L"Button", {1185, 20, 1245, 80}},
      {L"browser", L"WebBrowserExUI", {62, 120, 592, 668}},
  };
  ::UpdateWindow(hwnd);
  Pump(50);
  for (const auto& c : controls) {
    ui::CControlUI* control = window->PaintManager().FindControlByName(c.name);
    ASSERT_NE(control, nullptr) << c.name;
    EXPECT_EQ(control->ClassTag(), c.tag);
    EXPECT_EQ(Values(control->GetPos()), c.rect) << std::string(c.name, c.name + wcslen(c.name));
  }
}

TEST_F(LoginWindowTest, HostsTheRealBrowserInPlaceAndReleasesItWithTheWindow) {
  LoginWindow* window = OpenLogin();
  CWebBrowserExUI* browser = window->Browser();
  ASSERT_NE(browser, nullptr);
  ASSERT_TRUE(browser->IsRunning());
  IWebBrowser2* web = browser->GetWebBrowser2();
  ASSERT_NE(web, nullptr);
  EXPECT_NE(browser->GetEventCookie(), 0u);

  // The login window is layered: the system shows nothing of its child windows, so the
  // browser runs in a popup of its own, owned by the login window, on the control's
  // rectangle, and the login window keeps no visible child.
  HWND object = browser->GetObjectWindow();
  ASSERT_NE(object, nullptr);
  HWND popup = browser->GetPopupWindow();
  ASSERT_NE(popup, nullptr);
  EXPECT_TRUE(::IsChild(popup, object));
  EXPECT_EQ(::GetWindow(popup, GW_OWNER), window->Handle());
  EXPECT_FALSE(::GetWindowLongPtrW(popup, GWL_STYLE) & WS_CHILD);
  EXPECT_FALSE(::GetWindowLongPtrW(popup, GWL_EXSTYLE) & (WS_EX_LAYERED | WS_EX_APPWINDOW));
  EXPECT_TRUE(::GetWindowLongPtrW(popup, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  for (HWND child = ::GetWindow(window->Handle(), GW_CHILD); child;
       child = ::GetWindow(child, GW_HWNDNEXT)) {
    EXPECT_FALSE(::IsWindowVisible(child)) << "a visible child of a layered window";
  }
  EXPECT_TRUE(PumpUntil([&] {
    return ::IsWindowVisible(popup) &&
           Values(ClientRectIn(popup, window->Handle())) ==
               std::vector<long>({62, 120, 592, 668}) &&
           Values(ClientRectIn(object, popup)) == std::vector<long>({0, 0, 530, 548});
  })) << "browser popup at "
      << ClientRectIn(popup, window->Handle()).left;

  // The browser finds the host's policies on its client site.
  IOleObject* ole = nullptr;
  ASSERT_EQ(browser->GetControl(IID_IOleObject, reinterpret_cast<void**>(&ole)), S_OK);
  IOleClientSite* site = nullptr;
  ASSERT_EQ(ole->GetClientSite(&site), S_OK);
  ASSERT_NE(site, nullptr);
  IDocHostUIHandler* uiHandler = nullptr;
  EXPECT_EQ(site->QueryInterface(IID_IDocHostUIHandler, reinterpret_cast<void**>(&uiHandler)),
            S_OK);
  EXPECT_EQ(uiHandler, browser->DocHostUiHandler());
  if (uiHandler) uiHandler->Release();
  site->Release();
  ole->Release();

  // about:blank, then the login page: the address the browser ends on is the page's.
  const std::wstring expected = Wide(window->LoadUrl());
  std::wstring location;
  EXPECT_TRUE(PumpUntil([&] {
    BSTR url = nullptr;
    if (SUCCEEDED(web->get_LocationURL(&url)) && url) location = url;
    ::SysFreeString(url);
    return location == expected;
  })) << std::string(location.begin(), location.end());
  // Its events reach the window's handler through the connection.
  EXPECT_GE(listener_.Count("BeforeNavigate2"), 1);

  // Closing the window releases the object and leaves no popup: only this test's
  // reference is left. The window itself is deleted with it.
  web->AddRef();
  ::DestroyWindow(window->Handle());
  Pump(50);
  EXPECT_EQ(web_test::LiveWindows(), 0);
  EXPECT_FALSE(::IsWindow(popup));
  web->AddRef();
  EXPECT_EQ(web->Release(), 1u);
  web->Release();
}

TEST_F(LoginWindowTest, EveryWayThePlayerLeavesTellsTheMainWindowOnce) {
  const struct {
    const char* way;
    std::function<void(LoginWindow*)> leave;
    int callbacks;  // the main window closing it for the game must not be told
  } cases[] = {
      {"close button",
       [](LoginWindow* w) {
         ::PostMessageW(w->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1215, 50));
         ::PostMessageW(w->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(1215, 50));
       },
       1},
      {"Escape", [](LoginWindow* w) { ::PostMessageW(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0); }, 1},
      {"Escape twice",
       [](LoginWindow* w) {
         ::PostMessageW(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
         ::PostMessageW(w->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
       },
       1},
      {"system close",
       [](LoginWindow* w) { ::SendMessageW(w->Handle(), WM_SYSCOMMAND, SC_CLOSE, 0); }, 1},
      {"Alt+F4", [](LoginWindow* w) { ::SendMessageW(w->Handle(), WM_SYSKEYDOWN, VK_F4, 1 << 29); },
       1},
      // Keys typed in the page arrive at the browser's window inside its popup: the
      // system makes Alt+F4 a close command for the popup, which stands for its owner,
      // and Escape reaches the login window's keys through the toolkit's loop.
      {"Escape in the page",
       [](LoginWindow* w) {
         ::PostMessageW(w->Browser()->GetObjectWindow(), WM_KEYDOWN, VK_ESCAPE, 1);
       },
       1},
      {"Alt+F4 in the page",
       [](LoginWindow* w) {
         ::PostMessageW(w->Browser()->GetObjectWindow(), WM_SYSKEYDOWN, VK_F4, 1 | (1 << 29));
       },
       1},
      {"close request to the page's popup",
       [](LoginWindow* w) { ::PostMessageW(w->Browser()->GetPopupWindow(), WM_CLOSE, 0, 0); }, 1},
      {"page close_window", [](LoginWindow* w) { PageCall(w->Browser(), L"close_window"); }, 1},
      {"page pay_fail_close", [](LoginWindow* w) { PageCall(w->Browser(), L"pay_fail_close"); }, 1},
      // Task Manager's End task, or any other program's close: the player leaves too.
      {"another program's close",
       [](LoginWindow* w) { ::PostMessageW(w->Handle(), WM_CLOSE, 0, 0); }, 1},
      // After the page's login the main window closes the window for the game.
      {"main window's Close(1) after a login",
       [](LoginWindow* w) {
         w->AppLogin("{}");
         w->Close(1);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.way);
    closeCallbacks_ = 0;
    listener_.Clear();
    LoginWindow* window = OpenLogin();
    HWND hwnd = window->Handle();
    c.leave(window);
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hwnd); })) << "window still open";
    EXPECT_EQ(web_test::LiveWindows(), 0);
    EXPECT_EQ(closeCallbacks_, c.callbacks);
    EXPECT_EQ(listener_.Count("LoginWindow, AppClose"), c.callbacks);
  }
}

TEST_F(LoginWindowTest, MinimizeButtonMinimizesWithoutTellingTheMainWindow) {
  LoginWindow* window = OpenLogin();
  ::PostMessageW(window->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1160, 50));
  ::PostMessageW(window->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(1160, 50));
  EXPECT_TRUE(PumpUntil([&] { return ::IsIconic(window->Handle()) != FALSE; }));
  EXPECT_EQ(closeCallbacks_, 0);
  EXPECT_GE(listener_.Count("LoginWindow Notify..."), 1);
}

// --- The script bridge, called as the page's script engine calls it ---------------------

using BridgeTest = WebWindowTest;

TEST_F(BridgeTest, PageCallsReachTheWindowWithTheirLines) {
  const std::wstring login = L"{\"uuid\":\"u-77\",\"login_token\":\"tk\"}";
  // A reply beyond the ANSI code page (a Chinese, a German and a Korean letter): the
  // debugger lines show what the code page can, the owner gets every character in UTF-8.
  const std::wstring wideLogin = L"{\"uuid\":\"u-\u5f20\",\"login_token\":\"t\u00f6\ud55c\"}";
  const std::string shownLogin = platform::DisplayText(wideLogin).Bytes();
  const std::wstring web = L"https://example.com/help?a=1";
  const std::wstring file = L"file:///C:/windows/system32/calc.exe";
  const std::wstring share = L"\\\\server\\share\\setup.exe";
  const std::wstring scheme = L"ms-settings:privacy";
  const std::wstring path = L"C:\\windows\\notepad.exe";
  const struct {
    const wchar_t* name;
    const std::wstring* argument;
    std::vector<std::string> lines;
    std::vector<std::string> logins;
    int closes;
    std::vector<std::wstring> opened;
  } cases[] = {
      {L"login_success",
       &login,
       {"GetIDsOfNames. ", "login_success. ",
        "AppLogin. {\"uuid\":\"u-77\",\"login_token\":\"tk\"}",
        "LoginWindow, AppLogin, param: {\"uuid\":\"u-77\",\"login_token\":\"tk\"}"},
       {"{\"uuid\":\"u-77\",\"login_token\":\"tk\"}"},
       0,
       {}},
      {L"login_success",
       &wideLogin,
       {"GetIDsOfNames. ", "login_success. ", "AppLogin. " + shownLogin,
        "LoginWindow, AppLogin, param: " + shownLogin},
       {"{\"uuid\":\"u-\xe5\xbc\xa0\",\"login_token\":\"t\xc3\xb6\xed\x95\x9c\"}"},
       0,
       {}},
      {L"login_success",
       nullptr,
       {"GetIDsOfNames. ", "login_success. ", "AppLogin. ", "LoginWindow, AppLogin, param: "},
       {""},
       0,
       {}},
      {L"close_window",
       nullptr,
       {"GetIDsOfNames. ", "close_window. ", "AppClose. ", "LoginWindow, AppClose"},
       {},
       1,
       {}},
      {L"open_url",
       &web,
       {"GetIDsOfNames. ", "open_url. ", "open_url. url: https://example.com/help?a=1",
        "LoginWindow, AppClose"},
       {},
       1,
       {web}},
      {L"pay_success_close",
       &web,
       {"GetIDsOfNames. ", "pay_success_close. ", "open_url. url: https://example.com/help?a=1",
        "LoginWindow, AppClose"},
       {},
       1,
       {web}},
      {L"open_url",
       &file,
       {"GetIDsOfNames. ", "open_url. ", "open_url. url: file:///C:/windows/system32/calc.exe",
        "open_url. refused, not an http or https address: file:///C:/windows/system32/calc.exe",
        "LoginWindow, AppClose"},
       {},
       1,
       {}},
      {L"open_url",
       &share,
       {"GetIDsOfNames. ", "open_url. ", "open_url. url: \\\\server\\share\\setup.exe",
        "open_url. refused, not an http or https address: \\\\server\\share\\setup.exe",
        "LoginWindow, AppClose"},
       {},
       1,
       {}},
      {L"pay_success_close",
       &scheme,
       {"GetIDsOfNames. ", "pay_success_close. ", "open_url. url: ms-settings:privacy",
        "open_url. refused, not an http or https address: ms-settings:privacy",
        "LoginWindow, AppClose"},
       {},
       1,
       {}},
      {L"pay_success_close",
       &path,
       {"GetIDsOfNames. ", "pay_success_close. ", "open_url. url: C:\\windows\\notepad.exe",
        "open_url. refused, not an http or https address: C:\\windows\\notepad.exe",
        "LoginWindow, AppClose"},
       {},
       1,
       {}},
      {L"open_url",
       nullptr,
       {"GetIDsOfNames. ", "open_url. ", "open_url. url: ",
        "open_url. refused, not an http or https address: ", "LoginWindow, AppClose"},
       {},
       1,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)) + " " +
                 (c.argument ? std::string(c.argument->begin(), c.argument->end()) : "-"));
    closeCallbacks_ = 0;
    logins_.clear();
    auto* window = OpenLogin<web_test::RecordingLoginWindow>();
    ASSERT_NE(window->Recorder(), nullptr);
    listener_.Clear();
    EXPECT_EQ(PageCall(window->Browser(), c.name, c.argument), S_OK);
    EXPECT_EQ(LinesThrough(c.lines), c.lines);
    EXPECT_EQ(logins_, c.logins);
    EXPECT_EQ(closeCallbacks_, c.closes);
    EXPECT_EQ(window->Recorder()->opened, c.opened);
    ::DestroyWindow(window->Handle());
  }
}

TEST_F(BridgeTest, AnArgumentThatIsNotOneStringReadsAsEmpty) {
  auto* window = OpenLogin<web_test::RecordingLoginWindow>();
  IDispatch* external = nullptr;
  ASSERT_EQ(window->Browser()->GetExternal(&external), S_OK);
  BSTR text = ::SysAllocString(L"by-ref text");
  const struct {
    const char* what;
    std::vector<VARIANT> args;  // DISPPARAMS order: the last argument first
    std::string login;
  } cases[] = {
      {"no argument", {}, ""},
      {"a number",
       {[] {
         VARIANT v;
         v.vt = VT_I4;
         v.lVal = 42;
         return v;
       }()},
       ""},
      {"null",
       {[] {
         VARIANT v;
         v.vt = VT_NULL;
         return v;
       }()},
       ""},
      {"a string by reference",
       {[&] {
         VARIANT v;
         v.vt = VT_BSTR | VT_BYREF;
         v.pbstrVal = &text;
         return v;
       }()},
       "by-ref text"},
      {"a null string",
       {[] {
         VARIANT v;
         v.vt = VT_BSTR;
         v.bstrVal = nullptr;
         return v;
       }()},
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    logins_.clear();
    std::vector<VARIANT> args = c.args;
    DISPPARAMS params = {args.empty() ? nullptr : args.data(), nullptr,
                         static_cast<UINT>(args.size()), 0};
    VARIANT result;
    ::VariantInit(&result);
    EXPECT_EQ(external->Invoke(CWebBrowserExUI::kAppLogin, IID_NULL, LOCALE_USER_DEFAULT,
                               DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(logins_, std::vector<std::string>({c.login}));
  }
  ::SysFreeString(text);
  external->Release();
}

TEST_F(BridgeTest, UnknownNamesAndIdsAreNotBridgeCalls) {
  LoginWindow* window = OpenLogin();
  IDispatch* external = nullptr;
  ASSERT_EQ(window->Browser()->GetExternal(&external), S_OK);
  // A name the bridge does not know is reported as unknown, its slot set to
  // DISPID_UNKNOWN: a script engine leaves the slot unfilled before it asks.
  const struct {
    const wchar_t* name;
    DISPID id;  // as the slot reads after the call (filled with 7 before)
  } names[] = {
      {L"login_success", 200}, {L"close_window", 201}, {L"pay_fail_close", 201},
      {L"init_client", 202},   {L"open_url", 203},     {L"pay_success_close", 203},
      {L"Login_Success", -1},  {L"alert", -1},         {L"", -1},
  };
  for (const auto& n : names) {
    DISPID id = 7;
    LPOLESTR list[1] = {const_cast<LPOLESTR>(n.name)};
    EXPECT_EQ(external->GetIDsOfNames(IID_NULL, list, 1, LOCALE_USER_DEFAULT, &id),
              n.id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK);
    EXPECT_EQ(id, n.id) << std::string(n.name, n.name + wcslen(n.name));
  }
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(external->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
            DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(external->Invoke(DISPID_STATUSTEXTCHANGE, IID_IDispatch, 0, DISPATCH_METHOD, &none,
                             nullptr, nullptr, nullptr),
            E_INVALIDARG);
  EXPECT_EQ(closeCallbacks_, 0);
  EXPECT_TRUE(logins_.empty());
  external->Release();
}

TEST_F(BridgeTest, ClientQueryRepliesReachThePageScript) {
  const std::string device = "{\"system_name\":\"windows\",\"screen\":\"" + ScreenText() +
                             "\",\"mac\":\"" + kDeviceId +
                             "\",\"package_version\":\"20220801\",\"package_name\":"
                             "\"com.fennwick.pctw\",\"uid\":\"" +
                             kDeviceId + "\"}";
  const std::vector<std::wstring> replies = {L"init_client_return", L"init_device_return"};
  enum Where { kWindowFunctions, kExternalMethods, kNoWindow };
  const struct {
    const char* what;
    Where where;
  } cases[] = {
      {"page functions on its window", kWindowFunctions},
      {"methods of the window's external object", kExternalMethods},
      {"no document", kNoWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto* window = OpenLogin<web_test::RecordingLoginWindow>();
    web_test::ScriptObject external;
    web_test::ScriptObject page;
    page.AddProperty(L"external", &external);
    (c.where == kWindowFunctions ? page : external).AddMethod(replies[0]);
    (c.where == kWindowFunctions ? page : external).AddMethod(replies[1]);
    if (c.where != kNoWindow) window->Recorder()->pageWindow = &page;
    listener_.Clear();
    // A page asks twice: both replies come again.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(PageCall(window->Browser(), L"init_client"), S_OK);
    const std::vector<std::string> lines = {"GetIDsOfNames. ", "init_client. ", "init_client. ",
                                            "GetIDsOfNames. ", "init_client. ", "init_client. "};
    EXPECT_EQ(LinesThrough(lines), lines);
    const web_test::ScriptObject& target = c.where == kWindowFunctions ? page : external;
    const web_test::ScriptObject& other = c.where == kWindowFunctions ? external : page;
    EXPECT_TRUE(other.Calls().empty());
    if (c.where == kNoWindow) {
      EXPECT_TRUE(target.Calls().empty());
      ::DestroyWindow(window->Handle());
      continue;
    }
    ASSERT_EQ(target.Calls().size(), 4u);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(target.Calls()[2 * i].name, replies[0]);
      EXPECT_EQ(target.Calls()[2 * i].argument, Wide(kClientJson));
      EXPECT_EQ(target.Calls()[2 * i + 1].name, replies[1]);
      EXPECT_EQ(target.Calls()[2 * i + 1].argument, Wide(device));
    }
    EXPECT_EQ(std::string(kClientJson).size(), 222u);
    ::DestroyWindow(window->Handle());
  }
}

// window.external and the browser's event sink are objects of their own: the page cannot
// raise the browser's events, and the browser's events never reach the bridge.
TEST_F(BridgeTest, WindowExternalAndTheEventSinkAreObjectsOfTheirOwn) {
  LoginWindow* window = OpenLogin();
  CWebBrowserExUI* browser = window->Browser();
  platform::ComPtr<IDispatch> external;
  ASSERT_EQ(browser->GetExternal(external.Receive()), S_OK);
  IDispatch* sink = browser->EventSink();
  ASSERT_NE(sink, nullptr);
  platform::ComPtr<IUnknown> externalIdentity, sinkIdentity;
  ASSERT_EQ(external->QueryInterface(IID_IUnknown, externalIdentity.ReceiveVoid()), S_OK);
  ASSERT_EQ(sink->QueryInterface(IID_IUnknown, sinkIdentity.ReceiveVoid()), S_OK);
  EXPECT_NE(externalIdentity.Get(), sinkIdentity.Get());

  std::vector<VARIANT> args(7);
  for (VARIANT& arg : args) ::VariantInit(&arg);
  DISPPARAMS navigate = {args.data(), nullptr, 7, 0};
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  for (DISPID event : {DISPID_BEFORENAVIGATE2, DISPID_STATUSTEXTCHANGE}) {
    EXPECT_EQ(external->Invoke(event, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                               event == DISPID_BEFORENAVIGATE2 ? &navigate : &none, nullptr,
                               nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND)
        << event;
  }
  for (DISPID call : {CWebBrowserExUI::kAppLogin, CWebBrowserExUI::kAppClose,
                      CWebBrowserExUI::kInitClient, CWebBrowserExUI::kOpenUrl}) {
    EXPECT_EQ(sink->Invoke(call, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none, nullptr,
                           nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND)
        << call;
  }
  DISPID id = 7;
  LPOLESTR name[1] = {const_cast<LPOLESTR>(L"close_window")};
  EXPECT_EQ(sink->GetIDsOfNames(IID_NULL, name, 1, LOCALE_USER_DEFAULT, &id), E_NOTIMPL);
  // The sink still takes the browser's own events.
  listener_.Clear();
  EXPECT_EQ(sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                         &navigate, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_TRUE(listener_.WaitFor("BeforeNavigate2", 5000));
  Pump(20);
  EXPECT_EQ(closeCallbacks_, 0);
  EXPECT_TRUE(logins_.empty());
}

// --- Windows that own their lifetime ----------------------------------------------------

using LifetimeTest = WebWindowTest;

// The window deletes itself with its native window, its policy with it; what the page and
// the browser may still hold of the browser's roles then reaches nothing of the window.
TEST_F(LifetimeTest, AWindowGoesWithItsNativeWindowAndLeavesItsRolesHarmless) {
  LoginWindow* window = OpenLogin();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(web_test::LiveWindows(), 1);
  CWebBrowserExUI* browser = window->Browser();
  ASSERT_NE(browser, nullptr);
  platform::ComPtr<IDispatch> external;
  ASSERT_EQ(browser->GetExternal(external.Receive()), S_OK);
  browser->EventSink()->AddRef();
  auto sink = platform::ComPtr<IDispatch>::Adopt(browser->EventSink());
  browser->DocHostUiHandler()->AddRef();
  auto host = platform::ComPtr<IDocHostUIHandler>::Adopt(browser->DocHostUiHandler());

  ::DestroyWindow(window->Handle());
  EXPECT_EQ(web_test::LiveWindows(), 0) << "the window was not deleted by its final message";

  listener_.Clear();
  const std::wstring login = L"{\"uuid\":\"late\"}";
  EXPECT_EQ(web::CallAsScript(external.Get(), L"close_window", nullptr), S_OK);
  EXPECT_EQ(web::CallAsScript(external.Get(), L"login_success", &login), S_OK);
  std::vector<VARIANT> args(7);
  for (VARIANT& arg : args) ::VariantInit(&arg);
  DISPPARAMS navigate = {args.data(), nullptr, 7, 0};
  EXPECT_EQ(sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                         &navigate, nullptr, nullptr, nullptr),
            S_OK);
  IDispatch* none = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(host->GetExternal(&none), E_NOTIMPL);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(listener_.WaitFor("login_success. ", 5000));
  Pump(20);
  EXPECT_EQ(closeCallbacks_, 0);
  EXPECT_TRUE(logins_.empty());
  EXPECT_EQ(listener_.Count("AppClose. "), 0);
  EXPECT_EQ(listener_.Count("BeforeNavigate2"), 0);
}

// A window the system refuses to make is deleted too: its creator never owns it.
TEST_F(LifetimeTest, AWindowThatCannotBeMadeIsDeletedAsWell) {
  auto* window = new web_test::WatchedLoginWindow(kWebSdk, kDeviceId);
  EXPECT_EQ(web_test::LiveWindows(), 1);
  // A child of a handle that names no window: refused before the window exists.
  HWND noWindow = reinterpret_cast<HWND>(static_cast<LONG_PTR>(0x7FFE0F10));
  ASSERT_FALSE(::IsWindow(noWindow));
  EXPECT_EQ(window->Create(noWindow, L"MarvaneLauncher", WS_CHILD | WS_VISIBLE, 0, 0, 0, 10, 10),
            nullptr);
  EXPECT_EQ(web_test::LiveWindows(), 0);
}

// --- The event sink, called as the browser calls it -------------------------------------

// The window's handler, recording the events that reach it.
class RecordingHandler : public CCustomWebEventHandler {
 public:
  std::vector<std::string> events;
  void NavigateComplete2(IDispatch*, VARIANT*& url) override {
    events.push_back("NavigateComplete2 " + Narrow(url));
  }
  void DocumentComplete(IDispatch*, VARIANT*& url) override {
    events.push_back("DocumentComplete " + Narrow(url));
  }
  void NavigateError(IDispatch*, VARIANT*& url, VARIANT*&, VARIANT*& status,
                     VARIANT_BOOL*&) override {
    events.push_back("NavigateError " + Narrow(url) + " " + std::to_string(status->lVal));
  }
  void CommandStateChange(long command, VARIANT_BOOL enable) override {
    events.push_back("CommandStateChange " + std::to_string(command) + " " +
                     std::to_string(enable));
  }

 private:
  static std::string Narrow(const VARIANT* v) {
    if (!v || v->vt != VT_BSTR || !v->bstrVal) return "?";
    std::wstring w(v->bstrVal);
    return std::string(w.begin(), w.end());
  }
};

VARIANT Ref(VARIANT* target) {
  VARIANT v;
  v.vt = VT_VARIANT | VT_BYREF;
  v.pvarVal = target;
  return v;
}

VARIANT Bstr(BSTR text) {
  VARIANT v;
  v.vt = VT_BSTR;
  v.bstrVal = text;
  return v;
}

using EventSinkTest = WebWindowTest;

TEST_F(EventSinkTest, BrowserEventsReachTheHandlerWithTheirArguments) {
  LoginWindow* window = OpenLogin();
  CWebBrowserExUI* browser = window->Browser();
  RecordingHandler handler;
  browser->SetEventHandler(&handler);
  IDispatch* sink = browser->EventSink();
  IDispatch* top = nullptr;
  ASSERT_EQ(browser->GetControl(IID_IDispatch, reinterpret_cast<void**>(&top)), S_OK);
  web_test::ScriptObject frame;  // a frame's browser object: not the top-level one

  BSTR pageUrl = ::SysAllocString(L"http://127.0.0.1:18080/web-sdk/");
  BSTR badUrl = ::SysAllocString(L"http://127.0.0.1:9/pay");
  VARIANT url = Bstr(pageUrl);
  VARIANT bad = Bstr(badUrl);
  VARIANT empty;
  ::VariantInit(&empty);
  VARIANT status;
  status.vt = VT_I4;
  status.lVal = static_cast<LONG>(0x800C0005);  // INET_E_RESOURCE_NOT_FOUND
  VARIANT_BOOL cancel = VARIANT_FALSE;
  VARIANT cancelArg;
  cancelArg.vt = VT_BOOL | VT_BYREF;
  cancelArg.pboolVal = &cancel;
  auto dispatch = [](IDispatch* d) {
    VARIANT v;
    v.vt = VT_DISPATCH;
    v.pdispVal = d;
    return v;
  };
  auto i4 = [](LONG n) {
    VARIANT v;
    v.vt = VT_I4;
    v.lVal = n;
    return v;
  };
  auto boolean = [](VARIANT_BOOL b) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = b;
    return v;
  };

  const struct {
    const char* what;
    DISPID id;
    std::vector<VARIANT> args;  // last argument first
    HRESULT result;
    std::vector<std::string> events;
    std::vector<std::string> lines;
  } cases[] = {
      {"BeforeNavigate2",
       DISPID_BEFORENAVIGATE2,
       {cancelArg, Ref(&empty), Ref(&empty), Ref(&empty), Ref(&empty), Ref(&url), dispatch(top)},
       S_OK,
       {},
       {"BeforeNavigate2"}},
      {"NavigateComplete2",
       DISPID_NAVIGATECOMPLETE2,
       {Ref(&url), dispatch(top)},
       S_OK,
       {"NavigateComplete2 http://127.0.0.1:18080/web-sdk/"},
       {}},
      // A new document starts at the browser's own zoom: the window's is set again.
      {"DocumentComplete of the page",
       DISPID_DOCUMENTCOMPLETE,
       {Ref(&url), dispatch(top)},
       S_OK,
       {"DocumentComplete http://127.0.0.1:18080/web-sdk/"},
       {"Page zoom 100%"}},
      {"DocumentComplete of a frame",
       DISPID_DOCUMENTCOMPLETE,
       {Ref(&url), dispatch(&frame)},
       S_OK,
       {},
       {}},
      {"NavigateError",
       DISPID_NAVIGATEERROR,
       {cancelArg, Ref(&status), Ref(&empty), Ref(&bad), dispatch(top)},
       S_OK,
       {"NavigateError http://127.0.0.1:9/pay -2146697211"},
       {}},
      {"CommandStateChange",
       DISPID_COMMANDSTATECHANGE,
       {boolean(VARIANT_TRUE), i4(2)},
       S_OK,
       {"CommandStateChange 2 -1"},
       {}},
      {"StatusTextChange", DISPID_STATUSTEXTCHANGE, {Bstr(pageUrl)}, S_OK, {}, {}},
      {"an event the sink does not handle",
       DISPID_PROGRESSCHANGE,
       {i4(1), i4(2)},
       DISP_E_MEMBERNOTFOUND,
       {},
       {}},
      {"NavigateError without its arguments",
       DISPID_NAVIGATEERROR,
       {dispatch(top)},
       DISP_E_BADPARAMCOUNT,
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    handler.events.clear();
    listener_.Clear();
    cancel = VARIANT_FALSE;
    std::vector<VARIANT> args = c.args;
    DISPPARAMS params = {args.data(), nullptr, static_cast<UINT>(args.size()), 0};
    EXPECT_EQ(sink->Invoke(c.id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                           nullptr, nullptr),
              c.result);
    EXPECT_EQ(handler.events, c.events);
    for (const std::string& line : c.lines) EXPECT_TRUE(listener_.WaitFor(line, 5000)) << line;
    EXPECT_EQ(cancel, VARIANT_FALSE);
  }
  ::SysFreeString(pageUrl);
  ::SysFreeString(badUrl);
  top->Release();
  ::DestroyWindow(window->Handle());
}

TEST_F(EventSinkTest, ScriptAddressesNeverOpenANewWindow) {
  LoginWindow* window = OpenLogin();
  IDispatch* sink = window->Browser()->EventSink();
  const struct {
    const wchar_t* url;
    bool cancelled;
  } cases[] = {
      {L"javascript:void(0)", true},
      {L"javascript:window.close()", true},
      {L"https://example.com/terms", false},
      {L"JavaScript:void(0)", false},  // the check is case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.url, c.url + wcslen(c.url)));
    BSTR url = ::SysAllocString(c.url);
    BSTR context = ::SysAllocString(L"http://127.0.0.1:18080/web-sdk/");
    IDispatch* newWindow = nullptr;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[5];
    args[4].vt = VT_DISPATCH | VT_BYREF;
    args[4].ppdispVal = &newWindow;
    args[3].vt = VT_BOOL | VT_BYREF;
    args[3].pboolVal = &cancel;
    args[2].vt = VT_I4;
    args[2].lVal = 0x6;  // NWMF_USERINITED | NWMF_FIRST
    args[1] = Bstr(context);
    args[0] = Bstr(url);
    DISPPARAMS params = {args, nullptr, 5, 0};
    EXPECT_EQ(sink->Invoke(DISPID_NEWWINDOW3, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                           &params, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(cancel != VARIANT_FALSE, c.cancelled);
    ::SysFreeString(url);
    ::SysFreeString(context);
  }
}

// --- The document host: UI handler, command target, services -----------------------------

using DocHostTest = WebWindowTest;

TEST_F(DocHostTest, PagePoliciesOfTheLauncherWindows) {
  LoginWindow* window = OpenLogin();
  CWebBrowserExUI* browser = window->Browser();
  IDocHostUIHandler* host = browser->DocHostUiHandler();
  ASSERT_NE(host, nullptr);

  // One object, one identity and one reference count for the document host's three
  // interfaces.
  auto count = [host] {
    host->AddRef();
    return host->Release();
  };
  const ULONG before = count();
  IOleCommandTarget* commands = nullptr;
  ASSERT_EQ(host->QueryInterface(IID_IOleCommandTarget, reinterpret_cast<void**>(&commands)), S_OK);
  IServiceProvider* services = nullptr;
  ASSERT_EQ(commands->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)),
            S_OK);
  EXPECT_EQ(count(), before + 2);
  platform::ComPtr<IUnknown> hostIdentity, serviceIdentity;
  ASSERT_EQ(host->QueryInterface(IID_IUnknown, hostIdentity.ReceiveVoid()), S_OK);
  ASSERT_EQ(services->QueryInterface(IID_IUnknown, serviceIdentity.ReceiveVoid()), S_OK);
  EXPECT_EQ(hostIdentity.Get(), serviceIdentity.Get());
  hostIdentity.Reset();
  serviceIdentity.Reset();

  // window.external is the bridge's dispatcher: an object of its own, not the event sink.
  IDispatch* external = nullptr;
  ASSERT_EQ(host->GetExternal(&external), S_OK);
  platform::ComPtr<IDispatch> bridge;
  ASSERT_EQ(browser->GetExternal(bridge.Receive()), S_OK);
  EXPECT_EQ(external, bridge.Get());
  EXPECT_NE(external, browser->EventSink());
  bridge.Reset();
  external->Release();

  // The page fills its area: no sunken frame, no forced scroll bars either way (a page
  // taller than the area can still scroll), scaled with the window's DPI.
  DOCHOSTUIINFO info = {};
  info.cbSize = sizeof(info);
  EXPECT_EQ(host->GetHostInfo(&info), S_OK);
  const DWORD wanted = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_NO3DOUTERBORDER |
                       DOCHOSTUIFLAG_THEME | DOCHOSTUIFLAG_DPI_AWARE;
  EXPECT_EQ(info.dwFlags & wanted, wanted) << std::hex << info.dwFlags;
  EXPECT_FALSE(info.dwFlags & (DOCHOSTUIFLAG_SCROLL_NO | DOCHOSTUIFLAG_FLAT_SCROLLBAR));

  POINT pt = {10, 10};
  EXPECT_EQ(host->ShowContextMenu(0, &pt, nullptr, nullptr), S_OK);  // no menu shown
  EXPECT_EQ(host->ShowUI(0, nullptr, nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(host->TranslateAccelerator(nullptr, nullptr, 0), S_FALSE);
  IDropTarget* drop = reinterpret_cast<IDropTarget*>(1);
  EXPECT_EQ(host->GetDropTarget(nullptr, &drop), E_NOTIMPL);

  // Downloads are offered to the handler, which drops them.
  IDownloadManager* download = nullptr;
  const GUID downloadManager = {
      0x988934A4, 0x064B, 0x11D3, {0xBB, 0x80, 0x00, 0x10, 0x4B, 0x35, 0xE7, 0xF9}};
  ASSERT_EQ(
      services->QueryService(downloadManager, downloadManager, reinterpret_cast<void**>(&download)),
      S_OK);
  ASSERT_NE(download, nullptr);
  EXPECT_EQ(download->Download(nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, 0), S_OK);
  download->Release();
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(services->QueryService(IID_IWebBrowserApp, IID_IWebBrowser2, &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);

  // Script errors are swallowed: no dialog, and scripts keep running.
  const GUID docHostCommands = {
      0xF38BC242, 0xB950, 0x11D1, {0x89, 0x18, 0x00, 0xC0, 0x4F, 0xC2, 0xC8, 0x36}};
  VARIANT out;
  ::VariantInit(&out);
  EXPECT_EQ(commands->Exec(&docHostCommands, 40, 0, nullptr, &out), S_OK);
  EXPECT_EQ(out.vt, VT_BOOL);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  EXPECT_EQ(commands->Exec(&docHostCommands, 41, 0, nullptr, &out), OLECMDERR_E_NOTSUPPORTED);
  EXPECT_EQ(commands->Exec(&IID_IDispatch, 40, 0, nullptr, &out), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_EQ(commands->Exec(nullptr, 40, 0, nullptr, &out), OLECMDERR_E_UNKNOWNGROUP);
  EXPECT_EQ(commands->QueryStatus(nullptr, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);

  services->Release();
  commands->Release();
  EXPECT_EQ(count(), before);
}

TEST_F(DocHostTest, KeysGoToTheBrowserOnlyWhileItHasTheFocus) {
  LoginWindow* window = OpenLogin();
  CWebBrowserExUI* browser = window->Browser();
  ui::ITranslateAccelerator* hook = browser;
  ::SetFocus(window->Handle());
  MSG tab = {browser->GetObjectWindow(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
  EXPECT_EQ(hook->TranslateAccelerator(&tab), S_FALSE);  // the focus is on the window itself
  MSG paint = {browser->GetObjectWindow(), WM_PAINT, 0, 0, 0, {0, 0}};
  EXPECT_EQ(hook->TranslateAccelerator(&paint), S_FALSE);

  // The page focused: the focus is in the browser's window, inside its popup, and a key
  // queued there is offered to the browser through the login window's loop.
  ::SetFocus(browser->GetPopupWindow());  // the popup hands the focus to the page
  EXPECT_EQ(::GetFocus(), browser->GetObjectWindow());
  class Recorder : public ui::ITranslateAccelerator {
   public:
    explicit Recorder(HWND* out) : out_(out) {}
    LRESULT TranslateAccelerator(MSG* msg) override {
      if (msg->message == WM_KEYDOWN && msg->wParam == 'A') *out_ = msg->hwnd;
      return S_FALSE;
    }

   private:
    HWND* out_;
  };
  HWND keyWindow = nullptr;
  Recorder recorder(&keyWindow);
  window->PaintManager().AddTranslateAccelerator(&recorder);
  ::PostMessageW(::GetFocus(), WM_KEYDOWN, 'A', 1);
  EXPECT_TRUE(PumpUntil([&] { return keyWindow != nullptr; })) << "the key never reached the loop";
  EXPECT_EQ(keyWindow, browser->GetObjectWindow());
  window->PaintManager().RemoveTranslateAccelerator(&recorder);
}

// --- The pay window ----------------------------------------------------------------------

// The stand-in game, a top-level window of another process, as the pay window's owner.
class StandInGame {
 public:
  StandInGame() {
    std::string path = FAKE_GAME_EXE;
    if (!path.empty() && path[0] == '/') {
      for (char& ch : path) ch = ch == '/' ? '\\' : ch;
      path = "Z:" + path;
    }
    std::wstring command = L"\"" + std::wstring(path.begin(), path.end()) + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process_)) {
      error_ = "cannot start " + path + ", error " + std::to_string(::GetLastError());
      return;
    }
    ::CloseHandle(process_.hThread);
    PumpUntil(
        [this] {
          window_ = ::FindWindowW(L"MarvaneStandInGame", L"Marvane");
          return window_ != nullptr;
        },
        20000);
    if (!window_) error_ = "the stand-in game shows no window titled Marvane";
  }
  ~StandInGame() {
    if (process_.hProcess) {
      ::TerminateProcess(process_.hProcess, 0);
      ::WaitForSingleObject(process_.hProcess, wait_limit::ScaledMs(10000));
      ::CloseHandle(process_.hProcess);
    }
  }
  HWND Window() const { return window_; }
  const std::string& Error() const { return error_; }

 private:
  PROCESS_INFORMATION process_ = {};
  HWND window_ = nullptr;
  std::string error_;
};

// Runs a pay window modally on a thread of its own, as the game channel's thread does.
class PayThread {
 public:
  PayThread(HWND owner, std::string url) {
    thread_ = std::thread([this, owner, url] {
      const platform::ComScope ole(platform::ComScope::Kind::kOle);
      // Deletes itself when its window goes, as in the launcher: Window() is not used
      // after Join().
      window_ = new web_test::RecordingPayWindow(url);
      if (window_->Create(owner, L"支付窗口",
                          WS_POPUP | WS_BORDER | WS_SYSMENU | WS_DLGFRAME | WS_CLIPSIBLINGS |
                              WS_CLIPCHILDREN | WS_VISIBLE,
                          WS_EX_WINDOWEDGE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT)) {
        window_->CenterOnOwner();
        hwnd_ = window_->Handle();
        ::SetEvent(ready_);
        result_ = window_->RunModal();
      } else {
        window_ = nullptr;  // deleted by its failed Create
        ::SetEvent(ready_);
      }
    });
    ::WaitForSingleObject(ready_, wait_limit::ScaledMs(20000));
  }
  ~PayThread() {
    if (thread_.joinable()) {
      if (::IsWindow(hwnd_)) ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
      thread_.join();
    }
    ::CloseHandle(ready_);
  }
  web_test::RecordingPayWindow* Window() const { return window_; }
  HWND Handle() const { return hwnd_; }
  UINT Join() {
    thread_.join();
    return result_;
  }

 private:
  HANDLE ready_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  web_test::RecordingPayWindow* window_ = nullptr;
  HWND hwnd_ = nullptr;
  UINT result_ = 0;
  std::thread thread_;
};

using PayWindowTest = WebWindowTest;

TEST_F(PayWindowTest, ModalToTheGameWindowOfAnotherProcessUntilThePageCloses) {
  StandInGame game;
  ASSERT_NE(game.Window(), nullptr) << game.Error();
  ASSERT_TRUE(::IsWindowEnabled(game.Window()));
  const std::wstring address = L"https://pay.example.com/done";
  const struct {
    const wchar_t* name;
    const std::wstring* argument;
    std::vector<std::string> lines;
    std::vector<std::wstring> opened;
  } cases[] = {
      {L"close_window",
       nullptr,
       {"GetIDsOfNames. ", "close_window. ", "AppClose. ", "Close PayWindow"},
       {}},
      {L"pay_fail_close",
       nullptr,
       {"GetIDsOfNames. ", "pay_fail_close. ", "AppClose. ", "Close PayWindow"},
       {}},
      {L"pay_success_close",
       &address,
       {"GetIDsOfNames. ", "pay_success_close. ", "open_url. url: https://pay.example.com/done",
        "Close PayWindow"},
       {address}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
    // A blank page stands for a payment page that loads (no page loads under Wine).
    PayThread pay(game.Window(), "about:blank#pay");
    ASSERT_NE(pay.Handle(), nullptr);
    EXPECT_EQ(::GetWindow(pay.Handle(), GW_OWNER), game.Window());
    RECT rc = {};
    ::GetClientRect(pay.Handle(), &rc);
    EXPECT_EQ(Values(rc), std::vector<long>({0, 0, 1, 1}));
    // A window that is not layered shows its child windows: the browser stays one.
    ASSERT_NE(pay.Window()->Recorder(), nullptr);
    EXPECT_EQ(pay.Window()->Recorder()->GetPopupWindow(), nullptr);
    EXPECT_TRUE(::IsChild(pay.Handle(), pay.Window()->Recorder()->GetObjectWindow()));
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindowEnabled(game.Window()); }))
        << "the game's window still takes input";
    // A frame of the page failing to load is the page's business.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(pay.Handle(), web_test::RecordingPayWindow::kNavigateErrorMessage, 0, 0,
                          SMTO_NORMAL, 10000, &ignored);
    Pump(50);
    EXPECT_TRUE(::IsWindow(pay.Handle())) << "a frame's failure closed the window";
    listener_.Clear();
    pay.Window()->PostPageCall(c.name, c.argument);
    EXPECT_EQ(pay.Join(), 1u);
    EXPECT_EQ(LinesThrough(c.lines), c.lines);
    EXPECT_EQ(web_test::LiveWindows(), 0);  // gone with its window, browser and policy
    EXPECT_TRUE(::IsWindowEnabled(game.Window()));
    GUITHREADINFO info = {};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(::GetGUIThreadInfo(::GetWindowThreadProcessId(game.Window(), nullptr), &info));
    EXPECT_EQ(info.hwndFocus, game.Window());
  }
}

// The game's window refuses to own the pay window (a game running elevated, whose window a
// launcher at a lower integrity level may neither own nor disable; here a window gone by
// the time the pay request comes, which the system refuses as an owner just the same):
// the pay window still opens, unowned and on top, and says so.
TEST_F(PayWindowTest, AGameWindowThatCannotOwnItStillGetsAPayWindowOnTop) {
  HWND gone = ::CreateWindowExW(0, L"STATIC", L"Marvane", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(gone, nullptr);
  ::DestroyWindow(gone);
  bool owned = true;
  PayWindow* pay = CreatePayWindowOver(
      gone, [] { return new web_test::RecordingPayWindow("about:blank#pay"); }, &owned);
  ASSERT_NE(pay, nullptr);
  const HWND window = pay->Handle();
  windows_.push_back(window);
  EXPECT_FALSE(owned);
  EXPECT_EQ(::GetWindow(window, GW_OWNER), nullptr);
  EXPECT_TRUE(::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(
      listener_.WaitForPrefix("The pay window cannot be owned by the game's window (", 5000));
  ::PostMessageW(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(pay->RunModal(), 0u);
}

// A loopback address where connections are refused: its port is bound by this process
// for its whole life and never listened on, so no other program can answer there.
std::string RefusingAddress(const std::string& path) {
  static const int port = [] {
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    const SOCKET held = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);  // never closed
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    int size = sizeof address;
    if (::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return 0;
    }
    return static_cast<int>(::ntohs(address.sin_port));
  }();
  return port ? "http://127.0.0.1:" + std::to_string(port) + path : std::string();
}

TEST_F(PayWindowTest, APageThatCannotLoadClosesTheWindow) {
  StandInGame game;
  ASSERT_NE(game.Window(), nullptr) << game.Error();
  // Nothing answers there: the real browser reports the page's failure.
  const std::string url = RefusingAddress("/pay?order=2");
  ASSERT_FALSE(url.empty()) << "no loopback port to refuse connections on";
  PayThread pay(game.Window(), url);
  ASSERT_NE(pay.Handle(), nullptr);
  EXPECT_EQ(pay.Join(), 1u);
  const std::vector<std::string> lines = LinesThrough("Close PayWindow");
  const std::string prefix = "PayWindow, page failed to load, status: ";
  const std::string suffix = ", url: " + url;
  auto failed = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    return line.compare(0, prefix.size(), prefix) == 0 && line.size() > suffix.size() &&
           line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0;
  });
  ASSERT_NE(failed, lines.end()) << "no failure line";
  ASSERT_NE(failed + 1, lines.end());
  EXPECT_EQ(*(failed + 1), "Close PayWindow");
  EXPECT_EQ(listener_.Count("Close PayWindow"), 1);
  EXPECT_TRUE(::IsWindowEnabled(game.Window()));
}

}  // namespace

namespace {

// --- The bridge under the system's JScript engine ---------------------------------------

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The page's calls as the real engine makes them: each bridge name with a string, a
// number, no argument and two; an unknown name; a name only read, not called. Pages run
// in the browser's JScript engine, which no HTML engine brings here; the engine itself
// runs without one, so it makes the calls with its own flags, argument types and order.
TEST_F(BridgeTest, CallsFromTheSystemsScriptEngine) {
  const struct {
    const char* script;
    std::vector<std::string> lines;  // from "GetIDsOfNames. " on
    std::vector<std::string> logins;
    int closes;
    bool scriptError;  // the engine reports an error to the page
  } cases[] = {
      {"window.external.login_success('{\"uuid\":\"u-9\",\"login_token\":\"t\"}')",
       {"GetIDsOfNames. ", "login_success. ", "AppLogin. {\"uuid\":\"u-9\",\"login_token\":\"t\"}",
        "LoginWindow, AppLogin, param: {\"uuid\":\"u-9\",\"login_token\":\"t\"}"},
       {"{\"uuid\":\"u-9\",\"login_token\":\"t\"}"},
       0,
       false},
      // Not one string: read as the empty string, as specified.
      {"window.external.login_success(42)",
       {"GetIDsOfNames. ", "login_success. ", "AppLogin. ", "LoginWindow, AppLogin, param: "},
       {""},
       0,
       false},
      {"window.external.login_success()",
       {"GetIDsOfNames. ", "login_success. ", "AppLogin. ", "LoginWindow, AppLogin, param: "},
       {""},
       0,
       false},
      // The first of two arguments counts.
      {"window.external.login_success('{\"uuid\":\"a\"}', 'second')",
       {"GetIDsOfNames. ", "login_success. ", "AppLogin. {\"uuid\":\"a\"}",
        "LoginWindow, AppLogin, param: {\"uuid\":\"a\"}"},
       {"{\"uuid\":\"a\"}"},
       0,
       false},
      {"window.external.close_window('ignored', 7)",
       {"GetIDsOfNames. ", "close_window. ", "AppClose. ", "LoginWindow, AppClose"},
       {},
       1,
       false},
      {"window.external.pay_fail_close(3.5)",
       {"GetIDsOfNames. ", "pay_fail_close. ", "AppClose. ", "LoginWindow, AppClose"},
       {},
       1,
       false},
      {"window.external.open_url(5)",
       {"GetIDsOfNames. ", "open_url. ", "open_url. url: ",
        "open_url. refused, not an http or https address: ", "LoginWindow, AppClose"},
       {},
       1,
       false},
      {"window.external.pay_success_close('file:///C:/x.exe', 'https://example.com/')",
       {"GetIDsOfNames. ", "pay_success_close. ", "open_url. url: file:///C:/x.exe",
        "open_url. refused, not an http or https address: file:///C:/x.exe",
        "LoginWindow, AppClose"},
       {},
       1,
       false},
      {"window.external.init_client()",
       {"GetIDsOfNames. ", "init_client. ", "init_client. "},
       {},
       0,
       false},
      // A name the bridge does not know: the page gets the engine's error, nothing runs.
      {"window.external.no_such_call('x')", {"GetIDsOfNames. "}, {}, 0, true},
      // Feature detection: a name read, not called, runs nothing.
      {"var known = typeof window.external.close_window; window.external.login_success('t')",
       {"GetIDsOfNames. ", "close_window. ", "GetIDsOfNames. ", "login_success. ", "AppLogin. t",
        "LoginWindow, AppLogin, param: t"},
       {"t"},
       0,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    closeCallbacks_ = 0;
    logins_.clear();
    auto* window = OpenLogin<web_test::RecordingLoginWindow>();
    IDispatch* external = nullptr;
    ASSERT_EQ(window->Browser()->GetExternal(&external), S_OK);
    web_test::ScriptEngineHost engine(external);
    external->Release();
    ASSERT_TRUE(engine.Ready()) << "the system's JScript engine cannot be started";
    listener_.Clear();
    const std::string script = c.script;
    const HRESULT hr = engine.Run(std::wstring(script.begin(), script.end()));
    EXPECT_EQ(SUCCEEDED(hr), !c.scriptError) << std::hex << hr << " " << Narrow(engine.LastError());
    EXPECT_EQ(!engine.LastError().empty(), c.scriptError) << Narrow(engine.LastError());
    std::vector<std::string> lines = LinesThrough(c.lines);
    const auto first = std::find(lines.begin(), lines.end(), "GetIDsOfNames. ");
    lines.erase(lines.begin(), first);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(logins_, c.logins);
    EXPECT_EQ(closeCallbacks_, c.closes);
    EXPECT_TRUE(window->Recorder()->opened.empty());
    // What the engine passed, for the record: flags and argument types of each call.
    for (const web_test::EngineCall& call : engine.Calls()) {
      std::string types;
      for (VARTYPE type : call.types) types += " " + std::to_string(type);
      std::printf("  engine call: id %ld, flags %u, types%s\n", static_cast<long>(call.id),
                  call.flags, types.c_str());
    }
    ::DestroyWindow(window->Handle());
  }
}

}  // namespace
