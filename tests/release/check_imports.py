#!/usr/bin/env python3
"""Checks that Windows executables start on Windows 7: their import tables name no DLL and
no function that Windows 7 lacks. Such a function must be looked up at run time
(GetProcAddress), or the system refuses to start the program at all.

    check_imports.py OBJDUMP FILE...

OBJDUMP is the MinGW objdump that reads the files (its -p output lists each imported DLL
and its functions). Prints one line per finding; exit status 1 when there is any.
"""
import subprocess
import sys

# DLLs Windows 7 does not have (the API sets and the universal C runtime came with later
# systems or updates; shcore with Windows 8.1).
DENIED_DLL_PREFIXES = ("api-ms-win-", "ext-ms-win-", "ucrtbase", "vcruntime", "shcore")

# Functions of Windows 7's own DLLs that arrived later.
DENIED_FUNCTIONS = {
    "GetSystemTimePreciseAsFileTime", "CreateFile2", "SetThreadDescription",
    "GetThreadDescription", "WaitOnAddress", "WakeByAddressSingle", "WakeByAddressAll",
    "GetDpiForWindow", "GetDpiForSystem", "GetDpiForMonitor", "GetSystemMetricsForDpi",
    "AdjustWindowRectExForDpi", "EnableNonClientDpiScaling", "SetProcessDpiAwareness",
    "SetProcessDpiAwarenessContext", "SetThreadDpiAwarenessContext",
    "GetThreadDpiAwarenessContext", "GetWindowDpiAwarenessContext",
    "AreDpiAwarenessContextsEqual", "SystemParametersInfoForDpi", "GetDpiForShellUIComponent",
    "CopyFile2", "GetOverlappedResultEx", "CreateFileMappingFromApp", "MapViewOfFileFromApp",
    "VirtualAlloc2", "MapViewOfFile3", "GetCurrentThreadStackLimits", "SetDefaultDllDirectories",
}
DENIED_FUNCTION_PREFIXES = ("PathCch", "Wof")


def imports(objdump: str, path: str):
    """(dll, function) for every imported function, as objdump -p lists them."""
    text = subprocess.run([objdump, "-p", path], check=True, capture_output=True,
                          text=True).stdout
    dll = None
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("DLL Name:"):
            dll = stripped.split(":", 1)[1].strip()
            yield dll, None
        elif dll and stripped and not stripped.startswith("vma:"):
            parts = stripped.split()
            # "<vma> <hint> <name>", or "<vma> <ordinal>" for an import by ordinal
            if len(parts) >= 3 and all(c in "0123456789abcdef" for c in parts[0].lower()):
                yield dll, parts[2]
        elif not stripped:
            dll = None


def findings(objdump: str, path: str):
    functions = 0
    for dll, function in imports(objdump, path):
        functions += function is not None
        if function is None:
            if dll.lower().startswith(DENIED_DLL_PREFIXES):
                yield f"imports {dll}, which Windows 7 lacks"
        elif function in DENIED_FUNCTIONS or function.startswith(DENIED_FUNCTION_PREFIXES):
            yield f"imports {function} from {dll}, which Windows 7 lacks"
    if functions == 0:
        # A table that cannot be read must not pass as a clean one.
        yield "no imported function found: the import table was not read"


def main(argv):
    if len(argv) < 3:
        sys.exit(__doc__)
    objdump, files = argv[1], argv[2:]
    found = 0
    for path in files:
        for finding in findings(objdump, path):
            print(f"{path}: {finding}")
            found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
