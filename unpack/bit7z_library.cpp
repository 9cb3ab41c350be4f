/*
 * Loads the library module at a path and resolves its CreateObject entry. Either failure becomes a
 * BitException that carries the Win32 error converted to an HRESULT. The module stays loaded until
 * destruction, and createObject forwards the class and interface ids to the resolved entry.
 */
#include "unpack/bit7z_library.h"

#include "unpack/bit_exception.h"
#include "unpack/failure_texts.h"

namespace unpack {
namespace {

HResult FromWin32(DWORD error) { return static_cast<HResult>(HRESULT_FROM_WIN32(error)); }

}  // namespace

Bit7zLibrary::Bit7zLibrary(const std::wstring& libraryPath)
    : module_(::LoadLibraryW(libraryPath.c_str())), createObject_(nullptr) {
  if (module_ == nullptr) {
    // The error is read at once, before later calls can replace the thread's last error.
    const DWORD error = ::GetLastError();
    throw BitException(CannotLoadLibraryText(error), FromWin32(error));
  }
  createObject_ =
      reinterpret_cast<sevenzip::CreateObjectFunc>(::GetProcAddress(module_, "CreateObject"));
  if (createObject_ == nullptr) {
    const DWORD error = ::GetLastError();
    ::FreeLibrary(module_);
    throw BitException(CannotGetCreateObjectText(error), FromWin32(error));
  }
}

Bit7zLibrary::~Bit7zLibrary() { ::FreeLibrary(module_); }

HRESULT Bit7zLibrary::createObject(const GUID& classId, const GUID& interfaceId,
                                   void** object) const {
  return createObject_(&classId, &interfaceId, object);
}

}  // namespace unpack
