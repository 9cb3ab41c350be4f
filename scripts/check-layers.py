#!/usr/bin/env python3
"""Checks the launcher's layers (README.md, "Layout"): every #include of the launcher's own
code runs from a folder to one it may use, never up, and no header includes itself back
through others (no include cycle). Prints each breach; exit status 1 when there is one.

    scripts/check-layers.py

The layers, lowest first: platform; then state, ui, sdk and channel (each on platform
alone); unpack (on state too: the extraction writes through the local system); web (on
ui: the browser is a toolkit control); app on all of them. tools/ and tests/ are not read.
"""
import re
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]

# The folders each folder's code may include, besides its own.
MAY_USE = {
    "platform": set(),
    "state": {"platform"},
    "ui": {"platform"},
    "sdk": {"platform"},
    "channel": {"platform"},
    "unpack": {"platform", "state"},
    "web": {"platform", "ui"},
    "app": {"platform", "state", "ui", "sdk", "channel", "unpack", "web"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/([^"]+)"', re.M)


def main() -> int:
    breaches = []
    edges = {}
    for folder in MAY_USE:
        for source in sorted((REPO / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            relative = source.relative_to(REPO).as_posix()
            targets = []
            for used, rest in INCLUDE.findall(source.read_text(encoding="utf-8")):
                if used not in MAY_USE:
                    continue  # a generated header or a dependency's
                if used != folder and used not in MAY_USE[folder]:
                    breaches.append(f"{relative}: includes {used}/{rest}, a layer {folder}/ "
                                    f"may not use")
                targets.append(f"{used}/{rest}")
            edges[relative] = targets

    # Include cycles among the headers, by a depth-first walk.
    state = {}

    def walk(node, path):
        state[node] = "open"
        for target in edges.get(node, []):
            if state.get(target) == "open":
                cycle = path[path.index(target):] + [target]
                breaches.append("include cycle: " + " -> ".join(cycle))
            elif target not in state:
                walk(target, path + [target])
        state[node] = "done"

    for node in sorted(edges):
        if node not in state:
            walk(node, [node])

    for breach in breaches:
        print(f"[layers] {breach}")
    if breaches:
        return 1
    print(f"[layers] {len(edges)} files: every include runs down the layers, no cycle")
    return 0


if __name__ == "__main__":
    sys.exit(main())
