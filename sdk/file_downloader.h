// Downloads one address into one local file on a thread of its own: the file's size is
// asked for first, then the data comes in time-limited slices, each resuming where the
// file on disk ends, retried until the file is complete.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/text_encoding.h"

namespace TamsuSdk {

/// A slice starts: bytes already on disk, size of the remote file.
using DownloadStartCallback =
    std::function<void(std::int64_t localFileLength, std::int64_t fileTotalLength)>;
/// Progress: percent done (0-100), total bytes, bytes on disk so far, bytes per second.
using DownloadProgressCallback =
    std::function<void(double percent, double total, double done, double speed)>;
/// The file is complete; receives its path.
using DownloadSuccessCallback = std::function<void(std::wstring savePath)>;
/// The download ended without a file; receives a message for the debugger output.
using DownloadFailureCallback = std::function<void(platform::AnsiText message)>;

/// What a download needs beyond its three reports. The defaults are the launcher's.
struct DownloadOptions {
  /// Told when the download ends without a file: the size probe finds no usable length,
  /// the server answers with a lasting error (a 4xx status), or another program still
  /// holds the local file after the wait (the part on disk stays), or the worker fails
  /// unexpectedly. Optional.
  DownloadFailureCallback onFailure;
  /// Told instead of onFailure when the local file cannot be opened or written (a full
  /// disk, access denied): asking again cannot help, and the part on disk is kept for a
  /// later start. Optional; when empty, onFailure is told.
  DownloadFailureCallback onWriteFailure;
  /// Time limit of one slice, in seconds.
  long sliceTimeoutSeconds = 30;
  /// The size probe gives up when connecting takes longer than this, or when the server
  /// then sends nothing for probeStallSeconds: a silent server must not hold the thread.
  long probeConnectSeconds = 15;
  long probeStallSeconds = 30;
  /// Pause after a slice that failed without bringing a byte (network failure, 5xx):
  /// doubles from the first value; a slice cut off after bringing bytes is resumed at once
  /// after each failure in a row, up to the second.
  std::chrono::milliseconds firstRetryPause{500};
  std::chrono::milliseconds maxRetryPause{30000};
  /// PEM file of the certificate authorities to trust for HTTPS; empty: the system's.
  std::string caBundlePath;
  /// The remote file's size when the caller learned it in this round already (the
  /// package's catalogue read asks for it): then no size probe is made. 0: probe.
  std::int64_t knownTotal = 0;
};

/// One download. Every callable may be empty and runs on the thread that downloads.
class FileDownloader {
 public:
  FileDownloader(DownloadStartCallback startCallback, DownloadProgressCallback progressCallback,
                 DownloadSuccessCallback successCallback, DownloadOptions options = {});

  /// Probes the remote size, then runs slices until the file is complete, and reports
  /// success. Failed slices are retried after a pause that grows while they keep
  /// failing; a server that ignores byte ranges gets the file asked for from its start.
  /// Without a size, or on a 4xx answer, the download ends through onFailure; when the
  /// local file cannot be written, through onWriteFailure.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  void downloadWorker(const std::string& url, const std::wstring& savePath);

  /// One slice of at most `timeoutSeconds`: appends the remote bytes from the local
  /// file's end on. A local file longer than `total` is started over. True when the file
  /// is complete (or the transfer ended without error).
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  bool downloadSlice(std::int64_t total, long timeoutSeconds, const std::string& url,
                     const std::wstring& path);

  /// libcurl's progress function during a slice; `downloader` is the FileDownloader.
  /// Reports progress, logs the speed and never aborts the transfer.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  static int onCurlProgress(void* downloader, curl_off_t dltotal, curl_off_t dlnow,
                            curl_off_t ultotal, curl_off_t ulnow);

 private:
  /// The remote file's length from a HEAD, or, where the server refuses HEAD or names no
  /// length there, from a one-byte range; -1 when neither tells. *refusal is the failure
  /// text when a proxy refused the sign-in, else "".
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::int64_t probeSize(const std::string& url, platform::Utf8Text* refusal) const;
  /// One probe: a HEAD, or a GET of the first byte. *answered: the server gave a status.
  std::int64_t ProbeOnce(const std::string& url, bool head, platform::Utf8Text* refusal,
                         bool* answered) const;

  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  CURL* mCurl = nullptr;  // the slice in progress
  /// Set by a slice that failed for good (a 4xx answer): the message to end with.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  platform::AnsiText mLastingFailure;
  /// Set by a slice that could not open or write the local file: the message to end with.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  platform::AnsiText mWriteFailure;
  /// Set by a slice that found the local file still held by another program after the
  /// wait: the message of a round to try again later.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  platform::AnsiText mHeldFailure;
  /// Set by a slice whose server answered a resumed request with the whole file.
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  bool mRangeIgnored = false;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::int64_t fileTotalLength = 0;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  std::int64_t localFileLength = 0;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  DownloadProgressCallback onDownloadProgress;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  DownloadStartCallback onStart;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  DownloadSuccessCallback onSuccess;
  // NOLINTNEXTLINE(readability-identifier-naming): a fixed name
  DownloadOptions mOptions;
};

/// Starts the download of `url` into `savePath` on a detached thread with its own copy
/// of the downloader, and returns at once. A worker that fails unexpectedly before telling
/// an outcome tells options.onFailure; what a callable throws ends the thread at its guard
/// ("Download <url> ended by an unexpected failure"), and no other outcome is told.
// NOLINTNEXTLINE(readability-identifier-naming): a fixed name
void startDownload(const std::string& url, const std::wstring& savePath,
                   DownloadStartCallback onStart, DownloadProgressCallback onDownloadProgress,
                   DownloadSuccessCallback onSuccess, DownloadOptions options = {});

/// The speed line of the log: "下载速度" (code page 936), the speed scaled to G, M, KB
/// or B (each unit used above the size of the next larger one) and printed with "%f",
/// then the unit.
// NOLINTNEXTLINE(readability-identifier-naming): a fixed name
platform::AnsiText speedLogText(double bytesPerSecond);

}  // namespace TamsuSdk
