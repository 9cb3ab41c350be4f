#!/usr/bin/env bash
# Runs a command in a network namespace of its own, with only its loopback interface up:
# its servers on the product's fixed ports (the platform's 18080, the game channel's 66)
# never meet those of a run beside it. Files, displays and Wine servers are shared as
# usual (they talk through the file system). Needs root, or sudo.
#
#   scripts/with-own-network.sh command [args...]
set -euo pipefail

if [ "$(id -u)" -ne 0 ]; then exec sudo --preserve-env "$0" "$@"; fi
exec unshare --net -- bash -c 'ip link set lo up && exec "$@"' with-own-network "$@"
