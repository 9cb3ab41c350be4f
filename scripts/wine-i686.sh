#!/usr/bin/env bash
# Makes this machine able to run the shipped 32-bit launcher under Wine, and prints how it
# runs there: "native" or "emulated".
#
#   scripts/wine-i686.sh
#
# Debian's i386 Wine (multiarch, package wine32:i386) runs PE32 programs in a 64-bit
# (WoW64) prefix: Wine's services stay 64-bit, only the program itself is 32-bit code.
# Whether the kernel runs 32-bit code at all differs between machines (IA-32 support can
# be off); where it cannot, QEMU's user-mode emulator runs it through a binfmt_misc
# registration. Debian 12's QEMU 7.2 cannot run 32-bit Wine reliably: a thread ends up
# with another thread's TEB, so processes with a few threads crash at random, and each
# takes ~50 s to start. Debian 12 therefore takes qemu-user from bookworm-backports
# (version 10; versions from 9.1 on replace the old packaging), with which a 32-bit
# Wine process starts in about a second.
#
# Idempotent: packages present are not installed again, a registration present is kept.
# Needs root (or sudo) for the packages and the registration.
set -euo pipefail

readonly SCRIPT_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)"
readonly BINFMT=/proc/sys/fs/binfmt_misc
readonly QEMU=/usr/bin/qemu-i386
# Debian's own magic and mask for i386 ELF programs (qemu-user's binfmt table): any
# executable or shared object, OS/ABI ignored, ABI version 0.
readonly I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
readonly I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
log() { printf '[wine-i686] %s\n' "$*" >&2; }
die() { log "error: $*"; exit 1; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# A static i386 program that only exits with 0. Its ELF header says ABI version `$2`: the
# kernel's own loader ignores that byte, the emulator's registration asks for 0, so
# version 1 tells whether the kernel runs 32-bit code by itself and version 0 whether
# 32-bit programs run at all.
write_probe() {
  python3 - "$1" "$2" <<'PY'
import struct
import sys
code = bytes.fromhex("b801000000" "bb00000000" "cd80")  # exit(0)
base, ehsize, phsize = 0x08048000, 52, 32
size = ehsize + phsize + len(code)
ident = b"\x7fELF" + bytes([1, 1, 1, 0, int(sys.argv[2])]) + bytes(7)
header = ident + struct.pack("<HHIIIIIHHHHHH", 2, 3, 1, base + ehsize + phsize, ehsize, 0, 0,
                             ehsize, phsize, 1, 0, 0, 0)
segment = struct.pack("<8I", 1, 0, base, base, size, size, 5, 0x1000)
with open(sys.argv[1], "wb") as out:
    out.write(header + segment + code)
PY
  chmod +x "$1"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
write_probe "$work/native-probe" 1
write_probe "$work/probe" 0

# Debian 12's own QEMU is 7.2: there the emulator comes from its backports, which Debian
# pins low, so nothing else is taken from there. True when backports are to be used.
use_backports() {
  local f=/etc/apt/sources.list.d/bookworm-backports.sources
  [ "$(. /etc/os-release && echo "${VERSION_CODENAME:-}")" = bookworm ] || return 1
  [ -f "$f" ] || printf '%s\n' "Types: deb" "URIs: http://deb.debian.org/debian" \
    "Suites: bookworm-backports" "Components: main" \
    "Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg" | $SUDO tee "$f" >/dev/null
}
qemu_major() {
  { dpkg-query -W -f='${Version}' qemu-user 2>/dev/null || true; } | sed -n 's/^[0-9]*:\{0,1\}\([0-9]*\)\..*/\1/p'
}

packages=()
installed wine32:i386 || packages+=(wine32:i386)
mode=native
if ! "$work/native-probe" 2>/dev/null; then
  mode=emulated
  major="$(qemu_major)"
  [ -n "$major" ] && [ "$major" -ge 9 ] || packages+=(qemu-user)
fi
if [ ${#packages[@]} -gt 0 ]; then
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  # Only qemu-user itself is taken from backports ("package/release" picks that one
  # package's version there; its dependencies and wine32 come from the release).
  if [[ " ${packages[*]} " == *" qemu-user "* ]] && use_backports; then
    packages=("${packages[@]/#qemu-user/qemu-user/bookworm-backports}")
  fi
  log "installing ${packages[*]} (about 2 min)"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    "${packages[@]}" >&2
  # The i386 packages can upgrade libc, which rebuilds the locale archive: the package
  # script puts the Chinese locale back.
  "$SCRIPT_DIR/install-packages.sh" >&2
fi

if [ "$mode" = emulated ]; then
  if [ ! -e "$BINFMT/register" ]; then
    $SUDO mount -t binfmt_misc binfmt_misc "$BINFMT" \
      || die "cannot mount binfmt_misc on $BINFMT: 32-bit programs cannot be emulated here"
  fi
  # A registration of another emulator (an older QEMU's) is replaced.
  if [ -e "$BINFMT/qemu-i386" ] && ! grep -qx "interpreter $QEMU" "$BINFMT/qemu-i386"; then
    echo -1 | $SUDO tee "$BINFMT/qemu-i386" >/dev/null
  fi
  if [ ! -e "$BINFMT/qemu-i386" ]; then
    # F: the kernel opens the emulator now, so it also serves programs started in other
    # mount namespaces or after a chroot.
    printf ':qemu-i386:M::%s:%s:%s:F' "$I386_MAGIC" "$I386_MASK" "$QEMU" \
      | $SUDO tee "$BINFMT/register" >/dev/null
  elif ! grep -qx enabled "$BINFMT/qemu-i386"; then
    echo 1 | $SUDO tee "$BINFMT/qemu-i386" >/dev/null
  fi
fi
"$work/probe" 2>/dev/null || die "a 32-bit program still does not run ($mode)"
[ -x /usr/lib/wine/wine ] || die "no 32-bit Wine loader at /usr/lib/wine/wine"
echo "$mode"
