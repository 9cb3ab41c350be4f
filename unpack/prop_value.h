// A property value the 7-Zip library hands out (a PROPVARIANT), freed when it goes.
#pragma once

#include <windows.h>
// After windows.h:
#include <propidl.h>

#include <cstdint>
#include <string>

namespace unpack {

class PropValue {
 public:
  PropValue();
  ~PropValue();
  PropValue(PropValue&& other) noexcept;
  PropValue& operator=(PropValue&&) = delete;
  PropValue(const PropValue&) = delete;
  PropValue& operator=(const PropValue&) = delete;

  /// Where the library writes the value; clears the current one first.
  PROPVARIANT* Receive();

  bool IsEmpty() const { return value_.vt == VT_EMPTY; }
  bool IsString() const { return value_.vt == VT_BSTR; }
  bool IsBool() const { return value_.vt == VT_BOOL; }
  bool IsUInt32() const { return value_.vt == VT_UI4; }
  bool IsUInt64() const { return value_.vt == VT_UI8; }
  bool IsFileTime() const { return value_.vt == VT_FILETIME; }

  /// The value as the type its Is... test confirmed.
  std::wstring String() const;
  bool Bool() const { return value_.boolVal != VARIANT_FALSE; }
  std::uint32_t UInt32() const { return value_.ulVal; }
  std::uint64_t UInt64() const { return value_.uhVal.QuadPart; }
  FILETIME FileTime() const { return value_.filetime; }

 private:
  PROPVARIANT value_;
};

}  // namespace unpack
