#!/usr/bin/env bash
# Start-up (exec -> window shown) and memory (PSS of the process and all its children, after the
# window has settled) of the app's window against a bare WebKitGTK window, in the same run.
# Usage: bench/window/measure_window.sh APP_BINARY BARE_BINARY [RUNS]
set -euo pipefail
app=$1 bare=$2 runs=${3:-5}
scratch=$(mktemp -d /tmp/orvane-measure-XXXXXX)
chmod 700 "$scratch"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$scratch/display")"

pss_tree() {  # PSS in kB of a process and its descendants
  local total=0 pid
  for pid in $1 $(pgrep -P "$1" 2>/dev/null) $(for c in $(pgrep -P "$1" 2>/dev/null); do pgrep -P "$c"; done); do
    [ -r "/proc/$pid/smaps_rollup" ] || continue
    total=$((total + $(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup")))
  done
  echo "$total"
}

measure() {  # name binary window-class
  local name=$1 bin=$2 class=$3 i start end pid ms
  local times=() mems=()
  for i in $(seq "$runs"); do
    rm -rf "$scratch/run" "$scratch/data" && mkdir -m 700 "$scratch/run" "$scratch/data"
    start=$(date +%s%N)
    XDG_RUNTIME_DIR="$scratch/run" ORVANE_DATA_DIR="$scratch/data" "$bin" >/dev/null 2>&1 &
    pid=$!
    # xdotool's own --sync looks only every half second; this looks every 10 ms.
    for _ in $(seq 3000); do
      xdotool search --onlyvisible --class "$class" >/dev/null 2>&1 && break
      sleep 0.01
    done
    end=$(date +%s%N)
    ms=$(((end - start) / 1000000))
    times+=("$ms")
    sleep 4
    mems+=("$(pss_tree "$pid")")
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  printf '%s: start-up ms %s | PSS kB %s\n' "$name" "${times[*]}" "${mems[*]}"
}

measure "bare WebKitGTK window" "$bare" "$(basename "$bare")"
measure "Orvane window" "$app" "orvane"
