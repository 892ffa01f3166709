#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) in build/fuzz and runs each one for the
# given number of seconds (FUZZ_JOBS at a time, default 2), starting from the seed corpus kept in
# the repository.
#   scripts/fuzz.sh <max_total_time_seconds>
set -euo pipefail

seconds="${1:?usage: $0 <max_total_time_seconds>}"
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$root/build/fuzz"
jobs="${FUZZ_BUILD_JOBS:-2}"
mkdir -p "$root/build"

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANE_FUZZ=ON -DORVANE_BUILD_APP=OFF -DORVANE_BUILD_TESTS=OFF >"$build.configure.log" 2>&1 ||
  { cat "$build.configure.log" >&2; exit 1; }

# Each target as <folder under src>/<name>: its program is fuzz_<name>, its seeds <folder>/fuzz/corpus/<name>.
targets=(vault/vault_file vault/envelope vault/connections ai/event_stream ai/model_list
  cloud/cloud_json cloud/sign_in_result cloud/listener_request cloud/conflict_body cloud/download_headers)
cmake --build "$build" -j"$jobs" --target $(printf 'fuzz_%s ' "${targets[@]##*/}")

# Two fuzzers at a time (one per core of the machines ./test runs on); each keeps its own log,
# printed in order once all are done.
fuzz_one() {
  local entry=$1 folder target seeds work
  folder="${entry%/*}"
  target="${entry##*/}"
  seeds="$root/src/$folder/fuzz/corpus/$target"
  # New inputs go to a scratch folder; the seeds in the repository stay as they are.
  work="$build/corpus/$target"
  mkdir -p "$work" "$build/artifacts/$target"
  if ! "$build/src/$folder/fuzz/fuzz_$target" "$work" "$seeds" \
      -max_total_time="$seconds" -max_len=8192 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target/" 2>"$build/fuzz_$target.log"; then
    echo failed >"$build/fuzz_$target.failed"
  fi
}
export -f fuzz_one
export root build seconds
rm -f "$build"/fuzz_*.failed
echo "== ${#targets[@]} fuzzers for ${seconds}s each, ${FUZZ_JOBS:-2} at a time"
printf '%s\n' "${targets[@]}" | xargs -d '\n' -P "${FUZZ_JOBS:-2}" -n 1 bash -c 'fuzz_one "$0"'

status=0
for entry in "${targets[@]}"; do
  target="${entry##*/}"
  echo "== fuzz_$target"
  if [ -e "$build/fuzz_$target.failed" ]; then
    status=1
    echo "fuzz_$target FAILED: see $build/fuzz_$target.log and $build/artifacts/$target/" >&2
    tail -40 "$build/fuzz_$target.log" >&2
  fi
  grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/fuzz_$target.log" || true
done
exit "$status"
