#!/usr/bin/env python3
"""Prints the pace of the Wine under test in the current Wine session: how many times
slower than the quiet reference machine it runs (at least 1), the factor every wait of the
Wine tests scales its limit by (LAUNCHER_WAIT_SCALE).

    measure_pace.py [x86_64|i686]

i686 measures the 32-bit cmd.exe (natively or emulated, as this machine runs 32-bit
code); the default, the 64-bit one.
"""
import sys

import wine_harness as wh

CMD = {"x86_64": "cmd.exe", "i686": "C:\\windows\\syswow64\\cmd.exe"}


def main():
    arch = sys.argv[1] if len(sys.argv) > 1 else "x86_64"
    if arch not in CMD:
        sys.exit(__doc__)
    pace = wh.measure_pace(CMD[arch])
    print(f"{pace:.2f}")
    print(f"[pace] {arch} Wine runs at x{pace:.2f} the quiet reference: every wait's limit "
          f"is scaled by it", file=sys.stderr)


if __name__ == "__main__":
    main()
