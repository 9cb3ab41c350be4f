/*
 * Implements three skin controls: a text label, a button built on it and a progress bar built on
 * the label. Each SetAttribute handles its own attribute names, passes the rest to its base class
 * and repaints only for names it handled. The button tracks hot, focused and captured/pushed
 * states from mouse, key and focus events, picks a state image from them and sends a "click"
 * notification through the host. The progress bar clamps its value to the range and paints its
 * fore image only over the filled part of the item.
 */
#include "ui/label.h"

#include <algorithm>
#include <cstdint>

namespace ui {
namespace {
// Virtual-key codes for Enter and Space, which activate a button on key down.
constexpr WPARAM kVkReturn = 0x0D;
constexpr WPARAM kVkSpace = 0x20;
}  // namespace

void CLabelUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"font") {
    // An index into the host's fonts, passed to GetFont at paint time.
    font_ = static_cast<int>(ParseInt(value));
  } else if (name == L"textcolor") {
    textColor_ = ParseColor(value);
  } else if (name == L"align") {
    // Substring tests in this order, so a later match wins.
    if (value.find(L"left") != std::wstring::npos) align_ = TextAlign::kLeft;
    if (value.find(L"center") != std::wstring::npos) align_ = TextAlign::kCenter;
    if (value.find(L"right") != std::wstring::npos) align_ = TextAlign::kRight;
  } else if (name == L"textpadding") {
    textPadding_ = ParseRect(value);
  } else if (name == L"enabledstroke") {
    enabledStroke_ = ParseBool(value);
  } else if (name == L"enabledeffect") {
    enabledEffect_ = ParseBool(value);
  } else if (name == L"strokecolor") {
    strokeColor_ = ParseColor(value);
  } else {
    CControlUI::SetAttribute(name, value);
    // Names handled by the base class skip the Invalidate below.
    return;
  }
  Invalidate();
}

void CLabelUI::PaintText(PixelBuffer& target, const RECT& clip) {
  if (!host_ || GetText().empty()) return;
  // A text colour of 0 counts as unset and takes the host's default, so the value 0 itself is
  // never drawn.
  const DWORD colour = textColor_ != 0 ? textColor_ : host_->GetDefaultFontColor();
  // Padding may be any 32-bit value: the sums are made in 64 bits and clamped.
  const RECT padding = Scale().Pixels(textPadding_);
  auto coord = [](std::int64_t v) {
    return static_cast<LONG>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  // Padding moves each edge inwards: item left 10 with scaled padding left 8 gives text left 18,
  // and padding right pulls the right edge left.
  const RECT rc{coord(std::int64_t{rcItem_.left} + padding.left),
                coord(std::int64_t{rcItem_.top} + padding.top),
                coord(std::int64_t{rcItem_.right} - padding.right),
                coord(std::int64_t{rcItem_.bottom} - padding.bottom)};
  // The outline is one of the text effects: "enabledstroke" alone draws plain text.
  std::optional<DWORD> outline;
  if (IsTextOutlined()) outline = strokeColor_;
  host_->DrawText(target, clip, rc, GetText(), host_->GetFont(font_), colour, align_, outline);
}

void CButtonUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"normalimage") {
    normalImage_ = value;
  } else if (name == L"hotimage") {
    hotImage_ = value;
  } else if (name == L"pushedimage") {
    pushedImage_ = value;
  } else if (name == L"focusedimage") {
    focusedImage_ = value;
  } else if (name == L"disabledimage") {
    disabledImage_ = value;
  } else {
    CLabelUI::SetAttribute(name, value);
    return;
  }
  Invalidate();
}

bool CButtonUI::Activate() {
  // Disabled or hostless buttons send nothing; the result tells whether "click" was sent.
  if (!IsEnabled() || !host_) return false;
  host_->SendNotify(this, L"click");
  return true;
}

