#!/usr/bin/env bash
# Benchmarks of the real launcher under 64-bit Wine, each against a reference measured in
# the same run (figures, not tests: nothing fails on them):
#
#   tools/bench/launcher_bench.sh startup [rounds=5] [--no-i686]
#       process start to the first painted download screen, against a bare window
#       program of our own (tools/bench/bare_window.cpp); target ratio <= 1.5; then the
#       same for the i686 release executable and an i686 bare window under 32-bit Wine
#   tools/bench/launcher_bench.sh package [size_mib=1024] [--i686-size-mib N=256] [--no-i686]
#       one package from the stand-in platform over loopback, first natively (`curl -o`
#       then `7zz x`, the physical reference), then under 64-bit Wine: `curl.exe -o` then
#       `7z.exe x` (built for Windows from the launcher's own curl and 7-Zip sources by
#       tools/bench/bootstrap-bench-tools.sh) and the x86_64 launcher from its start to
#       its login window; then the shipped i686 executable and the i686 tools under
#       32-bit Wine in a prefix of their own (a smaller package: emulated 32-bit code is
#       slow). For each launcher a phase table: start-up, query, download (against
#       curl.exe -o), unpacking (against 7z.exe x), clean-up, launcher copy, shortcut and
#       login window (those together against a 0.3 s budget), the whole install against
#       curl.exe + 7z.exe (speed targets: download >= 1.0, unpacking and whole install
#       >= 0.95 of the reference's, >= 0.8 of the clean download with the connection
#       dropped every 100 MiB), peak resident memory
#       (target <= 200 MiB); and the x86_64 download with the connection dropped every
#       100 MiB against its clean time
#   tools/bench/launcher_bench.sh catalogue [size_mib=1024] [--files N=10000]
#       the package's catalogue with the launcher's own code (tools/catalogue_bench): a
#       game package of N files (64 MiB blocks) from the stand-in; the catalogue read at
#       the link (time, bytes against the package), the quick check of the install (warm
#       disk), the full check against 7z.exe h (CRC-32 of the same files, target >= 0.9 of
#       its speed), and the repair of one deleted file against curl.exe -o of the whole
#       package (time and bytes)
#   tools/bench/launcher_bench.sh session [seconds=30]
#       CPU use of the hidden launcher while the stand-in game runs, against Wine's
#       notepad over the same time (target < 1 % of one core), and the time from the
#       game's exit message to the launcher's exit
#
# Needs build/win64 (scripts/build.sh win64), and for the 32-bit rows of `package` the
# release executable build/release/MarvaneLauncher.exe (LAUNCHER_I686_EXE names another).
# LAUNCHER_BUILD_DIR reads the builds from another tree; the figures' files stay in this
# tree's build/bench (BENCH_DIR moves them).
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"
readonly BUILD="$BUILD_ROOT/win64"
readonly BENCH_DIR="${BENCH_DIR:-$REPO_DIR/build/bench}"
mkdir -p "$BENCH_DIR"

bare="$BENCH_DIR/bare_window.exe"
bare32="$BENCH_DIR/bare_window32.exe"
if [ ! -f "$bare" ] || [ "$REPO_DIR/tools/bench/bare_window.cpp" -nt "$bare" ]; then
  x86_64-w64-mingw32-g++-posix -O2 -static -mwindows "$REPO_DIR/tools/bench/bare_window.cpp" -o "$bare"
fi
if [ ! -f "$bare32" ] || [ "$REPO_DIR/tools/bench/bare_window.cpp" -nt "$bare32" ]; then
  i686-w64-mingw32-g++-posix -O2 -static -mwindows "$REPO_DIR/tools/bench/bare_window.cpp" -o "$bare32"
fi
export BARE_WINDOW_I686_EXE="$bare32"

export LAUNCHER_EXE="$BUILD/app/MarvaneLauncher.exe" WINMSG_EXE="$BUILD/tools/winmsg/winmsg.exe"
export GAME_EXE="$BUILD/tools/fake_game/Game.exe" BARE_WINDOW_EXE="$bare" BENCH_DIR
export GAME_VERSION="$(sed -n 's/^FAKE_GAME_VERSION:STRING=//p' "$BUILD/CMakeCache.txt")"
export LAUNCHER_API_PORT="$(sed -n 's/^LAUNCHER_API_BASE_URL:STRING=.*:\([0-9]*\)$/\1/p' "$BUILD/CMakeCache.txt")"
export CATALOGUE_BENCH_EXE="$BUILD/tools/catalogue_bench/catalogue_bench.exe"
export LAUNCHER_7ZXA_DLL="$(sed -n 's/^LAUNCHER_DEPS_PREFIX:[A-Z]*=//p' "$BUILD/CMakeCache.txt")/bin/7zxa.dll"
if [ "${1:-}" = package ] || [ "${1:-}" = catalogue ]; then
  # The reference tools (built once, then found in the cache).
  BENCH_TOOLS_X86_64="$("$REPO_DIR/tools/bench/bootstrap-bench-tools.sh" x86_64-w64-mingw32 | tail -n 1)"
  export BENCH_TOOLS_X86_64
fi
if [ "${1:-}" = package ] || [ "${1:-}" = startup ]; then
  if [[ " $* " != *" --no-i686 "* ]]; then
    export I686_LAUNCHER_EXE="${LAUNCHER_I686_EXE:-$BUILD_ROOT/release/MarvaneLauncher.exe}"
    [ -f "$I686_LAUNCHER_EXE" ] || { echo "no i686 release executable at $I686_LAUNCHER_EXE" >&2; exit 1; }
    if [ "$1" = package ]; then
      BENCH_TOOLS_I686="$("$REPO_DIR/tools/bench/bootstrap-bench-tools.sh" i686-w64-mingw32 | tail -n 1)"
      export BENCH_TOOLS_I686
    fi
    # As tests/wine/run_i686.sh: 32-bit Wine set up (native or emulated), a WoW64 prefix
    # of its own.
    I686_MODE="$("$REPO_DIR/scripts/wine-i686.sh")"
    export I686_MODE
    I686_WINEPREFIX="$(LAUNCHER_WINEPREFIX="${LAUNCHER_I686_WINEPREFIX:-$HOME/.cache/quav-launcher/wineprefix-i686}" \
                       "$REPO_DIR/scripts/wine-prefix.sh" | tail -n 1)"
    export I686_WINEPREFIX
  fi
fi

# In a network of its own: the stand-in platform takes the launcher's fixed port 18080,
# which a test run beside the benchmark may hold.
exec "$REPO_DIR/scripts/with-own-network.sh" "$REPO_DIR/scripts/with-wine-session.sh" \
  python3 "$REPO_DIR/tools/bench/launcher_bench.py" "$@"
