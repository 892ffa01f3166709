#!/usr/bin/env bash
# Runs clang-tidy-14 (checks in .clang-tidy) over the host sources in the compile database of a
# build folder (default build/test, which ./test builds first); any finding fails.
#   scripts/host-tidy.sh [--since-clean | --record] [--windows cross-build-folder] [build-folder] [file-regex]
# Without a regex it reads the sources of the program, its libraries and the sync service (server/),
# not the *_test.cpp files:
# with GoogleTest they take more than half of the time and the checks found little there. A regex
# picks files among all of them, tests included (e.g. '_test\.cpp$' or 'src/vault/').
# Generated sources (inside the build folder) are skipped; the fuzz targets are not in the test
# build. clang 14 cannot parse libstdc++'s <expected> or GCC's -std=c++23, so every file is read
# as C++2b with the <expected> stand-in of the fuzz build force-included.
#
# --windows reads the compile database of the mingw-w64 cross build (scripts/windows-tests.sh) for
# the sources that only the Windows build compiles (those not in the build folder's database: the
# *_windows.cpp twins, the Windows-only tests), with the same checks. clang takes the mingw target
# from the driver's name but cannot find mingw's libstdc++ in its "12-posix" folder (nor would it
# keep the build machine's /usr/include out), so the search path is the cross compiler's own, with
# clang's built-in headers in place of GCC's. --record is the Linux pass's alone.
#
# A whole run takes minutes, so ./test checks only what can have changed since the last commit
# known to be clean, named in scripts/tidy-clean-commit:
#   --since-clean  checks the sources that differ from that commit, or include a header that does
#                  (the build's dependency log says which), and the sources of a folder whose
#                  CMakeLists.txt changed; everything when the checks, the top build files or this
#                  script changed, or when the commit is not in this clone's history.
#   --record       checks everything and, when nothing is found and the work tree is clean, writes
#                  HEAD to scripts/tidy-clean-commit (commit it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=all
case "${1:-}" in
  --since-clean) mode=since; shift ;;
  --record) mode=record; shift ;;
esac
cross=""
if [ "${1:-}" = --windows ]; then
  [ "$mode" != record ] || { echo "--record is for the Linux pass" >&2; exit 1; }
  cross=$(cd "${2:?--windows needs the cross build folder}" && pwd)
  shift 2
fi
build=$(cd "${1:-$root/build/test}" && pwd)
pattern=${2:-}
jobs=${TIDY_JOBS:-2}
stamp="$root/scripts/tidy-clean-commit"
# The build whose flags clang-tidy reads, and whose dependency log says what a change reaches.
tidy_build=${cross:-$build}
extra=()
if [ -n "$cross" ]; then
  compiler=$(python3 -c 'import json, shlex, sys; print(shlex.split(json.load(open(sys.argv[1]))[0]["command"])[0])' \
    "$cross/compile_commands.json")
  extra+=(--extra-arg=--target=x86_64-w64-mingw32 --extra-arg=-nostdinc
          "--extra-arg=-isystem$(clang++-14 -print-resource-dir)/include")
  # Every folder of the cross compiler's search path but GCC's own built-in headers.
  while read -r dir; do
    dir=$(realpath -m "$dir")
    [[ "$dir" =~ /lib/gcc/[^/]+/[^/]+/include(-fixed)?$ ]] || extra+=("--extra-arg=-isystem$dir")
  done < <("$compiler" -xc++ -E -v /dev/null 2>&1 | sed -n '/^#include <...> search starts here:$/,/^End of search list\.$/p' |
           sed -n 's/^ \(\/.*\)$/\1/p')
fi

for db in "$build" "$tidy_build"; do
  [ -f "$db/compile_commands.json" ] || { echo "no compile database in $db" >&2; exit 1; }
