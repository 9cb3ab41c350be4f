/*
 * Builds the wide-string texts for each extraction failure and turns any exception that ends a job
 * into UTF-8 text. FailureText rethrows the stored exception and lets the catch clauses pick a
 * text by its type: an UnpackError keeps its own message, and other failures get a fixed prefix.
 */
#include "unpack/failure_texts.h"

#include <new>
#include <system_error>

#include "unpack/unpack_error.h"

namespace unpack {

std::wstring CannotLoadLibraryText(std::uint32_t systemError) {
  // The system error is written in decimal, so 126 gives "Cannot load 7-zip library (error 126)".
  return L"Cannot load 7-zip library (error " + std::to_wstring(systemError) + L")";
}

std::wstring CannotGetCreateObjectText(std::uint32_t systemError) {
  return L"Cannot get CreateObject (error " + std::to_wstring(systemError) + L")";
}

std::wstring CannotGetClassObjectText() { return L"Cannot get class object"; }

std::wstring CannotOpenArchiveFileText(const std::wstring& archivePath) {
  return L"Cannot open archive file '" + archivePath + L"'";
}

std::wstring CannotOpenArchiveText(const std::wstring& archivePath) {
  return L"Cannot open archive '" + archivePath + L"'";
}

std::wstring CannotDeleteOutputFileText(const std::wstring& fullPath) {
  return L"Cannot delete output file " + fullPath;
}

std::wstring CannotOpenOutputFileText(const std::wstring& fullPath) {
  return L"Cannot open output file " + fullPath;
}

std::wstring CannotWriteOutputFileText(const std::wstring& fullPath) {
  return L"Cannot write output file " + fullPath;
}

std::wstring PropertyNotRetrievedText(std::uint32_t index) {
  return L"Could not retrieve property for item at index " + std::to_wstring(index);
}

std::wstring PasswordNotDefinedText() { return L"Password is not defined"; }

std::wstring UnsafeItemPathText(const std::wstring& itemPath) {
  return L"Item path points outside the output folder: " + itemPath;
}

std::wstring OperationResultText(std::int32_t result) {
  // Only 1, 2 and 3 have their own texts. Any other value, negative ones included, falls to the
  // default.
  switch (result) {
    case 1:
      return L"Unsupported Method";
    case 2:
      return L"Data Error";
    case 3:
      return L"CRC Failed";
    default:
      return L"Unknown Error";
  }
}

platform::Utf8Text FailureText(const std::exception_ptr& failure) {
  try {
    // Rethrowing is the only way to reach the exception's type and message from an exception_ptr.
    std::rethrow_exception(failure);
  } catch (const UnpackError& e) {
    return e.Message();
  } catch (const std::bad_alloc&) {
    // std::bad_alloc and std::system_error derive from std::exception, so they must be caught
    // before its clause or they would get its generic text.
    return "Out of memory";
  } catch (const std::system_error& e) {
    // The system's words are in its ANSI code page.
    return "System error: " +
           platform::WideToUtf8(platform::AnsiToWide(platform::ExceptionText(e.what())));
  } catch (const std::exception& e) {
    // what() is taken as UTF-8 as it stands, with no conversion from the code page.
    return "Unexpected error: " + platform::Utf8Text(e.what());
  } catch (...) {
    // Anything that is not a std::exception still gets a text, so no failure leaves this function.
    return "Unexpected error";
  }
}

}  // namespace unpack
