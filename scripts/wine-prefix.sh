#!/usr/bin/env bash
# Creates, once, the 64-bit Wine prefix the Windows builds run in, and prints its path.
#
#   scripts/wine-prefix.sh        (prefix: $LAUNCHER_WINEPREFIX or
#                                  ~/.cache/quav-launcher/wineprefix64)
#
# Creation is non-interactive and takes ~20 s; a ready prefix is recognised by a stamp and
# costs nothing. Concurrent callers are serialised with a lock beside the prefix, and a
# prefix whose creation was interrupted is removed and made again.
#
# Beyond what wineboot makes, the prefix gets:
#   - real Desktop/Documents/... folders instead of Wine's links into the home folder, so
#     programs under test never write outside the prefix;
#   - no crash dialog (a crash under test ends the program at once);
#   - font replacements mapping the Chinese UI faces (微软雅黑, 宋体, ...) to WenQuanYi
#     Micro Hei, so Chinese labels render as on the Chinese Windows the launcher targets.
set -euo pipefail

readonly WINE64=/usr/lib/wine/wine64
readonly WINESERVER=/usr/lib/wine/wineserver
readonly SCRIPT_PATH="$(readlink -f "${BASH_SOURCE[0]}")"

PREFIX="${LAUNCHER_WINEPREFIX:-$HOME/.cache/quav-launcher/wineprefix64}"
mkdir -p "$(dirname "$PREFIX")"
PREFIX="$(cd "$(dirname "$PREFIX")" && pwd)/$(basename "$PREFIX")"
readonly PREFIX
readonly STAMP="$PREFIX/.quav-prefix-ready"
# Marks that wineboot finished; CREATING without CREATED is the remains of a killed setup.
readonly CREATING="$PREFIX/.quav-prefix-creating"
readonly CREATED="$PREFIX/.quav-prefix-created"

log() { printf '[wine-prefix] %s\n' "$*" >&2; }

# What the stamp records: a new Wine or a change to this script redoes the setup steps.
expected_stamp() {
  "$WINE64" --version
  sha256sum <"$SCRIPT_PATH" | cut -c1-16
}

if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$(expected_stamp)" ]; then
  echo "$PREFIX"
  exit 0
fi
# Inside a running session (it exported the prefix) a ready prefix is used as it is: an
# update there would restart Wine's services under the session's programs. Sessions
# update the prefix when they start.
if [ "${WINEPREFIX:-}" = "$PREFIX" ] && [ -f "$STAMP" ]; then
  echo "$PREFIX"
  exit 0
fi

export WINEPREFIX="$PREFIX" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

exec {lock_fd}>"$PREFIX.lock"
if ! flock -n "$lock_fd"; then
  log "waiting for another caller preparing $PREFIX"
  flock "$lock_fd"
fi
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$(expected_stamp)" ]; then
  echo "$PREFIX"
  exit 0
fi

# Wine's processes must not inherit the lock: a wineserver outliving this script would hold
# it forever. They run in the locale the programs run under (ANSI code page 936), so the
# locale-dependent defaults written at creation match.
wine() { LC_ALL=zh_CN.UTF-8 "$WINE64" "$@" {lock_fd}>&-; }
wait_for_wineserver() { "$WINESERVER" -w {lock_fd}>&-; }

if [ -f "$CREATING" ] && [ ! -f "$CREATED" ]; then
  log "removing the remains of an interrupted setup"
  # A wineboot started by a killed caller may still be running: let it end first, never
  # kill it.
  wait_for_wineserver || true
  rm -rf "$PREFIX"
fi
if [ -f "$PREFIX/system.reg" ] && [ ! -f "$CREATED" ]; then
  # A prefix made by other means: adopt it rather than throw it away.
  touch "$CREATED"
fi
if [ ! -f "$CREATED" ]; then
  log "creating $PREFIX (about 20 s)"
  mkdir -p "$PREFIX"
  touch "$CREATING"
  wine wineboot -i >&2
  wait_for_wineserver
  touch "$CREATED"
  rm -f "$CREATING"
elif [ -f "$STAMP" ]; then
  log "updating $PREFIX"
  wine wineboot -u >&2
  wait_for_wineserver
fi

# Wine links Desktop, Documents, Music, ... to the home folder (to $HOME itself when it has
# no such folder). Real folders keep what programs under test write inside the prefix.
for link in "$PREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm "$link"
    mkdir "$link"
  fi
done

# Font replacements. The .reg file is UTF-16LE (with BOM) so the Chinese face names reach
# the registry intact whatever the Unix locale.
reg_file="$(mktemp "$PREFIX/drive_c/fonts-XXXXXX.reg")"
trap 'rm -f "$reg_file"' EXIT
replacement="WenQuanYi Micro Hei"
{
  printf '\xef\xbb\xbf'
  printf 'Windows Registry Editor Version 5.00\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in "微软雅黑" "Microsoft YaHei" "宋体" "SimSun" "新宋体" "NSimSun" "黑体" "SimHei"; do
    printf '"%s"="%s"\r\n' "$face" "$replacement"
  done
  # A crashing program ends at once instead of waiting behind Wine's crash dialog, so
  # a crash under test fails in seconds.
  printf '\r\n[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n'
  printf '"ShowCrashDialog"=dword:00000000\r\n'
} | iconv -f UTF-8 -t UTF-16LE >"$reg_file"
wine regedit /S "C:\\$(basename "$reg_file")" >&2 </dev/null
wait_for_wineserver

expected_stamp >"$STAMP.tmp"
mv "$STAMP.tmp" "$STAMP"
log "ready"
echo "$PREFIX"
