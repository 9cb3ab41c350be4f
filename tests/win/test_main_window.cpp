// The launcher's main window on a real window: its controls, its debugger lines and its
// close handler, which ends the user-interface loop without destroying the window.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "app/launch_rules.h"
#include "app/main_window.h"
#include "channel/web_socket_server.h"
#include "debug_output_listener.h"
#include "wait_limit.h"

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

// Runs what was posted to the window's thread.
void PumpMessages() {
  MSG msg;
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
}

TEST_F(MainWindowTest, FindsItsControlsAndLogsEveryNotification) {
  EXPECT_TRUE(window_->IsRunning());
  EXPECT_EQ(window_->DeviceId().size(), 36u);  // read or made when the skin is loaded
  ::UpdateWindow(window_->Handle());           // first paint: "windowinit"
  ASSERT_TRUE(listener_.WaitFor("Notify", 2000));
  // Later paints are no new "windowinit": counted once everything before a marker line
  // has reached the listener (the debugger channel keeps the order).
  for (int i = 0; i < 2; ++i) {
    ::InvalidateRect(window_->Handle(), nullptr, FALSE);
    ::UpdateWindow(window_->Handle());
  }
  PumpMessages();
  ::OutputDebugStringA("notifications counted");
  ASSERT_TRUE(listener_.WaitFor("notifications counted", 2000));
  EXPECT_EQ(listener_.Count("Notify"), 1) << "the window's first paint notified more than once";

  // The download's progress reaches the skin's label and bar: the controls the window
  // found by their names in the skin.
  window_->OnDownloadProgress(57.9, 0, 0, 0);
  PumpMessages();
  auto* label =
      dynamic_cast<ui::CLabelUI*>(window_->PaintManager().FindControlByName(L"progress_lbl"));
  auto* bar =
      dynamic_cast<ui::CProgressUI*>(window_->PaintManager().FindControlByName(L"Progress"));
  ASSERT_NE(label, nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(label->GetText(), launch::DownloadLabelText(57.9))
      << "the download's progress does not reach the label";
  EXPECT_EQ(bar->GetValue(), launch::ProgressStep(57.9))
      << "the download's progress does not reach the bar";
  window_->OnUnzipProgress(0.5);
  PumpMessages();
  EXPECT_EQ(label->GetText(), launch::UnzipLabelText(0.5))
      << "the unpacking's progress does not reach the label";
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

// Closing the launcher ends the game channel's event loop, which runs on a thread of
// its own, so the process can end. (Run in a process of its own: see the CMake file.)
using MainWindowChannelTest = MainWindowTest;
TEST_F(MainWindowChannelTest, CloseStopsTheRunningGameChannel) {
  // Listening first, on a port the system chooses (run then serves that socket), as the
  // game session does: no port is picked, closed and bound again.
  TamsuSdk::WebSocketServer& server = TamsuSdk::WebSocketServer::Instance();
  platform::AnsiText error;
  ASSERT_TRUE(server.Listen(0, "/quav/brisol", &error)) << error;
  const bool listening = server.ListeningPort() != 0;
  auto returned = std::make_shared<std::promise<void>>();
  std::future<void> serverDone = returned->get_future();
  std::thread serving([returned] {
    TamsuSdk::WebSocketServer::Instance().run(0, "/quav/brisol");
    returned->set_value();
  });
  // The loop has started once run says so.
  EXPECT_TRUE(listener_.WaitFor("WebSocketServer run~~~", 10000));
  ::SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  const bool stopped = serverDone.wait_for(wait_limit::Scaled(std::chrono::seconds(10))) ==
                       std::future_status::ready;
  if (stopped) {
    serving.join();
  } else {
    serving.detach();  // a hung loop must not hang the test run as well
  }
  EXPECT_TRUE(listening);
  EXPECT_TRUE(stopped);
}

}  // namespace
