// The one way the launcher reads its own resources (the skin package, skin images, the
// 7-Zip library it writes out): the bytes as the system maps them, for the life of the
// module, or which step failed.
#pragma once

#include <windows.h>

#include <cstddef>

namespace platform {

struct ResourceBytes {
  /// The first step that failed, in the order they are taken.
  enum Failure { kNone, kNotFound, kEmpty, kNotLoaded, kNotLocked };
  const unsigned char* data = nullptr;
  std::size_t size = 0;  // known once the resource is found, even if a later step fails
  Failure failure = kNotFound;
  explicit operator bool() const { return failure == kNone; }
};

/// The resource `name` of type `type` in `module` (null: the program itself). Names and
/// types are strings or MAKEINTRESOURCE ids.
ResourceBytes FindResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type);

}  // namespace platform
