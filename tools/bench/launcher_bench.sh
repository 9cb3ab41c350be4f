#!/usr/bin/env bash
# Benchmarks of the real launcher under 64-bit Wine, each against a reference measured in
# the same run (figures, not tests: nothing fails on them):
#
#   tools/bench/launcher_bench.sh startup [rounds=5]
#       process start to the first painted download screen, against a bare window
#       program of our own (tools/bench/bare_window.cpp); target ratio <= 1.5
#   tools/bench/launcher_bench.sh package [size_mib=1024]
#       a package from the stand-in platform over loopback, launcher start to the login
#       window, against `curl -o` followed by native `7zz x`; throughput ratio (target
#       >= 0.9) and the launcher's peak resident memory (target <= 200 MiB)
#   tools/bench/launcher_bench.sh session [seconds=30]
#       CPU use of the hidden launcher while the stand-in game runs, against Wine's
#       notepad over the same time (target < 1 % of one core), and the time from the
#       game's exit message to the launcher's exit
#
# Needs build/win64 (scripts/build.sh win64).
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"
readonly BUILD="$BUILD_ROOT/win64"
readonly BENCH_DIR="${BENCH_DIR:-$BUILD_ROOT/bench}"
mkdir -p "$BENCH_DIR"

bare="$BENCH_DIR/bare_window.exe"
if [ ! -f "$bare" ] || [ "$REPO_DIR/tools/bench/bare_window.cpp" -nt "$bare" ]; then
  x86_64-w64-mingw32-g++-posix -O2 -static -mwindows "$REPO_DIR/tools/bench/bare_window.cpp" -o "$bare"
fi

export LAUNCHER_EXE="$BUILD/app/MarvaneLauncher.exe" WINMSG_EXE="$BUILD/tools/winmsg/winmsg.exe"
export GAME_EXE="$BUILD/tools/fake_game/Game.exe" BARE_WINDOW_EXE="$bare" BENCH_DIR
export GAME_VERSION="$(sed -n 's/^FAKE_GAME_VERSION:STRING=//p' "$BUILD/CMakeCache.txt")"
export LAUNCHER_API_PORT="$(sed -n 's/^LAUNCHER_API_BASE_URL:STRING=.*:\([0-9]*\)$/\1/p' "$BUILD/CMakeCache.txt")"
exec "$REPO_DIR/scripts/with-wine-session.sh" \
  python3 "$REPO_DIR/tools/bench/launcher_bench.py" "$@"
