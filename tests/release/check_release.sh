#!/usr/bin/env bash
# Checks the release: two clean builds of this commit (scripts/release.sh, each in a
# fresh build folder under a different path) give byte-identical executables (the signed
# release is then built in the first one's folder: only signing's changes are built); the PE
# headers carry no time stamp and the code no build path nor the bridge test hook; the
# executable and its 7-Zip library import nothing Windows 7 lacks; the
# version resource holds the project version; and a release signed with a throw-away
# certificate and time-stamped by a server on loopback verifies with osslsigncode, its
# embedded extraction library signed as well (and fails once a byte of the signed file
# changes). Prints how long each build took. Exit status 0 only when every check passes.
#
#   tests/release/check_release.sh [KEEP_DIR]
#
# With KEEP_DIR, the (unsigned) executable is left there for further tests as soon as the
# first build made it, so they can start while the other builds and checks go on; when
# that build fails, KEEP_DIR.failed is written instead.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "[check_release] FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "[check_release] ok: $*"; }

release() {  # dist folder, temporary folder for the build[, build folder to keep]
  mkdir -p "$2"
  local started=$SECONDS
  RELEASE_DIST_DIR="$1" TMPDIR="$2" RELEASE_BUILD_DIR="${3:-}" "$REPO_DIR/scripts/release.sh"
  echo "[check_release] release build into $1 took $((SECONDS - started)) s"
}
keep="${1:-}"
[ -z "$keep" ] || rm -rf "$keep" "$keep.failed"
# The first build's folder is kept for the signed build at the end.
if ! release "$work/a" "$work/tmp-a" "$work/tmp-a/launcher-release"; then
  [ -z "$keep" ] || echo "the first release build failed" >"$keep.failed"
  exit 1
fi
if [ -n "$keep" ]; then
  # Copied beside and moved into place: whoever waits for the file finds it whole.
  mkdir -p "$keep"
  cp "$work/a/MarvaneLauncher.exe" "$keep/MarvaneLauncher.exe.part"
  mv "$keep/MarvaneLauncher.exe.part" "$keep/MarvaneLauncher.exe"
fi
release "$work/b" "$work/tmp-b/deeper"
a="$work/a/MarvaneLauncher.exe" b="$work/b/MarvaneLauncher.exe"

if cmp "$a" "$b"; then pass "two clean builds are byte-identical ($(stat -c %s "$a") bytes)"
else fail "the two builds differ"; fi
(cd "$work/a" && sha256sum --quiet -c MarvaneLauncher.exe.sha256) \
  && pass "the SHA-256 file matches" || fail "the SHA-256 file does not match"

prefix="$("$REPO_DIR/scripts/bootstrap-deps.sh" i686-w64-mingw32 | tail -n 1)"
for pe in "$a" "$prefix/bin/7zxa.dll"; do
  stamp="$(i686-w64-mingw32-objdump -p "$pe" | sed -n 's/^Time\/Date[[:space:]]*//p')"
  case "$stamp" in
    *1970*) pass "no time stamp in $(basename "$pe")" ;;
    *) fail "$(basename "$pe") carries the time stamp $stamp" ;;
  esac
done
# Every folder the build reads from or writes to: the tree, the builds' temporary
# folders and the dependency cache (where the libraries were built).
cache="${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}"
found="$(grep -a -o -e "$REPO_DIR" -e "$work" -e "$cache" "$a" | sort -u | tr '\n' ' ' || true)"
if [ -n "$found" ]; then fail "a build path is in the executable: $found"
else pass "no build path in the executable"; fi
# Windows 7 must keep starting the launcher: neither it nor the library it carries may
# import what Windows 7 lacks (such functions are looked up at run time). The rule itself
# must fail on a program that does import such functions.
if python3 "$REPO_DIR/tests/release/check_imports.py" i686-w64-mingw32-objdump "$a" \
     "$prefix/bin/7zxa.dll"; then
  pass "the executable and its 7-Zip library import only what Windows 7 has"
else fail "an import Windows 7 lacks (above)"; fi
cat >"$work/planted.c" <<'C'
#define _WIN32_WINNT 0x0A00
#include <windows.h>
#include <shellscalingapi.h>
int main(void) {
  FILETIME now;
  UINT x, y;
  GetSystemTimePreciseAsFileTime(&now);
  return GetDpiForMonitor(NULL, MDT_EFFECTIVE_DPI, &x, &y) == S_OK ? 0 : 1;
}
C
i686-w64-mingw32-gcc-posix -o "$work/planted.exe" "$work/planted.c" -lshcore
planted="$(python3 "$REPO_DIR/tests/release/check_imports.py" i686-w64-mingw32-objdump \
  "$work/planted.exe" || true)"
