#!/usr/bin/env bash
# Throughput and memory of the launcher's package downloader, natively on Linux: a file
# from the loopback test server (tests/sdk/sdk_test_server.py) fetched by the downloader
# (built without sanitizers) and by `curl -o` in the same run, alternating, best of N
# rounds each. Prints the throughput ratio (downloader / curl) and the downloader's peak
# resident memory. A benchmark, not a test: nothing fails on the figures.
#
#   tools/bench/download_bench.sh [size_mib=1024] [rounds=3]
#
# Target files go to $BENCH_DIR (default: a fresh folder in /dev/shm, so disk speed does
# not enter the figures). The downloader is built once in $BENCH_BUILD_DIR (default
# ~/.cache/quav-launcher/bench-native).
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)"
readonly SIZE_MIB="${1:-1024}"
readonly ROUNDS="${2:-3}"
readonly BUILD_DIR="${BENCH_BUILD_DIR:-$HOME/.cache/quav-launcher/bench-native}"
readonly SIZE=$((SIZE_MIB * 1024 * 1024))

log() { printf '[download_bench] %s\n' "$*" >&2; }

# --- the downloader, optimised and without sanitizers ---------------------------------
log "building the downloader in $BUILD_DIR"
cmake -G Ninja -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
  -DLAUNCHER_SANITIZE=OFF -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_DIR" --target sdk -j2 >/dev/null
driver="$BUILD_DIR/download_bench"
g++ -std=c++17 -O2 -I"$REPO_DIR" -I"$BUILD_DIR/generated" -I/usr/include/jsoncpp \
  "$REPO_DIR/tools/bench/download_bench.cpp" -o "$driver" \
  "$BUILD_DIR/sdk/libsdk.a" "$BUILD_DIR/platform/libplatform.a" \
  -lcurl -ljsoncpp -lcrypto -pthread

# --- the server -----------------------------------------------------------------------
work="${BENCH_DIR:-$(mktemp -d /dev/shm/download-bench-XXXXXX)}"
mkdir -p "$work"
coproc SERVER { exec python3 "$REPO_DIR/tests/sdk/sdk_test_server.py"; }
server_pid=$SERVER_PID
cleanup() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  [ -n "${BENCH_DIR:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
port=
while read -r key value <&"${SERVER[0]}"; do
  [ "$key" = PORT ] && port=$value
  [ "$key" = READY ] && break
done
[ -n "$port" ] || { log "the server did not start"; exit 1; }
url="http://127.0.0.1:$port/file?size=$SIZE&seed=1"
expected_md5="$(python3 - "$SIZE" <<'PY'
import hashlib, sys
size, period = int(sys.argv[1]), 65521
one = bytes(((j * 131 + j // 251 + 1) & 0xFF) for j in range(period))
block = one * 64
digest = hashlib.md5()
left = size
while left:
    n = min(left, len(block))
    digest.update(block[:n])
    left -= n
print(digest.hexdigest())
PY
)"

# --- the rounds -----------------------------------------------------------------------
best_ours=
best_curl=
peak_rss=0
for round in $(seq "$ROUNDS"); do
  rm -f "$work/curl.bin" "$work/ours.bin"
  start=$(date +%s.%N)
  curl -s -o "$work/curl.bin" "$url"
  curl_s=$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.3f", b - a }')
  rm -f "$work/curl.bin"

  report="$("$driver" "$url" "$work/ours.bin")"
  ours_s=$(awk '$1 == "seconds" { print $2 }' <<<"$report")
  rss=$(awk '$1 == "rss_peak_kib" { print $2 }' <<<"$report")
  rss_before=$(awk '$1 == "rss_before_kib" { print $2 }' <<<"$report")
  if [ "$round" = 1 ]; then
    actual_md5="$(md5sum "$work/ours.bin" | cut -d' ' -f1)"
    [ "$actual_md5" = "$expected_md5" ] || { log "downloaded file differs"; exit 1; }
  fi
  rm -f "$work/ours.bin"
  log "round $round: curl ${curl_s}s, downloader ${ours_s}s," \
      "peak RSS ${rss} KiB (before the download: ${rss_before} KiB)"
  best_curl=$(awk -v a="$curl_s" -v b="${best_curl:-$curl_s}" 'BEGIN { print (a < b ? a : b) }')
  best_ours=$(awk -v a="$ours_s" -v b="${best_ours:-$ours_s}" 'BEGIN { print (a < b ? a : b) }')
  [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
done

awk -v size="$SIZE" -v ours="$best_ours" -v curl="$best_curl" -v rss="$peak_rss" 'BEGIN {
  mib = size / 1048576
  printf "file:              %d MiB over loopback (native build, Release, no sanitizers)\n", mib
  printf "curl -o:           %.3f s  %.1f MiB/s\n", curl, mib / curl
  printf "downloader:        %.3f s  %.1f MiB/s\n", ours, mib / ours
  printf "throughput ratio:  %.3f (downloader / curl, best of each)\n", curl / ours
  printf "downloader peak RSS: %.1f MiB\n", rss / 1024
}'
