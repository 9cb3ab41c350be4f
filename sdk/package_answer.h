// The platform's answer to the package query, passed whole from the reply's reader to
// the launch flow: a new field is added here and where it is read and used, nowhere else.
#pragma once

#include <string>

namespace TamsuSdk {

struct PackageAnswer {
  std::string versionName;        // "version_name": the current game's file version
  bool updatesAllowed = false;    // "is_allow_update" read as the text "1"
  std::string packageLink;        // "package_link": the full package
  std::string updatePackageLink;  // "update_package_link": the update package
};

}  // namespace TamsuSdk
