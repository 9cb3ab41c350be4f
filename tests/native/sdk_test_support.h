// Helpers for the web-service client's tests: the loopback test server
// (tests/sdk/sdk_test_server.py) run beside the test process, a waitable recorder of
// debugger lines and the content the server's files are made of.
#pragma once

#include <json/json.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/debug_output.h"
#include "../sdk/pattern_bytes.h"

namespace sdk_test {

/// The test server, started on first use and stopped when the test process ends.
class TestServer {
 public:
  static TestServer& Instance();

  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;
  /// "https://<host>:<port>" followed by `path`; its certificate names "localhost".
  std::string TlsUrl(const std::string& host, const std::string& path) const;
  /// "http://127.0.0.1:<port>" of the server's forwarding proxy.
  std::string ProxyUrl() const;
  /// How the proxy asks who the client is: "off", "refuse" or "accept" (see the server).
  void SetProxySignIn(const std::string& mode);
  /// The PEM file of the authority that signed the HTTPS server's certificate.
  const std::string& CaFile() const { return caFile_; }

  /// Queues the next package query reply.
  void QueueReply(int status, const std::string& body);
  /// The requests seen for the file id (see the server's description).
  Json::Value FileRequests(const std::string& id);
  /// The package queries seen so far.
  Json::Value Queries();

  ~TestServer();

 private:
  TestServer();
  Json::Value GetJson(const std::string& path);

  int pid_ = -1;
  int stdinFd_ = -1;
  int port_ = 0;
  int tlsPort_ = 0;
  int proxyPort_ = 0;
  std::string tlsDir_;
  std::string caFile_;
};

/// Records the debugger lines written while it lives, from any thread.
/// The stand-in platform (tools/stand_in_platform), which plays the platform in every
/// whole-launcher test, on a port the system chose, told this build's game id and
/// signing key; ended with this object.
class StandInPlatform {
 public:
  StandInPlatform();
  ~StandInPlatform();
  StandInPlatform(const StandInPlatform&) = delete;
  StandInPlatform& operator=(const StandInPlatform&) = delete;

  /// "http://127.0.0.1:<port>" followed by `path`.
  std::string Url(const std::string& path) const;

 private:
  int pid_ = -1;
  int stdinFd_ = -1;
  FILE* output_ = nullptr;
  int port_ = 0;
};

class DebugLog {
 public:
  DebugLog();
  std::vector<std::string> Lines();
  /// Waits until `line` has been written (exact match) `times` times.
  bool WaitFor(const std::string& line, std::chrono::milliseconds timeout, int times = 1);
  int Count(const std::string& line);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::unique_ptr<platform::DebugOutputCapture> capture_;  // last: detached first
};

/// An address on a loopback port where a connection is refused at once: the port is
/// bound by this process (for its whole life) and never listened on, so no other program
/// can answer there. `path` is appended.
std::string RefusingUrl(const std::string& path);

/// The whole content of a local file, or "<missing>".
std::string FileBytes(const std::string& path);

/// A fresh folder under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace sdk_test
