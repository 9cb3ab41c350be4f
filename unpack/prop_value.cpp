/*
 * Owns one PROPVARIANT: cleared before each refill and on destruction, and a move empties the
 * source so only one owner clears.
 */
#include "unpack/prop_value.h"

#include <oleauto.h>

#include <utility>

namespace unpack {

PropValue::PropValue() { ::PropVariantInit(&value_); }

PropValue::~PropValue() { ::PropVariantClear(&value_); }

PropValue::PropValue(PropValue&& other) noexcept : value_(other.value_) {
  ::PropVariantInit(&other.value_);
}

PROPVARIANT* PropValue::Receive() {
  ::PropVariantClear(&value_);
  return &value_;
}

std::wstring PropValue::String() const {
  // A VT_BSTR may hold null, read as empty text.
  if (value_.bstrVal == nullptr) return std::wstring();
  return std::wstring(value_.bstrVal, ::SysStringLen(value_.bstrVal));
}

}  // namespace unpack
