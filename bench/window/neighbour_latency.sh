#!/usr/bin/env bash
# Key to screen in a second window while the first window's terminal is flooded (`yes`), as the
# harness's term-latency measures it. The app is started once, with the harness's environment and
# its prompt; the harness's terminal command then asks that instance for another window, so the
# window it types into is the second window of a busy app. QUIET=1 leaves the first window idle.
#
# STEP=startup runs the harness's term-startup instead: exec to the second window, and to its
# prompt (each run leaves its window open, as a user's further windows stay).
#
# PEER=1 measures a peer terminal the same way: the first argument is then its command line, for a
# terminal whose later starts open a window in the first one's process over the session bus (such
# as "xfce4-terminal --geometry=120x36"); both starts get a private session bus.
#
# Usage: [PEER=1] [QUIET=1] [STEP=startup] bench/window/neighbour_latency.sh APP_BINARY|PEER_COMMAND [harness options...]
# e.g.   taskset -c 2,3 bench/window/neighbour_latency.sh build/auto/bin/orvane --keys 30
set -euo pipefail
if [ "${PEER:-0}" = 1 ]; then app=$1; else app=$(realpath "$1"); fi
shift
harness=$(cd "$(dirname "$0")/../../../shared/bench" && pwd)
. "$harness/lib.sh"
scratch=$(mktemp -d /tmp/orvane-neighbour-XXXXXX)
mkdir -m 700 "$scratch/run" "$scratch/data"
bench_x_start
cleanup() {
  [ -n "${pid:-}" ] && kill "$pid" 2>/dev/null
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  bench_x_stop
  rm -rf "$scratch"
}
trap cleanup EXIT

# How the app starts, the first time and again.
if [ "${PEER:-0}" = 1 ]; then
  eval "$(dbus-launch --sh-syntax)"
  start=(env DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" XDG_RUNTIME_DIR="$scratch/run")
  read -r -a words <<<"$app"
  start+=("${words[@]}")
else
  start=(env XDG_RUNTIME_DIR="$scratch/run" ORVANE_DATA_DIR="$scratch/data" "$app")
fi

# The harness writes its prompt's .bashrc into its home on every run; a first run creates it.
home=${BENCH_HOME:-/tmp/bench-home}
[ -f "$home/.bashrc" ] || "$harness/term-startup" --runs 1 --warmup 0 --display "$DISPLAY" "${start[@]}" >/dev/null

env -i DISPLAY="$DISPLAY" HOME="$home" SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
  LIBGL_ALWAYS_SOFTWARE=1 NO_AT_BRIDGE=1 "${start[@]}" >"$scratch/app.log" 2>&1 &
pid=$!
first=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" | head -n1)
sleep 3  # the prompt
if [ "${QUIET:-0}" != 1 ]; then
  xdotool windowfocus --sync "$first" type --delay 20 $'yes\n'
  sleep 2
fi

# The harness's command: a later start of the program, which hands over to the running one.
{
  echo '#!/bin/sh'
  printf '%q ' "${start[@]}"
  printf '\nexec sleep infinity\n'
} >"$scratch/second-window"
chmod +x "$scratch/second-window"
"$harness/term-${STEP:-latency}" --display "$DISPLAY" "$@" "$scratch/second-window"
