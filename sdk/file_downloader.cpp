#include "sdk/file_downloader.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "platform/debug_output.h"
#include "platform/text_encoding.h"
#include "platform/detached_thread.h"
#include "platform/thread_guard.h"
#include "sdk/append_file.h"
#include "sdk/curl_global.h"
#include "sdk/network_options.h"
#include "sdk/peer_check.h"
#include "sdk/shown_address.h"

namespace TamsuSdk {
namespace {

// Log texts in code page 936, as the launcher's other messages.
// 需要下载文件总大小：
const char kTotalSize[] =
    "\xd0\xe8\xd2\xaa\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xd7\xdc\xb4\xf3\xd0\xa1\xa3\xba";
// 本地已下载文件大小：
const char kLocalSize[] =
    "\xb1\xbe\xb5\xd8\xd2\xd1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1\xa3\xba";
// 无法访问文件：
const char kCannotOpen[] = "\xce\xde\xb7\xa8\xb7\xc3\xce\xca\xce\xc4\xbc\xfe\xa3\xba";
// 本地文件大于远程文件，从头重新下载：
const char kLocalTooLong[] =
    "\xb1\xbe\xb5\xd8\xce\xc4\xbc\xfe\xb4\xf3\xd3\xda\xd4\xb6\xb3\xcc\xce\xc4\xbc\xfe\xa3\xac"
    "\xb4\xd3\xcd\xb7\xd6\xd8\xd0\xc2\xcf\xc2\xd4\xd8\xa3\xba";
// 无法获取下载文件大小：
const char kNoSize[] =
    "\xce\xde\xb7\xa8\xbb\xf1\xc8\xa1\xcf\xc2\xd4\xd8\xce\xc4\xbc\xfe\xb4\xf3\xd0\xa1\xa3\xba";
// A local file that cannot be opened or written ends the download.
const char kCannotWrite[] = "Download cannot write ";
// 下载速度
const char kSpeed[] = "\xcf\xc2\xd4\xd8\xcb\xd9\xb6\xc8";

constexpr long kReceiveBufferBytes = 2L * 1024 * 1024;

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// The body of the one-byte size probe: the byte asked for is taken, more (a server that
// ignores the range) cuts the transfer off.
size_t TakeOneByte(char*, size_t size, size_t count, void* taken) {
  auto* bytes = static_cast<std::size_t*>(taken);
  *bytes += size * count;
  return *bytes <= 1 ? size * count : 0;
}

// The total of a Content-Range value ("bytes 0-0/12345"), or -1 when it names none.
std::int64_t TotalOfContentRange(const std::string& value) {
  const std::size_t slash = value.rfind('/');
  if (slash == std::string::npos || slash + 1 >= value.size()) return -1;
  std::int64_t total = 0;
  for (std::size_t i = slash + 1; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r' || c == '\n' || c == ' ') break;
    if (c < '0' || c > '9' || total > (INT64_MAX - 9) / 10) return -1;
    total = total * 10 + (c - '0');
  }
  return total > 0 ? total : -1;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return static_cast<AppendFile*>(file)->Append(data, size * count);
}

// `handler`, noting in *told first that the download told its outcome; empty stays empty.
template <typename... Args>
std::function<void(Args...)> NotingOutcome(std::function<void(Args...)> handler,
                                           const std::shared_ptr<bool>& told) {
  if (!handler) return handler;
  return [handler = std::move(handler), told](Args... args) {
    *told = true;
    handler(std::move(args)...);
  };
}

// The size of the file at `path` (0 when there is none), or -1.
std::int64_t LocalSize(const std::wstring& path) { return AppendFile::SizeOf(path); }

}  // namespace

FileDownloader::FileDownloader(DownloadStartCallback startCallback,
                               DownloadProgressCallback progressCallback,
                               DownloadSuccessCallback successCallback, DownloadOptions options)
    : onDownloadProgress(std::move(progressCallback)),
      onStart(std::move(startCallback)),
      onSuccess(std::move(successCallback)),
      mOptions(std::move(options)) {}

void FileDownloader::downloadWorker(const std::string& url, const std::wstring& savePath) {
  EnsureCurlReady();
  platform::Utf8Text refusal;
  // A size the caller learned in this round (the package's catalogue read) is not asked
  // for a second time.
  const std::int64_t total =
      mOptions.knownTotal > 0 ? mOptions.knownTotal : probeSize(url, &refusal);
  platform::DebugOutput(platform::AnsiText(kTotalSize) + platform::Decimal(total));
  if (total <= 0) {
    // The next round reads the player's proxy settings again (see below).
    ForgetSystemProxyChoices();
    if (mOptions.onFailure)
      mOptions.onFailure(refusal.Empty()
                             ? kNoSize + ShownAddress(url)
                             : platform::Utf8DisplayText(refusal) + ": " + ShownAddress(url));
    return;
  }
  auto pause = mOptions.firstRetryPause;
  while (true) {
    const std::int64_t before = LocalSize(savePath);
    if (downloadSlice(total, mOptions.sliceTimeoutSeconds, url, savePath)) break;
    if (!mWriteFailure.Empty()) {
      // A full disk or a file the player may not write: the part on disk stays.
      platform::DebugOutput(mWriteFailure);
      const DownloadFailureCallback& report =
          mOptions.onWriteFailure ? mOptions.onWriteFailure : mOptions.onFailure;
      if (report) report(mWriteFailure);
      return;
    }
    if (!mHeldFailure.Empty()) {
      // Still held by another program after the wait: the part on disk stays, and the
      // round is tried again later, as after a failure of the network.
      platform::DebugOutput(mHeldFailure);
      if (mOptions.onFailure) mOptions.onFailure(mHeldFailure);
      return;
    }
    if (!mLastingFailure.Empty()) {
      // Asking again cannot help (gone, forbidden, not found): say so and stop.
      platform::DebugOutput(mLastingFailure);
      if (mOptions.onFailure) mOptions.onFailure(mLastingFailure);
      return;
    }
    if (mRangeIgnored) {
      // The server sends only whole files: take the whole file from its start.
      platform::DebugOutput("Download server ignores byte ranges, starting over: " +
                            ShownAddress(url));
      AppendFile file;
      if (file.Open(savePath)) file.Truncate();
    }
    // A slice that brought bytes was only cut off (a dropped connection, the slice's
    // time-out): the next one resumes at once, so a line that drops now and then costs
    // a reconnection, not a pause. A run of slices that bring nothing backs off.
    if (LocalSize(savePath) > before) {
      pause = mOptions.firstRetryPause;
      continue;
    }
    // Nothing came: the proxy chosen at the start may be one this network cannot reach
    // (an office's, on a laptop taken home). The next slice reads the settings again.
    ForgetSystemProxyChoices();
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, mOptions.maxRetryPause);
  }
  if (onSuccess) onSuccess(savePath);
}

