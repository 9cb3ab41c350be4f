/*
 * Fills the query's game_id parameter from the launcher configuration and gives its API path.
 */
#include "sdk/get_brisol_game_pack_request.h"

#include "launcher_config.h"

namespace TamsuSdk {

GetBrisolGamePackRequest::GetBrisolGamePackRequest() { mParams["game_id"] = config::kGameId; }

std::string GetBrisolGamePackRequest::getApiPath() const {
  return "/api/Package/getBrisolGamePackage";
}

}  // namespace TamsuSdk