if grep -q "imports GetSystemTimePreciseAsFileTime from KERNEL32.dll" <<<"$planted" &&
   grep -q "imports SHCORE.dll" <<<"$planted"; then
  pass "the Windows 7 import rule finds planted imports"
else fail "the Windows 7 import rule missed planted imports: $planted"; fi
# A launcher run from a Downloads folder must take no DLL planted beside it: it imports
# only known DLLs directly, the rest is delay-loaded (and loaded after the search is
# restricted to the system folder). The planted program above imports shcore directly,
# which the rule must see.
if python3 "$REPO_DIR/tests/release/check_dll_search.py" "$a"; then
  pass "the executable imports only known DLLs directly and delay-loads the others"
else fail "a direct import would be looked for beside the executable (above)"; fi
planted_search="$(python3 "$REPO_DIR/tests/release/check_dll_search.py" "$work/planted.exe" || true)"
if grep -q "imports SHCORE.dll directly: not a known DLL" <<<"$planted_search"; then
  pass "the DLL search rule finds a planted direct import"
else fail "the DLL search rule missed a direct import of shcore"; fi
# The bridge test hook takes page calls from any program (WM_COPYDATA with its tag, as
# winmsg sends them): no instruction of the shipped code may compare against that tag.
if i686-w64-mingw32-objdump -d "$a" | grep -q -i '0x51554156'; then
  fail "the executable carries the bridge test hook"
else pass "no bridge test hook in the executable"; fi

version="$(sed -n 's/^project(QuavLauncher VERSION \([0-9.]*\).*/\1/p' "$REPO_DIR/CMakeLists.txt")"
python3 - "$a" "$version" <<'PY' && pass "version resource holds $version" || fail "no version $version in the version resource"
import re
import sys
data = open(sys.argv[1], "rb").read()
def u16(text): return text.encode("utf-16-le")
# The embedded 7-Zip library carries a version resource of its own: look at every one.
key = u16("FileVersion") + b"\0\0"
starts = [m.start() for m in re.finditer(re.escape(key), data)]
sys.exit(0 if any(u16(sys.argv[2]) + b"\0\0" in data[i:i + 64] for i in starts) else 1)
PY

# Signing with certificates made for this run only: a release signed and time-stamped by
# a time-stamp server on loopback (OpenSSL answering RFC 3161 requests). The extraction
# library the launcher writes at run time is signed too, before it is embedded:
# application control policies refuse to load an unsigned DLL a program wrote.
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Marvane Test Signing" \
  -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" \
  2>/dev/null
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 2 -subj "/CN=Marvane Test TSA" \
  -addext "extendedKeyUsage=critical,timeStamping" -keyout "$work/tsa.key" -out "$work/tsa.pem" \
  2>/dev/null
exec {tsa_in}> >(exec python3 "$REPO_DIR/tests/release/tsa_server.py" "$work/tsa.pem" \
  "$work/tsa.key" >"$work/tsa.port")
for _ in $(seq 100); do [ -s "$work/tsa.port" ] && break; sleep 0.1; done
tsa_url="http://127.0.0.1:$(sed -n 's/^PORT //p' "$work/tsa.port")/"
RELEASE_CERT="$work/cert.pem" RELEASE_KEY="$work/key.pem" RELEASE_TIMESTAMP_URL="$tsa_url" \
  release "$work/c" "$work/tmp-c" "$work/tmp-a/launcher-release"
exec {tsa_in}>&-
signed="$work/c/MarvaneLauncher.exe" library="$work/c/7zxa.signed.dll"
verify() {  # file what
  if osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa.pem" -in "$1" \
       >"$work/verify.txt" 2>&1 && grep -q "^Signature verification: ok" "$work/verify.txt" &&
     grep -q "^Timestamp Server Signature verification: ok" "$work/verify.txt"; then
    pass "$2 verifies, time-stamped"
  else
    fail "$2 does not verify with its time stamp: $(tail -4 "$work/verify.txt" | tr '\n' ' ')"
  fi
}
verify "$signed" "the signed executable"
verify "$library" "the signed extraction library"
if python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' \
     "$signed" "$library"; then
  pass "the executable embeds the signed extraction library"
else fail "the executable does not embed the signed extraction library"; fi
cp "$signed" "$work/tampered.exe"
python3 -c 'import sys; p = sys.argv[1]; d = bytearray(open(p, "rb").read()); d[4096] ^= 0xFF; open(p, "wb").write(d)' "$work/tampered.exe"
if osslsigncode verify -CAfile "$work/cert.pem" -in "$work/tampered.exe" >/dev/null 2>&1; then
  fail "a changed signed file still verifies"
else
  pass "a changed signed file no longer verifies"
fi

if [ $failures -eq 0 ]; then echo "[check_release] all release checks passed"
else echo "[check_release] $failures release checks failed"; fi
[ $failures -eq 0 ]
