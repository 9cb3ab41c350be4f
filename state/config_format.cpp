#include "state/config_format.h"

namespace state {
namespace {

// The file was always written and read through text-mode streams, which turn each
// line feed into CR LF on the way out and each CR LF back into a line feed on the way in.
std::string FromTextMode(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

std::string ToTextMode(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') bytes += '\r';
    bytes += c;
  }
  return bytes;
}

}  // namespace

ConfigMap ParseConfig(const std::string& bytes) {
  const std::string text = FromTextMode(bytes);
  ConfigMap entries;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty() || line[0] == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    entries.emplace(line.substr(0, equals), line.substr(equals + 1));
  }
  return entries;
}

std::string FormatConfig(const ConfigMap& entries) {
  std::string text;
  for (const auto& [key, value] : entries) text.append(key).append("=").append(value).append("\n");
  return ToTextMode(text);
}

}  // namespace state
