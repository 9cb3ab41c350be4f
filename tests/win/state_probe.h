// What the state probe and the Windows state tests agree on: the probe's commands and
// the entries its saving loop writes.
#pragma once

#include <string>

#include "state/config_format.h"

namespace state_probe {

// Enough entries that a save takes a while, in two versions that differ in one value.
inline state::ConfigMap SavedEntries(int version) {
  state::ConfigMap entries = {
      {"install_path", version ? "D:\\marvane_brisolgame" : "C:\\marvane_brisolgame"},
      {"uuid", "0123abcd-4567-89ab-cdef-0123456789ab"}};
  for (int i = 0; i < 200; ++i) entries["key" + std::to_string(i)] = std::string(40, 'v');
  return entries;
}

// Printed, on a line of its own, once the saving loop has saved for the first time.
constexpr char kSaving[] = "saving";

}  // namespace state_probe
