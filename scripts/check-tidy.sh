#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy on the launcher's own code (every source
# outside tests/ and the dependencies) of both builds: the portable code with the native
# build's compile commands, then the Windows-only code (the *_win32 sources, app/, web/,
# the window code of ui/, unpack/, ...) with the win64 build's. A source compiled in both
# builds is read once, in the native build. Every finding is printed; the exit status is
# non-zero when there was one. A clean run prints one line per build.
#
#   scripts/check-tidy.sh [--native | --windows] [--build-root DIR] [source ...]
#
#   --native       only the native build's sources     (build/native, scripts/build.sh native)
#   --windows      only the Windows-only sources       (build/win64, scripts/build.sh win64)
#   --build-root   where the builds are (default: $LAUNCHER_BUILD_DIR or build/)
#   source ...     only these sources (paths from the repository or absolute), each read
#                  in the build it belongs to: re-checks a few files after a fix
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
build_root="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"
builds=(native windows)
only=()
while [ $# -gt 0 ]; do
  case "$1" in
    --native) builds=(native) ;;
    --windows) builds=(windows) ;;
    --build-root) build_root="$2"; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "[tidy] unknown option: $1" >&2; exit 2 ;;
    *) only+=("$(readlink -f "$1")") ;;
  esac
  shift
done
readonly NATIVE_DIR="$build_root/native" WINDOWS_DIR="$build_root/win64"

# The sources a build compiles outside tests/, build/ and the dependencies; with
# --except, minus those the other build compiles too (they are read there).
list_sources() {
  python3 - "$REPO_DIR" "$@" <<'PY'
import json, os, sys
repo = os.path.realpath(sys.argv[1])
def sources(commands):
    found = set()
    for entry in json.load(open(commands)):
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(path, repo)
        if not relative.startswith(("..", "tests" + os.sep, "build")):
            found.add(path)
    return found
chosen = sources(sys.argv[2])
if len(sys.argv) > 3:
    chosen -= sources(sys.argv[3])
print("\n".join(sorted(chosen)))
PY
}

# clang reads the MinGW build's commands as MinGW-w64 code: the target named, and the
# posix-thread-model libstdc++ of the MinGW g++ that built it (clang's own search does not
# find GCC's "12-posix" folder, and the win32 model has no std::thread or std::mutex),
# then clang's own builtin headers and the MinGW C headers, never the host's /usr/include.
mingw_args() {
  local compiler=x86_64-w64-mingw32-g++-posix dir
  echo "--extra-arg-before=--target=x86_64-w64-mingw32"
  echo "--extra-arg=-nostdinc"
  while read -r dir; do
    echo "--extra-arg=-isystem$dir"
  done < <("$compiler" -xc++ -E -v - </dev/null 2>&1 |
    sed -n '/#include <...> search starts here:/,/End of search list./p' |
    sed -n 's/^ \(.*\/include\/c++.*\)$/\1/p')
  echo "--extra-arg=-isystem$(clang -print-resource-dir)/include"
  echo "--extra-arg=-isystem/usr/x86_64-w64-mingw32/include"
}

# Clean results are kept outside the tree, like the compiler's cache: a source read clean
# is not read again while nothing it was read with has changed. The key of a source is the
# clang-tidy version, .clang-tidy, the build's kind and clang's extra arguments, the
# source's compile command (with the checkout's and the build's folders left out), and
# every file it includes as the last build recorded them (ninja's dependency log): the
# content of each file of the checkout, the path, size and time of each system header. A
# source with no recorded dependencies (not built yet) is always read. Only clean results
# are kept, so a finding shows at every run until it is mended.
readonly TIDY_CACHE="${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}/tidy"

# Prints "<key> <source>" for each given source with no clean result kept ("-" as the
# key where none can be made); the number of kept ones goes to standard error.
uncached_sources() {
  local dir="$1" label="$2"
  shift 2
  python3 - "$REPO_DIR" "$dir" "$label" "$TIDY_CACHE" "$@" <<'PY'
import hashlib, json, os, subprocess, sys
repo, build, label, cache = (os.path.realpath(a) if i in (0, 1) else a
                             for i, a in enumerate(sys.argv[1:5]))
sources, extra = [], []
for arg in sys.argv[5:]:
    (extra if arg.startswith("--extra-arg") else sources).append(arg)
common = hashlib.sha256()
common.update(subprocess.run(["clang-tidy", "--version"], capture_output=True).stdout)
common.update(open(os.path.join(repo, ".clang-tidy"), "rb").read())
common.update(label.encode())
common.update("\0".join(extra).encode())
commands = {}
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
    command = entry.get("command") or " ".join(entry.get("arguments", []))
    commands[path] = command.replace(build, "@BUILD@").replace(repo, "@REPO@")
deps, current, valid = {}, None, False
log = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True).stdout
for line in log.splitlines():
    if line and not line[0].isspace():
        current, valid = None, "(VALID)" in line
    elif line.strip() and valid:
        path = os.path.realpath(os.path.join(build, line.strip()))
        if current is None:
            current = path
            deps[current] = []
        deps[current].append(path)
