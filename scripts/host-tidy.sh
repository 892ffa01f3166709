#!/usr/bin/env bash
# Runs clang-tidy-14 (checks in .clang-tidy) over the host sources in the compile database of a
# build folder (default build/test, which ./test builds first); any finding fails.
#   scripts/host-tidy.sh [build-folder] [file-regex]
# Without a regex it reads the sources of the program, its libraries and the sync service (server/),
# not the *_test.cpp files:
# with GoogleTest they take more than half of the time and the checks found little there. A regex
# picks files among all of them, tests included (e.g. '_test\.cpp$' or 'src/vault/').
# Generated sources (inside the build folder) are skipped; the fuzz targets are not in the test
# build. clang 14 cannot parse libstdc++'s <expected> or GCC's -std=c++23, so every file is read
# as C++2b with the <expected> stand-in of the fuzz build force-included.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build/test}" && pwd)
pattern=${2:-}
jobs=${TIDY_JOBS:-2}

[ -f "$build/compile_commands.json" ] || { echo "no compile database in $build" >&2; exit 1; }
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root/src/" "$root/server/" "$pattern" <<'PY'
import json, re, sys
db, src, server, pattern = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
names = sorted({e["file"] for e in json.load(open(db))})
wanted = (lambda f: re.search(pattern, f)) if pattern else (lambda f: not f.endswith("_test.cpp"))
print("\n".join(f for f in names if f.startswith((src, server)) and wanted(f)))
PY
)
((${#files[@]})) || { echo "no host sources matched" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export root build out
tidy_one() {
  local file=$1 log
  log="$out/$(echo "${file#"$root"/}" | tr / _).log"
  if ! clang-tidy-14 -p "$build" --quiet --header-filter="^$root/(src|server)/" \
      --extra-arg=-std=c++2b --extra-arg=-include --extra-arg="$root/src/vault/fuzz/expected_compat.hpp" \
      "$file" >"$log" 2>&1; then
    # Only the findings and their notes; not clang-tidy's count of suppressed warnings.
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Found compiler error' "$log" >&2
    return 1
  fi
}
export -f tidy_one
echo "clang-tidy-14 over ${#files[@]} sources, $jobs at a time"
if printf '%s\n' "${files[@]}" | xargs -d '\n' -P "$jobs" -n 1 bash -c 'tidy_one "$0"'; then
  echo "clang-tidy: no findings"
else
  echo "clang-tidy: findings above" >&2
  exit 1
fi
