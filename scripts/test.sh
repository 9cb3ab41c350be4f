#!/usr/bin/env bash
# Builds everything (warnings are errors) and runs every test: the release checks (two
# clean i686 builds compared byte for byte, a signed copy verified), the format check,
# clang-tidy on the launcher's code of both builds, the native tests under ASan/UBSan, a
# short fuzzing run of every outside input, the Windows tests and the launcher's own tests
# under 64-bit Wine, and the 32-bit runs under 32-bit Wine (natively or emulated, whichever
# the machine can): the Windows suite of an i686 test build, and the launch-flow,
# launcher, package-catalogue and i686 tests on the release executable.
#
# The Wine runs spend most of their time waiting for windows, lines and processes, so they
# go on in the background beside the foreground checks, which use the CPU: the 64-bit
# suite in two halves and the two 32-bit runs, each in a network namespace of its own (so
# their stand-in platforms and game channels keep the product's fixed ports to
# themselves), a Wine prefix and a virtual display of its own. Each measures the pace of
# its Wine at its start and scales every wait's limit by it (tests/wine/wine_harness.py).
# Their output follows the rest at the end, with each run's time.
# Exits non-zero when anything fails.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"

# Each section's heading says how long the run has taken so far; the summary lists how
# long each section and each background run took.
phase_times=()
phase_name=
phase_start=0
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
section() {
  [ -z "$phase_name" ] || phase_times+=("$(minutes $((SECONDS - phase_start)))  $phase_name")
  phase_name="$1"
  phase_start=$SECONDS
  printf '== %s (%s)\n' "$1" "$(minutes $SECONDS)"
}

section "builds (native, win64)"
"$REPO_DIR/scripts/build.sh" native win64

status=0
release_exe="$BUILD_ROOT/release/MarvaneLauncher.exe"
rm -rf "$BUILD_ROOT/release" "$BUILD_ROOT/release.failed"
readonly CACHE_DIR="${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}"
# The 64-bit suite's first half: its longest modules, about half of its time.
readonly WINE64_FIRST_HALF='^(launch_flow_under_wine|web_pages_under_wine|package_catalogue_under_wine|folder_names_under_wine|web_windows_from_outside|everyday_windows_under_wine)$'
background=()
# However this script ends, the background runs do not outlive it.
stop_background() {
  local job
  for job in "${background[@]}"; do kill "$job" 2>/dev/null || true; done
}
trap stop_background EXIT
# Starts a background run named $1 (its log: $BUILD_ROOT/$1.log) of the command that
# follows, in a network of its own; the run's time goes to the end of its log.
declare -A run_pid
start_run() {
  local name="$1"
  shift
  (
    started=$SECONDS
    rc=0
    "$REPO_DIR/scripts/with-own-network.sh" "$@" || rc=$?
    echo "[$name] $((SECONDS - started)) s, exit $rc"
    echo "$(minutes $((SECONDS - started)))  $name (in the background)" >"$BUILD_ROOT/$name.time"
    exit $rc
  ) >"$BUILD_ROOT/$name.log" 2>&1 &
  run_pid[$name]=$!
  background+=($!)
}
# Waits for the background run $1 and shows its log.
finish_run() {
  local rc=0
  wait "${run_pid[$1]}" || rc=$?
  cat "$BUILD_ROOT/$1.log"
  return $rc
}

# Set up here, in this network: a fresh machine installs 32-bit Wine and fetches the
# 32-bit dependencies' sources from the archive; the second 64-bit prefix is made.
"$REPO_DIR/scripts/wine-i686.sh" >/dev/null
"$REPO_DIR/scripts/bootstrap-deps.sh" i686-w64-mingw32 >/dev/null
LAUNCHER_WINEPREFIX="$CACHE_DIR/wineprefix64-b" "$REPO_DIR/scripts/wine-prefix.sh" >/dev/null
i686_summary="$BUILD_ROOT/i686-summary.txt"
rm -f "$i686_summary"

section "Windows tests under 64-bit Wine, in two halves, and the 32-bit Windows suite: started in the background"
start_run wine64-first "$REPO_DIR/scripts/with-wine-session.sh" \
  ctest --test-dir "$BUILD_ROOT/win64" --output-on-failure --no-tests=error -R "$WINE64_FIRST_HALF"
start_run wine64-second env LAUNCHER_WINEPREFIX="$CACHE_DIR/wineprefix64-b" \
  "$REPO_DIR/scripts/with-wine-session.sh" \
  ctest --test-dir "$BUILD_ROOT/win64" --output-on-failure --no-tests=error -E "$WINE64_FIRST_HALF"
start_run i686-suite env I686_SUMMARY="$i686_summary" "$REPO_DIR/tests/wine/run_i686.sh" suite
# The 32-bit tests of the release executable start as soon as the release check's first
# build made it (or give up when it could not), in a prefix of their own: each Wine
# session ends every program of its prefix.
start_run i686-release bash -c '
  until [ -f "$0" ] || [ -f "$1" ]; do sleep 1; done
  if [ ! -f "$0" ]; then echo "FAIL: no release executable to run: $(cat "$1")"; exit 1; fi
  shift
  exec "$@"' "$release_exe" "$BUILD_ROOT/release.failed" \
  env LAUNCHER_I686_WINEPREFIX="$CACHE_DIR/wineprefix-i686-release" \
  I686_SUMMARY="$i686_summary" "$REPO_DIR/tests/wine/run_i686.sh" release "$release_exe"

section "release checks (i686; the 32-bit tests of its executable start after the first build)"
"$REPO_DIR/tests/release/check_release.sh" "$BUILD_ROOT/release" || status=1
[ -f "$release_exe" ] || echo "the release check ended without an executable" \
  >"$BUILD_ROOT/release.failed"

section "format, layers"
"$REPO_DIR/scripts/check-format.sh" || status=1
python3 "$REPO_DIR/scripts/check-layers.py" || status=1

section "clang-tidy (portable code, then the Windows-only code)"
"$REPO_DIR/scripts/check-tidy.sh" --build-root "$BUILD_ROOT" || status=1

section "native tests (ASan/UBSan)"
ctest --test-dir "$BUILD_ROOT/native" --output-on-failure --no-tests=error -j2 || status=1

section "fuzzing (libFuzzer, 10 s per target)"
{ "$REPO_DIR/scripts/fuzz.sh" build && "$REPO_DIR/scripts/fuzz.sh" ci; } || status=1

section "Windows tests under 64-bit Wine (waiting for the background runs)"
finish_run wine64-first || status=1
finish_run wine64-second || status=1

section "32-bit runs under 32-bit Wine (waiting for the background runs)"
finish_run i686-suite || status=1
finish_run i686-release || status=1
background=()

section "summary"
echo "Times:"
for entry in "${phase_times[@]}"; do echo "  $entry"; done
for name in "${!run_pid[@]}"; do cat "$BUILD_ROOT/$name.time" 2>/dev/null | sed 's/^/  /'; done
echo "  $(minutes $SECONDS)  in all"
echo "32-bit runs: $(paste -sd ' ' "$i686_summary" 2>/dev/null || echo "none finished")"
if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