std::int64_t FileDownloader::probeSize(const std::string& url, platform::Utf8Text* refusal) const {
  // HEAD: the server sends no body at all. A GET whose body is dropped after its headers
  // still makes the server send (and a CDN bill) what fits in the network's buffers, up
  // to the whole package.
  bool answered = false;
  const std::int64_t size = ProbeOnce(url, true, refusal, &answered);
  if (size > 0 || !refusal->Empty() || !answered) return size;
  // A server that refuses HEAD, or names no length there (or 0, as a proxy may for a HEAD):
  // one byte is asked for, and the size read from the answer's Content-Range.
  return ProbeOnce(url, false, refusal, &answered);
}

std::int64_t FileDownloader::ProbeOnce(const std::string& url, bool head,
                                       platform::Utf8Text* refusal, bool* answered) const {
  *answered = false;
  CurlHandle handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) {
    platform::DebugOutput(platform::AnsiText(curl_easy_strerror(CURLE_FAILED_INIT)));
    return -1;
  }
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  const std::string proxy = ApplyNetworkOptions(curl, url);
  std::size_t taken = 0;
  if (head) {
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(curl, CURLOPT_RANGE, "0-0");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TakeOneByte);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &taken);
  }
  // An error page's length is not the package's: a 4xx/5xx answer has no usable size.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, mOptions.probeConnectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, mOptions.probeStallSeconds);
  PeerCheck peerCheck;
  VerifyPeerOf(curl, peerCheck, mOptions.caBundlePath);
  const CURLcode result = curl_easy_perform(curl);
  platform::DebugOutput(platform::AnsiText(curl_easy_strerror(result)));
  *refusal = ProxyRefusal(curl, proxy);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  *answered = status > 0;
  // A server that ignores the range sends the whole file: cut off at its first piece, its
  // length is the size.
  const bool cutOff = !head && result == CURLE_WRITE_ERROR && status == 200;
  if (result != CURLE_OK && !cutOff) return -1;
  if (!head && status == 206) {
    curl_header* range = nullptr;
    if (curl_easy_header(curl, "Content-Range", 0, CURLH_HEADER, -1, &range) != CURLHE_OK) {
      return -1;
    }
    return TotalOfContentRange(range->value);
  }
  curl_off_t length = -1;  // -1 also when the server sends no length
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) {
    return -1;
  }
  return static_cast<std::int64_t>(length);
}

