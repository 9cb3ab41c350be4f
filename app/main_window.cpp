/*
 * Implements the download screen window: once the skin loads it finds its controls and has the
 * launcher read its path and device id, then starts the launcher at the first "windowinit"
 * notification. Workers report progress through ShowProgress and ShowTimeLeft, which queue the
 * drawing on the user-interface thread by kMsgRunQueued. Closing ends the launcher and quits the
 * message loop, and kMsgRepairAsked brings a shown launcher window to the front.
 */
#include "app/main_window.h"

#include <windows.h>
#include <shellapi.h>

#include <utility>

#include "app/window_front.h"
#include "launcher_config.h"
#include "platform/debug_output.h"

// launcher_ is declared first, so it exists before the references bind to its parts; the queue's
// wake fails while mHwnd is still null.
QuavGameLauncherBrisol::QuavGameLauncherBrisol()
    : launcher_(*this),
      mApi(launcher_.Api()),
      mGameHwnd(launcher_.Game().GameWindow()),
      mRunning(launcher_.Game().Running()),
      uiQueue_([this] {
        // The window exists from OnSkinLoaded until the process ends.
        return mHwnd && ::PostMessageW(mHwnd, kMsgRunQueued, 0, 0) != FALSE;
      }) {}

void QuavGameLauncherBrisol::OnSkinLoaded() {
  ui::CPaintManagerUI& pm = PaintManager();
  // A missing control, or one of another type, leaves a null pointer; every later use checks it.
  mProgressLabel = dynamic_cast<ui::CLabelUI*>(pm.FindControlByName(L"progress_lbl"));
  mProgressBar = dynamic_cast<ui::CProgressUI*>(pm.FindControlByName(L"Progress"));
  timeLeftLabel_ = dynamic_cast<ui::CLabelUI*>(pm.FindControlByName(L"timeleft_lbl"));
  mFacebookBtn = dynamic_cast<ui::CButtonUI*>(pm.FindControlByName(L"facebook_btn"));
  mGroupBtn = dynamic_cast<ui::CButtonUI*>(pm.FindControlByName(L"group_btn"));
  // Set before Prepare, which reads the device id through Window().
  mHwnd = Handle();
  launcher_.Prepare();
}

void QuavGameLauncherBrisol::Notify(ui::NotifyMsg& msg) {
  platform::DebugOutput("Notify");
  if (msg.sType == L"windowinit") {
    launcher_.Start();
    return;
  }
  if (msg.sType == L"click") {
    if (msg.pSender && msg.pSender == mFacebookBtn) {
      ::ShellExecuteA(nullptr, "open", config::kFacebookPageUrl, nullptr, nullptr, SW_SHOWNORMAL);
    } else if (msg.pSender && msg.pSender == mGroupBtn) {
      ::ShellExecuteA(nullptr, "open", config::kFacebookGroupUrl, nullptr, nullptr, SW_SHOWNORMAL);
    } else {
      WindowImplBase::Notify(msg);
    }
  }
}

// End runs first, while the game session still exists; the quit message then ends RunMessageLoop
// in WinMain.
LRESULT QuavGameLauncherBrisol::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  platform::DebugOutput("QuavGameLauncherBrisol OnClose!!!");
  launcher_.End();
  ::PostQuitMessage(0);
  return 0;  // handled: the window is neither hidden nor destroyed here
}

LRESULT QuavGameLauncherBrisol::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                               BOOL& handled) {
  if (msg == kMsgRunQueued) {
    handled = TRUE;
    uiQueue_.RunPending();
    return 0;
  }
  if (msg == kMsgRepairAsked) {
    handled = TRUE;
    OnRepairAsked();
    return 0;
  }
  return WindowImplBase::OnOtherMessage(msg, wParam, lParam, handled);
}

void QuavGameLauncherBrisol::OnRepairAsked() {
  launcher_.RequestFullCheck();
  // The window the player sees: the download screen, or the login window after it; while
  // the game runs the launcher shows none.
  HWND shown = ::IsWindowVisible(mHwnd) ? mHwnd : nullptr;
  if (!shown) {
    // FindWindowW can match another process's window of this class; the process id check keeps
    // only this launcher's own.
    HWND login = ::FindWindowW(L"LoginWindow", nullptr);
    DWORD process = 0;
    if (login && ::GetWindowThreadProcessId(login, &process) &&
        process == ::GetCurrentProcessId() && ::IsWindowVisible(login)) {
      shown = login;
    }
  }
  platform::DebugOutput(
      "A repair was asked for while the launcher runs: the game is checked in full at the "
      "launcher's next check of it" +
      platform::AnsiText(shown ? "" : " (no launcher window is shown: the game runs)"));
  if (shown) app::ShowInFront(shown, "The launcher window a repair was asked of");
}

void QuavGameLauncherBrisol::ShowProgress(app::LaunchView::Progress kind, int step,
                                          std::wstring text) {
  // The room's text changes with the free space at the same step: always drawn.
  const int shown = (static_cast<int>(kind) + 1) * 1000 + step;
  // exchange returns the previous key, so a repeated value is skipped, except for kNoRoom, whose
  // text can change.
  if (shownProgress_.exchange(shown) == shown && kind != app::LaunchView::Progress::kNoRoom) {
    return;
  }
  uiQueue_.Post(
      [this, step, text = std::move(text)] {
        if (mProgressLabel) mProgressLabel->SetText(text);
        if (mProgressBar) {
          // The maximum is set on each draw, so the step is always read as a percentage.
          mProgressBar->SetMaximum(100);
          mProgressBar->SetValue(step);
        }
      },
      kProgressSlot);
}

void QuavGameLauncherBrisol::ShowTimeLeft(std::wstring text) {
  // The flow hands over a text only when it changed.
  uiQueue_.Post(
      [this, text = std::move(text)] {
        if (timeLeftLabel_) timeLeftLabel_->SetText(text);
      },
      kTimeLeftSlot);
}
