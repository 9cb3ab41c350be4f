#include "channel/tcp_table_win32.h"

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dll_search.h"
#include "platform/system_error.h"

namespace TamsuSdk {
namespace {

using GetExtendedTcpTableFunction = DWORD(WINAPI*)(PVOID, PDWORD, BOOL, ULONG, TCP_TABLE_CLASS,
                                                   ULONG);

// iphlpapi.dll is not one of the system's known DLLs: loaded by its full path in the
// system folder, so a file of that name beside the launcher (a Downloads folder) is never
// taken. Looked up once; the library stays loaded for the life of the process, as an
// import would.
GetExtendedTcpTableFunction LookUpGetExtendedTcpTable() {
  static const GetExtendedTcpTableFunction kFunction = [] {
    HMODULE module = platform::LoadSystemLibrary(L"iphlpapi.dll");
    if (module == nullptr) return GetExtendedTcpTableFunction{nullptr};
    // The documented signature of the export (GetProcAddress's answer is untyped).
    return reinterpret_cast<GetExtendedTcpTableFunction>(
        reinterpret_cast<void*>(::GetProcAddress(module, "GetExtendedTcpTable")));
  }();
  return kFunction;
}

TcpEndpoint Endpoint(DWORD address, DWORD port) {
  // The table keeps addresses and ports in network byte order (the port in the low word).
  return TcpEndpoint{::ntohl(address), ::ntohs(static_cast<u_short>(port & 0xffff))};
}

}  // namespace

bool ReadTcpTable(std::vector<TcpConnectionRow>* rows, platform::AnsiText* error) {
  rows->clear();
  const GetExtendedTcpTableFunction getTable = LookUpGetExtendedTcpTable();
  if (getTable == nullptr) {
    if (error) *error = "the system's GetExtendedTcpTable cannot be loaded";
    return false;
  }
  constexpr std::size_t kFirstGuess = std::size_t{16} * 1024;
  std::vector<std::uint8_t> buffer(kFirstGuess);
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  // The table may grow between the call that sizes it and the one that fills it.
  for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    auto size = static_cast<DWORD>(buffer.size());
    result = getTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    if (result == ERROR_INSUFFICIENT_BUFFER) buffer.resize(size + 4096);
  }
  if (result != NO_ERROR) {
    if (error) *error = "GetExtendedTcpTable failed: " + platform::SystemErrorWithCode(result);
    return false;
  }
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  rows->reserve(table->dwNumEntries);
  for (DWORD i = 0; i < table->dwNumEntries; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    rows->push_back(TcpConnectionRow{Endpoint(row.dwLocalAddr, row.dwLocalPort),
                                     Endpoint(row.dwRemoteAddr, row.dwRemotePort),
                                     row.dwOwningPid});
  }
  return true;
}

}  // namespace TamsuSdk
