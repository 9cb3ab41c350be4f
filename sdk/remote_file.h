// A file on a web server read in byte ranges: the package is read where it lies, so that
// only the parts a step needs (the archive's catalogue, the blocks of damaged files)
// cross the network. One connection is kept for the whole reading.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/text_encoding.h"

namespace TamsuSdk {

/// What one header-only request tells about a remote file.
struct RemoteFileFacts {
  std::int64_t size = -1;  // -1: the server named no length
  /// The modification time the server states (seconds since 1970), "" when it states none.
  std::string date;
};

/// How long a silent server is given, and how often a failed request is made again: a
/// server that stops answering (a HEAD or a range that never comes) never holds a reading
/// for longer than about tries x (stall + pause).
struct RemoteFileLimits {
  long connectSeconds = 15;
  /// A request gives up when nothing arrives for this long.
  long stallSeconds = 30;
  /// Requests made for one probe or one range at most (not again after a 4xx answer).
  int tries = 3;
  /// The pause before the second try; it grows with each further one.
  std::chrono::milliseconds retryPause{500};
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
  explicit RemoteFile(std::string url, std::string caBundlePath = std::string(),
                      RemoteFileLimits limits = RemoteFileLimits());
  ~RemoteFile();
  RemoteFile(const RemoteFile&) = delete;
  RemoteFile& operator=(const RemoteFile&) = delete;

  /// A header-only request (HEAD): the file's size and date. Made again on a transfer
  /// failure within the limits. False, with the reason in *failure, when the server cannot
  /// be reached or answers with an error.
  bool Probe(RemoteFileFacts* facts, platform::Utf8Text* failure);

  /// Reads `length` bytes at `offset` into *data (replacing its content). A transfer that
  /// fails is tried again within the limits after short pauses (not after a 4xx answer);
  /// a server that answers with the whole file is not read further.
  RangeResult ReadRange(std::uint64_t offset, std::size_t length, std::string* data,
                        platform::Utf8Text* failure);

  /// Body bytes received so far, over every request (the whole-file answers cut short
  /// included).
  std::uint64_t BytesReceived() const { return received_; }
  /// Range requests made so far.
  unsigned RangeRequests() const { return requests_; }

 private:
  struct Transfer;
  static size_t OnBody(char* data, size_t size, size_t count, void* transfer);
  bool ProbeOnce(RemoteFileFacts* facts, platform::Utf8Text* failure);
  RangeResult ReadOnce(std::uint64_t offset, std::size_t length, std::string* data,
                       platform::Utf8Text* failure);
  /// The handle, made on first use and reused so that the connection stays open.
  CURL* Handle();

  std::string url_;
  std::string caBundlePath_;
  RemoteFileLimits limits_;
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl_;
  std::uint64_t received_ = 0;
  long lastStatus_ = 0;  // of the last request
  unsigned requests_ = 0;
};

}  // namespace TamsuSdk
