// The texts an unpacking failure is reported with, and the locale switch that must not
// stop an unpacking.
#include <gtest/gtest.h>

#include <cstdint>
#include <locale>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/debug_output.h"
#include "unpack/unpack_error.h"
#include "unpack/failure_texts.h"
#include "unpack/process_locale.h"

namespace {

TEST(UnpackError, TextIsUtf8OfTheWideMessageAndCodeIsKept) {
  const unpack::UnpackError open(L"Cannot open archive 'D:\\\u6e38\u620f\\pkg.7z'");
  EXPECT_STREQ(open.what(), "Cannot open archive 'D:\\\xe6\xb8\xb8\xe6\x88\x8f\\pkg.7z'");
  EXPECT_EQ(open.code(), static_cast<unpack::HResult>(0x8007006E));

  const unpack::UnpackError aborted(L"", static_cast<unpack::HResult>(0x80004004));
  EXPECT_STREQ(aborted.what(), "");
  EXPECT_EQ(aborted.code(), static_cast<unpack::HResult>(0x80004004));
}

// What becomes of the archive: only the library's verdict on the data throws it away; a
// failure to write keeps it and stops; a file another program holds, or anything else,
// keeps it for another try.
TEST(UnpackError, TheArchiveIsThrownAwayOnlyOnTheLibrarysVerdict) {
  using unpack::FailureKind;
  const struct {
    std::uint32_t code;
    bool damaged;
    FailureKind kind;
  } cases[] = {
      {0x80070070, false, FailureKind::kCannotWrite},    // disk full
      {0x80070027, false, FailureKind::kCannotWrite},    // handle disk full
      {0x80070005, false, FailureKind::kCannotWrite},    // access denied
      {0x80070003, false, FailureKind::kCannotWrite},    // a file where a folder must be
      {0x800700CE, false, FailureKind::kCannotWrite},    // file name too long
      {0x80070020, false, FailureKind::kTryAgain},       // sharing violation: held
      {0x80070021, false, FailureKind::kTryAgain},       // lock violation: held
      {0x800700E1, false, FailureKind::kBlocked},        // virus infected: final
      {0x800700E2, false, FailureKind::kBlocked},        // virus deleted
      {0x8007007E, false, FailureKind::kTryAgain},       // the library cannot be loaded
      {0x80004004, false, FailureKind::kTryAgain},       // E_ABORT
      {0x8007006E, false, FailureKind::kTryAgain},       // the layer's generic open failure
      {0x80070002, false, FailureKind::kTryAgain},       // the archive itself is gone
      {0x00000070, false, FailureKind::kTryAgain},       // a bare Win32 code is no HRESULT
      {0x80004005, true, FailureKind::kDamagedArchive},  // a data or CRC error
      {0x80070070, true, FailureKind::kDamagedArchive},  // the verdict wins
  };
  for (const auto& c : cases) {
    const unpack::UnpackError error(L"", static_cast<unpack::HResult>(c.code), c.damaged);
    EXPECT_EQ(error.Kind(), c.kind) << std::hex << c.code << " damaged " << c.damaged;
  }
}

// The texts no real extraction here can reach (a write failing after its file opened, a
// library without the format's handler, a property the library cannot give; the item
// results below). Every other text of the layer is produced by a real extraction in the
// Windows unpacking tests, which compare it whole.
TEST(UnpackFailureTexts, TextsNoRealExtractionReaches) {
  const std::wstring file = L"D:\\marvane_brisolgame\\marvane\\bin\\game.exe";
  const struct {
    std::wstring text;
    const wchar_t* expected;
  } cases[] = {
      {unpack::CannotGetClassObjectText(), L"Cannot get class object"},
      {unpack::CannotWriteOutputFileText(file),
       L"Cannot write output file D:\\marvane_brisolgame\\marvane\\bin\\game.exe"},
      {unpack::PropertyNotRetrievedText(42), L"Could not retrieve property for item at index 42"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(UnpackFailureTexts, ItemResultCodes) {
  const struct {
    int result;
    const wchar_t* text;
  } cases[] = {
      {1, L"Unsupported Method"}, {2, L"Data Error"},    {3, L"CRC Failed"},
      {4, L"Unknown Error"},      {5, L"Unknown Error"}, {9, L"Unknown Error"},
      {-1, L"Unknown Error"},
  };
  for (const auto& c : cases) EXPECT_EQ(unpack::OperationResultText(c.result), c.text) << c.result;
}

TEST(UnpackFailureTexts, FailuresThatAreNotUnpackErrorsGetATextToo) {
  auto textOf = [](auto thrown) {
    try {
      throw thrown;
    } catch (...) {
      return unpack::FailureText(std::current_exception());
    }
  };
  EXPECT_EQ(textOf(unpack::UnpackError(L"Data Error", 1)), "Data Error");
  EXPECT_EQ(textOf(unpack::UnpackError(L"")), "");
  EXPECT_EQ(textOf(std::bad_alloc()), "Out of memory");
  const std::system_error refused(std::make_error_code(std::errc::resource_unavailable_try_again),
                                  "thread");
  EXPECT_EQ(textOf(refused).Bytes(), std::string("System error: ") + refused.what());
  EXPECT_EQ(textOf(std::runtime_error("boom")), "Unexpected error: boom");
  EXPECT_EQ(textOf(42), "Unexpected error");
}

TEST(UnpackProcessLocale, UnknownLocaleIsLoggedAndLeavesTheLocaleAlone) {
  std::vector<std::string> lines;
  platform::DebugOutputCapture capture([&](const std::string& line) { lines.push_back(line); });
  const std::string before = std::locale().name();

  EXPECT_FALSE(unpack::TrySetProcessLocale("xx_NOWHERE.utf8"));
  EXPECT_EQ(std::locale().name(), before);
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Locale xx_NOWHERE.utf8 is not available, unpacking without it"});

  EXPECT_TRUE(unpack::TrySetProcessLocale("C"));
  EXPECT_EQ(std::locale().name(), "C");
  EXPECT_EQ(lines.size(), 1u);
  std::locale::global(std::locale(before));
}

}  // namespace
