#!/usr/bin/env bash
# Builds everything (warnings are errors) and runs every test: the format check,
# clang-tidy on the portable code, the native tests under ASan/UBSan, a short fuzzing run
# of every outside input, then the Windows tests and the launcher's own tests under
# 64-bit Wine on one virtual display, then the release checks (two clean i686 builds compared byte for byte, a signed copy
# verified), then the release executable itself under 32-bit Wine (natively or emulated,
# whichever the machine can). Exits non-zero when anything fails.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"

"$REPO_DIR/scripts/build.sh" native win64

status=0
echo "== format"
"$REPO_DIR/scripts/check-format.sh" || status=1

echo "== clang-tidy (portable code)"
"$REPO_DIR/scripts/check-tidy.sh" "$BUILD_ROOT/native" || status=1

echo "== native tests (ASan/UBSan)"
ctest --test-dir "$BUILD_ROOT/native" --output-on-failure --no-tests=error -j2 || status=1

echo "== fuzzing (libFuzzer, 10 s per target)"
{ "$REPO_DIR/scripts/fuzz.sh" build && "$REPO_DIR/scripts/fuzz.sh" ci; } || status=1

echo "== Windows tests under Wine"
"$REPO_DIR/scripts/with-wine-session.sh" \
  ctest --test-dir "$BUILD_ROOT/win64" --output-on-failure --no-tests=error || status=1

echo "== release checks (i686)"
rm -rf "$BUILD_ROOT/release"
"$REPO_DIR/tests/release/check_release.sh" "$BUILD_ROOT/release" || status=1

echo "== the i686 release executable under 32-bit Wine"
if [ -f "$BUILD_ROOT/release/MarvaneLauncher.exe" ]; then
  "$REPO_DIR/tests/wine/run_i686.sh" "$BUILD_ROOT/release/MarvaneLauncher.exe" || status=1
else
  echo "FAIL: no release executable to run (the release build failed)"
  status=1
fi

if [ $status -eq 0 ]; then echo "ALL TESTS PASSED"; else echo "SOME TESTS FAILED"; fi
exit $status
