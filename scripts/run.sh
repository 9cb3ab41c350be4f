#!/usr/bin/env bash
# Builds the launcher (x86_64, runs at native speed under 64-bit Wine) and runs it.
#
# With DISPLAY set, the launcher opens on that display and runs until you close it; its
# debugger output is shown on the terminal. Without DISPLAY it runs on a virtual display:
# after a few seconds a screenshot is saved to build/artifacts/launcher.png and the
# launcher is closed again (set LAUNCHER_RUN_SECONDS to keep it longer).
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"

"$REPO_DIR/scripts/build.sh" win64
readonly EXE="$BUILD_ROOT/win64/app/MarvaneLauncher.exe"
readonly WINMSG="$BUILD_ROOT/win64/tools/winmsg/winmsg.exe"

# Debugger lines, decoded from Wine's trace (code page 936 -> UTF-8).
show_diagnostics() {
  python3 -c '
import sys
sys.path.insert(0, sys.argv[1])
import wine_harness
for line in sys.stdin.buffer:
    for text in wine_harness.parse_debug_strings(line):
        print("[debug]", text.decode("gbk", "replace"), flush=True)
' "$REPO_DIR/tests/wine"
}

if [ -n "${DISPLAY:-}" ]; then
  WINEDEBUG=warn+debugstr "$REPO_DIR/scripts/wine-run.sh" "$EXE" 2> >(show_diagnostics)
  exit $?
fi

mkdir -p "$BUILD_ROOT/artifacts"
export EXE WINMSG SHOT="$BUILD_ROOT/artifacts/launcher.png" SECONDS_SHOWN="${LAUNCHER_RUN_SECONDS:-5}"
export -f show_diagnostics
export REPO_DIR
"$REPO_DIR/scripts/with-wine-session.sh" bash -c '
  set -euo pipefail
  wine=/usr/lib/wine/wine64
  LC_ALL=zh_CN.UTF-8 WINEDEBUG=warn+debugstr "$wine" "$EXE" 2> >(show_diagnostics) &
  launcher=$!
  WINEDEBUG=-all "$wine" "$WINMSG" wait QuavGameLauncherBrisol 30000
  sleep "$SECONDS_SHOWN"
  import -window root "$SHOT"
  echo "screenshot of the virtual display: $SHOT"
  WINEDEBUG=-all "$wine" "$WINMSG" close QuavGameLauncherBrisol
  wait "$launcher"
  echo "launcher exited with code $?"
'
