#!/usr/bin/env bash
# Memory over many tab open/close cycles in the real window: Ctrl+Shift+T opens a tab (a new shell),
# Ctrl+Shift+W closes it again, CYCLES times, with the app's PSS (host, web and network processes;
# shells excluded) sampled every STEP cycles after a few seconds' rest. A tab that leaves anything
# behind (a session record, an emulator, listeners, a channel) shows as growth from sample to sample.
# Each cycle waits for the new shell to appear under the host and to be gone again, so the keys
# never run ahead of the app.
#
# GC_LOG=1 adds, per sample, the engine's script heap after its last full collection (what is still
# reachable then) and the number of full collections so far, from JavaScriptCore's own log
# (JSC_logGC): PSS that grows while that stays flat is garbage waiting for the next full collection.
# The engine writes its log in blocks, so a collection may show up a sample late. GC_LOG=FILE also
# keeps the whole log there.
#
# PEER=1 measures a peer terminal the same way instead: the first argument is then its command line
# (a terminal whose shells are its own children and whose tabs open and close with the same keys,
# such as "xfce4-terminal --disable-server"), started with a private session bus.
#
# Usage: [GC_LOG=1] [PEER=1] bench/window/tab_cycles.sh APP_BINARY|PEER_COMMAND [CYCLES=1000] [STEP=250]
set -euo pipefail
app=$1 cycles=${2:-1000} step=${3:-250}
scratch=$(mktemp -d /tmp/orvane-tabs-XXXXXX)
chmod 700 "$scratch"
mkdir -m 700 "$scratch/run" "$scratch/data"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${runner:-}" ] && kill "$runner" 2>/dev/null
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  [ -n "${keep:-}" ] && cp "$log" "$keep"
  kill "$xvfb" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$scratch/display")"
if command -v openbox >/dev/null; then openbox >/dev/null 2>&1 & wm=$!; fi

log=/dev/null
if [ "${GC_LOG:-0}" != 0 ]; then
  log="$scratch/app.log"
  [ "$GC_LOG" != 1 ] && keep=$GC_LOG
  export JSC_logGC=1
fi
if [ "${PEER:-0}" = 1 ]; then
  # shellcheck disable=SC2086
  XDG_RUNTIME_DIR="$scratch/run" dbus-run-session -- $app >"$log" 2>&1 &
  runner=$!
  read -r peer _ <<<"$app"
  for _ in $(seq 100); do
    pid=$(pgrep -P "$runner" -x "$(basename "$peer" | cut -c1-15)" | head -n1) && break
    sleep 0.1
  done
else
  XDG_RUNTIME_DIR="$scratch/run" ORVANE_DATA_DIR="$scratch/data" "$app" >"$log" 2>&1 &
  pid=$!
fi
window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
xdotool windowfocus --sync "$window" 2>/dev/null || true

shells() { pgrep -c -P "$pid" -x bash || true; }
wait_shells() {  # until the host has exactly $1 shells, at most 10 s
  for _ in $(seq 1000); do [ "$(shells)" -eq "$1" ] && return 0; sleep 0.01; done
  echo "the host never had $1 shells (has $(shells))" >&2
  exit 1
}
sample() {  # cycles done, then MiB per process and the sum
  local total=0 line="" p name kb
  for p in "$pid" $(pgrep -P "$pid"); do
    name=$(cat "/proc/$p/comm" 2>/dev/null) || continue
    [ "$name" = bash ] && continue
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$p/smaps_rollup" 2>/dev/null) || continue
    total=$((total + kb))
    line="$line $name=$((kb / 1024))"
  done
  if [ "$log" != /dev/null ]; then
    local full last
    # A collection's log starts with its kind ("=> FullCollection") and ends with the heap it
    # left ("=> 7229kb, p=..."), on one line or on several.
    full=$(awk '/START M/ { full = /=> FullCollection/ }
      full && match($0, /=> [0-9.]+kb, p=/) { print substr($0, RSTART + 3, RLENGTH - 9); full = 0 }' "$log")
    last=$(tail -n1 <<<"$full")
    if [ -n "$last" ]; then
      line="$line | script heap after the last full collection $((last / 1024)) MiB ($(grep -c . <<<"$full") so far)"
    else
      line="$line | no full collection logged yet"
    fi
  fi
  printf '%5d cycles: PSS %d MiB |%s\n' "$1" $((total / 1024)) "$line"
}

wait_shells 1
sleep 5
sample 0
for i in $(seq "$cycles"); do
  xdotool key ctrl+shift+t
  wait_shells 2
  xdotool key ctrl+shift+w
  wait_shells 1
  if ((i % step == 0)); then
    sleep 5
    sample "$i"
  fi
done
