#!/usr/bin/env bash
# A private PostgreSQL cluster for the service's tests and benchmark: data, log and Unix socket in
# one folder, no TCP listener. initdb refuses to run as root, so as root the cluster runs as nobody.
#   postgres-cluster.sh start FOLDER [PORT]   prints the libpq connection text on its last line
#   postgres-cluster.sh stop FOLDER
set -euo pipefail
action=${1:?start or stop}
folder=${2:?folder}
port=${3:-54329}
bin=${ORVANE_POSTGRES_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)}
[ -x "$bin/initdb" ] || { echo "no PostgreSQL server found (install the postgresql package)" >&2; exit 1; }

as_owner() {
  if [ "$(id -u)" = 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}

case "$action" in
  start)
    if [ -f "$folder/data/postmaster.pid" ]; then as_owner "$bin/pg_ctl" -D "$folder/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
    rm -rf "$folder/data"
    mkdir -p "$folder"
    [ "$(id -u)" = 0 ] && chown nobody "$folder"
    as_owner "$bin/initdb" -D "$folder/data" -A trust -U orvane -E UTF8 --no-sync >"$folder/initdb.log" 2>&1 ||
      { cat "$folder/initdb.log" >&2; exit 1; }
    as_owner "$bin/pg_ctl" -D "$folder/data" -l "$folder/server.log" -w -t 30 \
      -o "-k $folder -p $port -c listen_addresses='' -c fsync=off -c max_connections=100" start >/dev/null ||
      { cat "$folder/server.log" >&2; exit 1; }
    echo "host=$folder port=$port user=orvane dbname=postgres"
    ;;
  stop)
    if [ -f "$folder/data/postmaster.pid" ]; then as_owner "$bin/pg_ctl" -D "$folder/data" -m fast -w stop >/dev/null; fi
    rm -rf "$folder"
    ;;
  *) echo "unknown action $action" >&2; exit 2 ;;
esac
