#!/usr/bin/env bash
# Builds the third-party libraries for one build target into a cache outside the work tree
# and prints the prefix to hand to CMake as LAUNCHER_DEPS_PREFIX.
#
#   scripts/bootstrap-deps.sh x86_64-w64-mingw32 | i686-w64-mingw32 | native
#
# Windows targets get static libcurl (Schannel + zlib), static JsonCpp, GoogleTest/GMock,
# copies of the header-only libraries (stb, WebSocket++, standalone Asio) and 7-Zip's
# extraction-only 7z module (bin/7zxa.dll, which the launcher carries as a resource); the
# native target only needs GoogleTest/GMock, the rest comes from Debian's -dev packages.
#
# The prefix name carries a hash of the Debian package versions it is built from and of this
# script, so a package upgrade or a change here builds a fresh prefix while an unchanged setup
# finds its prefix in a few milliseconds, without touching apt or the network. A stamp file
# written last marks a finished prefix: an interrupted build is redone from scratch.
#
# Only the prefix path goes to stdout (as the last line); progress goes to stderr.
set -euo pipefail

readonly SCRIPT_PATH="$(readlink -f "${BASH_SOURCE[0]}")"
readonly REPO_DIR="$(dirname "$(dirname "$SCRIPT_PATH")")"
readonly CACHE_DIR="${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}"
readonly STAMP_NAME=".bootstrap-complete"
readonly JOBS=2

target="${1:-}"
case "$target" in
  x86_64-w64-mingw32) arch=x86_64 ;;
  i686-w64-mingw32) arch=i686 ;;
  native) arch= ;;
  *)
    echo "usage: $0 x86_64-w64-mingw32|i686-w64-mingw32|native" >&2
    exit 2
    ;;
esac

log() { printf '[bootstrap-deps %s] %s\n' "$target" "$*" >&2; }
die() { log "error: $*"; exit 1; }

# Binary packages whose source version (for the sources built here) or own version (for the
# files copied from them) decides what ends up in the prefix.
readonly KEY_PACKAGES=(
  libcurl4-openssl-dev libjsoncpp-dev googletest
  libz-mingw-w64-dev libwebsocketpp-dev libasio-dev libstb-dev 7zip
)

# Prints "binary source source-version" for each key package; fails if one is missing.
package_versions() {
  dpkg-query -W -f='${Package} ${source:Package} ${source:Version}\n' "${KEY_PACKAGES[@]}" \
    2>/dev/null
}

cache_key() {
  { package_versions; sha256sum <"$SCRIPT_PATH"; } | sha256sum | cut -c1-12
}

# Source version of the Debian source package that built binary package $1.
source_version() {
  package_versions | awk -v p="$1" '$1 == p { print $3 }'
}

# --- warm path: no locks, no apt, no network ---------------------------------------------
key="$(cache_key)" || key=
if [ -n "$key" ] && [ -f "$CACHE_DIR/deps/$target-$key/$STAMP_NAME" ]; then
  echo "$CACHE_DIR/deps/$target-$key"
  exit 0
fi

# --- cold path ---------------------------------------------------------------------------
log "preparing packages"
"$REPO_DIR/scripts/install-packages.sh" >&2
key="$(cache_key)" || die "packages missing: ${KEY_PACKAGES[*]}"
prefix="$CACHE_DIR/deps/$target-$key"

mkdir -p "$CACHE_DIR/deps"
# One builder per target at a time; a second caller waits and then finds the stamp.
exec {lock_fd}>"$CACHE_DIR/deps/$target.lock"
if ! flock -n "$lock_fd"; then
  log "waiting for another bootstrap of $target"
  flock "$lock_fd"
fi
if [ -f "$prefix/$STAMP_NAME" ]; then
  echo "$prefix"
  exit 0
fi

work="$(mktemp -d "$CACHE_DIR/deps/.build-$target-$key.XXXXXX")"
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
build_log="$work/build.log"

# Runs a command with its output in the build log; on failure shows the log's tail.
run() {
  if ! "$@" >>"$build_log" 2>&1; then
    tail -n 60 "$build_log" >&2
    die "failed: $*"
  fi
}

# A prefix without a stamp is the remains of an interrupted build.
rm -rf "$prefix"
mkdir -p "$prefix"

# The build folder's name is random: file names the libraries keep (curl's assertion
# texts) are made relative to it, so that no build path reaches the launcher and two
# machines' caches give the same release executable.
readonly PATH_MAP="-ffile-prefix-map=$work=deps"
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix"
            -DBUILD_SHARED_LIBS=OFF -DCMAKE_C_FLAGS="$PATH_MAP" -DCMAKE_CXX_FLAGS="$PATH_MAP")
if [ -n "$arch" ]; then
  cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw-$arch.cmake")
