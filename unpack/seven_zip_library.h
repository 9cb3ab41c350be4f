// The 7-Zip extraction library, loaded from a file for the lifetime of this object.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32_owners.h"
#include "unpack/seven_zip_api.h"

namespace unpack {

class SevenZipLibrary {
 public:
  /// Loads the library at `libraryPath` and looks up its CreateObject export; raises
  /// UnpackError ("Cannot load 7-zip library (error N)" or "Cannot get CreateObject
  /// (error N)", N the system's error code) when either fails.
  explicit SevenZipLibrary(const std::wstring& libraryPath);
  SevenZipLibrary(const SevenZipLibrary&) = delete;
  SevenZipLibrary& operator=(const SevenZipLibrary&) = delete;

  /// Asks the library for an object of `classId` and its interface `interfaceId`; returns
  /// the library's answer.
  HRESULT CreateObject(const GUID& classId, const GUID& interfaceId, void** object) const;

 private:
  /// Unloads the library when this object goes.
  platform::Module module_;
  sevenzip::CreateObjectFunc createObject_ = nullptr;
};

}  // namespace unpack
