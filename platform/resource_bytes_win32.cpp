/*
 * Finds, sizes, loads and locks a resource in that order, and records the first step that fails;
 * the data pointer is the system's own mapping of the bytes.
 */
#include "platform/resource_bytes.h"

namespace platform {

ResourceBytes FindResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  ResourceBytes result;
  HRSRC found = ::FindResourceW(module, name, type);
  // A resource that is not found keeps the default failure, kNotFound, with size 0 and no data.
  if (!found) return result;
  result.size = ::SizeofResource(module, found);
  if (result.size == 0) {
    result.failure = ResourceBytes::kEmpty;
    return result;
  }
  HGLOBAL loaded = ::LoadResource(module, found);
  if (!loaded) {
    result.failure = ResourceBytes::kNotLoaded;
    return result;
  }
  result.data = static_cast<const unsigned char*>(::LockResource(loaded));
  result.failure = result.data ? ResourceBytes::kNone : ResourceBytes::kNotLocked;
  return result;
}

}  // namespace platform
