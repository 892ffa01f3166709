#!/usr/bin/env bash
# Checks that the host sources (the tracked *.cpp, *.hpp and *.c under src/, server/ and bench/)
# are laid out as .clang-format says; with --fix, formats them in place.
#   scripts/host-format.sh [--fix]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
mapfile -t files < <(git ls-files -- 'src/*.cpp' 'src/*.hpp' 'src/*.c' 'server/*.cpp' 'server/*.hpp' 'bench/*.cpp' 'bench/*.hpp' 'bench/*.c')
if [ "${1:-}" = "--fix" ]; then
  clang-format-14 -i "${files[@]}"
  exit 0
fi
if clang-format-14 --dry-run --Werror "${files[@]}"; then
  echo "clang-format: ${#files[@]} files formatted"
else
  echo "clang-format: the files above are not formatted; scripts/host-format.sh --fix formats them" >&2
  exit 1
fi
