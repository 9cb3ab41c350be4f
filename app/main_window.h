// The launcher's main window: the 800 x 400 download screen. It owns the launch flow;
// this file holds its window side (skin, controls, buttons, closing).
#pragma once

#include <string>

#include "platform/win_types.h"
#include "ui/label.h"
#include "ui/window_impl_base.h"

class QuavGameLauncherBrisol : public ui::WindowImplBase {
 public:
  QuavGameLauncherBrisol() = default;

  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;

  bool IsRunning() const { return mRunning; }
  const std::string& DeviceId() const { return mDeviceId; }

 protected:
  std::wstring ClassName() const override { return L"QuavGameLauncherBrisol"; }
  std::wstring SkinFolder() const override { return std::wstring(); }
  std::wstring SkinFile() const override { return L"skin.xml"; }
  int SkinSource() const override { return ui::kSkinZipResource; }
  int SkinResourceId() const override { return 102; }
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

 private:
  /// Stops the local channel server's event loop; safe before it ever ran.
  void StopChannelServer();

  ui::CLabelUI* mProgressLabel = nullptr;
  ui::CButtonUI* mFacebookBtn = nullptr;
  ui::CButtonUI* mGroupBtn = nullptr;
  ui::CProgressUI* mProgressBar = nullptr;
  HWND mHwnd = nullptr;
  HWND mGameHwnd = nullptr;
  std::string mExePath;
  std::string mDeviceId;
  std::string mUid;
  std::string mLoginToken;
  bool mRunning = false;
  std::string mLauncherPath;
};