else
  cmake_args+=(-DCMAKE_POSITION_INDEPENDENT_CODE=ON)
fi

# Configures, builds and installs the CMake project in $1 (name $2) with extra args.
cmake_build() {
  local src="$1" name="$2"
  shift 2
  log "building $name"
  run cmake -S "$src" -B "$work/build-$name" "${cmake_args[@]}" "$@"
  run cmake --build "$work/build-$name" -j "$JOBS"
  run cmake --install "$work/build-$name"
}

# Unpacks the Debian source package $1 at version $2 into $work and prints its directory.
fetch_source() {
  local pkg="$1" version="$2"
  log "fetching source $pkg $version"
  mkdir -p "$work/src"
  if ! (cd "$work/src" && apt-get source -qq "$pkg=$version" >>"$build_log" 2>&1); then
    # The lists may predate the deb-src entry.
    log "refreshing apt lists"
    if [ "$(id -u)" -ne 0 ]; then sudo apt-get update -qq >&2; else apt-get update -qq >&2; fi
    (cd "$work/src" && run apt-get source -qq "$pkg=$version")
  fi
  local upstream="${version#*:}"
  upstream="${upstream%-*}"
  [ -d "$work/src/$pkg-$upstream" ] || die "source of $pkg not found after unpacking"
  echo "$work/src/$pkg-$upstream"
}

# Builds 7-Zip's "Format7zExtract" bundle (the 7z handler with decoders only, a DLL exporting
# CreateObject) from the 7-Zip source tree $1 and installs it as $prefix/bin/7zxa.dll. The
# bundle has only an nmake makefile; a GCC makefile naming the same objects is generated
# beside it (in the unpacked source, never in this repository) and run through 7-Zip's own
# MinGW rules. No assembler is packaged, so the C forms of the optimised routines are used.
build_7zxa() {
  local bundle="$1/CPP/7zip/Bundles/Format7zExtract" rules includes objects
  case "$arch" in
    x86_64) rules=cmpl_gcc_x64.mak ;;
    i686) rules=cmpl_gcc_x86.mak ;;
  esac
  log "building 7-Zip 7zxa.dll"
  # Objects appear as $O\Name.obj in the bundle's makefile and in the .mak files it
  # includes (7zip.mak only adds the precompiled header and the resource). StdAfx is MSVC's
  # precompiled header; LzmaDecOpt exists only in assembler form.
  includes="$(sed -n 's/^!include "\(.*\)"\r\{0,1\}$/\1/p' "$bundle/makefile" \
              | grep -vx '../../7zip.mak')"
  objects="$(cd "$bundle" && cat makefile $includes | grep -o '\$O\\[A-Za-z0-9_]*\.obj' \
             | sed 's/^\$O\\\(.*\)\.obj$/\1/' | grep -vx -e StdAfx -e LzmaDecOpt \
             | awk '!seen[$0]++')"
  grep -qx 7zHandler <<<"$objects" || die "no object list found in $bundle/makefile"
  {
    echo "# Generated by bootstrap-deps.sh from this bundle's nmake makefile."
    echo "PROG = 7zxa"
    echo "DEF_FILE = ../../Archive/Archive2.def"
    echo "LOCAL_FLAGS = -DZ7_EXTRACT_ONLY"
    echo "OBJS = \\"
    for object in $objects resource; do echo "  \$O/$object.o \\"; done
    echo
    echo "include ../../7zip_gcc.mak"
  } >"$bundle/makefile.gcc"
  run make -C "$bundle" -j "$JOBS" -f "../../$rules" O=out IS_MINGW=1 MSYSTEM=1 \
    CROSS_COMPILE="$target-" RC="$target-windres" USE_ASM= \
    LFLAGS_STRIP="-s -Wl,--no-insert-timestamp"
  # No link time stamp: the launcher embeds this file, and its release must be
  # reproducible byte for byte.
  install -D -m 644 "$bundle/out/7zxa.dll" "$prefix/bin/7zxa.dll"
}

cmake_build /usr/src/googletest googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON

