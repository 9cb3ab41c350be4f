#!/usr/bin/env bash
# Builds the Windows reference tools of the benchmarks into a cache outside the work tree
# and prints their prefix (the tools are in <prefix>/bin):
#
#   tools/bench/bootstrap-bench-tools.sh x86_64-w64-mingw32 | i686-w64-mingw32
#
#   curl.exe  the curl command-line tool on the libcurl the launcher links: the same Debian
#             source package and version, configured as scripts/bootstrap-deps.sh configures
#             it (static, Schannel, zlib, every other optional library off);
#   7z.exe    7-Zip's standalone console (the Alone2 bundle) from the same 7-Zip source the
#             launcher's 7zxa.dll is built from, through the same MinGW rules and without
#             assembler, so it decodes with the same C code.
#
# Reference tools for tools/bench, not a part of the product. The prefix name carries a
# hash of the Debian package versions and of this script; a stamp file written last marks
# a finished prefix, so a warm call costs a few milliseconds and an interrupted build is
# redone. Only the prefix goes to stdout (as the last line); progress goes to stderr.
set -euo pipefail

readonly SCRIPT_PATH="$(readlink -f "${BASH_SOURCE[0]}")"
readonly REPO_DIR="$(cd "$(dirname "$SCRIPT_PATH")/../.." && pwd)"
readonly CACHE_DIR="${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}"
readonly STAMP_NAME=".bench-tools-complete"
readonly JOBS=2

target="${1:-}"
case "$target" in
  x86_64-w64-mingw32) arch=x86_64 rules=cmpl_gcc_x64.mak machine="i386:x86-64," ;;
  i686-w64-mingw32) arch=i686 rules=cmpl_gcc_x86.mak machine="i386," ;;
  *)
    echo "usage: $0 x86_64-w64-mingw32|i686-w64-mingw32" >&2
    exit 2
    ;;
esac

log() { printf '[bench-tools %s] %s\n' "$target" "$*" >&2; }
die() { log "error: $*"; exit 1; }

# Binary packages whose source version decides what is built (the compilers too: these
# are executables, not libraries another build links).
readonly KEY_PACKAGES=(libcurl4-openssl-dev libz-mingw-w64-dev 7zip gcc-mingw-w64-base)

package_versions() {
  dpkg-query -W -f='${Package} ${source:Package} ${source:Version}\n' "${KEY_PACKAGES[@]}" \
    2>/dev/null
}

cache_key() {
  { package_versions; sha256sum <"$SCRIPT_PATH"; } | sha256sum | cut -c1-12
}

source_version() {
  package_versions | awk -v p="$1" '$1 == p { print $3 }'
}

# --- warm path: no locks, no apt, no network ---------------------------------------------
key="$(cache_key)" || key=
if [ -n "$key" ] && [ -f "$CACHE_DIR/bench-tools/$target-$key/$STAMP_NAME" ]; then
  echo "$CACHE_DIR/bench-tools/$target-$key"
  exit 0
fi

# --- cold path ---------------------------------------------------------------------------
log "preparing packages"
"$REPO_DIR/scripts/install-packages.sh" >&2
key="$(cache_key)" || die "packages missing: ${KEY_PACKAGES[*]}"
prefix="$CACHE_DIR/bench-tools/$target-$key"

mkdir -p "$CACHE_DIR/bench-tools"
exec {lock_fd}>"$CACHE_DIR/bench-tools/$target.lock"
if ! flock -n "$lock_fd"; then
  log "waiting for another bootstrap of $target"
  flock "$lock_fd"
fi
if [ -f "$prefix/$STAMP_NAME" ]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d "$CACHE_DIR/bench-tools/.build-$target-$key.XXXXXX")"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
build_log="$work/build.log"

run() {
  if ! "$@" >>"$build_log" 2>&1; then
    tail -n 60 "$build_log" >&2
    die "failed: $*"
  fi
}

