// The process-wide locale the extraction switches to before it unpacks.
#pragma once

#include <string>

namespace unpack {

/// Makes the named locale the global C++ locale (and, being named, the C runtime's) for
/// every category. When the runtime does not know the name, the locale stays as it was,
/// a line goes to the debugger output and false is returned: the extraction layer uses
/// wide system calls for every path and does not need the locale to work.
bool TrySetProcessLocale(const std::string& name);

}  // namespace unpack
