#!/usr/bin/env bash
# orvane-cloud as a user starts it: --data FOLDER on a free loopback port answers a request with
# its JSON refusal, logs the request without the token, and SIGTERM ends it with status 0.
#   run-binary.sh PATH-TO-orvane-cloud
set -uo pipefail
bin=${1:?orvane-cloud}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*" >&2; cat "$dir/log" >&2; exit 1; }

"$bin" --data "$dir/data" --listen 127.0.0.1:0 2>"$dir/log" &
pid=$!
port=
for _ in $(seq 200); do
  port=$(sed -n 's|.*listening on http://127\.0\.0\.1:\([0-9][0-9]*\).*|\1|p' "$dir/log")
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || fail "the service ended before it listened"
  sleep 0.05
done
[ -n "$port" ] || { kill "$pid"; fail "the service did not say where it listens"; }

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /vault HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer not-a-session-1234\r\nConnection: close\r\n\r\n' >&3
answer=$(cat <&3)
exec 3<&-

kill -TERM "$pid"
wait "$pid"
status=$?

[[ $answer == "HTTP/1.1 401"* ]] || fail "expected 401, got: $answer"
[[ $answer == *'{"error":'* ]] || fail "no JSON error body: $answer"
[ "$status" -eq 0 ] || fail "SIGTERM ended the service with status $status"
[ -f "$dir/data/orvane-cloud.sqlite3" ] || fail "no database in the data folder"
grep -q "GET /vault 401" "$dir/log" || fail "the request is not in the log"
! grep -q "not-a-session-1234" "$dir/log" || fail "the log holds the token"
echo "orvane-cloud served, logged and stopped cleanly"