rm -rf "$prefix"
mkdir -p "$prefix/bin"

fetch_source() {
  local pkg="$1" version="$2"
  log "fetching source $pkg $version"
  mkdir -p "$work/src"
  if ! (cd "$work/src" && apt-get source -qq "$pkg=$version" >>"$build_log" 2>&1); then
    log "refreshing apt lists"
    if [ "$(id -u)" -ne 0 ]; then sudo apt-get update -qq >&2; else apt-get update -qq >&2; fi
    (cd "$work/src" && run apt-get source -qq "$pkg=$version")
  fi
  local upstream="${version#*:}"
  upstream="${upstream%-*}"
  [ -d "$work/src/$pkg-$upstream" ] || die "source of $pkg not found after unpacking"
  echo "$work/src/$pkg-$upstream"
}

sysroot="/usr/$target"
[ -f "$sysroot/lib/libz.a" ] || die "$sysroot/lib/libz.a missing"

# curl.exe: libcurl's configuration from scripts/bootstrap-deps.sh, with the tool built.
curl_src="$(fetch_source curl "$(source_version libcurl4-openssl-dev)")"
log "building curl.exe"
run cmake -S "$curl_src" -B "$work/build-curl" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw-$arch.cmake" \
  -DCMAKE_INSTALL_PREFIX="$work/install-curl" -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_CURL_EXE=ON -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
  -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF \
  -DCURL_USE_BEARSSL=OFF -DCURL_USE_WOLFSSL=OFF -DCURL_USE_NSS=OFF \
  -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_MSH3=OFF \
  -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
  -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
  -DCURL_ZSTD=OFF -DCURL_BROTLI=OFF -DENABLE_ARES=OFF \
  -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
  -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
  -DCURL_ZLIB=ON -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"
run cmake --build "$work/build-curl" -j "$JOBS"
run cmake --install "$work/build-curl"
install -m 755 "$work/install-curl/bin/curl.exe" "$prefix/bin/curl.exe"

# 7z.exe: the Alone2 bundle ships a GCC makefile; 7-Zip's MinGW rules cross-compile it the
# way bootstrap-deps.sh builds 7zxa.dll (no assembler is packaged: the C decoders). RAR is
# left out as Debian leaves it out of its own 7zz (the source package has no unRAR code).
sevenzip_src="$(fetch_source 7zip "$(source_version 7zip)")"
log "building 7z.exe (the 7-Zip console, a few minutes)"
run make -C "$sevenzip_src/CPP/7zip/Bundles/Alone2" -j "$JOBS" -f "../../$rules" \
  O=out IS_MINGW=1 MSYSTEM=1 CROSS_COMPILE="$target-" RC="$target-windres" USE_ASM= \
  DISABLE_RAR=1 LFLAGS_STRIP=-s
install -m 755 "$sevenzip_src/CPP/7zip/Bundles/Alone2/out/7zz.exe" "$prefix/bin/7z.exe"

# --- verification: the right machine, and nothing but system DLLs to load ---------------
log "verifying"
for exe in curl.exe 7z.exe; do
  dump="$("$target-objdump" -p "$prefix/bin/$exe")"
  grep -qF "architecture: $machine" <<<"$("$target-objdump" -f "$prefix/bin/$exe")" \
    || die "$exe is not a ${machine%,} program"
  foreign="$(sed -n 's/^\tDLL Name: //p' <<<"$dump" \
             | grep -viE '^(kernel32|user32|advapi32|ws2_32|crypt32|bcrypt|secur32|wldap32|normaliz|winmm|oleaut32|ole32|shell32|msvcrt|api-ms-win-.*)\.dll$' || true)"
  [ -z "$foreign" ] || die "$exe needs DLLs Windows does not have: $foreign"
done

{
  echo "target=$target"
  package_versions
} >"$prefix/$STAMP_NAME"
log "done"
echo "$prefix"
