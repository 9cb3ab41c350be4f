#!/usr/bin/env python3
"""Checks which DLLs a Windows executable imports directly and which it delay-loads.

Windows resolves a program's direct imports before any of its code runs, and looks for
a DLL that is not one of its known DLLs in the program's own folder first: a launcher run
from a Downloads folder would load a "version.dll" a web page dropped there. So every
direct import must be a known DLL (Windows 7's list, the oldest system the launcher
serves), and the others must be delay-loaded: loaded at their first call, after the
launcher restricted the search to the system folder.

    check_dll_search.py EXE

Prints the two lists; exit status 1 when a direct import is not a known DLL, or when no
delay-loaded DLL is found (a table that cannot be read must not pass as a clean one).
"""
import struct
import sys

# HKLM\\System\\CurrentControlSet\\Control\\Session Manager\\KnownDLLs of Windows 7 (SP1), and
# the two the loader maps before any search.
KNOWN_DLLS = {
    "advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
    "imm32.dll", "kernel32.dll", "lpk.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll",
    "nsi.dll", "ole32.dll", "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll",
    "setupapi.dll", "shell32.dll", "shlwapi.dll", "urlmon.dll", "user32.dll", "usp10.dll",
    "wininet.dll", "wldap32.dll", "ws2_32.dll", "ntdll.dll", "kernelbase.dll",
}


class PeFile:
    def __init__(self, data: bytes):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE file")
        sections, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
        optional = pe + 24
        magic = struct.unpack_from("<H", data, optional)[0]
        directories = optional + (96 if magic == 0x10B else 112)
        self.directories = [struct.unpack_from("<II", data, directories + 8 * i)
                            for i in range(16)]
        self.sections = []
        table = optional + optional_size
        for i in range(sections):
            size, address, raw_size, raw = struct.unpack_from("<IIII", data, table + 40 * i + 8)
            self.sections.append((address, max(size, raw_size), raw))

    def offset(self, rva: int) -> int:
        for address, size, raw in self.sections:
            if address <= rva < address + size:
                return raw + rva - address
        raise ValueError(f"RVA {rva:#x} lies in no section")

    def text(self, rva: int) -> str:
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("ascii")

    def delay_load_descriptors(self):
        """The DLL names of the delay-load descriptors. GNU ld leaves the header's delay
        import directory empty, so the descriptors are found where they lie: 32-byte records
        (IMAGE_DELAYLOAD_DESCRIPTOR) whose attributes say RVAs (1) and whose name, module
        handle, address table and name table addresses all lie in the file's sections."""
        names = []
        data = self.data
        for at in range(0, len(data) - 32, 4):
            if data[at] != 1 or data[at + 1:at + 4] != b"\0\0\0":
                continue
            fields = struct.unpack_from("<8I", data, at)
            try:
                name = self.text(fields[1])
                for rva in fields[2:5]:
                    self.offset(rva)
            except (ValueError, UnicodeDecodeError):
                continue
            if name.lower().endswith(".dll") and name not in names:
                names.append(name)
        return names

    def dll_names(self, directory: int, entry_size: int, name_field: int):
        rva, size = self.directories[directory]
        names = []
        if not rva:
            return names
        at = self.offset(rva)
        while True:
            entry = self.data[at:at + entry_size]
            if len(entry) < entry_size or not any(entry):
                break
            names.append(self.text(struct.unpack_from("<I", entry, name_field)[0]))
            at += entry_size
        return names


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    pe = PeFile(open(argv[1], "rb").read())
    direct = pe.dll_names(1, 20, 12)      # IMAGE_IMPORT_DESCRIPTOR: Name at 12
    delayed = pe.dll_names(13, 32, 4) or pe.delay_load_descriptors()
    print(f"{argv[1]}: imports directly: {', '.join(direct)}")
    print(f"{argv[1]}: delay-loads: {', '.join(delayed) or 'nothing'}")
    status = 0
    for name in direct:
        if name.lower() not in KNOWN_DLLS:
            print(f"{argv[1]}: imports {name} directly: not a known DLL, it would be looked for "
                  "in the program's folder first")
            status = 1
    if not delayed:
        print(f"{argv[1]}: no delay-loaded DLL found: the table was not read")
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
