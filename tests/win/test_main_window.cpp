// The launcher's main window on a real window: its controls, its debugger lines and its
// close handler, which ends the user-interface loop without destroying the window.
#include <gtest/gtest.h>
#include <windows.h>

#include "app/main_window.h"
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
  auto* label = dynamic_cast<ui::CLabelUI*>(window_->PaintManager().FindControlByName(L"progress_lbl"));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetText(), L"正在下載 請耐心等待");
  EXPECT_EQ(window_->DeviceId().size(), 36u);  // read or made when the skin is loaded
  ::UpdateWindow(window_->Handle());  // first paint: "windowinit"
  ASSERT_TRUE(listener_.WaitFor("Notify", 2000));
  EXPECT_EQ(listener_.Count("Notify"), 1);
}

TEST_F(MainWindowTest, CloseEndsTheLoopButKeepsTheWindow) {
  for (int i = 0; i < 2; ++i) ::SendMessageW(window_->Handle(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(listener_.WaitFor("QuavGameLauncherBrisol OnClose!!!", 2000));
  EXPECT_EQ(listener_.Count("QuavGameLauncherBrisol OnClose!!!"), 2);
  EXPECT_FALSE(window_->IsRunning());
  EXPECT_TRUE(::IsWindow(window_->Handle()));
  EXPECT_TRUE(::IsWindowVisible(window_->Handle()));
  EXPECT_EQ(ui::CPaintManagerUI::RunMessageLoop(), 0);
}

}  // namespace
