// The launcher's main window: the 800 x 400 download screen. It is the view of the
// launcher (app/launcher.h, which owns the flow, the login and the game session and
// documents the launcher's threads): it finds its controls in the skin, draws what the
// flow reports (through its user-interface queue, only the latest value of each), starts
// the launcher at its first showing, answers its buttons and a repair asked by a second
// start, and ends the launcher when it is closed.
//
// The launcher's fixed names stay here, in one marked block below, as thin entry points:
// each hands on in one line to the part that does the work. Nothing in the launcher
// reaches the flow or the session through them.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/launcher.h"
#include "app/placement.h"
#include "app/ui_thread.h"
#include "platform/text_encoding.h"
#include "platform/win_types.h"
#include "sdk/api.h"
#include "ui/label.h"
#include "ui/window_impl_base.h"

class QuavGameLauncherBrisol : public ui::WindowImplBase, private app::DownloadScreen {
  // First: the fixed names below refer to its parts.
  app::Launcher launcher_;

 public:
  QuavGameLauncherBrisol();

  /// On the user-interface thread.
  void OnSkinLoaded() override;
  void Notify(ui::NotifyMsg& msg) override;

  bool IsRunning() const { return mRunning; }
  const std::string& DeviceId() const { return launcher_.DeviceId(); }
  /// The game's files are checked in full before the login (the repair shortcut);
  /// before the window is created.
  void RequestFullCheck() { launcher_.RequestFullCheck(); }
  /// Posted by a second start with "--repair" (the Start menu's repair entry) while this
  /// launcher runs: the full check is asked for and a shown launcher window comes to the
  /// front.
  static constexpr UINT kMsgRepairAsked = WM_APP + 21;

  // ==== The launcher's fixed entry points ==============================================
  // Thin: each hands on to the launcher's parts (the flow, the login, the game session)
  // on the thread it is called on.
  void OnGetGameSuccCallback(const TamsuSdk::PackageAnswer& answer) {
    launcher_.OnPackageAnswer(answer);
  }
  void OnGetGameFailCallback(const platform::AnsiText& message) {
    launcher_.Flow().OnQueryFailed(message);
  }
  /// The file version of an executable as "a.b.c.d", or "" without one.
  std::string GetFileVersion(const std::wstring& path) { return app::ExecutableFileVersion(path); }
  void OnDownloadStart(std::int64_t localFileLength, std::int64_t fileTotalLength) {
    launcher_.Flow().OnDownloadStarted(localFileLength, fileTotalLength);
  }
  void OnDownloadProgress(double percent, double total, double done, double /*speed*/) {
    launcher_.Flow().OnDownloadProgress(percent, done, total);
  }
  void OnDownloadSucc(const std::wstring& archivePath) {
    launcher_.Flow().OnDownloaded(archivePath);
  }
  void OnUnzipProgress(double fraction) { launcher_.Flow().OnExtractionProgress(fraction); }
  void OnUnzipSucc(const std::wstring& /*archivePath*/) {
    launcher_.Flow().OnExtractionEnded({app::ExtractionOutcome::kDone, {}});
  }
  void OnUnzipFail(const std::wstring& /*archivePath*/, const platform::Utf8Text& message) {
    launcher_.Flow().OnExtractionEnded({app::ExtractionOutcome::kDamagedPackage, message});
  }
  /// The unpacking could not write the game's files (system error `error`).
  void OnUnzipWriteFail(const std::wstring& /*archivePath*/, const platform::Utf8Text& message,
                        std::uint32_t error) {
    launcher_.Flow().OnExtractionEnded({app::ExtractionOutcome::kCannotWrite, message, error});
  }
  /// The launcher copy and the desktop shortcut of the installation the flow chose.
  void CopyLauncher() {
    app::PlaceLauncherCopy(launcher_.LauncherPath(), launcher_.Flow().Paths());
  }
  void CreateDesktopShortcut() { app::PlaceDesktopShortcut(launcher_.Flow().Paths()); }
  void ShowLoginWindow() { launcher_.ShowLoginWindow(); }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onLoginWindowClose() { launcher_.OnLoginWindowClosed(); }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void onLoginSucc(const platform::Utf8Text& loginJson) { launcher_.OnLoginReply(loginJson); }
  void StartGame() { launcher_.StartGame(); }
  void WatchGameWindow() { launcher_.Game().WatchWindow(); }
  void OnWebSocketMessageCallback(const platform::Gbk936Text& message) {
    launcher_.Game().OnGameMessage(message);
  }
  void OnWebSocketOpenCallback() { launcher_.Game().OnChannelOpened(); }
  void OnWebSocketCloseCallback() { launcher_.Game().OnChannelClosed(); }
  /// The platform's client, the game's window once found, and whether the launcher
  /// lives: the launcher's and the game session's own.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  TamsuSdk::Api& mApi;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::atomic<HWND>& mGameHwnd;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::atomic<bool>& mRunning;
  // ==== End of the fixed entry points ==================================================

 protected:
  std::wstring ClassName() const override { return L"QuavGameLauncherBrisol"; }
  std::wstring SkinFolder() const override { return std::wstring(); }
  std::wstring SkinFile() const override { return L"skin.xml"; }
  int SkinSource() const override { return ui::kSkinZipResource; }
  int SkinResourceId() const override { return 102; }
  LRESULT OnClose(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;
  LRESULT OnOtherMessage(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& handled) override;

 private:
  /// Wakes the user-interface thread to run the queued calls.
  static constexpr UINT kMsgRunQueued = WM_APP + 20;
  /// Queue slots of the progress display and of the second label: only the latest value
  /// of each is drawn.
  static constexpr int kProgressSlot = 1;
  static constexpr int kTimeLeftSlot = 2;

  // The download screen, from any worker: a value already on screen is not sent again.
  void ShowProgress(app::LaunchView::Progress kind, int step, std::wstring text) override;
  void ShowTimeLeft(std::wstring text) override;
  HWND Window() const override { return mHwnd; }

  /// A repair asked for by a second start (kMsgRepairAsked); on the user-interface thread.
  void OnRepairAsked();

  app::UiThreadQueue uiQueue_;
  /// kind * 1000 + step of the progress last handed to the screen, -1 for none.
  std::atomic<int> shownProgress_{-1};
  /// The second label: speed and time left of the step that runs.
  ui::CLabelUI* timeLeftLabel_ = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  HWND mHwnd = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CLabelUI* mProgressLabel = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CButtonUI* mFacebookBtn = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CButtonUI* mGroupBtn = nullptr;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  ui::CProgressUI* mProgressBar = nullptr;
};
