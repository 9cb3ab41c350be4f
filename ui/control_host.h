// What a control needs from the window that hosts it. The window's paint manager
// implements this; native tests can implement it without any window system.
#pragma once

#include <optional>
#include <string>

#include "platform/win_types.h"
#include "ui/dpi_scale.h"
#include "ui/pixel_buffer.h"

namespace ui {

class CControlUI;

/// A font as the skin declares it; the window system turns it into a real font.
/// An empty face means the system's default GUI font.
struct FontSpec {
  std::wstring face;
  int size = 12;  // character height in skin units; a rasterizer gets it in pixels
  bool bold = false;
  bool underline = false;
  bool italic = false;
};

enum class TextAlign { kLeft, kCenter, kRight };

class IControlHost {
 public:
  virtual ~IControlHost() = default;

  /// Asks for the client rectangle `rc` to be drawn again.
  virtual void Invalidate(const RECT& rc) = 0;
  /// Asks for the control tree to be laid out again before the next paint.
  virtual void NeedUpdate() = 0;
  /// Raises a notification from `sender` (synchronous unless `async`).
  virtual void SendNotify(CControlUI* sender, const std::wstring& type, WPARAM wParam = 0,
                          LPARAM lParam = 0, bool async = false, bool allowRepeats = false) = 0;
  /// The decoded skin image `file` (with an optional mask colour), cached; null when
  /// it cannot be found or decoded.
  virtual const Image* GetImage(const std::wstring& file, std::optional<DWORD> mask) = 0;
  /// The same for an image carried as a resource of the program (name and type as the
  /// description's "res" and "restype" give them).
  virtual const Image* GetResourceImage(const std::wstring& name, const std::wstring& type,
                                        std::optional<DWORD> mask) = 0;
  /// The font registered under `id`, or the window's default font.
  virtual const FontSpec& GetFont(int id) const = 0;
  /// The window's default text colour (0xAARRGGBB).
  virtual DWORD GetDefaultFontColor() const = 0;
  /// Draws one line of text into `rc` (pixels), vertically centred, limited to `clip`, in
  /// `font` (whose size is in skin units: the host scales it); with `outline`, every glyph
  /// is first surrounded by a one-pixel band of that colour.
  virtual void DrawText(PixelBuffer& target, const RECT& clip, const RECT& rc,
                        const std::wstring& text, const FontSpec& font, DWORD argb, TextAlign align,
                        std::optional<DWORD> outline = std::nullopt) = 0;
  /// How skin units become pixels in this window. Controls keep their skin values and
  /// scale them where they are used (layout, painting), so a DPI change only needs a new
  /// layout. The default is for hosts that know no DPI (tests): identity.
  virtual const DpiScale& Scale() const {
    static const DpiScale kIdentity;
    return kIdentity;
  }
  /// Keyboard focus and mouse capture among the window's controls.
  virtual void SetFocusControl(CControlUI* control) = 0;
  virtual CControlUI* GetFocusControl() const = 0;
};

}  // namespace ui
