#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says; prints the
# files that are not and how to mend them. Exit status 0 when all are.
#
#   scripts/check-format.sh
set -euo pipefail

readonly REPO_DIR="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/.." && pwd)"
cd "$REPO_DIR"
"$REPO_DIR/scripts/install-packages.sh" >/dev/null

unformatted=()
while IFS= read -r -d '' file; do
  clang-format --dry-run --Werror "$file" >/dev/null 2>&1 || unformatted+=("$file")
done < <(git ls-files -z '*.cpp' '*.h')

if [ ${#unformatted[@]} -gt 0 ]; then
  echo "[format] not formatted as .clang-format says (mend with clang-format -i):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "[format] every C++ file is formatted"
