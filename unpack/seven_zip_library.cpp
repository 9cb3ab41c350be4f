/*
 * Loads the 7-Zip library, retrying while another process holds the file, and resolves
 * CreateObject once so later requests call through the stored pointer. Either failure throws
 * UnpackError with the system error as an HRESULT.
 */
#include "unpack/seven_zip_library.h"

#include "platform/held_file.h"
#include "unpack/unpack_error.h"
#include "unpack/failure_texts.h"

namespace unpack {
namespace {

// Error 5 (access denied) becomes 0x80070005.
HResult FromWin32(DWORD error) { return static_cast<HResult>(HRESULT_FROM_WIN32(error)); }

}  // namespace

SevenZipLibrary::SevenZipLibrary(const std::wstring& libraryPath) {
  // A scanner looking at the freshly written library holds it for a moment.
  const unsigned long error =
      platform::RetryWhileHeld(libraryPath, platform::HeldFileUse::kOpen, [&]() -> unsigned long {
        module_.Reset(::LoadLibraryW(libraryPath.c_str()));
        return module_ ? 0 : ::GetLastError();
      });
  if (!module_) throw UnpackError(CannotLoadLibraryText(error), FromWin32(error));
  createObject_ =
      reinterpret_cast<sevenzip::CreateObjectFunc>(::GetProcAddress(module_.Get(), "CreateObject"));
  if (createObject_ == nullptr) {
    // The error is read before Reset, which unloads the module and could change the last error.
    const DWORD error = ::GetLastError();
    module_.Reset();
    throw UnpackError(CannotGetCreateObjectText(error), FromWin32(error));
  }
}

HRESULT SevenZipLibrary::CreateObject(const GUID& classId, const GUID& interfaceId,
                                      void** object) const {
  // The constructor throws when the export is missing, so createObject_ is never null here.
  return createObject_(&classId, &interfaceId, object);
}

}  // namespace unpack
