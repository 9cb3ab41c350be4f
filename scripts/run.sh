#!/usr/bin/env bash
# Builds the launcher (x86_64, runs at native speed under 64-bit Wine) and plays its whole
# journey against the stand-in platform on loopback: package query, download, unpacking,
# launcher copy and shortcut, login window, the stand-in game with a payment and its exit.
#
# With DISPLAY set the windows open on that display; without it they run on a virtual
# one and screenshots go to build/artifacts/ (demo-download.png, demo-login.png). The
# debugger lines are printed as they come. The install stays in a demo Wine prefix of its
# own (~/.cache/quav-launcher/wineprefix-demo), so a second run takes the up-to-date road.
#
# Runs only on Windows: the login and pay pages' script (Wine here has no HTML engine);
# the demo makes their window.external calls through the launcher's bridge instead.
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
readonly BUILD_ROOT="${LAUNCHER_BUILD_DIR:-$REPO_DIR/build}"
readonly CACHE_DIR="${LAUNCHER_CACHE_DIR:-$HOME/.cache/quav-launcher}"

"$REPO_DIR/scripts/build.sh" win64

export LAUNCHER_WINEPREFIX="${LAUNCHER_DEMO_WINEPREFIX:-$CACHE_DIR/wineprefix-demo}"
if [ -z "${DISPLAY:-}" ]; then export DEMO_VIRTUAL_DISPLAY=1; fi
exec "$REPO_DIR/scripts/with-wine-session.sh" \
  python3 "$REPO_DIR/tools/stand_in_platform/run_demo.py" \
  --build "$BUILD_ROOT/win64" --artifacts "$BUILD_ROOT/artifacts"
