// Which process owns the other end of a channel connection, from the system's table of
// TCP connections (on Windows, GetExtendedTcpTable with owner ids). Both ends of a
// loopback connection are rows of that table: the peer's row has the peer's address as
// its local end and the server's as its remote end. The reading of the table is the
// Windows side's (tcp_table_win32.*); the matching here is portable and tested natively.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "channel/handshake_rule.h"

namespace TamsuSdk {

/// One end of an IPv4 TCP connection, address and port in host byte order.
struct TcpEndpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

/// One row of the system's TCP table.
struct TcpConnectionRow {
  TcpEndpoint local;
  TcpEndpoint remote;
  /// The owning process; 0 where the system does not say.
  std::uint32_t ownerProcess = 0;
};

/// Who owns the connection from `peer` to `server` by `table`: unknown when no row
/// matches or the row names no process; the game when `isGameProcess` says its process
/// is one of the game's; another process otherwise.
PeerOwnerAnswer FindPeerOwner(const std::vector<TcpConnectionRow>& table, const TcpEndpoint& peer,
                              const TcpEndpoint& server,
                              const std::function<bool(std::uint32_t)>& isGameProcess);

}  // namespace TamsuSdk
