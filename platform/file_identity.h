// Whether two paths name the same file, by what the file system says of each (its volume
// and its file index), not by their spelling: short names, doubled separators, "." and a
// letter case of their own all name one file.
#pragma once

#include <string>

namespace platform {

enum class FileIdentity {
  kSame,
  kDifferent,
  kUnknown,  ///< one of them cannot be opened (missing, say)
};

/// What the file system says of `a` and `b`. Windows only.
FileIdentity CompareFileIdentity(const std::wstring& a, const std::wstring& b);

}  // namespace platform