def fingerprint(path):
    if path == repo or path.startswith(repo + os.sep):
        try:
            return os.path.relpath(path, repo) + ":" + hashlib.sha256(open(path, "rb").read()).hexdigest()
        except OSError:
            return None
    try:
        stat = os.stat(path)
    except OSError:
        return None
    return "%s:%d:%d" % (path, stat.st_size, stat.st_mtime_ns)
kept = 0
for source in sources:
    key = None
    if source in deps and source in commands:
        digest = common.copy()
        digest.update(commands[source].encode())
        parts = [fingerprint(path) for path in sorted(set(deps[source]))]
        if None not in parts:
            digest.update("\n".join(parts).encode())
            key = digest.hexdigest()
    if key and os.path.exists(os.path.join(cache, key)):
        kept += 1
    else:
        print(key or "-", source)
print(kept, file=sys.stderr)
PY
}

# Reads one source with clang-tidy: the arguments are clang-tidy's options, then the key
# and the source (as xargs appends them); keeps the clean result under the key.
tidy_one() {
  local key="${*: -2:1}" source="${*: -1}"
  clang-tidy "${@:1:$#-2}" "$source" || return 1
  if [ "$key" != - ]; then mkdir -p "$TIDY_CACHE" && : >"$TIDY_CACHE/$key"; fi
}
export -f tidy_one
export TIDY_CACHE

# Runs clang-tidy over the given sources of one build, two at a time. GCC's options that
# clang does not know are ignored; its count of the dependencies' own warnings it did not
# show ("N warnings generated.") is left out.
run_tidy() {
  local dir="$1" label="$2" status=0 kept_file pending
  shift 2
  local extra=(--extra-arg=-Wno-unknown-warning-option)
  [ "$label" = native ] || mapfile -t -O ${#extra[@]} extra < <(mingw_args)
  kept_file="$(mktemp)"
  pending="$(uncached_sources "$dir" "$label" "${extra[@]}" "$@" 2>"$kept_file")"
  local kept
  kept="$(cat "$kept_file")"
  rm -f "$kept_file"
  if [ -n "$pending" ]; then
    printf '%s\n' "$pending" |
      xargs -P 2 -L 1 bash -c 'tidy_one "$@"' _ -p "$dir" --quiet "${extra[@]}" 2>&1 |
      grep -Ev '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$' || status=${PIPESTATUS[1]}
  fi
  if [ "$status" -ne 0 ]; then
    echo "[tidy] FAIL: findings above ($label build, $# sources)"
    return 1
  fi
  echo "[tidy] $# $label sources clean ($kept kept clean from an earlier run)"
}

failed=0
read_sources=()
for build in "${builds[@]}"; do
  if [ "$build" = native ]; then
    dir="$NATIVE_DIR" sources_args=("$NATIVE_DIR/compile_commands.json")
    made_by="scripts/build.sh native"
  else
    dir="$WINDOWS_DIR" sources_args=("$WINDOWS_DIR/compile_commands.json")
    made_by="scripts/build.sh win64"
    # Sources of both builds are read natively, unless the Windows build is asked alone
    # for given sources.
    if [ ${#builds[@]} -gt 1 ] || [ ${#only[@]} -eq 0 ]; then
      [ ! -f "$NATIVE_DIR/compile_commands.json" ] ||
        sources_args+=("$NATIVE_DIR/compile_commands.json")
    fi
  fi
  if [ ! -f "$dir/compile_commands.json" ]; then
    echo "[tidy] FAIL: no compile_commands.json in $dir ($made_by)" >&2
    failed=1
    continue
  fi
  mapfile -t sources < <(list_sources "${sources_args[@]}")
  if [ ${#only[@]} -gt 0 ]; then
    mapfile -t sources < <(comm -12 <(printf '%s\n' "${sources[@]}") \
                                    <(printf '%s\n' "${only[@]}" | sort -u))
    [ ${#sources[@]} -gt 0 ] || continue
  elif [ ${#sources[@]} -eq 0 ]; then
    echo "[tidy] FAIL: no sources of our own in $dir/compile_commands.json" >&2
    failed=1
    continue
  fi
  read_sources+=("${sources[@]}")
  run_tidy "$dir" "$build" "${sources[@]}" || failed=1
done
# A given file no build compiles (a header, a test, a typo) is named, not passed over: a
# header is read with the sources that include it.
for source in "${only[@]}"; do
  if ! printf '%s\n' "${read_sources[@]}" | grep -Fxq -- "$source"; then
    echo "[tidy] FAIL: $source is no source of the ${builds[*]} build(s) read here" >&2
    failed=1
  fi
done
exit "$failed"
