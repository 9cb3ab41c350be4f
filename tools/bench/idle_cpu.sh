#!/usr/bin/env bash
# Measures the CPU time the launcher uses while its main window sits idle, next to the
# same figure for Wine's notepad (a plain idle window), both under 64-bit Wine. The
# wineserver's share is reported too: timers and messages pass through it.
#
#   tools/bench/idle_cpu.sh [seconds]      (default 10; needs build/win64)
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"
export EXE="$BUILD_ROOT/win64/app/MarvaneLauncher.exe"
export WINMSG="$BUILD_ROOT/win64/tools/winmsg/winmsg.exe"
export SECONDS_IDLE="${1:-10}"

"$REPO_DIR/scripts/with-wine-session.sh" bash -c '
  set -euo pipefail
  wine=/usr/lib/wine/wine64
  ticks() { awk "{print \$14 + \$15}" "/proc/$1/stat"; }
  hz=$(getconf CLK_TCK)
  server=$(pgrep -n wineserver64 || pgrep -n wineserver)
  measure() {  # name, pid
    sleep 3  # let start-up settle
    local p0 s0 p1 s1
    p0=$(ticks "$2"); s0=$(ticks "$server")
    sleep "$SECONDS_IDLE"
    p1=$(ticks "$2"); s1=$(ticks "$server")
    awk -v n="$1" -v p=$((p1 - p0)) -v s=$((s1 - s0)) -v hz="$hz" -v t="$SECONDS_IDLE" \
      "BEGIN { printf \"%-22s process %6.2f s CPU (%5.2f%%)   wineserver %6.2f s (%5.2f%%)\n\", n, p/hz, 100*p/hz/t, s/hz, 100*s/hz/t }"
  }
  WINEDEBUG=-all LC_ALL=zh_CN.UTF-8 "$wine" "$EXE" & launcher=$!
  WINEDEBUG=-all "$wine" "$WINMSG" wait QuavGameLauncherBrisol 30000
  measure "launcher (layered)" "$launcher"
  WINEDEBUG=-all "$wine" "$WINMSG" close QuavGameLauncherBrisol; wait "$launcher" || true
  WINEDEBUG=-all "$wine" notepad & notepad=$!
  WINEDEBUG=-all "$wine" "$WINMSG" wait Notepad 30000
  measure "notepad (plain window)" "$notepad"
  kill "$notepad" 2>/dev/null || true
  echo "(idle for $SECONDS_IDLE s each)"
'
