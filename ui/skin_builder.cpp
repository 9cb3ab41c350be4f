/*
 * Turns loaded skin markup into a tree of controls. Create and CreateFromMemory only load markup_
 * and then hand over to Build. Build first lets ReadRootTables register the root's Font, Image and
 * Default children with the paint manager, copies a Window root's attributes onto the manager, and
 * then has BuildChildren walk the element tree recursively. CreateControl maps each element name
 * to a new control: built-in names first, then the registered factories in registration order,
 * then the callback. ApplyAttributeList parses the default attribute strings kept by the manager.
 */
#include "ui/text_compare.h"
#include "ui/skin_builder.h"

#include <mutex>
#include <vector>

#include "ui/container.h"
#include "ui/label.h"
#include "ui/value_syntax.h"

namespace ui {
namespace {

// Process-wide list of factories; the mutex guards every append and every walk over the list.
struct FactoryList {
  std::mutex mutex;
  std::vector<CSkinBuilder::ControlFactory> factories;
};

// A function-local static, so the list is constructed on first use, whichever caller comes first.
FactoryList& Factories() {
  static FactoryList list;
  return list;
}

// A missing attribute and an empty one both come back as an empty string, so callers cannot tell
// them apart.
std::wstring Attribute(const CMarkupNode& node, const wchar_t* name) {
  std::wstring value;
  node.GetAttributeValue(name, value);
  return value;
}

}  // namespace

void CSkinBuilder::RegisterControlFactory(ControlFactory factory) {
  FactoryList& list = Factories();
  std::lock_guard<std::mutex> lock(list.mutex);
  list.factories.push_back(std::move(factory));
}

CControlUI* CSkinBuilder::Create(const std::wstring& skin, IDialogBuilderCallback* callback,
                                 CPaintCore* manager, CControlUI* parent) {
  bool loaded = false;
  // Markup text is told apart from a file name only by a leading '<'; an empty string is treated
  // as a file name.
  if (!skin.empty() && skin[0] == L'<') {
    loaded = markup_.Load(skin);
  } else {
    loaded = markup_.LoadFromFile(CPaintCore::GetSkinFileSource(), skin);
  }
  if (!loaded) return nullptr;
  return Build(callback, manager, parent);
}

CControlUI* CSkinBuilder::CreateFromMemory(const unsigned char* bytes, size_t size, int encoding,
                                           IDialogBuilderCallback* callback, CPaintCore* manager,
                                           CControlUI* parent) {
  if (!markup_.LoadFromMem(bytes, size, encoding)) return nullptr;
  return Build(callback, manager, parent);
}

CControlUI* CSkinBuilder::Build(IDialogBuilderCallback* callback, CPaintCore* manager,
                                CControlUI* parent) {
  CMarkupNode root = markup_.GetRoot();
  // The root is element 0, the first top-level element of the document.
  if (!root.IsValid()) return nullptr;
  if (manager) {
    ReadRootTables(root, manager);
    // Only a root named Window (any case) passes its attributes to the manager; the root tables
    // are read whatever the root is called.
    if (EqualsNoCase(root.GetName(), L"Window")) {
      for (int i = 0; i < root.GetAttributeCount(); ++i) {
        manager->SetWindowAttribute(root.GetAttributeName(i), root.GetAttributeValue(i));
      }
    }
  }
  bool failed = false;
  // Controls are built from the root's children, so the root element itself never becomes a
  // control.
  CControlUI* first = BuildChildren(root, parent, manager, callback, failed);
  if (failed) {
    // Without a parent the built controls belong to nobody yet.
    if (!parent) delete first;
    return nullptr;
  }
  return first;
}

void CSkinBuilder::ReadRootTables(const CMarkupNode& root, CPaintCore* manager) {
  // Only direct children of the root are read here; a Font element nested deeper is never
  // registered.
  for (CMarkupNode node = root.GetChild(); node.IsValid(); node = node.GetSibling()) {
    const std::wstring name = node.GetName();
    if (EqualsNoCase(name, L"Font")) {
      std::wstring idText, face;
      // A font needs both id and name; the id must parse to zero or more, and the face is cut to
      // 32 characters.
      if (!node.GetAttributeValue(L"id", idText) || !node.GetAttributeValue(L"name", face)) {
        continue;
      }
      const long id = ParseInt(idText);
      if (id < 0 || face.empty()) continue;
      FontSpec font;
      font.face = face.substr(0, 32);
      std::wstring size;
      // size keeps FontSpec's default when the attribute is absent.
      if (node.GetAttributeValue(L"size", size)) font.size = static_cast<int>(ParseInt(size));
      font.bold = ParseBool(Attribute(node, L"bold"));
      font.underline = ParseBool(Attribute(node, L"underline"));
      font.italic = ParseBool(Attribute(node, L"italic"));
      manager->AddFont(static_cast<int>(id), font, ParseBool(Attribute(node, L"default")),
                       ParseBool(Attribute(node, L"shared")));
    } else if (EqualsNoCase(name, L"Image")) {
      // Preloads an image into the window's cache under its file name.
      std::wstring file;
      if (node.GetAttributeValue(L"name", file) && !file.empty()) {
        std::wstring maskText;
        std::optional<DWORD> mask;
        if (node.GetAttributeValue(L"mask", maskText)) mask = ParseColor(maskText);
        // Called for its effect on the manager's image cache; the returned image is not used here.
        manager->GetImage(file, mask);
      }
    } else if (EqualsNoCase(name, L"Default")) {
      std::wstring element, value;
      if (node.GetAttributeValue(L"name", element) && node.GetAttributeValue(L"value", value)) {
        manager->AddDefaultAttributeList(element, value);
      }
    }
    // "MultiLanguage" string tables are recognised so they are not built as controls;
    // the launcher's texts are all in its skins.
  }
}

CControlUI* CSkinBuilder::CreateControl(const std::wstring& name,
                                        IDialogBuilderCallback* callback) {
  // Built-in names are matched case-insensitively and win over any registered factory for the same
  // name.
  if (EqualsNoCase(name, L"Control")) return new CControlUI;
  if (EqualsNoCase(name, L"Container")) return new CContainerUI;
  if (EqualsNoCase(name, L"VerticalLayout")) return new CVerticalLayoutUI;
  if (EqualsNoCase(name, L"Button")) return new CButtonUI;
  if (EqualsNoCase(name, L"Label")) return new CLabelUI;
  if (EqualsNoCase(name, L"Progress")) return new CProgressUI;
  {
    FactoryList& list = Factories();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (auto& factory : list.factories) {
      // The first factory returning non-null wins; the lock is held while the factories run.
      if (CControlUI* control = factory(name)) return control;
    }
  }
  // Null here means nobody creates the element, and BuildChildren then skips it.
  if (callback) return callback->CreateCustomControl(name);
  return nullptr;
}

CControlUI* CSkinBuilder::BuildChildren(const CMarkupNode& node, CControlUI* parent,
                                        CPaintCore* manager, IDialogBuilderCallback* callback,
                                        bool& failed) {
  CControlUI* first = nullptr;
  for (CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
    const std::wstring name = child.GetName();
    // These table elements are read by ReadRootTables at the root and ignored at every depth.
    if (EqualsNoCase(name, L"Font") || EqualsNoCase(name, L"Image") ||
        EqualsNoCase(name, L"Default") || EqualsNoCase(name, L"MultiLanguage")) {
      continue;
    }
    CControlUI* control = CreateControl(name, callback);
    if (!control) continue;  // nobody knows this element: skip it with its subtree

    // Children are built and attached before this control is itself attached to its parent and
    // given its attributes.
    if (child.HasChildren()) {
      BuildChildren(child, control, manager, callback, failed);
      // A failure anywhere below stops the whole build at once; controls already created at this
      // level stay where they were put.
      if (failed) {
        delete control;
        return first;
      }
    }

    if (parent) {
      // A parent that is not a container cannot hold children, which fails the whole build, e.g. a
      // Label element with a nested Button.
      auto* container = dynamic_cast<CContainerUI*>(parent);
      if (!container) {
        delete control;
        failed = true;
        return first;
      }
      // Exact, case-sensitive comparison: only cover="true" makes the control the container's
      // cover.
      if (Attribute(child, L"cover") == L"true") {
        container->SetCover(control);
      } else {
        container->Add(control);
      }
    }

    if (manager) {
      // The manager is attached only while the defaults and the element's attributes are applied,
      // and is detached afterwards; the defaults go first, so the element's own attributes are set
      // after them.
      control->SetManager(manager, parent);
      const std::wstring defaults = manager->GetDefaultAttributeList(name);
      if (!defaults.empty()) ApplyAttributeList(control, defaults);
      for (int i = 0; i < child.GetAttributeCount(); ++i) {
        control->SetAttribute(child.GetAttributeName(i), child.GetAttributeValue(i));
      }
      control->SetManager(nullptr, parent);
    } else {
      for (int i = 0; i < child.GetAttributeCount(); ++i) {
        control->SetAttribute(child.GetAttributeName(i), child.GetAttributeValue(i));
      }
    }

    // first is the first control created at this level; for a top-level build it becomes the
    // returned root.
    if (!first) first = control;
    // Without a parent only the first top-level control is kept as the root.
    if (!parent && first != control) delete control;
  }
  return first;
}

void ApplyAttributeList(CControlUI* control, const std::wstring& list) {
  // Example: ` width="10" text="a b"` gives SetAttribute("width", "10") and then
  // SetAttribute("text", "a b"). Parsing stops silently at the first pair without '=' or a closing
  // quote, and a value cannot contain '"'.
  size_t pos = 0;
  while (pos < list.size()) {
    while (pos < list.size() && list[pos] <= L' ') ++pos;
    size_t eq = list.find(L'=', pos);
    if (eq == std::wstring::npos) return;
    std::wstring name = list.substr(pos, eq - pos);
    while (!name.empty() && name.back() <= L' ') name.pop_back();
    size_t open = list.find(L'"', eq);
    if (open == std::wstring::npos) return;
    size_t close = list.find(L'"', open + 1);
    if (close == std::wstring::npos) return;
    control->SetAttribute(name, list.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
}

}  // namespace ui
