#!/usr/bin/env bash
# Makes a release of the launcher: the i686 executable players download, built from a
# clean tree in a fresh build folder, into dist/ with its SHA-256 beside it.
#
#   scripts/release.sh                         unsigned
#   RELEASE_CERT=chain.pem RELEASE_KEY=key.pem [RELEASE_KEY_PASS=...]
#     [RELEASE_TIMESTAMP_URL=http://timestamp.example] scripts/release.sh
#                                              Authenticode-signed with that certificate,
#                                              the extraction library it embeds as well,
#                                              both time-stamped by that RFC 3161 server
#
# Output: $RELEASE_DIST_DIR (default dist/) holds MarvaneLauncher.exe and
# MarvaneLauncher.exe.sha256. The version is the CMake project version (also in the
# executable's version resource). The build is reproducible: the same commit gives the
# same unsigned executable byte for byte, whatever the build folder.
#
# Deployment constants (addresses, ids, keys) come from CMAKE_ARGS, e.g.
#   CMAKE_ARGS="-DLAUNCHER_API_BASE_URL=https://api.example -DLAUNCHER_SIGN_KEY=..."
# Certificates and keys are given at release time and never committed.
# RELEASE_ALLOW_DIRTY=1 builds from a tree with uncommitted changes (for tests only);
# RELEASE_BUILD_DIR builds in that folder (kept) instead of a fresh temporary one.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly DIST_DIR="${RELEASE_DIST_DIR:-$REPO_DIR/dist}"
readonly TOOLCHAIN="$REPO_DIR/cmake/toolchain-mingw-i686.cmake"

log() { printf '[release] %s\n' "$*" >&2; }
die() { log "$*"; exit 1; }

if [ "${RELEASE_ALLOW_DIRTY:-0}" != 1 ] && [ -n "$(git -C "$REPO_DIR" status --porcelain)" ]; then
  die "the tree has uncommitted changes; commit them first"
fi
version="$(sed -n 's/^project(QuavLauncher VERSION \([0-9.]*\).*/\1/p' "$REPO_DIR/CMakeLists.txt")"
[ -n "$version" ] || die "no project version in CMakeLists.txt"

"$REPO_DIR/scripts/install-packages.sh"
prefix="$("$REPO_DIR/scripts/bootstrap-deps.sh" i686-w64-mingw32 | tail -n 1)"

if [ -n "${RELEASE_BUILD_DIR:-}" ]; then
  # The caller's build folder, kept: the release check builds its signed release in the
  # folder of its first, so only what signing changes (the embedded library, the link)
  # is built again.
  build="$RELEASE_BUILD_DIR"
  mkdir -p "$build"
else
  build="$(mktemp -d "${TMPDIR:-/tmp}/launcher-release.XXXXXX")"
  trap 'rm -rf "$build"' EXIT
fi

signing=
if [ -n "${RELEASE_CERT:-}" ] || [ -n "${RELEASE_KEY:-}" ]; then
  [ -f "${RELEASE_CERT:-}" ] && [ -f "${RELEASE_KEY:-}" ] \
    || die "RELEASE_CERT and RELEASE_KEY must both name files"
  signing=1
fi
sign() {  # in out
  local stamp=()
  [ -z "${RELEASE_TIMESTAMP_URL:-}" ] || stamp=(-t "$RELEASE_TIMESTAMP_URL")
  "$REPO_DIR/scripts/sign.sh" "${stamp[@]}" "$1" "$2" "$RELEASE_CERT" "$RELEASE_KEY" \
    ${RELEASE_KEY_PASS:+"$RELEASE_KEY_PASS"}
}
embedded=()
if [ -n "$signing" ]; then
  # The extraction library the launcher writes and loads at run time: signed before it is
  # embedded, or Smart App Control and application control policies refuse to load it.
  mkdir -p "$build/signed"
  sign "$prefix/bin/7zxa.dll" "$build/signed/7zxa.dll"
  embedded=(-DLAUNCHER_SIGNED_7ZXA_DLL="$build/signed/7zxa.dll")
fi

log "building $version in $build"
# shellcheck disable=SC2086
cmake -G Ninja -S "$REPO_DIR" -B "$build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DLAUNCHER_DEPS_PREFIX="$prefix" -DBUILD_TESTING=OFF \
  -DLAUNCHER_WERROR=ON "${embedded[@]}" ${CMAKE_ARGS:-} >/dev/null
# Quiet unless it fails: then the compiler's words are what matters.
if ! cmake --build "$build" --target MarvaneLauncher -j2 >"$build/build.log" 2>&1; then
  cat "$build/build.log" >&2
  die "the release build failed"
fi

mkdir -p "$DIST_DIR"
exe="$DIST_DIR/MarvaneLauncher.exe"
rm -f "$exe" "$exe.sha256"
if [ -n "$signing" ]; then
  sign "$build/app/MarvaneLauncher.exe" "$exe"
  # Kept beside the executable: the signed library as embedded, for the release check.
  cp "$build/signed/7zxa.dll" "$DIST_DIR/7zxa.signed.dll"
  log "signed with $(openssl x509 -in "$RELEASE_CERT" -noout -subject)" \
      "${RELEASE_TIMESTAMP_URL:+, time-stamped by $RELEASE_TIMESTAMP_URL}"
else
  cp "$build/app/MarvaneLauncher.exe" "$exe"
  log "unsigned (set RELEASE_CERT and RELEASE_KEY to sign)"
fi
(cd "$DIST_DIR" && sha256sum MarvaneLauncher.exe >MarvaneLauncher.exe.sha256)
log "$exe ($version): $(cut -d' ' -f1 "$exe.sha256")"
