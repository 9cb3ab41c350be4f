#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on the portable code (every source of
# the native build outside tests/), with the native build's compile commands. Exits
# non-zero on the first file with a finding; a clean run prints one line.
#
#   scripts/check-tidy.sh [build dir]   (default: build/native, made by scripts/build.sh)
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_DIR="${1:-${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}/native}"

if [ ! -f "$BUILD_DIR/compile_commands.json" ]; then
  echo "[tidy] FAIL: no compile_commands.json in $BUILD_DIR (scripts/build.sh native)" >&2
  exit 1
fi

mapfile -t sources < <(python3 - "$BUILD_DIR/compile_commands.json" "$REPO_DIR" <<'PY'
import json, os, sys
repo = os.path.realpath(sys.argv[2])
for entry in json.load(open(sys.argv[1])):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    relative = os.path.relpath(path, repo)
    if not relative.startswith(("..", "tests" + os.sep, "build")):
        print(path)
PY
)
if [ ${#sources[@]} -eq 0 ]; then
  echo "[tidy] FAIL: no portable sources in $BUILD_DIR/compile_commands.json" >&2
  exit 1
fi

# GCC's options that clang does not know are ignored; the sanitizer runtime is not needed
# to read the code.
# Its count of the dependencies' own warnings it did not show ("N warnings generated.")
# is left out.
status=0
printf '%s\n' "${sources[@]}" |
  xargs -P 2 -n 4 clang-tidy -p "$BUILD_DIR" --quiet --extra-arg=-Wno-unknown-warning-option \
    2>&1 | grep -Ev '^[0-9]+ warnings? generated\.$' || status=${PIPESTATUS[1]}
if [ "$status" -ne 0 ]; then
  echo "[tidy] FAIL: findings above"
  exit 1
fi
echo "[tidy] ${#sources[@]} portable sources clean"
