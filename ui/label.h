// Text controls: the label (one line of text), the button (a label with state images
// that raises "click") and the progress bar (a label with a fill image).
#pragma once

#include "ui/control.h"

namespace ui {

class CLabelUI : public CControlUI {
 public:
  std::wstring ClassTag() const override { return L"Label"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetFont() const { return font_; }
  DWORD GetTextColor() const { return textColor_; }
  TextAlign GetTextAlign() const { return align_; }
  /// Whether the text is drawn with its outline ("enabledstroke" and "enabledeffect").
  bool IsTextOutlined() const { return enabledStroke_ && enabledEffect_; }

 protected:
  void PaintText(PixelBuffer& target, const RECT& clip) override;

 private:
  int font_ = -1;        // -1: the window's default font
  DWORD textColor_ = 0;  // 0: the window's default text colour
  TextAlign align_ = TextAlign::kLeft;
  RECT textPadding_ = {0, 0, 0, 0};  // skin units
  bool enabledStroke_ = false;
  bool enabledEffect_ = false;
  DWORD strokeColor_ = 0xFF000000;  // "strokecolor"
};

class CButtonUI : public CLabelUI {
 public:
  std::wstring ClassTag() const override { return L"Button"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void DoEvent(TEventUI& event) override;
  bool WantsHandCursor() const override { return true; }
  bool IsKeyboardFocusable() const override { return IsEnabled() && IsKeyboardEnabled(); }

  /// Raises "click" when the button is enabled; returns whether it did.
  bool Activate();

 protected:
  void PaintStatusImage(PixelBuffer& target, const RECT& clip) override;

 private:
  std::wstring normalImage_, hotImage_, pushedImage_, focusedImage_, disabledImage_;
  bool captured_ = false;
  bool pushed_ = false;
  bool hot_ = false;
  bool focused_ = false;
};

class CProgressUI : public CLabelUI {
 public:
  std::wstring ClassTag() const override { return L"Progress"; }
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;

  int GetMinimum() const { return min_; }
  int GetMaximum() const { return max_; }
  int GetValue() const { return value_; }
  void SetMinimum(int value);
  void SetMaximum(int value);
  /// Sets the value, clamped into [minimum, maximum].
  void SetValue(int value);
  bool IsHorizontal() const { return horizontal_; }

  /// The part of the control the fill image covers for the current values.
  RECT FillRect() const;

 protected:
  void PaintStatusImage(PixelBuffer& target, const RECT& clip) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int value_ = 0;
  bool horizontal_ = true;
  std::wstring foreImage_;
};

}  // namespace ui
