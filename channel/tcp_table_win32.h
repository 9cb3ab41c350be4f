// The system's table of IPv4 TCP connections with the process that owns each end
// (GetExtendedTcpTable), for telling which process dialled the game channel.
#pragma once

#include <string>
#include <vector>

#include "channel/peer_owner.h"
#include "platform/text_encoding.h"

namespace TamsuSdk {

/// Reads every IPv4 TCP connection with its owner. False, with the reason in *error,
/// when the system cannot give the table (the library or its function missing, a call
/// that failed).
bool ReadTcpTable(std::vector<TcpConnectionRow>* rows, platform::AnsiText* error);

}  // namespace TamsuSdk
