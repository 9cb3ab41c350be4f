// The window-system-independent half of a skinned window's paint manager: the control
// tree and its name map, window attributes from the skin, fonts, the image cache,
// notification delivery (synchronous and queued), mouse routing to controls, layout and
// painting into a pixel buffer. The Win32 paint manager adds the window on top.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/control_host.h"
#include "ui/notify.h"
#include "ui/skin_files.h"
#include "ui/zip_archive.h"

namespace ui {

/// Turns text into coverage masks; the window system provides the real one.
class ITextRasterizer {
 public:
  virtual ~ITextRasterizer() = default;
  /// One line of `text` laid out in a box of rc's size (vertically centred, aligned as
  /// asked), as 8-bit coverage of that size, row by row; empty when it cannot be drawn.
  /// The font's size is in pixels of the window's DPI (the paint core scaled it).
  virtual std::vector<BYTE> Rasterize(const RECT& rc, const std::wstring& text,
                                      const FontSpec& font, TextAlign align) = 0;
};

class CPaintCore : public IControlHost {
 public:
  CPaintCore();
  ~CPaintCore() override;
  CPaintCore(const CPaintCore&) = delete;
  CPaintCore& operator=(const CPaintCore&) = delete;

  // --- Process-wide skin store -------------------------------------------------------
  /// Opens the in-memory skin archive once per process; later calls keep the first.
  static bool OpenSkinArchive(std::vector<unsigned char> bytes);
  static bool IsSkinArchiveOpen();
  static void SetResourcePath(const std::wstring& path);
  static std::wstring GetResourcePath();
  /// Where skin files and images are read from.
  static SkinFileSource GetSkinFileSource();
  /// Decodes ahead of time, into the images every window of the process shares, the
  /// skin archive's images that `skinFile` names, so that a window built from it later
  /// does not decode them on its first paint. Any thread. The number of images decoded
  /// or found decoded; 0 when no archive is open or the skin cannot be read.
  static int PreloadSkinImages(const std::wstring& skinFile);

  // --- Control tree ------------------------------------------------------------------
  /// Takes ownership of `root`, attaches the tree and fills the name map.
  bool AttachRoot(CControlUI* root);
  CControlUI* GetRoot() const { return root_.get(); }
  /// Releases the control tree (when the window is gone).
  void ReleaseRoot();
  /// Looks a control up by its case-sensitive name; null when none has it.
  CControlUI* FindControlByName(const std::wstring& name) const;
  /// The topmost visible control under `pt` that takes mouse input (laying the tree out
  /// first when it changed, so hit tests before the first paint are right too).
  CControlUI* FindControlAt(POINT pt);
  /// The client area the tree is laid out in; the window reports it when it changes.
  void SetClientRect(const RECT& client);

  // --- Targets of notifications and messages --------------------------------------
  bool AddNotifyTarget(INotifyUI* target);
  bool RemoveNotifyTarget(INotifyUI* target);
  bool AddPreFilter(IMessageFilterUI* filter);
  bool RemovePreFilter(IMessageFilterUI* filter);
  /// A copy of the pre-filters: other threads' message loops may read them (a child window
  /// of this window running on another thread).
  std::vector<IMessageFilterUI*> PreFilters() const;

  /// Raises a notification. Synchronous ones are delivered at once; asynchronous ones are
  /// queued (coalesced by sender and type unless repeats are allowed) until
  /// DeliverQueuedNotifications.
  void SendNotify(CControlUI* sender, const std::wstring& type, WPARAM wParam = 0,
                  LPARAM lParam = 0, bool async = false, bool allowRepeats = false) override;
  /// Delivers every queued notification in order.
  void DeliverQueuedNotifications();
  size_t QueuedNotificationCount() const { return asyncQueue_.size(); }

  // --- DPI ----------------------------------------------------------------------------
  /// The DPI of the window's monitor (96 until told; 0 or less counts as 96). A change
  /// lays the tree out again before the next paint or hit test and invalidates the whole
  /// client area; the window reports the new client size itself.
  void SetDpi(int dpi);
  int GetDpi() const { return scale_.Dpi(); }
  const DpiScale& Scale() const override { return scale_; }

  // --- Window attributes from the skin ---------------------------------------------
  /// Applies one attribute of the skin's "Window" element.
  void SetWindowAttribute(const std::wstring& name, const std::wstring& value);
  /// The sizes the skin gives, in pixels of the current DPI (kept in skin units, so a
  /// DPI change needs no new skin); a component of 0 ("no limit") stays 0.
  SIZE GetInitSize() const { return scale_.Pixels(initSize_); }
  RECT GetCaptionRect() const { return scale_.Pixels(caption_); }
  RECT GetSizeBox() const { return scale_.Pixels(sizeBox_); }
  SIZE GetRoundCorner() const { return scale_.Pixels(roundCorner_); }
  SIZE GetMinInfo() const { return scale_.Pixels(minInfo_); }
  SIZE GetMaxInfo() const { return scale_.Pixels(maxInfo_); }
  bool IsLayered() const { return layered_; }
  const std::wstring& GetLayeredImage() const { return layeredImage_; }
  BYTE GetOpacity() const { return opacity_; }
  std::wstring GetWindowCustomAttribute(const std::wstring& name) const;