done
mapfile -t files < <(python3 - "$build/compile_commands.json" "$root/src/" "$root/server/" "$pattern" \
                       ${cross:+"$cross/compile_commands.json"} <<'PY'
import json, re, sys
db, src, server, pattern = sys.argv[1:5]
names = sorted({e["file"] for e in json.load(open(db))})
if len(sys.argv) > 5:  # the Windows pass: what only the cross build compiles
    linux = set(names)
    names = sorted({e["file"] for e in json.load(open(sys.argv[5]))} - linux)
wanted = (lambda f: re.search(pattern, f)) if pattern else (lambda f: not f.endswith("_test.cpp"))
print("\n".join(f for f in names if f.startswith((src, server)) and wanted(f)))
PY
)
((${#files[@]})) || { echo "no host sources matched" >&2; exit 1; }

if [ "$mode" = since ]; then
  clean=$(sed -n 's/^\([0-9a-f]\{40\}\)$/\1/p' "$stamp" 2>/dev/null | head -1)
  if [ -n "$clean" ] && git -C "$root" cat-file -e "$clean^{commit}" 2>/dev/null; then
    # Committed and uncommitted changes since the clean commit, and files not yet added.
    changes=$(mktemp)
    {
      git -C "$root" diff --name-only "$clean" --
      git -C "$root" ls-files --others --exclude-standard
    } >"$changes"
    mapfile -t files < <(python3 - "$root" "$tidy_build" "$changes" "${cross:+windows}" "${files[@]}" <<'PY'
import subprocess, sys
root, build, changes, windows, candidates = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5:]
changed = {f"{root}/{line.strip()}" for line in open(changes) if line.strip()}
def rules_changed(path):
    rel = path[len(root) + 1:]
    # The toolchain files are the cross build's top build files.
    return (rel in (".clang-tidy", "scripts/host-tidy.sh", "src/vault/fuzz/expected_compat.hpp",
                    "CMakeLists.txt")
            or (rel.startswith("cmake/") and (windows or not rel.startswith("cmake/toolchains/"))))
if any(rules_changed(p) for p in changed):
    for f in candidates:
        print(f)
    sys.exit()
# A folder's build file can change its sources' flags: its sources are checked again.
rebuilt = tuple(p[: -len("CMakeLists.txt")] for p in changed if p.endswith("/CMakeLists.txt"))
# The dependency log: an object's line, then its source and every header it read, indented.
deps, current = {}, None
for line in subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True,
                           check=True).stdout.splitlines():
    if line and not line[0].isspace():
        current = None
    elif current is None and line.strip():
        current = line.strip()
        deps[current] = set()
    elif current is not None and line.strip():
        deps[current].add(line.strip())
# A source the log does not know (not built yet) is checked.
for f in candidates:
    if f in changed or f.startswith(rebuilt) or f not in deps or deps[f] & changed:
        print(f)
PY
    )
    rm -f "$changes"
    echo "clang-tidy: checking what changed since the clean commit ${clean:0:12}"
    if ((${#files[@]} == 0)); then
      echo "clang-tidy: no host source changed since then"
      exit 0
    fi
  else
    echo "clang-tidy: no clean commit recorded, or not in this clone's history; checking everything"
  fi
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
export root tidy_build out
export extra_args="${extra[*]}"  # none has a space
tidy_one() {
  local file=$1 log
  log="$out/$(echo "${file#"$root"/}" | tr / _).log"
  # shellcheck disable=SC2086
  if ! clang-tidy-14 -p "$tidy_build" --quiet --header-filter="^$root/(src|server)/" \
      --extra-arg=-std=c++2b --extra-arg=-include --extra-arg="$root/src/vault/fuzz/expected_compat.hpp" $extra_args \
      "$file" >"$log" 2>&1; then
    # Only the findings and their notes; not clang-tidy's count of suppressed warnings.
    grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Found compiler error' "$log" >&2
    return 1
  fi
}
export -f tidy_one
echo "clang-tidy-14 over ${#files[@]} ${cross:+Windows-only }sources, $jobs at a time"
if printf '%s\n' "${files[@]}" | xargs -d '\n' -P "$jobs" -n 1 bash -c 'tidy_one "$0"'; then
  echo "clang-tidy: no findings"
  if [ "$mode" = record ] && [ -z "$pattern" ]; then
    if [ -z "$(git -C "$root" status --porcelain)" ]; then
      { grep '^#' "$stamp" 2>/dev/null || true; git -C "$root" rev-parse HEAD; } >"$stamp.new"
      mv "$stamp.new" "$stamp"
      echo "clang-tidy: recorded $(git -C "$root" rev-parse HEAD) as clean in scripts/tidy-clean-commit"
    else
      echo "clang-tidy: the work tree has changes, so no clean commit was recorded" >&2
    fi
  fi
else
  echo "clang-tidy: findings above" >&2
  exit 1
fi
