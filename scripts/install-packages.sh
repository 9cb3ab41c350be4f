#!/usr/bin/env bash
# Installs the Debian packages the build, the Windows dependencies and the tests need.
# Idempotent: packages already present are skipped by apt, and the source-archive entry
# is added only once.
set -euo pipefail

PACKAGES=(
  # toolchains; ccache keeps the project's own objects between clean clones
  cmake ninja-build make pkg-config dpkg-dev ccache
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  # Windows-side libraries packaged by Debian
  libz-mingw-w64-dev libwebsocketpp-dev libasio-dev libstb-dev
  # fuzzing the portable code (scripts/fuzz.sh): clang with its libFuzzer runtime; the
  # format and tidy checks (scripts/check-format.sh, scripts/check-tidy.sh)
  clang libclang-rt-14-dev clang-format clang-tidy
  # native-side libraries for the portable tests
  zlib1g-dev googletest libcurl4-openssl-dev libjsoncpp-dev libssl-dev openssl
  # running Windows programs; Samba's ntlm_auth gives Wine's security provider its NTLM
  # package, so a proxy's sign-in schemes read as on Windows
  wine64 xvfb xauth x11-utils x11-xserver-utils xdotool imagemagick winbind
  # a font with CJK glyphs for the launcher's Chinese labels; the Chinese locale
  fonts-wqy-microhei locales
  # test fixtures
  zip unzip p7zip-full python3
  # 7-Zip itself (7zz): test archives and the unpacking benchmark's reference; its source
  # package version keys the dependency prefix, which builds the extraction library from it
  7zip
  # real WebSocket clients for the game channel tests (Debian's python3), and a second
  # network host in a namespace for the off-loopback peer
  python3-autobahn iproute2
  # Authenticode signing of the release
  osslsigncode
)

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi

# Source packages are needed to cross-build libcurl, JsonCpp and 7-Zip.
add_deb_src() {
  local f=/etc/apt/sources.list.d/debian.sources
  if [ -f "$f" ] && ! grep -q '^Types:.*deb-src' "$f"; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' "$f"
    return 0
  fi
  if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list \
     && ! grep -q '^deb-src ' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee -a /etc/apt/sources.list >/dev/null
    return 0
  fi
  return 1
}

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

need_update=0
add_deb_src && need_update=1
if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine runs the launcher in the Chinese locale (ANSI code page 936); without the locale
# generated on the host, Wine cannot create files with Chinese names. It is registered in
# /etc/locale.gen: a later libc upgrade rebuilds the locale archive from that list only.
if ! grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
  echo "zh_CN.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
fi
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.utf-\?8$'; then
  $SUDO locale-gen >/dev/null
fi
