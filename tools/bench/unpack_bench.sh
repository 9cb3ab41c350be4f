#!/usr/bin/env bash
# Unpacking speed and memory of the launcher's extraction layer under 64-bit Wine, next to
# native `7zz x` on the same package in the same run. The package (~1 GiB by default) mixes
# compressible text-like files and random files; it is made once with 7zz -mx5 (about a
# quarter of an hour on two cores) and kept in the work folder for later runs. Prints the
# time ratio (7zz ÷ launcher layer: 1.0 means as fast, above 1 faster) and both peak memory
# figures. A benchmark, not a test: nothing fails on the figures.
#
#   tools/bench/unpack_bench.sh [size_mib=1024] [rounds=2]
#
# Work files go to $BENCH_DIR (default /dev/shm/quav-unpack-bench, so disk speed does not
# enter the figures). The layer is built once in $BENCH_BUILD_DIR (default
# ~/.cache/quav-launcher/bench-win64), Release, against the x86_64 dependency prefix.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)"
readonly SIZE_MIB="${1:-1024}"
readonly ROUNDS="${2:-2}"
readonly BUILD_DIR="${BENCH_BUILD_DIR:-$HOME/.cache/quav-launcher/bench-win64}"
readonly WORK="${BENCH_DIR:-/dev/shm/quav-unpack-bench}"
readonly TRIPLE=x86_64-w64-mingw32

log() { printf '[unpack_bench] %s\n' "$*" >&2; }

# --- the layer, optimised, and the driver program --------------------------------------
prefix="$("$REPO_DIR/scripts/bootstrap-deps.sh" "$TRIPLE" | tail -n 1)"
log "building the extraction layer in $BUILD_DIR"
cmake -G Ninja -S "$REPO_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$REPO_DIR/cmake/toolchain-mingw-x86_64.cmake" \
  -DLAUNCHER_DEPS_PREFIX="$prefix" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$BUILD_DIR" --target unpack -j2 >/dev/null
driver="$BUILD_DIR/unpack_bench.exe"
"$TRIPLE-g++-posix" -std=c++17 -O2 -static -DUNICODE -D_UNICODE -DNOMINMAX \
  -I"$REPO_DIR" -I"$BUILD_DIR/generated" "$REPO_DIR/tools/bench/unpack_bench.cpp" \
  -o "$driver" "$BUILD_DIR/unpack/libunpack.a" "$BUILD_DIR/unpack/libunpack_core.a" \
  "$BUILD_DIR/state/libstate.a" "$BUILD_DIR/platform/libplatform.a" \
  -lole32 -loleaut32 -luuid -lpsapi -lshell32
library="$prefix/bin/7zxa.dll"

# --- the package --------------------------------------------------------------------------
mkdir -p "$WORK"
package="$WORK/package-${SIZE_MIB}.7z"
if [ ! -f "$package" ]; then
  log "making a ${SIZE_MIB} MiB package (half compressible, half random)"
  rm -rf "$WORK/src"
  python3 - "$WORK/src" "$SIZE_MIB" <<'PY'
import os, random, sys
root, size_mib = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))))
         for _ in range(4000)]
half = size_mib * 1024 * 1024 // 2
# Compressible: text-like files of 1..16 MiB in nested folders (scripts, tables, logs).
written, n = 0, 0
while written < half:
    size = min(rng.randint(1, 16) << 20, half - written)
    path = os.path.join(root, "data", "text%02d" % (n % 7), "file%03d.txt" % n)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        left = size
        while left > 0:
            line = " ".join(rng.choice(words) for _ in range(12)) + " %d\n" % rng.randint(0, 99999)
            line = line[:left]
            f.write(line)
            left -= len(line)
    written += size
    n += 1
# Random: already-compressed assets (textures, audio) of 4..64 MiB.
written = 0
while written < half:
    size = min(rng.randint(4, 64) << 20, half - written)
    path = os.path.join(root, "assets", "pack%02d" % (n % 5), "asset%03d.bin" % n)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(os.urandom(size))
    written += size
    n += 1
PY
  (cd "$WORK/src" && 7zz a -bd -mx5 "$package.tmp" . >/dev/null)
  mv "$package.tmp" "$package"
  rm -rf "$WORK/src"
fi
unpacked_bytes="$(7zz l "$package" | tail -n 1 | awk '{ print $3 }')"
log "package: $(du -m "$package" | cut -f1) MiB packed, $((unpacked_bytes / 1048576)) MiB unpacked"

windows() { echo "Z:$(readlink -f "$1" | tr / '\\')"; }

# --- rounds, alternating -------------------------------------------------------------------
best_native= best_layer= native_rss= layer_rss= layer_peak=
for round in $(seq 1 "$ROUNDS"); do
  rm -rf "$WORK/out-native" "$WORK/out-layer"
  /usr/bin/time -f '%e %M' -o "$WORK/native.time" 7zz x -bd -y -o"$WORK/out-native" "$package" \
    >/dev/null
  read -r seconds rss_kib <"$WORK/native.time"
  log "round $round: 7zz x         ${seconds} s, peak RSS $((rss_kib / 1024)) MiB"
  if [ -z "$best_native" ] || awk -v a="$seconds" -v b="$best_native" 'BEGIN{exit !(a < b)}'; then
    best_native=$seconds
  fi
  native_rss=$((rss_kib / 1024))
  rm -rf "$WORK/out-native"

  result="$(/usr/bin/time -f '%e %M' -o "$WORK/layer.time" "$REPO_DIR/scripts/wine-run.sh" \
            "$driver" "$(windows "$library")" "$(windows "$package")" \
            "$(windows "$WORK")\\out-layer")"
  seconds="$(sed -n 's/.*seconds=\([0-9.]*\).*/\1/p' <<<"$result")"
  peak="$(sed -n 's/.*peak_working_set_mib=\([0-9.]*\).*/\1/p' <<<"$result")"
  read -r wall rss_kib <"$WORK/layer.time"
  log "round $round: launcher layer ${seconds} s (${wall} s with Wine start-up)," \
      "peak working set ${peak} MiB, Wine process peak RSS $((rss_kib / 1024)) MiB"
  if [ -z "$best_layer" ] || awk -v a="$seconds" -v b="$best_layer" 'BEGIN{exit !(a < b)}'; then
    best_layer=$seconds
  fi
  layer_peak=$peak
  layer_rss=$((rss_kib / 1024))
done
# Both unpackings wrote the same amount: a quick check that the layer did the whole job.
written="$(find "$WORK/out-layer" -type f -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }')"
[ "$written" = "$unpacked_bytes" ] \
  || log "warning: the layer wrote $written bytes, not $unpacked_bytes"
rm -rf "$WORK/out-layer"

awk -v n="$best_native" -v l="$best_layer" -v nr="$native_rss" -v lp="$layer_peak" \
    -v lr="$layer_rss" 'BEGIN {
  printf "best of %d: 7zz x %.2f s, launcher layer under Wine %.2f s\n", '"$ROUNDS"', n, l
  printf "speed ratio (7zz time / layer time): %.2f\n", n / l
  printf "peak memory: 7zz %d MiB RSS; layer %.0f MiB peak working set (Wine process %d MiB RSS)\n",
         nr, lp, lr
}'
