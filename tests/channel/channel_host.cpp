// channel_host: runs the launcher's game-channel server on its own, for the tests and the
// benchmark that connect real WebSocket clients to it. Builds natively and for Windows.
//
//   channel_host --port N [--path P] [--stop-before-run] [--hold-records]
//
// With --port 0 the system chooses a free port: the server listens first and writes
// "@listening <port>" before it serves (no port picked, closed and bound again, which
// another run could take in between).
//
// The server is the process-wide instance, run on the main thread as the launcher runs it
// on its server thread. Standard input is the owner's side: a line "stop" asks the server
// to stop from that other thread, and so does the end of input. Standard output gets one
// record per event, each line beginning with "@" (the library's own log lines begin with
// "["):
//
//   @open | @close | @msg <hex of the text handed on> <receive time, ns since 1970>
//   @returned                                              (run came back)
//
// --stop-before-run stops the server twice before run is called. --hold-records keeps the
// @msg records in memory until run returns, so that writing them does not slow the server
// down while it is measured.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channel/channel_text.h"
#include "channel/web_socket_server.h"

namespace {

struct Options {
  int port = -1;
  std::string path = "/quav/brisol";
  bool stopBeforeRun = false;
  bool holdRecords = false;
};

bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      options->port = std::atoi(argv[++i]);
    } else if (arg == "--path" && i + 1 < argc) {
      options->path = argv[++i];
    } else if (arg == "--stop-before-run") {
      options->stopBeforeRun = true;
    } else if (arg == "--hold-records") {
      options->holdRecords = true;
    } else {
      return false;
    }
  }
  return options->port >= 0 && options->port <= 65535;
}

int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The library logs to std::cout from the server thread too; every record is one write of
// a whole line so the two never interleave within a line.
std::mutex g_outputMutex;

void WriteRecord(const std::string& line) {
  std::lock_guard<std::mutex> lock(g_outputMutex);
  std::cout << line << '\n' << std::flush;
}

// The hex digits alone, without the spaces HexDump puts between bytes.
std::string Hex(const std::string& bytes) {
  std::string dump = TamsuSdk::HexDump(bytes);
  std::string hex;
  for (char c : dump) {
    if (c != ' ') hex += c;
  }
  return hex;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    std::cerr << "usage: channel_host --port N [--path P] [--stop-before-run] "
                 "[--hold-records]\n";
    return 2;
  }

  TamsuSdk::WebSocketServer& server = TamsuSdk::WebSocketServer::Instance();
  std::vector<std::string> heldRecords;
  server.open_callback = [] { WriteRecord("@open"); };
  server.close_callback = [] { WriteRecord("@close"); };
  server.msg_callback = [&](const platform::Gbk936Text& text) {
    std::string record = "@msg " + Hex(text.Bytes()) + " " + std::to_string(NowNs());
    if (options.holdRecords) {
      heldRecords.push_back(std::move(record));
    } else {
      WriteRecord(record);
    }
  };

  // The owner's thread. Detached: it may still be blocked reading when main returns.
  std::thread([&server] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "stop" || line == "stop\r") server.stop();
    }
    server.stop();
  }).detach();

  if (options.port == 0) {
    platform::AnsiText error;
    if (!server.Listen(0, options.path, &error)) {
      std::cerr << "channel_host: cannot listen: " << error << "\n";
      return 1;
    }
    WriteRecord("@listening " + std::to_string(server.ListeningPort()));
  }
  if (options.stopBeforeRun) {
    server.stop();
    server.stop();
  }
  server.run(static_cast<uint16_t>(options.port), options.path);

  for (const std::string& record : heldRecords) WriteRecord(record);
  WriteRecord("@returned");
  return 0;
}
