// What every archive operation of the layer shares: the library, the password and the
// report slots through which it tells its caller how far it has come.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "unpack/seven_zip_library.h"
#include "unpack/archive_format.h"

namespace unpack {

/// Base of the archive operations. Report slots may stay empty; an empty slot is skipped.
/// The slots run on whatever thread the library reports from, during the operation.
class ArchiveHandler {
 public:
  using TotalCallback = std::function<void(std::uint64_t total)>;
  using ProgressCallback = std::function<void(std::uint64_t done)>;
  using RatioCallback = std::function<void(std::uint64_t inSize, std::uint64_t outSize)>;
  using FileCallback = std::function<void(std::wstring name)>;
  using PasswordCallback = std::function<std::wstring()>;

  virtual ~ArchiveHandler() = default;
  ArchiveHandler(const ArchiveHandler&) = delete;
  ArchiveHandler& operator=(const ArchiveHandler&) = delete;

  /// The archive format this handler opens.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  virtual const ArchiveFormat& format() const = 0;

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  const SevenZipLibrary& library() const { return library_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  const std::wstring& password() const { return password_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  bool isPasswordDefined() const { return !password_.empty(); }

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  const TotalCallback& totalCallback() const { return totalCallback_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  const ProgressCallback& progressCallback() const { return progressCallback_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  const RatioCallback& ratioCallback() const { return ratioCallback_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  const FileCallback& fileCallback() const { return fileCallback_; }
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  const PasswordCallback& passwordCallback() const { return passwordCallback_; }

  /// Total number of bytes the operation will produce.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void setTotalCallback(TotalCallback callback) { totalCallback_ = std::move(callback); }
  /// Bytes produced so far.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void setProgressCallback(ProgressCallback callback) { progressCallback_ = std::move(callback); }
  /// Bytes read and written so far by the decoder.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void setRatioCallback(RatioCallback callback) { ratioCallback_ = std::move(callback); }
  /// Name (last path component) of each file about to be written.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void setFileCallback(FileCallback callback) { fileCallback_ = std::move(callback); }
  /// Asked for a password when the archive needs one and none is set.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void setPasswordCallback(PasswordCallback callback) { passwordCallback_ = std::move(callback); }

 protected:
  ArchiveHandler(const SevenZipLibrary& library, std::wstring password);

 private:
  const SevenZipLibrary& library_;
  std::wstring password_;
  TotalCallback totalCallback_;
  ProgressCallback progressCallback_;
  RatioCallback ratioCallback_;
  FileCallback fileCallback_;
  PasswordCallback passwordCallback_;
};

/// A handler bound to one archive format.
class ArchiveOpener : public ArchiveHandler {
 public:
  const ArchiveFormat& format() const override { return format_; }

 protected:
  ArchiveOpener(const SevenZipLibrary& library, const ArchiveFormat& format, std::wstring password);

 private:
  const ArchiveFormat& format_;
};

}  // namespace unpack
