#include "sdk_test_support.h"

#include <curl/curl.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "launcher_config.h"

extern char** environ;

namespace sdk_test {
namespace {

// libcurl calls this for each chunk of the body; returning a count other than size * count would
// make libcurl fail the transfer.
size_t AppendToString(char* data, size_t size, size_t count, void* text) {
  static_cast<std::string*>(text)->append(data, size * count);
  return size * count;
}

// One request to the test server's control side; returns the body.
std::string Fetch(const std::string& url, const std::string* postBody) {
  std::string response;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendToString);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response);
  // With a body the request becomes a POST; without one it is a GET. Setting the size first sends
  // the body by its length, so embedded NUL bytes and an empty body are kept. libcurl does not
  // copy POSTFIELDS, and postBody outlives curl_easy_perform here.
  if (postBody) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->data());
  }
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // Only transport failures throw; an HTTP error status is not a CURLE error by default, so its
  // body is returned like any other.
  if (result != CURLE_OK) throw std::runtime_error("test server: " + url);
  return response;
}

// Starts `args` (the program first) with pipes for its standard input and output; the
// process id, the write end of its input (it ends when that closes) and its output.
FILE* Spawn(std::vector<std::string> args, int* pid, int* stdinFd) {
  int input[2];
  int output[2];
  // Close-on-exec everywhere: only the child's standard handles (dup2 clears the flag)
  // reach the program.
  if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads the input pipe as its standard input and writes its standard output into the
  // output pipe; its standard error is inherited.
  posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (::posix_spawn(pid, args[0].c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start " + args[1]);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  *stdinFd = input[1];
  // The caller owns this FILE* and must fclose it.
  return ::fdopen(output[0], "r");
}

}  // namespace

TestServer& TestServer::Instance() {
  static TestServer server;
  return server;
}

TestServer::TestServer() {
  // mkdtemp replaces the XXXXXX in the writable buffer and returns that same buffer.
  std::string pattern = (std::filesystem::temp_directory_path() / "sdk-tls-XXXXXX").string();
  tlsDir_ = ::mkdtemp(pattern.data());

  FILE* lines =
      Spawn({SDK_TEST_PYTHON, SDK_TEST_SERVER_SCRIPT, "--tls-dir", tlsDir_}, &pid_, &stdinFd_);
  char buffer[4096];
  // Lines before READY announce the ports and the CA file. For example, "PORT 8123" gives
  // substr(5) == "8123". If the server exits before READY, fgets fails and port_ stays 0.
  while (std::fgets(buffer, sizeof buffer, lines)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line == "READY") break;
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
    if (line.rfind("TLS_PORT ", 0) == 0) tlsPort_ = std::stoi(line.substr(9));
    if (line.rfind("PROXY_PORT ", 0) == 0) proxyPort_ = std::stoi(line.substr(11));
    if (line.rfind("CA ", 0) == 0) caFile_ = line.substr(3);
  }
  std::fclose(lines);
  if (port_ == 0) throw std::runtime_error("the test server did not start");
}

StandInPlatform::StandInPlatform() {
  // Its output stays open until it ends: a write to a closed pipe would end it.
  output_ = Spawn({SDK_TEST_PYTHON, STAND_IN_PLATFORM_SCRIPT, "--port", "0", "--game-id",
                   config::kGameId, "--sign-key", config::kSignKey},
                  &pid_, &stdinFd_);
  char buffer[4096];
  // Stops at the first PORT line. stoi ignores the trailing newline, and output_ stays open until
  // the destructor.
  while (port_ == 0 && std::fgets(buffer, sizeof buffer, output_)) {
    const std::string line(buffer);
    if (line.rfind("PORT ", 0) == 0) port_ = std::stoi(line.substr(5));
  }
  if (port_ == 0) throw std::runtime_error("the stand-in platform did not start");
}

StandInPlatform::~StandInPlatform() {
  ::close(stdinFd_);  // the stand-in ends when its input closes
  int status = 0;
  ::waitpid(pid_, &status, 0);
  std::fclose(output_);
}

std::string StandInPlatform::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

TestServer::~TestServer() {
  ::close(stdinFd_);  // the server ends when its input closes
  int status = 0;
  ::waitpid(pid_, &status, 0);
  std::error_code ignored;
  std::filesystem::remove_all(tlsDir_, ignored);
}

std::string RefusingUrl(const std::string& path) {
  // A function-local static is initialised once, thread-safely, so every call shares one port.
  static const int port = [] {
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);  // never closed
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is 0, so bind lets the system pick a free port and getsockname reports which one.
    // The socket never listens, so connections to it are refused.
    socklen_t size = sizeof address;
    if (held < 0 || ::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(held, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      throw std::runtime_error("no loopback port to refuse connections on");
    }
    return static_cast<int>(ntohs(address.sin_port));
  }();
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string TestServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string TestServer::TlsUrl(const std::string& host, const std::string& path) const {
  return "https://" + host + ":" + std::to_string(tlsPort_) + path;
}

std::string TestServer::ProxyUrl() const {
  return "http://127.0.0.1:" + std::to_string(proxyPort_);
}

void TestServer::SetProxySignIn(const std::string& mode) {
  // mode is inserted without escaping, so it must contain no quote or backslash for the text to
  // stay valid JSON.
  const std::string text = "{\"mode\": \"" + mode + "\"}";
  Fetch(Url("/control/proxy-auth"), &text);
}

void TestServer::QueueReply(int status, const std::string& body) {
  Json::Value reply;
  reply["status"] = status;
  reply["body"] = body;
  // FastWriter emits compact one-line JSON, for example {"body":"ok","status":200}.
  const std::string text = Json::FastWriter().write(reply);
  Fetch(Url("/control/reply"), &text);
}

Json::Value TestServer::FileRequests(const std::string& id) {
  return GetJson("/control/requests?id=" + id);
}

Json::Value TestServer::Queries() { return GetJson("/control/queries"); }

Json::Value TestServer::GetJson(const std::string& path) {
  Json::Value value;
  Json::Reader().parse(Fetch(Url(path), nullptr), value);
  return value;
}

DebugLog::DebugLog()
    : capture_(std::make_unique<platform::DebugOutputCapture>([this](const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(line);
        changed_.notify_all();
      })) {}

std::vector<std::string> DebugLog::Lines() {
  std::lock_guard<std::mutex> lock(mutex_);
  return lines_;
}

bool DebugLog::WaitFor(const std::string& line, std::chrono::milliseconds timeout, int times) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate recounts all lines after every wake, so lines written before the call count too.
  // It returns false only if the timeout passes first.
  return changed_.wait_for(lock, timeout, [&] {
    int seen = 0;
    for (const std::string& text : lines_) seen += (text == line);
    return seen >= times;
  });
}

int DebugLog::Count(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  int count = 0;
  for (const std::string& seen : lines_) count += (seen == line);
  return count;
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file whose content is exactly "<missing>" cannot be told apart from an absent file.
  if (!file) return "<missing>";
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "sdk-XXXXXX").string();
  path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace sdk_test
