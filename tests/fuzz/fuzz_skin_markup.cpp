// The skin reader on arbitrary bytes, followed by what the launcher does with a skin:
// walking the element tree, building the controls and laying them out.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "ui/paint_core.h"
#include "ui/skin_builder.h"
#include "ui/skin_markup.h"

namespace {

// Visits every element through the public handles and checks the links agree: each
// child names its parent, and the walk reaches no element twice (no cycles).
void Walk(const ui::CSkinMarkup& markup) {
  std::vector<ui::CMarkupNode> stack;
  size_t visited = 0;
  for (ui::CMarkupNode top = markup.GetRoot(); top.IsValid(); top = top.GetSibling()) {
    FUZZ_CHECK(!top.GetParent().IsValid());
    stack.push_back(top);
    while (!stack.empty()) {
      ui::CMarkupNode node = stack.back();
      stack.pop_back();
      FUZZ_CHECK(++visited <= 1000000);
      FUZZ_CHECK(!node.GetName().empty());
      node.GetValue();
      const int count = node.GetAttributeCount();
      FUZZ_CHECK(count >= 0 && count <= 64);
      for (int i = -1; i <= count; ++i) {
        std::wstring value;
        const std::wstring name = node.GetAttributeName(i);
        if (i >= 0 && i < count) {
          FUZZ_CHECK(!name.empty());
          FUZZ_CHECK(node.GetAttributeValue(name, value));
        }
        node.GetAttributeValue(i);
      }
      FUZZ_CHECK(node.HasChildren() == node.GetChild().IsValid());
      for (ui::CMarkupNode child = node.GetChild(); child.IsValid(); child = child.GetSibling()) {
        FUZZ_CHECK(child.GetParent().GetName() == node.GetName());
        FUZZ_CHECK(node.GetChild(child.GetName()).IsValid());
        stack.push_back(child);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::SilenceDebugOutput();
  if (size == 0) return 0;
  // The first byte picks the encoding the bytes are read in; skins are UTF-8, but the
  // reader takes all three.
  const int encoding = data[0] % 3;
  ++data;
  --size;

  ui::CSkinMarkup markup;
  if (markup.LoadFromMem(data, size, encoding)) {
    FUZZ_CHECK(markup.IsValid());
    FUZZ_CHECK(markup.GetLastErrorMessage().empty());
    Walk(markup);
  } else {
    FUZZ_CHECK(!markup.IsValid());
    FUZZ_CHECK(!markup.GetLastErrorMessage().empty());
    FUZZ_CHECK(markup.GetLastErrorLocation().size() <= 49);
  }

  // Building: the window attributes, the control tree and its first layout.
  ui::CSkinBuilder builder;
  ui::CPaintCore core;
  if (ui::CControlUI* root = builder.CreateFromMemory(data, size, encoding, nullptr, &core)) {
    core.AttachRoot(root);
    const SIZE initial = core.GetInitSize();
    core.SetClientRect(RECT{0, 0, initial.cx, initial.cy});
    core.FindControlAt(POINT{initial.cx / 2, initial.cy / 2});
  }
  return 0;
}
