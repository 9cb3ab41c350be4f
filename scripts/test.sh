#!/usr/bin/env bash
# Builds everything (warnings are errors) and runs every test: the release checks (two
# clean i686 builds compared byte for byte, a signed copy verified), the format check,
# clang-tidy on the launcher's code of both builds, the native tests under ASan/UBSan, a
# short fuzzing run of every outside input, the Windows tests and the launcher's own tests
# under 64-bit Wine on one virtual display, and the 32-bit runs under 32-bit Wine
# (natively or emulated, whichever the machine can): the Windows suite of an i686 test
# build, and the launch-flow, launcher, package-catalogue and i686 tests on the release
# executable.
#
# The two 32-bit runs go on in the background, each in a network namespace of its own (so
# their stand-in platforms and game channels keep the product's fixed ports to
# themselves) and a Wine prefix of its own: like the 64-bit Wine tests, they spend most of
# their time waiting for windows, lines and processes, even emulated, so the three share
# the machine well. Their output follows the rest at the end.
# Exits non-zero when anything fails.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"

# Each section's heading says how long the run has taken so far.
section() { printf '== %s (%d:%02d)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }

section "builds (native, win64)"
"$REPO_DIR/scripts/build.sh" native win64

status=0
release_exe="$BUILD_ROOT/release/MarvaneLauncher.exe"
rm -rf "$BUILD_ROOT/release"
i686_suite= i686_release=
# However this script ends, the background runs do not outlive it.
stop_background() {
  local job
  for job in $i686_suite $i686_release; do kill "$job" 2>/dev/null || true; done
}
trap stop_background EXIT

# Set up here, in this network: a fresh machine installs 32-bit Wine and fetches the
# 32-bit dependencies' sources from the archive.
"$REPO_DIR/scripts/wine-i686.sh" >/dev/null
"$REPO_DIR/scripts/bootstrap-deps.sh" i686-w64-mingw32 >/dev/null
i686_summary="$BUILD_ROOT/i686-summary.txt"
rm -f "$i686_summary"

section "32-bit Windows suite under 32-bit Wine: started in the background"
I686_SUMMARY="$i686_summary" "$REPO_DIR/scripts/with-own-network.sh" \
  "$REPO_DIR/tests/wine/run_i686.sh" suite >"$BUILD_ROOT/i686-suite.log" 2>&1 &
i686_suite=$!

section "release checks (i686)"
"$REPO_DIR/tests/release/check_release.sh" "$BUILD_ROOT/release" || status=1

section "32-bit tests of the release executable: started in the background"
if [ -f "$release_exe" ]; then
  # A prefix of their own: each Wine session ends every program of its prefix.
  LAUNCHER_I686_WINEPREFIX="${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}/wineprefix-i686-release" \
    I686_SUMMARY="$i686_summary" "$REPO_DIR/scripts/with-own-network.sh" \
    "$REPO_DIR/tests/wine/run_i686.sh" release "$release_exe" >"$BUILD_ROOT/i686-release.log" 2>&1 &
  i686_release=$!
else
  echo "FAIL: no release executable to run (the release build failed)"
  status=1
fi

section "format"
"$REPO_DIR/scripts/check-format.sh" || status=1

section "clang-tidy (portable code, then the Windows-only code)"
"$REPO_DIR/scripts/check-tidy.sh" --build-root "$BUILD_ROOT" || status=1

section "native tests (ASan/UBSan)"
ctest --test-dir "$BUILD_ROOT/native" --output-on-failure --no-tests=error -j2 || status=1

section "fuzzing (libFuzzer, 10 s per target)"
{ "$REPO_DIR/scripts/fuzz.sh" build && "$REPO_DIR/scripts/fuzz.sh" ci; } || status=1

section "Windows tests under Wine"
"$REPO_DIR/scripts/with-wine-session.sh" \
  ctest --test-dir "$BUILD_ROOT/win64" --output-on-failure --no-tests=error || status=1

section "32-bit runs under 32-bit Wine (waiting for the background runs)"
wait "$i686_suite" || status=1
cat "$BUILD_ROOT/i686-suite.log"
if [ -n "$i686_release" ]; then
  wait "$i686_release" || status=1
  cat "$BUILD_ROOT/i686-release.log"
fi
i686_suite= i686_release=

section "summary"
echo "32-bit runs: $(paste -sd ' ' "$i686_summary" 2>/dev/null || echo "none finished")"
if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
