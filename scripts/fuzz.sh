#!/usr/bin/env bash
# Builds and runs the libFuzzer targets of tests/fuzz (native, clang, ASan + UBSan).
#
#   scripts/fuzz.sh build                     configure and build into build/fuzz
#   scripts/fuzz.sh ci [seconds=10]           each target for a short fixed time on a copy
#                                             of its corpus; fails on any crash, leak,
#                                             timeout or sanitizer report
#   scripts/fuzz.sh long <seconds> [jobs=2]   each target for longer, `jobs` at a time; new
#                                             corpus entries and crashes stay in
#                                             build/fuzz/long/<target>/
#
# The tree's corpus (tests/fuzz/corpus/<target>/) is only read: seeds made from real
# inputs plus the inputs of faults found and fixed. Promote a useful new entry from a
# long run by copying it there by hand.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"
readonly BUILD_DIR="$BUILD_ROOT/fuzz"
readonly CORPUS_ROOT="$REPO_DIR/tests/fuzz/corpus"
readonly TARGETS=(skin_markup zip_archive value_syntax config_format sdk_reply channel_text
                  game_message item_paths package_catalogue)
# libFuzzer options shared by both modes: an input that runs for 10 s counts as a hang,
# one that needs 2 GB as a fault; inputs stay small, as the real ones are.
readonly COMMON_OPTS=(-timeout=10 -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

usage() { sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

build() {
  "$REPO_DIR/scripts/install-packages.sh"
  local prefix
  prefix="$("$REPO_DIR/scripts/bootstrap-deps.sh" native | tail -n 1)"
  # shellcheck source=scripts/compiler-cache.sh
  . "$REPO_DIR/scripts/compiler-cache.sh"
  CC=clang CXX=clang++ cmake -G Ninja -S "$REPO_DIR" -B "$BUILD_DIR" "${CACHE_LAUNCHER_ARGS[@]}" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLAUNCHER_DEPS_PREFIX="$prefix" \
    -DLAUNCHER_FUZZ=ON -DLAUNCHER_SANITIZE=OFF -DBUILD_TESTING=OFF -DLAUNCHER_WERROR=ON >/dev/null
  local names=()
  for t in "${TARGETS[@]}"; do names+=("fuzz_$t"); done
  cmake --build "$BUILD_DIR" -j2 --target "${names[@]}"
}

# A finished run's log: libFuzzer's exit code covers crashes, leaks, timeouts and
# out-of-memory; the scan also catches a sanitizer report that did not end the process.
judge() {  # <target> <exit code> <log>
  local target=$1 rc=$2 log=$3
  if [ "$rc" -ne 0 ] || grep -qE 'ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:' "$log"; then
    echo "FAIL $target (exit $rc), log: $log" >&2
    grep -E 'ERROR:|runtime error:|SUMMARY:|Test unit written|property broken' "$log" | head -n 20 >&2 || true
    return 1
  fi
  return 0
}

stat_of() {  # <log> <stat name>
  sed -n "s/^stat::$2: *//p" "$1" | tail -n 1
}

# Runs one target: <target> <seconds> <work dir> <corpus dirs...>; the first corpus dir
# receives new entries.
run_target() {
  local target=$1 seconds=$2 work=$3
  shift 3
  local exe="$BUILD_DIR/tests/fuzz/fuzz_$target"
  [ -x "$exe" ] || { echo "FAIL $target: $exe not built (scripts/fuzz.sh build)" >&2; return 1; }
  mkdir -p "$work/artifacts"
  local rc=0
  "$exe" "${COMMON_OPTS[@]}" -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
    "$@" >"$work/log" 2>&1 || rc=$?
  judge "$target" "$rc" "$work/log"
}

# Runs `jobs` targets at a time; returns 1 when any of them failed.
run_all() {  # <seconds> <jobs> <mode: ci|long> <work root>
  local seconds=$1 jobs=$2 mode=$3 root=$4
  local status=0 running=0
  local -A pids=()
  for t in "${TARGETS[@]}"; do
    local seeds="$CORPUS_ROOT/$t"
    [ -d "$seeds" ] && [ -n "$(ls -A "$seeds")" ] || { echo "FAIL $t: no corpus in $seeds" >&2; status=1; continue; }
    local work="$root/$t"
    if [ "$mode" = ci ]; then
      # A fresh copy each time: CI never writes into the tree and starts from the same seeds.
      rm -rf "$work" && mkdir -p "$work/corpus" && cp "$seeds"/* "$work/corpus/"
      run_target "$t" "$seconds" "$work" "$work/corpus" &
    else
      # New entries accumulate in the scratch corpus across long runs.
      mkdir -p "$work/corpus"
      run_target "$t" "$seconds" "$work" "$work/corpus" "$seeds" &
    fi
    pids[$!]=$t
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
      wait -n || status=1
      running=$((running - 1))
    fi
  done
  while [ "$running" -gt 0 ]; do
    wait -n || status=1
    running=$((running - 1))
  done
  return $status
}

report() {  # <work root>
  local root=$1
  # Coverage and corpus size when the seeds were loaded and at the end of the run.
  printf '%-14s %12s %8s %14s %14s\n' target executions exec/s cov corpus
  for t in "${TARGETS[@]}"; do
    local log="$root/$t/log"
    [ -f "$log" ] || continue
    local execs speed cov0 cov1 corp0 corp1
    execs="$(stat_of "$log" number_of_executed_units)"
    speed="$(stat_of "$log" average_exec_per_sec)"
    cov0="$(grep -m1 -oE 'INITED cov: [0-9]+' "$log" | grep -oE '[0-9]+$' || true)"
    corp0="$(grep -m1 'INITED' "$log" | grep -oE 'corp: [0-9]+' | grep -oE '[0-9]+$' || true)"
    cov1="$(grep -oE 'cov: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$' || true)"
    corp1="$(grep -oE 'corp: [0-9]+' "$log" | tail -n 1 | grep -oE '[0-9]+$' || true)"
    printf '%-14s %12s %8s %14s %14s\n' "$t" "${execs:-?}" "${speed:-?}" \
      "${cov0:-?}->${cov1:-?}" "${corp0:-?}->${corp1:-?}"
  done
}

mode="${1:-}"
case "$mode" in
  build)
    build
    ;;
  ci)
    seconds="${2:-10}"
    root="$(mktemp -d "${TMPDIR:-/tmp}/launcher-fuzz-ci.XXXXXX")"
    status=0
    run_all "$seconds" 2 ci "$root" || status=1
    report "$root"
    if [ $status -eq 0 ]; then
      rm -rf "$root"
      echo "fuzz: all ${#TARGETS[@]} targets clean (${seconds}s each)"
    else
      echo "fuzz: FAILED; logs and crash inputs in $root" >&2
    fi
    exit $status
    ;;
  long)
    [ $# -ge 2 ] || usage
    seconds=$2
    jobs="${3:-2}"
    root="$BUILD_DIR/long"
    mkdir -p "$root"
    status=0
    run_all "$seconds" "$jobs" long "$root" || status=1
    report "$root"
    echo "scratch corpora and crash inputs: $root/<target>/"
    exit $status
    ;;
  *)
    usage
    ;;
esac
