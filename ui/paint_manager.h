// The paint manager of one skinned window: the window-independent core plus the native
// window (painting, invalidation, mouse and keyboard input, queued notifications) and
// the process-wide pieces (module instance, list of managers, message loop).
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "platform/win32_owners.h"
#include "platform/win_types.h"
#include "ui/gdi_text.h"
#include "ui/paint_core.h"

namespace ui {

/// Sees queued messages for a window before they are translated (e.g. the embedded
/// browser's keyboard accelerators). Returns S_OK when it consumed the message.
class ITranslateAccelerator {
 public:
  virtual ~ITranslateAccelerator() = default;
  virtual LRESULT TranslateAccelerator(MSG* msg) = 0;
};

/// Hears when the manager's window moves, is resized, shown, hidden, minimized, restored,
/// restacked, enabled or disabled: a popup that carries a windowed control over a layered
/// window follows it. Called on the window's thread.
class IWindowFollower {
 public:
  virtual ~IWindowFollower() = default;
  virtual void OnHostWindowChanged() = 0;
};

class CPaintManagerUI : public CPaintCore {
 public:
  /// Posted to a window when queued notifications wait for delivery.
  static constexpr UINT kMsgAsyncNotify = WM_APP + 1;
  /// Repaints a layered window's pending update area (layered windows get no WM_PAINT
  /// once they present themselves). It ticks only while something waits to be presented
  /// or the window's followers check their places: an idle window wakes nobody.
  static constexpr UINT_PTR kLayeredTimerId = 8192;
  static constexpr UINT kLayeredTimerMs = 10;
  /// Presents from the redraw tick come at least this far apart (about 60 a second),
  /// however fast the controls change.
  static constexpr DWORD kMinPresentGapMs = 16;

  CPaintManagerUI();
  ~CPaintManagerUI() override;

  // --- Process-wide ---------------------------------------------------------------------
  static void SetModuleInstance(HINSTANCE instance);
  static HINSTANCE GetModuleInstance();
  /// Resources come from here; the module instance unless set.
  static void SetResourceInstance(HINSTANCE instance);
  static HINSTANCE GetResourceInstance();
  /// Runs the calling thread's message loop until WM_QUIT; returns its wParam.
  static int RunMessageLoop();
  /// Offers a queued message to the managers before translation; true when consumed.
  static bool TranslateQueuedMessage(MSG* msg);

  // --- Per window -------------------------------------------------------------------
  /// Binds the manager to its window and enters it into the process-wide list.
  void Init(HWND hwnd);
  /// Leaves the process-wide list (the window is gone).
  void Detach();
  HWND GetPaintWindow() const { return hwnd_; }

  bool AddTranslateAccelerator(ITranslateAccelerator* hook);
  bool RemoveTranslateAccelerator(ITranslateAccelerator* hook);
  void AddWindowFollower(IWindowFollower* follower);
  void RemoveWindowFollower(IWindowFollower* follower);

  /// Handles a window message; true when it consumed it (result in `result`).
  bool MessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);

 protected:
  void OnInvalidate(const RECT& rc) override;
  void OnInitSize(SIZE size) override;
  void OnAsyncNotifyQueued() override;
  void OnLayeredChanged() override;
  DWORD TickCount() const override;
  bool LoadResourceBytes(const std::wstring& name, const std::wstring& type,
                         std::vector<unsigned char>& out) override;
  void CaptureMouse(bool capture) override;

 private:
  bool TranslateAccelerator(MSG* msg);
  void NotifyFollowers();
  bool PreMessageHandler(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& result);
  void OnPaint();
  /// Turns per-pixel-alpha presentation on or off (top-level windows only).
  void SetLayeredWindow(bool on);
  /// Renders `update` and presents the whole window with its layer's alpha.
  /// Sets the redraw tick of a layered window unless it is set; kills it.
  void ArmLayeredTimer();
  void DisarmLayeredTimer();
  /// Has the followers check their places at every redraw tick for kFollowCheckMs.
  void StartFollowCheck();
  /// Invalidates the whole window; a layered window's redraw tick then presents it.
  void InvalidateWhole();
  void PaintLayered(const RECT& update);
  bool EnsureLayeredSurface(int width, int height);
  void ReleaseLayeredSurface();

  HWND hwnd_ = nullptr;
  /// The window's own device context, kept while the manager is attached.
  platform::WindowDc paintDc_;
  PixelBuffer buffer_;
  CGdiTextRasterizer text_;
  std::vector<ITranslateAccelerator*> accelerators_;
  std::vector<IWindowFollower*> followers_;
  /// Other threads' loops read the hook lists too (a child window on another thread).
  std::mutex hooksMutex_;
  bool trackingMouse_ = false;

  // Layered presentation.
  using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF,
                                              BLENDFUNCTION*, DWORD);
  UpdateLayeredWindowFn updateLayeredWindow_ = nullptr;
  bool layeredActive_ = false;
  /// The redraw tick is set.
  bool layeredTimerArmed_ = false;
  /// Tick count of the last layered present.
  DWORD lastPresentTick_ = 0;
  /// Shown (or restored) and not presented since.
  bool layeredShownFresh_ = false;
  /// Until this tick count (0: not at all) followers check their places at every tick.
  DWORD followCheckUntil_ = 0;
  /// Long enough for a slow machine (an emulated one took more than two seconds).
  static constexpr DWORD kFollowCheckMs = 5000;
  PixelBuffer layer_;
  bool layerValid_ = false;
  /// Area invalidated since the last layered present.
  RECT layeredPending_ = {0, 0, 0, 0};
  /// The layered window's surface: a bitmap selected into a memory device context;
  /// ReleaseLayeredSurface undoes the three in order.
  platform::MemoryDc surfaceDc_;
  platform::Bitmap surface_;
  std::optional<platform::SelectedObject> surfaceSelected_;
  void* surfaceBits_ = nullptr;
  SIZE surfaceSize_ = {0, 0};
};

}  // namespace ui
