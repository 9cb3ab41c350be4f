// The texts the launcher exchanges with the platform's web pages, and the rule for which
// page-given addresses reach the shell. Expected texts use the default build-time
// constants of cmake/LauncherConfig.cmake.
#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include <vector>

#include "platform/text_encoding.h"
#include "web/client_data.h"
#include "web/document_mode.h"

namespace {

// Compares the whole reply byte for byte; the separate check of 222 characters also fails when a
// build-time constant changes length, even if the expected text is edited to follow it.
TEST(ClientDataTest, ClientReplyIsTheFixed222CharacterText) {
  const std::string expected =
      "{\"app_id\": \"APP2000731\",\"game_id\": \"2000731\",\"app_key\": "
      "\"7a3f90c2e8b14d6f0a5c3e1f8d7a1c46\",\"facebook_app_id\": \"562091837465019\","
      "\"facebook_client_token\": \"c07e5a9d3b1f6e2a8d4c0b7f5e9a1d36\",\"af_id\": "
      "\"QpTf3wLkx9VjRy2HnGc8Ud\"}";
  EXPECT_EQ(web::ClientInfoJson(), expected);
  EXPECT_EQ(web::ClientInfoJson().size(), 222u);
}

// The device id fills both the "mac" and "uid" fields exactly as given, and the screen is width,
// "x", height: 1280 and 1024 give "1280x1024". The third case shows that a quote in the id is
// copied without escaping.
TEST(ClientDataTest, DeviceReplyCarriesScreenAndDeviceIdUnescaped) {
  const struct {
    int width, height;
    std::string device;
    std::string json;
  } cases[] = {
      {1920, 1080, "5d1e8c3a-0f47-4b9e-a2d6-7c3b9e1f0a58",
       "{\"system_name\":\"windows\",\"screen\":\"1920x1080\",\"mac\":\"5d1e8c3a-0f47-4b9e-a2d6-"
       "7c3b9e1f0a58\",\"package_version\":\"20220801\",\"package_name\":\"com.fennwick.pctw\","
       "\"uid\":\"5d1e8c3a-0f47-4b9e-a2d6-7c3b9e1f0a58\"}"},
      // The pay window keeps no device id.
      {1280, 1024, "",
       "{\"system_name\":\"windows\",\"screen\":\"1280x1024\",\"mac\":\"\",\"package_version\":"
       "\"20220801\",\"package_name\":\"com.fennwick.pctw\",\"uid\":\"\"}"},
      {800, 600, "a\"b",
       "{\"system_name\":\"windows\",\"screen\":\"800x600\",\"mac\":\"a\"b\",\"package_version\":"
       "\"20220801\",\"package_name\":\"com.fennwick.pctw\",\"uid\":\"a\"b\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    EXPECT_EQ(web::DeviceInfoJson(c.width, c.height, c.device), c.json);
  }
}

// The fragment route "#/login?" is appended straight to the base address. The client fields
// follow, then system, screen, the device id as mac, the package fields and the device id again as
// uid, all joined by "&".
TEST(ClientDataTest, LoginAddressOrdersItsPiecesAsThePageReadsThem) {
  EXPECT_EQ(web::LoginPageUrl("http://sdk.example/web-sdk/", 1920, 1080, "D-1"),
            "http://sdk.example/web-sdk/#/login?app_id=APP1000427&game_id=1000427"
            "&app_key=b68035d7eaea7ee3ff461a397156e4bd&facebook_app_id=418273645091827"
            "&facebook_client_token=5f8a2c6e0d9b3f7a1e4c8b2d6f0a9e57&af_id=Jv7sKe2YhPqZ4tWmXr9Ba"
            "&system_name=windows&screen=1920x1080&mac=D-1"
            "&package_version=20240108&package_name=com.dovrel.twpc&uid=D-1");
}

TEST(ClientDataTest, OnlyAbsoluteWebAddressesReachTheShell) {
  const struct {
    const char* url;
    bool browsable;
  } cases[] = {
      {"http://example.com", true},
      {"https://pay.example.com/done?order=1#top", true},
      {"HTTPS://Example.COM/", true},
      {"http://127.0.0.1:18080/web-sdk/", true},
      {"http://user@example.com/", true},
      {"", false},
      {"example.com", false},
      {"file:///C:/Windows/System32/calc.exe", false},
      {"C:\\Windows\\notepad.exe", false},
      {"\\\\server\\share\\setup.exe", false},
      {"//server/share/setup.exe", false},
      {"ms-settings:privacy", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"httpx://example.com", false},
      {"http:/example.com", false},
      {"http://", false},
      {"http:///etc/passwd", false},
      {"http://@/", false},
      {"http://:80/", false},
      {" http://example.com", false},
      {"http://example.com/a b", false},
      {"http://example.com/\"calc", false},
      {"http://example.com\\..\\x.exe", false},
      {"http://example.com/\n", false},
  };
  // Streaming the address names the failing case, since the rows carry no names.
  for (const auto& c : cases) {
    EXPECT_EQ(web::IsBrowsableWebAddress(c.url), c.browsable) << c.url;
  }
}

// The pay window opens only what can be the platform's payment page; anything else is
// closed at once, so that no invisible window keeps the game disabled.
TEST(ClientDataTest, PayPageAddressesAreHttpOrHttpsWithAHost) {
  // The address is wide text. Non-ASCII path and query characters are accepted, while about:,
  // javascript:, file:, ftp:, a hostless address and a line end are refused.
  const struct {
    std::wstring url;
    bool opens;
  } cases[] = {
      {L"https://pay.example.com/order?id=7%26sub%3D2", true},
      {L"HTTP://pay.example.com", true},
      {L"http://127.0.0.1:18080/pay", true},
      {L"https://pay.example.com/\u652f\u4ed8?\u5546\u54c1=\u91d1\u5e01", true},  // 支付?商品=金币
      {L"", false},
      {L"about:blank", false},
      {L"javascript:alert(1)", false},
      {L"file:///C:/windows/notepad.exe", false},
      {L"C:\\pay.html", false},
      {L"https://", false},
      {L"https:///path", false},
      {L"http://:80/", false},
      {L"https://pay.example.com/\n", false},
      {L"ftp://pay.example.com/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(web::IsPayPageAddress(c.url), c.opens) << platform::WideToUtf8(c.url).Bytes();
  }
}

// The text splits at its first NUL: the name comes before it, and everything after it is the
// argument, further NULs included. A trailing NUL gives an empty argument that still counts as
// present, unlike text with no NUL at all.
TEST(ClientDataTest, PageCallTextSplitsNameAndArgument) {
  const struct {
    std::string bytes;
    std::string name;
    bool hasArgument;
    std::string argument;
  } cases[] = {
      {"close_window", "close_window", false, ""},
      {std::string("login_success\0{\"uuid\":\"u\"}", 26), "login_success", true,
       "{\"uuid\":\"u\"}"},
      {std::string("open_url\0", 9), "open_url", true, ""},
      {std::string("open_url\0a\0b", 12), "open_url", true, std::string("a\0b", 3)},
      {"", "", false, ""},
  };
  // Strings holding NULs are built with explicit lengths because a literal alone stops at the
  // first NUL: 26 is 13 for "login_success", 1 for the NUL and 12 for the argument.
  for (const auto& c : cases) {
    // Data and size are passed separately so that the embedded NULs reach the parser.
    const web::BridgeCallText call = web::ParseBridgeCallText(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(call.name, c.name);
    EXPECT_EQ(call.hasArgument, c.hasArgument);
    EXPECT_EQ(call.argument, c.argument);
  }
}

// The browser's document mode is chosen per executable file name: the launcher's two
// names always, and whatever name the running file has besides.
TEST(DocumentModeTest, TheLauncherNamesAndTheRunningFileEachOnce) {
  // These two names always lead the result, in this order.
  const std::vector<std::wstring> fixed = {L"MarvaneLauncher.exe", L"Marvane_Launcher.exe"};
  const struct {
    const wchar_t* running;
    const wchar_t* extra;  // null: no name beyond the two
  } cases[] = {
      {L"C:\\Users\\p\\Downloads\\MarvaneLauncher.exe", nullptr},
      {L"D:\\Games\\marvane\\Marvane_Launcher.exe", nullptr},
      {L"C:\\Users\\p\\Downloads\\MARVANELAUNCHER.EXE", nullptr},  // case-blind
      {L"C:\\Users\\p\\Downloads\\MarvaneLauncher (1).exe", L"MarvaneLauncher (1).exe"},
      {L"Z:/tmp/renamed.exe", L"renamed.exe"},
      {L"\u6e38\u620f.exe", L"\u6e38\u620f.exe"},  // no folder, not ASCII
      {L"", nullptr},
      {L"C:\\folder\\", nullptr},  // no file name at all
  };
  for (const auto& c : cases) {
    // The running file's name is appended only when it differs from both fixed names, ignoring
    // case. An empty path, or one that ends in a separator, adds nothing, and both "\\" and "/"
    // end a folder.
    std::vector<std::wstring> expected = fixed;
    if (c.extra) expected.push_back(c.extra);
    // Each wide character is narrowed to one char, only to label a failure.
    EXPECT_EQ(web::DocumentModeFileNames(c.running), expected)
        << std::string(c.running, c.running + std::wcslen(c.running));
  }
}

}  // namespace
