// Controls that hold other controls: the plain container (every non-float child gets the
// whole inner area) and the vertical layout (non-float children stacked top to bottom).
#pragma once

#include <vector>

#include "ui/control.h"

namespace ui {

class CContainerUI : public CControlUI {
 public:
  ~CContainerUI() override;

  std::wstring ClassTag() const override { return L"Container"; }

  /// Takes ownership of `control` and appends it as the last child.
  bool Add(CControlUI* control);
  /// Takes ownership of `control` as the cover drawn over every child.
  void SetCover(CControlUI* control);
  int GetCount() const { return static_cast<int>(items_.size()); }
  CControlUI* GetItemAt(int index) const;

  void SetPos(const RECT& rc) override;
  void SetAttribute(const std::wstring& name, const std::wstring& value) override;
  void SetManager(IControlHost* host, CControlUI* parent) override;
  void DoPaint(PixelBuffer& target, const RECT& paintRect) override;
  CControlUI* FindControlAt(POINT pt) override;
  void ForEach(const std::function<void(CControlUI*)>& visit) override;

 protected:
  /// The area inside the container's insets (scaled to pixels).
  RECT InnerRect() const;
  /// Places a float child from its "pos" offset and size (scaled to pixels) and its
  /// relative anchors (shares of the container's size in pixels, so not scaled again).
  void SetFloatPos(CControlUI* child) const;

  std::vector<CControlUI*> items_;
  CControlUI* cover_ = nullptr;
  RECT inset_ = {0, 0, 0, 0};  // skin units
};

class CVerticalLayoutUI : public CContainerUI {
 public:
  std::wstring ClassTag() const override { return L"VerticalLayout"; }
  void SetPos(const RECT& rc) override;
};

}  // namespace ui
