#!/usr/bin/env bash
# Runs a command inside one Wine session: the project's prefix, a persistent wineserver
# and, when no DISPLAY is set, one virtual X display for everything the command starts.
# Tears down in the safe order: Wine first, then the display. Measures the pace of the
# machine's Wine for the command's waits (LAUNCHER_WAIT_SCALE), unless already given.
#
#   scripts/with-wine-session.sh command [args...]
set -euo pipefail

readonly SCRIPT_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)"
readonly WINESERVER=/usr/lib/wine/wineserver

WINEPREFIX="$("$SCRIPT_DIR/wine-prefix.sh")"
export WINEPREFIX
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# One session per prefix at a time: a session's final wineserver -k would end the other's
# programs. scripts/wine-run.sh takes the same lock for its own sessions.
exec {lock_fd}>"$WINEPREFIX.session.lock"
flock "$lock_fd"

tmp="$(mktemp -d)"
xvfb_pid=
cleanup() {
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  mkfifo "$tmp/displayfd"
  # -noreset: settings such as the root colour survive clients coming and going.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$tmp/displayfd" {lock_fd}>&- </dev/null \
    >"$tmp/xvfb.log" 2>&1 &
  xvfb_pid=$!
  read -r -t 20 display_number <"$tmp/displayfd"
  export DISPLAY=":$display_number"
fi

# One server for the whole batch: later Wine processes start in milliseconds.
"$WINESERVER" -p {lock_fd}>&- >/dev/null 2>&1 </dev/null
# Start Wine's background services now, away from the command's output handles: started
# by a test, they would inherit its pipes and keep the test runner waiting for them.
/usr/lib/wine/wine64 cmd.exe /c exit {lock_fd}>&- >/dev/null 2>&1 </dev/null || true
# The run's pace, measured once (a caller that measured already passes it on): every wait
# of the tests scales its limit by it. LAUNCHER_PACE_ARCH=i686 measures the 32-bit Wine.
if [ -z "${LAUNCHER_WAIT_SCALE:-}" ]; then
  LAUNCHER_WAIT_SCALE="$(python3 "$SCRIPT_DIR/../tests/wine/measure_pace.py" \
    "${LAUNCHER_PACE_ARCH:-x86_64}" {lock_fd}>&- </dev/null)"
  export LAUNCHER_WAIT_SCALE
fi
"$@"
