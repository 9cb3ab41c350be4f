// The package query's request: which client package of the game is current.
#pragma once

#include <string>

#include "sdk/base_pc_request.h"

namespace TamsuSdk {

/// Asks for the game's package links and version; its one parameter is `game_id`.
class GetBrisolGamePackRequest : public BasePcRequest {
 public:
  GetBrisolGamePackRequest();
  std::string getApiPath() const override;
};

}  // namespace TamsuSdk
