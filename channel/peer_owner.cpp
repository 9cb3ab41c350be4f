#include "channel/peer_owner.h"

namespace TamsuSdk {
namespace {

bool SameEndpoint(const TcpEndpoint& a, const TcpEndpoint& b) {
  return a.address == b.address && a.port == b.port;
}

}  // namespace

PeerOwnerAnswer FindPeerOwner(const std::vector<TcpConnectionRow>& table, const TcpEndpoint& peer,
                              const TcpEndpoint& server,
                              const std::function<bool(std::uint32_t)>& isGameProcess) {
  PeerOwnerAnswer answer;
  for (const TcpConnectionRow& row : table) {
    if (!SameEndpoint(row.local, peer) || !SameEndpoint(row.remote, server)) continue;
    // A row that names no process (the system does not say, or an old connection of
    // the same ports waiting out its close) does not decide.
    if (row.ownerProcess == 0) continue;
    answer.process = row.ownerProcess;
    answer.owner = isGameProcess && isGameProcess(row.ownerProcess) ? PeerOwner::kGame
                                                                    : PeerOwner::kOtherProcess;
    return answer;
  }
  return answer;
}

}  // namespace TamsuSdk
