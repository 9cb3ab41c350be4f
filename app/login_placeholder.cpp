// Stand-ins until the login window and the game session exist.
#include "app/main_window.h"
#include "platform/debug_output.h"
#include "ui/paint_manager.h"

void QuavGameLauncherBrisol::OpenLoginWindow() {
  platform::DebugOutput("OpenLoginWindow: login window not built yet");
  ui::CPaintManagerUI::RunMessageLoop();
}

void QuavGameLauncherBrisol::onLoginSucc(std::string) {}
void QuavGameLauncherBrisol::StartGame() {}
void QuavGameLauncherBrisol::WatchGameWindow() {}
