// The texts the extraction layer reports. They are part of the launcher's observable
// behaviour (they reach the debugger output, standard output and the launch flow), so
// they are built in one place.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/text_encoding.h"

namespace unpack {

std::wstring CannotLoadLibraryText(std::uint32_t systemError);
std::wstring CannotGetCreateObjectText(std::uint32_t systemError);
std::wstring CannotGetClassObjectText();
std::wstring CannotOpenArchiveFileText(const std::wstring& archivePath);
std::wstring CannotOpenArchiveText(const std::wstring& archivePath);
std::wstring CannotDeleteOutputFileText(const std::wstring& fullPath);
std::wstring CannotOpenOutputFileText(const std::wstring& fullPath);
std::wstring CannotWriteOutputFileText(const std::wstring& fullPath);
std::wstring PropertyNotRetrievedText(std::uint32_t index);
std::wstring PasswordNotDefinedText();
/// An item whose stored path would land outside the output folder.
std::wstring UnsafeItemPathText(const std::wstring& itemPath);

/// The text for a non-zero item result of the library: 1 unsupported method, 2 data
/// error, 3 CRC mismatch, anything else "Unknown Error".
std::wstring OperationResultText(std::int32_t result);

/// The UTF-8 failure text for any exception that ends an extraction job: a UnpackError's
/// own text, or a description of a failure that is not one (memory exhaustion, a thread
/// the system would not start, anything else).
platform::Utf8Text FailureText(const std::exception_ptr& failure);

}  // namespace unpack
