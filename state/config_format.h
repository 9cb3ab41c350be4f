// The text format of the settings file: one "key=value" line per entry, in ascending
// byte order of the keys, lines ending in CR LF on disk.
#pragma once

#include <map>
#include <string>

namespace state {

/// Keys and values are byte strings; std::map orders them byte-wise as unsigned values.
using ConfigMap = std::map<std::string, std::string>;

/// Parses the file's bytes. CR LF counts as a line feed; empty lines and lines starting
/// with "#" are skipped; the key ends at the first "=" and the value is the rest, with
/// nothing trimmed; the first occurrence of a key wins; a line without "=" holds no
/// entry and is dropped.
ConfigMap ParseConfig(const std::string& bytes);

/// The file's bytes for `entries`: "key=value" and CR LF for each, in key order.
std::string FormatConfig(const ConfigMap& entries);

}  // namespace state
