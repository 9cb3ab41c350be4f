#!/usr/bin/env bash
# Runs a Windows program under 64-bit Wine in the project's prefix and exits with the
# program's exit code.
#
#   scripts/wine-run.sh program.exe [args...]
#
# The program runs in the Chinese locale (ANSI code page 936), as on the Windows the launcher
# targets. WINEDEBUG is kept from the caller (default: -all).
#
# With DISPLAY set, the program simply runs on that display and the caller owns the Wine
# session. Without DISPLAY this script owns it: it starts its own Xvfb, and when the program
# ends it stops Wine (wineserver -k) before Xvfb, as Wine's helper processes can hang once
# their display is gone. Such runs take a lock on the prefix's session so that one run's
# wineserver -k never ends another's program; they therefore run one at a time.
set -euo pipefail

readonly SCRIPT_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)"
readonly WINE64=/usr/lib/wine/wine64
readonly WINESERVER=/usr/lib/wine/wineserver

if [ $# -lt 1 ]; then
  echo "usage: $0 program.exe [args...]" >&2
  exit 2
fi

log() { printf '[wine-run] %s\n' "$*" >&2; }

WINEPREFIX="$("$SCRIPT_DIR/wine-prefix.sh")"
export WINEPREFIX
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
export WINEDEBUG="${WINEDEBUG:--all}"

if [ -n "${DISPLAY:-}" ]; then
  # Wine's background services, when this run starts them, inherit the program's output
  # handles and outlive it; a caller that reads the output to its end (CTest) would wait
  # for them forever. So the output goes through files that are copied out afterwards.
  out_dir="$(mktemp -d)"
  trap 'rm -rf "$out_dir"' EXIT
  status=0
  env LC_ALL=zh_CN.UTF-8 "$WINE64" "$@" >"$out_dir/out" 2>"$out_dir/err" </dev/null || status=$?
  cat "$out_dir/out"
  cat "$out_dir/err" >&2
  exit "$status"
fi

# True when a wineserver serves this prefix. Wine names a server's directory after the
# prefix's device and inode numbers, and the server runs inside that directory.
wineserver_running() {
  local dev ino id pid
  read -r dev ino < <(stat -L -c '%d %i' "$WINEPREFIX")
  id="$(printf 'server-%x-%x' "$dev" "$ino")"
  for pid in $(pgrep -x 'wineserver(64)?' || true); do
    if [ "$(basename "$(readlink "/proc/$pid/cwd" 2>/dev/null)")" = "$id" ]; then
      return 0
    fi
  done
  return 1
}

exec {lock_fd}>"$WINEPREFIX.session.lock"
if ! flock -n "$lock_fd"; then
  log "waiting for another Wine session on $WINEPREFIX"
  flock "$lock_fd"
fi

tmp="$(mktemp -d)"
xvfb_pid=
wine_pid=
own_wineserver=1
cleanup() {
  if [ -n "$wine_pid" ] && [ "$own_wineserver" = 1 ]; then
    "$WINESERVER" -k {lock_fd}>&- 2>/dev/null || true
    "$WINESERVER" -w {lock_fd}>&- 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Xvfb picks a free display itself and writes its number once it accepts clients.
mkfifo "$tmp/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
  3>"$tmp/displayfd" {lock_fd}>&- </dev/null >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
if ! read -r -t 20 display_number <"$tmp/displayfd" || [ -z "$display_number" ]; then
  cat "$tmp/xvfb.log" >&2
  log "error: Xvfb did not start"
  exit 1
fi
export DISPLAY=":$display_number"

# A wineserver already serving the prefix belongs to a session this script does not own
# (a caller with its own DISPLAY): leave it alone afterwards.
if wineserver_running; then
  own_wineserver=0
fi

# Started in the background so that a signal reaches the traps at once; stdin stays the
# caller's.
env LC_ALL=zh_CN.UTF-8 "$WINE64" "$@" {lock_fd}>&- <&0 &
wine_pid=$!
rc=0
wait "$wine_pid" || rc=$?
exit "$rc"
