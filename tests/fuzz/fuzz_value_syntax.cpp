// The attribute value syntaxes on arbitrary text, and the float placement a container
// computes from the anchors and fixed position a skin gives a child.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "ui/container.h"
#include "ui/control.h"
#include "ui/value_syntax.h"

namespace {

bool InLongRange(long v) { return v >= INT32_MIN && v <= INT32_MAX; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::wstring text = fuzz::Widen(data, size);

  // Skins read the same on Windows (32-bit long) and Linux (64-bit long).
  const long number = ui::ParseInt(text);
  FUZZ_CHECK(InLongRange(number));
  const std::vector<long> list = ui::ParseIntList(text, 4);
  FUZZ_CHECK(list.size() == 4);
  FUZZ_CHECK(list[0] == number);
  for (long v : list) FUZZ_CHECK(InLongRange(v));
  const RECT rect = ui::ParseRect(text);
  FUZZ_CHECK(rect.left == list[0] && rect.top == list[1] && rect.right == list[2] &&
             rect.bottom == list[3]);
  const SIZE sz = ui::ParseSize(text);
  FUZZ_CHECK(sz.cx == list[0] && sz.cy == list[1]);
  ui::ParseBool(text);
  ui::ParseColor(text);
  const ui::ImageDescription image = ui::ParseImageDescription(text);
  FUZZ_CHECK(image == ui::ParseImageDescription(text));

  // Placement: the text is both the child's anchors and its fixed position, inside a
  // window-sized parent and inside one whose rectangle the text gives too.
  const size_t half = text.size() / 2;
  const std::wstring anchors = text.substr(0, half);
  const std::wstring pos = text.substr(half);
  ui::ParseFloatAnchors(anchors);
  for (const RECT& parentRect : {RECT{0, 0, 800, 400}, ui::ParseRect(pos)}) {
    ui::CContainerUI parent;
    auto* child = new ui::CControlUI;
    child->SetAttribute(L"float", anchors);
    child->SetAttribute(L"pos", pos);
    child->SetAttribute(L"bkimage", text);
    child->SetAttribute(L"bkcolor", text);
    parent.Add(child);
    parent.SetPos(parentRect);
  }
  return 0;
}
