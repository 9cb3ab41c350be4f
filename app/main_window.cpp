#include "app/main_window.h"

#include <shellapi.h>

#include "channel/web_socket_server.h"
#include "launcher_config.h"
#include "platform/debug_output.h"
#include "state/device_id.h"

QuavGameLauncherBrisol::QuavGameLauncherBrisol()
    : mUiQueue([this] {
        // The window exists from OnSkinLoaded until the process ends.
        return mHwnd && ::PostMessageW(mHwnd, kMsgRunQueued, 0, 0) != FALSE;
      }) {}

void QuavGameLauncherBrisol::OnSkinLoaded() {
  mRunning = true;
  ui::CPaintManagerUI& pm = PaintManager();
  mProgressLabel = dynamic_cast<ui::CLabelUI*>(pm.FindControlByName(L"progress_lbl"));
  mProgressBar = dynamic_cast<ui::CProgressUI*>(pm.FindControlByName(L"Progress"));
  mFacebookBtn = dynamic_cast<ui::CButtonUI*>(pm.FindControlByName(L"facebook_btn"));
  mGroupBtn = dynamic_cast<ui::CButtonUI*>(pm.FindControlByName(L"group_btn"));
  mHwnd = Handle();

  char path[MAX_PATH] = {};
  ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  mLauncherPath = path;

  // The launcher takes no command-line options; the arguments are split only to be
  // released again.
  int argc = 0;
  LPWSTR* argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
  if (argv) ::LocalFree(argv);

  mDeviceId = state::GetDeviceId(mHwnd);
}

void QuavGameLauncherBrisol::Notify(ui::NotifyMsg& msg) {
  platform::DebugOutput("Notify");
  if (msg.sType == L"windowinit") {
    mApi.m_GetPackSuccCallBack = [this](std::string versionName, bool updatesAllowed,
                                        std::string packageLink, std::string updateLink) {
      OnGetGameSuccCallback(std::move(versionName), updatesAllowed, std::move(packageLink),
                            std::move(updateLink));
    };
    mApi.m_GetPackFailCallBack = [this](std::string message) {
      OnGetGameFailCallback(std::move(message));
    };
    mApi.getBrisolGamePackage();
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

LRESULT QuavGameLauncherBrisol::OnClose(UINT, WPARAM, LPARAM, BOOL&) {
  platform::DebugOutput("QuavGameLauncherBrisol OnClose!!!");
  // A pay window still open ends with the process and never gives the game's window back
  // its input: the launcher does it here.
  if (HWND game = mPayOwner.exchange(nullptr)) ::EnableWindow(game, TRUE);
  mGameHwnd = nullptr;
  mRunning = false;
  StopChannelServer();
  ::PostQuitMessage(0);
  return 0;  // handled: the window is neither hidden nor destroyed here
}

LRESULT QuavGameLauncherBrisol::OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam,
                                               BOOL& handled) {
  if (msg == kMsgRunQueued) {
    handled = TRUE;
    mUiQueue.RunPending();
    return 0;
  }
  return WindowImplBase::OnOtherMessage(msg, wParam, lParam, handled);
}

void QuavGameLauncherBrisol::ShowProgress(int kind, int step, std::wstring text) {
  const int shown = kind * 1000 + step;
  if (mShownProgress.exchange(shown) == shown) return;
  mUiQueue.Post(
      [this, step, text = std::move(text)] {
        if (mProgressLabel) mProgressLabel->SetText(text);
        if (mProgressBar) {
          mProgressBar->SetMaximum(100);
          mProgressBar->SetValue(step);
        }
      },
      kProgressSlot);
}

void QuavGameLauncherBrisol::StopChannelServer() {
  // Safe before the server ever ran and more than once; its run then returns.
  TamsuSdk::WebSocketServer::Instance().stop();
}
