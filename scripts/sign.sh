#!/usr/bin/env bash
# Signs a Windows executable or DLL with Authenticode (Debian's osslsigncode), SHA-256
# digest, time-stamped when a time-stamp server is named: a signature without a time stamp
# is worthless once the certificate expires.
#
#   scripts/sign.sh [-t <RFC 3161 time-stamp address>] <in> <out> <certificate chain PEM>
#                   <private key PEM> [key password]
#
# The certificate and key are given at release time and never committed.
set -euo pipefail
usage() {
  echo "usage: sign.sh [-t time-stamp-url] in out cert.pem key.pem [password]" >&2
  exit 2
}
stamp=()
if [ "${1:-}" = -t ]; then
  [ $# -ge 2 ] || usage
  stamp=(-ts "$2")
  shift 2
fi
[ $# -ge 4 ] || usage
in="$1" out="$2" cert="$3" key="$4"
pass=()
[ $# -lt 5 ] || pass=(-pass "$5")
rm -f "$out"
osslsigncode sign -certs "$cert" -key "$key" "${pass[@]}" -h sha256 -n "Marvane Launcher" \
  "${stamp[@]}" -in "$in" -out "$out" >/dev/null