bool FileDownloader::downloadSlice(std::int64_t total, long timeoutSeconds, const std::string& url,
                                   const std::wstring& widePath) {
  const platform::AnsiText path = platform::DisplayText(widePath);  // for the debugger lines
  mWriteFailure = {};
  mHeldFailure = {};
  AppendFile file;
  std::int64_t local = file.Open(widePath) ? file.Size() : -1;
  if (local < 0) {
    platform::DebugOutput(kCannotOpen + path);
    if (file.Held()) {
      mHeldFailure =
          "Download cannot open " + path + ", another program holds it: " + file.LastErrorText();
    } else {
      mWriteFailure = kCannotWrite + path + ": " + file.LastErrorText();
    }
    return false;
  }
  platform::DebugOutput(platform::AnsiText(kLocalSize) + platform::Decimal(local));
  if (local > total) {
    // Not a part of the remote file (it changed, or this is another file): asking for
    // the bytes after its end could never succeed.
    platform::DebugOutput(kLocalTooLong + path);
    if (!file.Truncate()) {
      platform::DebugOutput(kCannotOpen + path);
      mWriteFailure = kCannotWrite + path + ": " + file.LastErrorText();
      return false;
    }
    local = 0;
  }
  if (onStart) onStart(local, total);
  if (local == total) return true;

  CurlHandle handle(curl_easy_init(), &curl_easy_cleanup);
  if (!handle) return false;
  CURL* curl = handle.get();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  const std::string proxy = ApplyNetworkOptions(curl, url);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
  // An error page must never be appended to the package.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  PeerCheck peerCheck;  // also takes the headers, which are not needed
  VerifyPeerOf(curl, peerCheck, mOptions.caBundlePath);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
  // Larger blocks than libcurl's 16 KiB: fewer writes, fewer progress calls (each writes
  // a log line) and fewer receive calls, each of which costs a round trip to the Wine
  // server under Wine, so the download keeps pace with the connection.
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  // With an offset libcurl asks for the range from there to the end.
  curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(local));
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &FileDownloader::onCurlProgress);
  mCurl = curl;
  fileTotalLength = total;
  localFileLength = local;
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this);

  mLastingFailure = {};
  mRangeIgnored = false;
  const CURLcode result = curl_easy_perform(curl);
  mCurl = nullptr;
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  const platform::Utf8Text refusal = ProxyRefusal(curl, proxy);
  if (!refusal.Empty()) {
    // Asking the same proxy again at once brings the same answer: the round fails, and
    // the platform is asked again after its pause.
    mLastingFailure =
        "Download ended, " + platform::Utf8DisplayText(refusal) + ": " + ShownAddress(url);
  } else if (result == CURLE_HTTP_RETURNED_ERROR && status >= 400 && status < 500) {
    mLastingFailure =
        "Download ended, HTTP status " + platform::Decimal(status) + ": " + ShownAddress(url);
  } else if (result == CURLE_RANGE_ERROR) {
    mRangeIgnored = true;
  } else if (result == CURLE_WRITE_ERROR) {
    mWriteFailure = kCannotWrite + path + ": " + file.LastErrorText();
  }
  return result == CURLE_OK;
}