  // --- Fonts --------------------------------------------------------------------------
  /// Registers a font under `id` (replacing an earlier one); `shared` fonts are kept
  /// process-wide; `makeDefault` also makes it the window's default font.
  void AddFont(int id, const FontSpec& font, bool makeDefault, bool shared);
  const FontSpec& GetFont(int id) const override;
  const FontSpec& GetDefaultFont() const { return defaultFont_; }

  /// Attribute lists the skin's "Default" elements give to every element of a name.
  void AddDefaultAttributeList(const std::wstring& element, const std::wstring& list);
  std::wstring GetDefaultAttributeList(const std::wstring& element) const;

  // --- IControlHost -------------------------------------------------------------------
  void Invalidate(const RECT& rc) override;
  void NeedUpdate() override { needUpdate_ = true; }
  const Image* GetImage(const std::wstring& file, std::optional<DWORD> mask) override;
  const Image* GetResourceImage(const std::wstring& name, const std::wstring& type,
                                std::optional<DWORD> mask) override;
  DWORD GetDefaultFontColor() const override { return defaultFontColor_; }
  void DrawText(PixelBuffer& target, const RECT& clip, const RECT& rc, const std::wstring& text,
                const FontSpec& font, DWORD argb, TextAlign align,
                std::optional<DWORD> outline = std::nullopt) override;
  void SetFocusControl(CControlUI* control) override;
  CControlUI* GetFocusControl() const override { return focus_; }

  void SetTextRasterizer(ITextRasterizer* rasterizer) { textRasterizer_ = rasterizer; }

  // --- Layout, painting and input --------------------------------------------------
  /// Lays the tree out in `client` when needed, raises "windowinit" on the first paint
  /// after a root was attached, then paints the part `paintRect` of the tree.
  void Paint(PixelBuffer& target, const RECT& client, const RECT& paintRect);
  /// Draws the skin's layered image over the whole client area of `layer` (resized to
  /// `client`); false when the window has no layered image or it cannot be loaded.
  bool RenderLayer(PixelBuffer& layer, const RECT& client);

  /// Mouse input in client coordinates. ButtonDown returns the control pressed.
  CControlUI* MouseDown(POINT pt);
  void MouseUp(POINT pt);
  void MouseMove(POINT pt);
  void MouseLeave();
  /// A key pressed while a control has the focus; true when a control took it.
  bool KeyDown(WPARAM key);
  /// Moves the keyboard focus to the next (or previous) control that takes it, in
  /// document order, wrapping around; from no focus, to the first (or last). False when
  /// no control takes the focus.
  bool MoveFocus(bool forward);
  POINT GetMousePos() const { return mousePos_; }

 protected:
  /// Hooks for the window system. OnInitSize gets the skin's window size in pixels of
  /// the current DPI.
  virtual void OnInvalidate(const RECT& rc) {}
  virtual void OnInitSize(SIZE size) {}
  virtual void OnLayeredChanged() {}
  virtual void OnAsyncNotifyQueued() {}
  virtual DWORD TickCount() const { return 0; }
  virtual void CaptureMouse(bool capture) {}
  /// The bytes of a program resource for "res" images; false when there is none.
  virtual bool LoadResourceBytes(const std::wstring& name, const std::wstring& type,
                                 std::vector<unsigned char>& out) {
    return false;
  }

 private:
  void Deliver(NotifyMsg& msg);
  void EnsureLayout();
  const Image* CacheImage(const std::wstring& key, std::shared_ptr<const Image> image);

  std::unique_ptr<CControlUI> root_;
  std::map<std::wstring, CControlUI*> names_;
  bool firstLayout_ = false;
  bool needUpdate_ = true;
  RECT client_ = {0, 0, 0, 0};
  DpiScale scale_;

  std::vector<INotifyUI*> notifyTargets_;
  std::vector<IMessageFilterUI*> preFilters_;
  mutable std::mutex preFiltersMutex_;
  std::deque<NotifyMsg> asyncQueue_;

  // In skin units; the getters scale them.
  SIZE initSize_ = {0, 0};
  RECT caption_ = {0, 0, 0, 0};
  RECT sizeBox_ = {0, 0, 0, 0};
  SIZE roundCorner_ = {0, 0};
  SIZE minInfo_ = {0, 0};
  SIZE maxInfo_ = {0, 0};
  bool layered_ = false;
  std::wstring layeredImage_;
  BYTE opacity_ = 255;
  bool showDirty_ = false;
  bool noActivate_ = false;
  DWORD defaultFontColor_ = 0xFF000000;
  DWORD disabledFontColor_ = 0xFFA7A6AA;
  DWORD linkFontColor_ = 0xFF0000FF;
  DWORD linkHoverFontColor_ = 0xFFD3215F;
  DWORD selectedColor_ = 0xFFBAE4FF;
  std::map<std::wstring, std::wstring> windowCustom_;

  std::map<std::wstring, std::wstring> defaultAttributes_;  // by lower-case element name
  std::map<int, FontSpec> fonts_;
  FontSpec defaultFont_;
  std::map<std::wstring, std::shared_ptr<const Image>> images_;  // by file name and mask
  ITextRasterizer* textRasterizer_ = nullptr;

  CControlUI* focus_ = nullptr;
  CControlUI* pressed_ = nullptr;
  CControlUI* hover_ = nullptr;
  POINT mousePos_ = {0, 0};
};

}  // namespace ui
