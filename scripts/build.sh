#!/usr/bin/env bash
# Configures and builds one or more targets of the launcher, after making sure the
# machine has its packages and the target's dependency prefix.
#
#   scripts/build.sh [native|win64|win32|win32-tests ...]  (default: native win64 win32)
#
#   native       portable libraries and their tests, ASan/UBSan    -> build/native
#   win64        x86_64 Windows build: launcher, tests, tools      -> build/win64
#   win32        i686 Windows release build: the shipped launcher  -> build/win32
#   win32-tests  i686 Windows build with the tests, run under 32-bit
#                Wine by tests/wine/run_i686.sh suite             -> build/win32-tests
#
# Extra CMake options (e.g. -DLAUNCHER_API_BASE_URL=...) can be passed in CMAKE_ARGS.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"

targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(native win64 win32)

"$REPO_DIR/scripts/install-packages.sh"
# shellcheck source=scripts/compiler-cache.sh
. "$REPO_DIR/scripts/compiler-cache.sh"

for target in "${targets[@]}"; do
  case "$target" in
    native) triple=native; toolchain=; build_type=Debug ;;
    win64) triple=x86_64-w64-mingw32; toolchain=$REPO_DIR/cmake/toolchain-mingw-x86_64.cmake; build_type=RelWithDebInfo ;;
    win32) triple=i686-w64-mingw32; toolchain=$REPO_DIR/cmake/toolchain-mingw-i686.cmake; build_type=Release ;;
    win32-tests) triple=i686-w64-mingw32; toolchain=$REPO_DIR/cmake/toolchain-mingw-i686.cmake; build_type=RelWithDebInfo ;;
    *) echo "unknown target: $target" >&2; exit 2 ;;
  esac
  prefix="$("$REPO_DIR/scripts/bootstrap-deps.sh" "$triple" | tail -n 1)"
  dir="$BUILD_ROOT/$target"
  args=(-G Ninja -S "$REPO_DIR" -B "$dir" -DCMAKE_BUILD_TYPE="$build_type"
        -DLAUNCHER_DEPS_PREFIX="$prefix" -DLAUNCHER_WERROR=ON "${CACHE_LAUNCHER_ARGS[@]}")
  [ -z "$toolchain" ] || args+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  # The shipped i686 build has no tests in it; the release executable itself is tested
  # by tests/wine/run_i686.sh.
  [ "$target" != win32 ] || args+=(-DBUILD_TESTING=OFF)
  # The test builds let outside tests play the web pages' part (no HTML engine runs
  # under Wine); the shipped build never accepts such calls.
  case "$target" in win64|win32-tests) args+=(-DLAUNCHER_BRIDGE_TEST_HOOK=ON) ;; esac
  # shellcheck disable=SC2086
  cmake "${args[@]}" ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$dir" -j2
done
