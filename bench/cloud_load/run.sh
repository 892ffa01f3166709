#!/usr/bin/env bash
# Runs the cloud load benchmark on SQLite and on a private PostgreSQL cluster.
#   bench/cloud_load/run.sh [build-folder]   (a Release build with -DORVANE_BUILD_BENCH=ON)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build/bench}
"$build/bench/cloud_load/cloud_load" "$build/bin/orvane-cloud"
cluster=$(mktemp -d /tmp/orvane-cloud-bench-pg-XXXXXX)
trap '"$root/server/testing/postgres-cluster.sh" stop "$cluster"' EXIT
conninfo=$("$root/server/testing/postgres-cluster.sh" start "$cluster" 54330 | tail -n 1)
"$build/bench/cloud_load/cloud_load" "$build/bin/orvane-cloud" --postgres "$conninfo" | tail -n 2
