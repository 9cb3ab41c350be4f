#!/usr/bin/env bash
# Runs the 32-bit launcher under 32-bit Wine, the way this machine can run 32-bit code
# (natively or under QEMU; scripts/wine-i686.sh sets that up and tells which). The same
# runs happen in both modes:
#
#   tests/wine/run_i686.sh suite
#       the Windows test suite of an i686 test build (build/win32-tests, built here), but
#       for the whole-launcher modules the release run plays; emulated, only the tests of
#       the extraction library (what differs between 32 and 64 bits)
#   tests/wine/run_i686.sh release path/to/MarvaneLauncher.exe   (the i686 release build)
#       on the release executable: the i686 checks (test_i686_launcher: drawing like the
#       x86_64 build, a second copy, the settings, download and unpacking through the
#       embedded 32-bit library, the close) and the package catalogue's tests
#       (test_package_catalogue: room, checks and repair through the 32-bit library): the
#       shipped executable's own journey, what differs from the 64-bit build
#   tests/wine/run_i686.sh all path/to/MarvaneLauncher.exe        both
#
# The tools the tests drive the launcher with (winmsg, the stand-in game) and the
# reference drawing come from the x86_64 test build in $BUILD_ROOT/win64, which must be
# built. The 32-bit runs use a prefix of their own, made after 32-bit Wine is installed.
# Prints how long the runs took and, last, the mode and what ran in it (also appended to
# the file $I686_SUMMARY when set); exits non-zero when anything fails.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"
log() { printf '[i686] %s\n' "$*"; }

