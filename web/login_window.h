// The 1280 x 720 window that shows the platform's login page. The page's login result
// and the player's wish to quit reach its owner (the launcher) through two callbacks. Made with
// new, it deletes itself when its window is gone (see page_window.h).
#pragma once

#include <functional>
#include <string>

#include "platform/text_encoding.h"
#include "web/page_window.h"
#include "web/web_event_handlers.h"

class LoginWindow : public PageWindow {
 public:
  static constexpr const wchar_t* kSkinFile = L"login.xml";

  LoginWindow(const std::string& webSdkBaseUrl, const std::string& deviceId);
  ~LoginWindow() override;

  /// The player wants to quit (close button, Escape, the system close command, the
  /// page's close request, or a close another program sent before any login, such as
  /// Task Manager's End task). Fires once per window.
  std::function<void()> mCloseCallback;
  /// The page's login result (its text as given).
  std::function<void(platform::Utf8Text)> mLoginCallback;

  /// The browser's callbacks.
  void AppClose();
  void AppLogin(const platform::Utf8Text& param);

  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;

  const std::string& LoadUrl() const { return mLoadUrl; }

  /// Work a login window would do when it first shows, done ahead of time on the thread
  /// that will show it (while the download runs): the skin's images decoded, the browser
  /// engine loaded. Needs the skin package open, as it is once the download screen
  /// exists, and COM on the calling thread.
  static void PrepareAhead();

 protected:
  std::wstring ClassName() const override { return L"LoginWindow"; }
  std::wstring SkinFile() const override { return kSkinFile; }
  LRESULT OnDefaultKey(WPARAM key) override;
  LRESULT OnSysCommand(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string mLoadUrl;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::string mDeviceId;

 private:
  /// Closes the window and tells its owner, once.
  void CloseForPlayer();
  /// Tells the owner the player leaves, unless it was told already; false then.
  bool ReportClose();

  /// The page's policy, in force while the browser lives (the window outlives it).
  CCustomWebEventHandler pagePolicy_;
  bool closeReported_ = false;
  /// The page reported a login: the window closes for the game, not for the player.
  bool loggedIn_ = false;
};
