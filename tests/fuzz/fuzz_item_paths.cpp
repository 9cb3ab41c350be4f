// The extraction layer's checks on the item paths an archive carries. The property that
// matters: a path accepted for writing stays inside the output folder, judged here by
// resolving it the way Windows does (trailing dots and spaces of a component dropped,
// "." and ".." applied).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "unpack/item_paths.h"

namespace {

// Depth of the resolved path below its starting folder; -1 as soon as it climbs above.
int ResolvedDepth(const std::wstring& path) {
  int depth = 0;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L'\\', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring component = path.substr(start, end - start);
    while (!component.empty() && (component.back() == L'.' || component.back() == L' ')) {
      // Windows keeps "." and ".." themselves and trims the rest.
      if (component == L"." || component == L"..") break;
      component.pop_back();
    }
    if (component == L"..") {
      if (--depth < 0) return -1;
    } else if (!component.empty() && component != L".") {
      ++depth;
    }
    start = end + 1;
  }
  return depth;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Item paths are wide; two bytes make one UTF-16 unit, as the archive library gives them.
  std::wstring item;
  for (size_t i = 0; i + 1 < size; i += 2)
    item += static_cast<wchar_t>(data[i] | (data[i + 1] << 8));
  // Odd inputs also try the bytes widened one by one, which reaches the ASCII rules faster.
  if (size % 2) item = fuzz::Widen(data, size);

  std::wstring safe = L"untouched";
  if (unpack::SafeItemPath(item, &safe)) {
    FUZZ_CHECK(!safe.empty());
    FUZZ_CHECK(safe.find(L'/') == std::wstring::npos);
    FUZZ_CHECK(safe.find(L':') == std::wstring::npos);
    FUZZ_CHECK(safe[0] != L'\\');
    FUZZ_CHECK(ResolvedDepth(safe.substr(0, safe.find(L'\0'))) >= 0);
  } else {
    FUZZ_CHECK(safe == L"untouched");
  }

  const std::wstring name = unpack::DefaultItemName(item);
  FUZZ_CHECK(name.find_first_of(L"\\/") == std::wstring::npos);
  const std::wstring parent = unpack::ParentFolderOf(item);
  const std::wstring last = unpack::LastPathComponent(item);
  FUZZ_CHECK(parent + last == item);
  const std::wstring folder = unpack::WithTrailingSeparator(item);
  FUZZ_CHECK(!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'));
  return 0;
}