usage() {
  echo "usage: $0 suite | release path/to/MarvaneLauncher.exe | all path/to/MarvaneLauncher.exe" >&2
  exit 2
}
phase="${1:-}"
exe=
case "$phase" in
  suite) [ $# -eq 1 ] || usage ;;
  release | all)
    { [ $# -eq 2 ] && [ -f "$2" ]; } || usage
    exe="$(readlink -f "$2")"
    ;;
  *) usage ;;
esac
if [ ! -f "$BUILD_ROOT/win64/CTestTestfile.cmake" ]; then
  log "FAIL: no x86_64 test build in $BUILD_ROOT/win64 (scripts/build.sh win64)"
  exit 1
fi

mode="$("$REPO_DIR/scripts/wine-i686.sh")"
log "32-bit programs run $mode on this machine"
export LAUNCHER_WINEPREFIX="${LAUNCHER_I686_WINEPREFIX:-$HOME/.cache/quav-launcher/wineprefix-i686}"
# The pace of the 32-bit Wine, measured once for every session below: each wait of the
# tests scales its limit by it (several times under emulation).
if [ -z "${LAUNCHER_WAIT_SCALE:-}" ]; then
  LAUNCHER_WAIT_SCALE="$(LAUNCHER_PACE_ARCH=i686 "$REPO_DIR/scripts/with-wine-session.sh" \
    sh -c 'echo "$LAUNCHER_WAIT_SCALE"')"
  export LAUNCHER_WAIT_SCALE
fi
log "the 32-bit Wine's pace: x$LAUNCHER_WAIT_SCALE (every wait's limit is scaled by it)"

# The environment CTest gives a test of the x86_64 build, one NAME=VALUE per line.
ctest_environment() {
  ctest --test-dir "$BUILD_ROOT/win64" --show-only=json-v1 | python3 -c '
import json, sys
for test in json.load(sys.stdin)["tests"]:
    if test["name"] == sys.argv[1]:
        for prop in test.get("properties", []):
            if prop["name"] == "ENVIRONMENT":
                print("\n".join(prop["value"]))
        break
else:
    sys.exit("no test named " + sys.argv[1])
' "$1"
}

# Runs Python tests of tests/wine (a module, or module.Class.test names: the rest of the
# arguments) with the environment of the x86_64 build's test `$1`, the launcher replaced
# by the release executable; its pictures go to a folder of their own, since the x86_64
# tests may still be writing theirs.
run_module() {
  local test_name="$1" started=$SECONDS rc=0
  shift
  local module="${1%%.*}"
  local -a env_args=()
  while IFS= read -r assignment; do env_args+=("$assignment"); done < <(ctest_environment "$test_name")
  local x64_launcher="$BUILD_ROOT/win64/app/MarvaneLauncher.exe"
  (cd "$REPO_DIR/tests/wine" &&
    env "${env_args[@]}" LAUNCHER_EXE="$exe" X64_LAUNCHER_EXE="$x64_launcher" I686_MODE="$mode" \
      ARTIFACT_DIR="$BUILD_ROOT/i686-artifacts" \
      timeout 1800 "$REPO_DIR/scripts/with-wine-session.sh" python3 -m unittest -v "$@") || rc=$?
  log "$module on the i686 release executable: $((SECONDS - started)) s, exit $rc"
  return $rc
}

status=0
ran=()
if [ "$phase" != release ]; then
  started=$SECONDS
  "$REPO_DIR/scripts/build.sh" win32-tests
  # The whole-launcher modules that the release run plays on the shipped executable are
  # not played a second time on the test build's launcher: it is the same code. Nor are
  # the modules of window behaviour alone (the window in front, folder names, windows
  # driven from outside, the toolkit's keys) or the whole game session (journey): plain
  # Win32 window code and the portable flow, the same for 32 and 64 bits, proven by the
  # 64-bit suite; what the session rests on in 32 bits (the channel server, the browser's
  # COM interfaces, the game's start) has its own modules here. Under emulation (several
  # times slower) only the extraction library's COM interfaces and the repair through
  # them run here.
  if [ "$mode" = emulated ]; then
    selection=(-R '^(unpack_under_wine)$')
  else
    selection=(-E '^(launch_flow_under_wine|launcher_under_wine|package_catalogue_under_wine|everyday_windows_under_wine|folder_names_under_wine|web_windows_from_outside|toolkit_keys_under_wine|journey_under_wine)$')
  fi
  "$REPO_DIR/scripts/with-wine-session.sh" \
    ctest --test-dir "$BUILD_ROOT/win32-tests" --output-on-failure --no-tests=error \
    "${selection[@]}" || status=1
  log "Windows test suite of the i686 test build: $((SECONDS - started)) s"
  if [ "$mode" = emulated ]; then
    ran+=("the Windows test suite (i686 test build: the extraction library)")
  else
    ran+=("the Windows test suite (i686 test build)")
  fi
fi
if [ "$phase" != suite ]; then
  # The shipped executable's own journey: what differs between 32 and 64 bits (drawing,
  # download, unpacking and repair through its 32-bit library, a second copy, the
  # settings, the close). The launch flow's roads and the launcher's window behaviour are
  # the same portable and Win32 code as in the 64-bit build, proven by the 64-bit suite.
  run_module launch_flow_under_wine test_i686_launcher || status=1
  # And what the shipped executable itself carries: its DLL search (no DLL planted beside
  # it is loaded), its manifest, its close.
  run_module launcher_under_wine \
    test_launcher.LauncherTest.test_dlls_planted_beside_the_launcher_are_never_loaded \
    test_launcher.LauncherTest.test_the_manifest_asks_for_per_monitor_dpi_awareness_and_long_paths \
    test_launcher.LauncherTest.test_every_close_path_ends_with_code_zero || status=1
  run_module package_catalogue_under_wine test_package_catalogue || status=1
  ran+=("test_i686_launcher, test_package_catalogue, the DLL search, manifest and close of test_launcher (release executable)")
fi
summary="32-bit mode: $mode; ran on it: $(IFS=,; echo "${ran[*]}" | sed 's/,/; /g')"
log "$summary"
[ -z "${I686_SUMMARY:-}" ] || echo "$summary" >>"$I686_SUMMARY"
exit $status
