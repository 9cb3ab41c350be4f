// Where the launcher's DLLs come from. Windows looks for a DLL that is not one of its known
// DLLs in the program's own folder first; the launcher is first run from the player's
// Downloads folder, where a web page can drop a file named like a system DLL. So the
// search is restricted to the system folder before anything loads such a DLL (the
// imports that are not known DLLs are delay-loaded: cmake/DelayLoad.cmake), and the DLLs
// the launcher loads itself are loaded by their full path in the system folder.
#pragma once

#include <windows.h>

namespace platform {

/// From here on, a DLL named without a path is looked for in the system folder only
/// (SetDefaultDllDirectories, looked up at run time: Windows 7 without its 2011 update
/// lacks it; there the current folder at least leaves the search). Once per process;
/// says on the debugger output when the system cannot restrict the search. Runs by itself
/// before the program's static constructors, and may be called again at any time.
void RestrictDllSearchToSystem();

/// Loads the system DLL `name` ("shcore.dll") by its full path in the system folder; null
/// when it is not there (shcore.dll on Windows 7). The module stays loaded for the process.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace platform
