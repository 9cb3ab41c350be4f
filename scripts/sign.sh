#!/usr/bin/env bash
# Signs a Windows executable with Authenticode (Debian's osslsigncode), SHA-256 digest.
#
#   scripts/sign.sh <in.exe> <out.exe> <certificate chain PEM> <private key PEM> [key password]
#
# The certificate and key are given at release time and never committed.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: sign.sh in.exe out.exe cert.pem key.pem [password]" >&2; exit 2; }
in="$1" out="$2" cert="$3" key="$4"
pass=()
[ $# -lt 5 ] || pass=(-pass "$5")
rm -f "$out"
osslsigncode sign -certs "$cert" -key "$key" "${pass[@]}" -h sha256 -n "Marvane Launcher" \
  -in "$in" -out "$out" >/dev/null