int FileDownloader::onCurlProgress(void* downloader, curl_off_t dltotal, curl_off_t dlnow,
                                   curl_off_t, curl_off_t) {
  auto* self = static_cast<FileDownloader*>(downloader);
  curl_off_t bytesPerSecond = 0;
  curl_easy_getinfo(self->mCurl, CURLINFO_SPEED_DOWNLOAD_T, &bytesPerSecond);
  const double speed = static_cast<double>(bytesPerSecond);
  // An error answer's length says nothing about the package: no progress from it.
  long status = 0;
  curl_easy_getinfo(self->mCurl, CURLINFO_RESPONSE_CODE, &status);
  const bool packageBytes = status >= 200 && status < 300;
  if (self->onDownloadProgress && dltotal != 0 && packageBytes) {
    // For a resumed slice dltotal is the remaining length, so this is the bytes on disk.
    const double total = static_cast<double>(self->fileTotalLength);
    const double done = total - static_cast<double>(dltotal) + static_cast<double>(dlnow);
    // An exception must not unwind through libcurl's C frames.
    platform::RunGuarded("Download progress report",
                         [&] { self->onDownloadProgress(done / total * 100, total, done, speed); });
  }
  platform::DebugOutput(speedLogText(speed));
  return 0;
}

void startDownload(const std::string& url, const std::wstring& savePath,
                   DownloadStartCallback onStart, DownloadProgressCallback onDownloadProgress,
                   DownloadSuccessCallback onSuccess, DownloadOptions options) {
  EnsureCurlReady();
  // One outcome each: a worker that dies before telling one still tells the flow it
  // failed; one whose handler threw has told its outcome already.
  auto told = std::make_shared<bool>(false);  // the download thread's alone
  const DownloadFailureCallback onFailure = options.onFailure;
  options.onFailure = NotingOutcome(std::move(options.onFailure), told);
  options.onWriteFailure = NotingOutcome(std::move(options.onWriteFailure), told);
  auto downloader = std::make_shared<FileDownloader>(
      std::move(onStart), std::move(onDownloadProgress), NotingOutcome(std::move(onSuccess), told),
      std::move(options));
  const bool started =
      platform::StartDetachedThread("Download", [downloader, url, savePath, told, onFailure] {
        const bool ended = platform::RunGuarded("Download " + ShownAddress(url),
                                                [&] { downloader->downloadWorker(url, savePath); });
        if (!ended && !*told && onFailure) {
          onFailure("Download ended by an unexpected failure: " + ShownAddress(url));
        }
      });
  if (!started) platform::DebugOutput("Download thread cannot be started: " + ShownAddress(url));
}

platform::AnsiText speedLogText(double bytesPerSecond) {
  const char* unit = "B";
  double scaled = bytesPerSecond;
  if (bytesPerSecond > 1073741824.0) {
    scaled = bytesPerSecond / 1073741824.0;
    unit = "G";
  } else if (bytesPerSecond > 1048576.0) {
    scaled = bytesPerSecond / 1048576.0;
    unit = "M";
  } else if (bytesPerSecond > 1024.0) {
    scaled = bytesPerSecond / 1024.0;
    unit = "KB";
  }
  // std::to_string(double) prints "%f".
  return platform::AnsiText(kSpeed) + platform::AsciiText(std::to_string(scaled) + unit);
}

}  // namespace TamsuSdk
