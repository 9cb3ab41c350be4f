// The launch flow's package reader on Windows: the package at its link, read in byte
// ranges (TamsuSdk::RemoteFile) through the extraction library, for its catalogue and for
// repairs that fetch only the damaged files' packed data (run by the extraction runner,
// unpack/extraction_run.h, as every extraction is).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/launch_parts.h"

namespace app {

/// Where a repair reports: its progress, then exactly one outcome.
struct RepairReports {
  std::function<void(double fraction)> progress;
  std::function<void(const ExtractionResult& result)> ended;
};

class RemotePackageReader : public PackageReader {
 public:
  explicit RemotePackageReader(RepairReports reports) : reports_(std::move(reports)) {}
  bool Probe(const std::string& link, unpack::PackageOrigin* origin,
             platform::Utf8Text* failure) override;
  Answer ReadCatalogue(const std::string& link, const std::wstring& libraryPath,
                       unpack::Catalogue* catalogue, platform::Utf8Text* failure) override;
  /// On a detached worker of its own; the reports run there.
  void Repair(const std::string& link, const std::vector<std::wstring>& paths,
              const std::wstring& gameFolder, const std::wstring& libraryPath) override;

 private:
  const RepairReports reports_;
};

}  // namespace app
