#!/usr/bin/env bash
# Runs a command against a private Secret Service: a fresh D-Bus session bus with an unlocked
# gnome-keyring-daemon whose keyrings live in a throw-away folder.
#   scripts/with-secret-service.sh <command...>
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 <command...>" >&2
  exit 2
fi

if [[ -z "${ORVANE_INSIDE_SESSION_BUS:-}" ]]; then
  export ORVANE_INSIDE_SESSION_BUS=1
  exec dbus-run-session -- "$0" "$@"
fi

keyring_home="$(mktemp -d)"
daemon_pid=""
cleanup() {
  if [[ -n "$daemon_pid" ]]; then
    kill "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
  fi
  rm -rf "$keyring_home"
}
trap cleanup EXIT

export XDG_DATA_HOME="$keyring_home/data"
export XDG_RUNTIME_DIR="$keyring_home/run"
mkdir -p "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# --unlock reads the login keyring's password from standard input.
printf 'orvane-test' | gnome-keyring-daemon --foreground --unlock --components=secrets >"$keyring_home/daemon.log" 2>&1 &
daemon_pid=$!

# Wait until the daemon owns its bus name; NameHasOwner never starts a service itself.
for _ in $(seq 1 200); do
  if ! kill -0 "$daemon_pid" 2>/dev/null; then
    echo "gnome-keyring-daemon ended early:" >&2
    cat "$keyring_home/daemon.log" >&2
    exit 1
  fi
  owned="$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | awk '/boolean/ {print $2}')"
  if [[ "$owned" == "true" ]]; then
    status=0
    "$@" || status=$?
    exit "$status"
  fi
  sleep 0.05
done
echo "the Secret Service did not start within 10 seconds" >&2
cat "$keyring_home/daemon.log" >&2
exit 1
