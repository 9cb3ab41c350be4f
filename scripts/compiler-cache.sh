#!/usr/bin/env bash
# Sourced by the build scripts: the compiler cache for the project's own objects, so a
# clean clone (as CI makes) compiles only what changed since any earlier build on this
# machine. Objects are keyed by their preprocessed source and options with the clone's
# folder taken out (the Windows builds map it away with -ffile-prefix-map), so two clones
# share them. Sets CACHE_LAUNCHER_ARGS for cmake; empty when ccache is missing.
#
# The release check builds without it: two real compilations must give the same bytes.

CACHE_LAUNCHER_ARGS=()
if command -v ccache >/dev/null 2>&1 && [ -z "${CCACHE_DISABLE:-}" ]; then
  export CCACHE_DIR="${CCACHE_DIR:-${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}/ccache}"
  export CCACHE_BASEDIR="$REPO_DIR"
  export CCACHE_NOHASHDIR=true
  export CCACHE_COMPILERCHECK=content
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-6G}"
  CACHE_LAUNCHER_ARGS=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