void CButtonUI::DoEvent(TEventUI& event) {
  switch (event.type) {
    case TEventUI::kButtonDown:
      if (IsEnabled() && PointInRect(rcItem_, event.ptMouse)) {
        // A press inside starts capture; from then on pushed_ tracks whether the pointer is over
        // the button.
        captured_ = pushed_ = true;
        if (host_) host_->SetFocusControl(this);
        Invalidate();
      }
      break;
    case TEventUI::kMouseMove:
      if (captured_) {
        bool inside = PointInRect(rcItem_, event.ptMouse);
        // Repaints only when the pushed look actually changes.
        if (inside != pushed_) {
          pushed_ = inside;
          Invalidate();
        }
      }
      break;
    case TEventUI::kButtonUp:
      if (captured_) {
        // A click needs the release inside while still pushed, so pressing, dragging out and
        // releasing outside cancels it.
        const bool click = pushed_ && PointInRect(rcItem_, event.ptMouse);
        captured_ = pushed_ = false;
        // State is reset and repainted before Activate, so the click handler sees a released
        // button.
        Invalidate();
        if (click) Activate();
      }
      break;
    case TEventUI::kMouseEnter:
      hot_ = true;
      Invalidate();
      break;
    case TEventUI::kMouseLeave:
      hot_ = false;
      Invalidate();
      break;
    case TEventUI::kKeyDown:
      // Space or Enter activates on key down, with no pushed state in between.
      if (IsKeyboardEnabled() && (event.key == kVkSpace || event.key == kVkReturn)) Activate();
      break;
    case TEventUI::kSetFocus:
      focused_ = true;
      Invalidate();
      break;
    case TEventUI::kKillFocus:
      focused_ = false;
      Invalidate();
      break;
  }
}

void CButtonUI::PaintStatusImage(PixelBuffer& target, const RECT& clip) {
  const std::wstring* image = nullptr;
  // Priority is disabled, pushed, hot, then focused; normalimage is drawn when no state image
  // applies or the chosen one cannot be drawn.
  if (!IsEnabled() && !disabledImage_.empty()) {
    image = &disabledImage_;
  } else if (pushed_ && !pushedImage_.empty()) {
    image = &pushedImage_;
  } else if (hot_ && !hotImage_.empty()) {
    image = &hotImage_;
  } else if (focused_ && !focusedImage_.empty()) {
    image = &focusedImage_;
  }
  if (image && DrawImageDescription(target, clip, rcItem_, *image)) return;
  if (!normalImage_.empty()) DrawImageDescription(target, clip, rcItem_, normalImage_);
}

void CProgressUI::SetAttribute(const std::wstring& name, const std::wstring& value) {
  if (name == L"foreimage") {
    foreImage_ = value;
  } else if (name == L"hor") {
    horizontal_ = ParseBool(value);
  } else if (name == L"min") {
    // Bounds go through the setters and SetValue clamps to the range in force at that moment, so a
    // "value" given before a larger "max" is clamped to the old maximum.
    SetMinimum(static_cast<int>(ParseInt(value)));
  } else if (name == L"max") {
    SetMaximum(static_cast<int>(ParseInt(value)));
  } else if (name == L"value") {
    SetValue(static_cast<int>(ParseInt(value)));
  } else {
    CLabelUI::SetAttribute(name, value);
    return;
  }
  Invalidate();
}

void CProgressUI::SetMinimum(int value) {
  min_ = value;
  Invalidate();
}

void CProgressUI::SetMaximum(int value) {
  max_ = value;
  Invalidate();
}

void CProgressUI::SetValue(int value) {
  // When max_ is below min_ the range collapses to min_: min 10, max 5, value 7 gives 10.
  value = std::min(std::max(value, min_), std::max(min_, max_));
  // An unchanged value does not repaint.
  if (value == value_) return;
  value_ = value;
  Invalidate();
}

RECT CProgressUI::FillRect() const {
  const long long low = min_;
  // When max_ is not above min_, high becomes min_ + 1 so the division below never divides by
  // zero; 64-bit values keep the differences from overflowing.
  const long long high = max_ > min_ ? max_ : min_ + 1LL;
  const long long value = std::min(std::max<long long>(value_, low), high);
  RECT rc = rcItem_;
  if (horizontal_) {
    rc.right =
        rc.left + static_cast<LONG>((value - low) * (rcItem_.right - rcItem_.left) / (high - low));
  } else {
    // Vertical bars fill from the bottom: top moves down by the unfilled share, 200 * 75 / 100 =
    // 150 pixels for the same numbers.
    rc.top =
        rc.top + static_cast<LONG>((rcItem_.bottom - rcItem_.top) * (high - value) / (high - low));
  }
  return rc;
}

void CProgressUI::PaintStatusImage(PixelBuffer& target, const RECT& clip) {
  if (foreImage_.empty()) return;
  const RECT fill = FillRect();
  // A value at the minimum leaves an empty rectangle, so nothing is drawn.
  if (IsRectEmpty(fill)) return;
  DrawImageDescription(target, clip, fill, foreImage_);
}

}  // namespace ui
