// Builds a window's control tree from its skin markup: registers the skin's fonts,
// applies the "Window" element's attributes to the paint manager and creates one
// control per element, setting its attributes in document order.
#pragma once

#include <functional>
#include <string>

#include "ui/control.h"
#include "ui/notify.h"
#include "ui/paint_core.h"
#include "ui/skin_markup.h"

namespace ui {

class CSkinBuilder {
 public:
  /// A process-wide factory for element names the builder does not know.
  using ControlFactory = std::function<CControlUI*(const std::wstring& className)>;
  static void RegisterControlFactory(ControlFactory factory);

  /// Builds from `skin`: markup text when it begins with "<", otherwise the name of a
  /// skin file (read from the skin archive when one is open, else from the resource
  /// folder). Returns the root control, or null when the skin cannot be loaded, parsed
  /// or built. `manager` and `callback` may be null.
  CControlUI* Create(const std::wstring& skin, IDialogBuilderCallback* callback,
                     CPaintCore* manager, CControlUI* parent = nullptr);
  /// Builds from markup bytes (UTF-8 unless `encoding` says otherwise).
  CControlUI* CreateFromMemory(const unsigned char* bytes, size_t size, int encoding,
                               IDialogBuilderCallback* callback, CPaintCore* manager,
                               CControlUI* parent = nullptr);

  /// The markup reader, for its error text after a failed build.
  const CSkinMarkup& GetMarkup() const { return markup_; }

 private:
  CControlUI* Build(IDialogBuilderCallback* callback, CPaintCore* manager, CControlUI* parent);
  void ReadRootTables(const CMarkupNode& root, CPaintCore* manager);
  /// Creates controls for the children of `node`; returns the first one created, or
  /// null. `failed` is set when the tree cannot be built at all.
  CControlUI* BuildChildren(const CMarkupNode& node, CControlUI* parent, CPaintCore* manager,
                            IDialogBuilderCallback* callback, bool& failed);
  CControlUI* CreateControl(const std::wstring& name, IDialogBuilderCallback* callback);

  CSkinMarkup markup_;
};

/// Applies a list of attributes written as name="value" pairs separated by spaces.
void ApplyAttributeList(CControlUI* control, const std::wstring& list);

}  // namespace ui
