// A file on a web server read in byte ranges: the package is read where it lies, so that
// only the parts a step needs (the archive's catalogue, the blocks of damaged files)
// cross the network. One connection is kept for the whole reading.
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

namespace TamsuSdk {

/// What one header-only request tells about a remote file.
struct RemoteFileFacts {
  std::int64_t size = -1;  // -1: the server named no length
  /// The modification time the server states (seconds since 1970), "" when it states none.
  std::string date;
};

class RemoteFile {
 public:
  enum class RangeResult {
    kRead,       // exactly the bytes asked for
    kNotServed,  // the server answers with the whole file: it serves no byte ranges
    kFailed,     // no answer, an error status, or fewer bytes than asked for, after retries
  };

  /// A file at `url`; HTTPS peers are checked against `caBundlePath` when one is given,
  /// else against the system's authorities.
  explicit RemoteFile(std::string url, std::string caBundlePath = std::string());
  ~RemoteFile();
  RemoteFile(const RemoteFile&) = delete;
  RemoteFile& operator=(const RemoteFile&) = delete;

  /// One header-only request: the file's size and date. False, with the reason in
  /// *failure, when the server cannot be reached or answers with an error.
  bool Probe(RemoteFileFacts* facts, std::string* failure);

  /// Reads `length` bytes at `offset` into *data (replacing its content). A transfer that
  /// fails is tried again twice after short pauses (not after a 4xx answer); a server that
  /// answers with the whole file is not read further.
  RangeResult ReadRange(std::uint64_t offset, std::size_t length, std::string* data,
                        std::string* failure);

  /// Body bytes received so far, over every request (the whole-file answers cut short
  /// included).
  std::uint64_t BytesReceived() const { return received_; }
  /// Range requests made so far.
  unsigned RangeRequests() const { return requests_; }

 private:
  struct Transfer;
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer);
  RangeResult ReadOnce(std::uint64_t offset, std::size_t length, std::string* data,
                       std::string* failure);
  /// The handle, made on first use and reused so that the connection stays open.
  CURL* Handle();

  std::string url_;
  std::string caBundlePath_;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
  std::uint64_t received_ = 0;
  long lastStatus_ = 0;  // of the last range request
  unsigned requests_ = 0;
};

}  // namespace TamsuSdk
