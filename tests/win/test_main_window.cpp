// The launcher's main window on a real window: its controls, its debugger lines and its
// close handler, which ends the user-interface loop without destroying the window.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "app/main_window.h"
#include "channel/web_socket_server.h"
#include "debug_output_listener.h"

namespace {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ui::CPaintManagerUI::SetModuleInstance(::GetModuleHandleW(nullptr));
  }
  void SetUp() override {
    ASSERT_TRUE(listener_.IsListening());
    window_ = new QuavGameLauncherBrisol();
    ASSERT_NE(window_->Create(nullptr, L"MarvaneLauncher", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0, 0,
                              0, 0, 0),
              nullptr);
  }
  void TearDown() override {
    if (window_->Handle()) ::DestroyWindow(window_->Handle());
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }

  test_support::DebugOutputListener listener_;
  QuavGameLauncherBrisol* window_ = nullptr;  // never deleted, as in the launcher
};

TEST_F(MainWindowTest, FindsItsControlsAndLogsEveryNotification) {
  EXPECT_TRUE(window_->IsRunning());
  auto* label =
      dynamic_cast<ui::CLabelUI*>(window_->PaintManager().FindControlByName(L"progress_lbl"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), L"正在下載 請耐心等待");
  EXPECT_EQ(window_->DeviceId().size(), 36u);  // read or made when the skin is loaded
  ::UpdateWindow(window_->Handle());           // first paint: "windowinit"
  ASSERT_TRUE(listener_.WaitFor("Notify", 2000));
  EXPECT_EQ(listener_.Count("Notify"), 1);
}

TEST_F(MainWindowTest, CloseEndsTheLoopButKeepsTheWindow) {
  for (int i = 0; i < 2; ++i) ::SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(listener_.WaitFor("QuavGameLauncherBrisol OnClose!!!", 2000, 2));
  EXPECT_EQ(listener_.Count("QuavGameLauncherBrisol OnClose!!!"), 2);
  EXPECT_FALSE(window_->IsRunning());
  EXPECT_TRUE(::IsWindow(window_->Handle()));
  EXPECT_TRUE(::IsWindowVisible(window_->Handle()));
  EXPECT_EQ(ui::CPaintManagerUI::RunMessageLoop(), 0);
}

// A loopback port nobody listens on: the one the system gives a socket bound to port 0,
// free again once that socket is closed. 0 when the system gives none.
uint16_t FreeLoopbackPort() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
  uint16_t port = 0;
  SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  int size = sizeof address;
  if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ::ntohs(address.sin_port);
  }
  ::closesocket(probe);
  ::WSACleanup();
  return port;
}

// True once something accepts TCP connections on the loopback port (within 10 s).
bool WaitUntilListening(uint16_t port) {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  bool listening = false;
  for (int attempt = 0; attempt < 200 && !listening; ++attempt) {
    SOCKET probe = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(port);
    address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
    listening = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::closesocket(probe);
    if (!listening) ::Sleep(50);
  }
  ::WSACleanup();
  return listening;
}

// Closing the launcher ends the game channel's event loop, which runs on a thread of
// its own, so the process can end. (Run in a process of its own: see the CMake file.)
using MainWindowChannelTest = MainWindowTest;
TEST_F(MainWindowChannelTest, CloseStopsTheRunningGameChannel) {
  const uint16_t port = FreeLoopbackPort();
  ASSERT_NE(port, 0);
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> serverDone = returned->get_future();
  std::thread serving([returned, port] {
    TamsuSdk::WebSocketServer::Instance().run(port, "/quav/brisol");
    returned->set_value();
  });
  const bool listening = WaitUntilListening(port);
  ::SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  const bool stopped = serverDone.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (stopped) {
    serving.join();
  } else {
    serving.detach();  // a hung loop must not hang the test run as well
  }
  EXPECT_TRUE(listening);
  EXPECT_TRUE(stopped);
}

}  // namespace