if [ -n "$arch" ]; then
  sysroot="/usr/$target"
  [ -f "$sysroot/lib/libz.a" ] || die "$sysroot/lib/libz.a missing"

  jsoncpp_src="$(fetch_source libjsoncpp "$(source_version libjsoncpp-dev)")"
  cmake_build "$jsoncpp_src" jsoncpp \
    -DBUILD_STATIC_LIBS=ON -DBUILD_OBJECT_LIBS=OFF \
    -DJSONCPP_WITH_TESTS=OFF -DJSONCPP_WITH_POST_BUILD_UNITTEST=OFF \
    -DJSONCPP_WITH_EXAMPLE=OFF -DJSONCPP_WITH_PKGCONFIG_SUPPORT=OFF \
    -DJSONCPP_WITH_CMAKE_PACKAGE=ON

  curl_src="$(fetch_source curl "$(source_version libcurl4-openssl-dev)")"
  # Schannel is the only TLS backend (the system's certificate store), zlib the only
  # optional library; everything else is off so the library needs no DLLs.
  cmake_build "$curl_src" curl \
    -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF \
    -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_USE_MBEDTLS=OFF \
    -DCURL_USE_BEARSSL=OFF -DCURL_USE_WOLFSSL=OFF -DCURL_USE_NSS=OFF \
    -DUSE_NGHTTP2=OFF -DUSE_NGTCP2=OFF -DUSE_QUICHE=OFF -DUSE_MSH3=OFF \
    -DUSE_LIBIDN2=OFF -DUSE_WIN32_IDN=OFF -DCURL_USE_LIBPSL=OFF \
    -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF \
    -DCURL_ZSTD=OFF -DCURL_BROTLI=OFF -DENABLE_ARES=OFF \
    -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON \
    -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_ZLIB=ON -DZLIB_LIBRARY="$sysroot/lib/libz.a" -DZLIB_INCLUDE_DIR="$sysroot/include"

  sevenzip_src="$(fetch_source 7zip "$(source_version 7zip)")"
  build_7zxa "$sevenzip_src"

  log "copying header-only libraries"
  mkdir -p "$prefix/include/stb"
  cp -a /usr/include/stb/. "$prefix/include/stb/"
  cp -a /usr/include/websocketpp /usr/include/asio /usr/include/asio.hpp "$prefix/include/"
fi

# --- verification: the prefix links and CMake finds it the way the project asks ----------
log "verifying"
check="$work/check"
mkdir -p "$check"
cat >"$check/check.cpp" <<'EOF'
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifdef CHECK_CURL_JSONCPP
#include <curl/curl.h>
#include <json/json.h>
#endif

TEST(Prefix, Links) {
#ifdef CHECK_CURL_JSONCPP
  Json::Value v;
  v["version"] = curl_version();
  EXPECT_THAT(v["version"].asString(), testing::HasSubstr("libcurl"));
#endif
}
EOF

if [ -n "$arch" ]; then
  # Without -q grep reads all of objdump's output, so objdump never dies of SIGPIPE.
  "$target-objdump" -p "$prefix/bin/7zxa.dll" | grep '\] CreateObject$' >/dev/null \
    || die "7zxa.dll does not export CreateObject"
  run "$target-g++-posix" -std=c++17 -static -DCURL_STATICLIB -DCHECK_CURL_JSONCPP \
    -I"$prefix/include" "$check/check.cpp" -o "$check/direct.exe" \
    -L"$prefix/lib" -lgmock -lgtest_main -lgtest -ljsoncpp -lcurl -lz \
    -lws2_32 -lcrypt32 -lbcrypt -ladvapi32 -lwinmm -lsecur32
else
  run g++ -std=c++17 -I"$prefix/include" "$check/check.cpp" -o "$check/direct" \
    -L"$prefix/lib" -lgmock -lgtest_main -lgtest -pthread
fi

cat >"$check/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.20)
project(DepsCheck CXX)
set(CMAKE_CXX_STANDARD 17)
find_package(GTest CONFIG REQUIRED)
if(WIN32)
  # Static zlib, as the project's build picks it (CURL's config looks zlib up again).
  find_library(ZLIB_LIBRARY NAMES libz.a REQUIRED)
  find_package(CURL CONFIG REQUIRED)
  find_package(jsoncpp CONFIG REQUIRED)
  if(NOT TARGET jsoncpp_static)
    message(FATAL_ERROR "jsoncpp_static missing")
  endif()
  find_path(STB_INCLUDE_DIR stb/stb_image.h REQUIRED)
  find_path(WEBSOCKETPP_INCLUDE_DIR websocketpp/server.hpp REQUIRED)
  find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
else()
  find_package(CURL REQUIRED)
  find_package(jsoncpp CONFIG REQUIRED)
endif()
add_executable(check check.cpp)
target_compile_definitions(check PRIVATE CHECK_CURL_JSONCPP)
target_link_libraries(check PRIVATE CURL::libcurl JsonCpp::JsonCpp GTest::gmock GTest::gtest_main)
EOF
check_args=(-G Ninja -DCMAKE_PREFIX_PATH="$prefix")
[ -n "$arch" ] && check_args+=(-DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw-$arch.cmake"
                               -DLAUNCHER_DEPS_PREFIX="$prefix")
run cmake -S "$check" -B "$check/build" "${check_args[@]}"
run cmake --build "$check/build" -j "$JOBS"
if [ -z "$arch" ]; then
  run "$check/build/check"
fi

{
  echo "target=$target"
  package_versions
} >"$prefix/$STAMP_NAME"
log "done"
echo "$prefix"
