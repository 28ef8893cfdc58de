#!/usr/bin/env bash
# Starts or stops a throwaway PostgreSQL cluster in a temporary folder for the tests.
#   scripts/pg_cluster.sh start DIR   -> prints the connection URL
#   scripts/pg_cluster.sh stop DIR
# A test of a database outage stops the server and starts it again on the same port, its data
# kept:
#   scripts/pg_cluster.sh halt DIR
#   scripts/pg_cluster.sh resume DIR
set -euo pipefail
cmd=$1 dir=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n1)
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
serve() {
  as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/log" -w \
    -o "-p $(cat "$dir/port") -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
}
case "$cmd" in
  start)
    mkdir -p "$dir"
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
    echo "$port" >"$dir/port"
    as_pg "$bindir/initdb" -D "$dir/data" -A trust -U vendrika >/dev/null
    serve
    as_pg "$bindir/createdb" -h 127.0.0.1 -p "$port" -U vendrika vendrika
    echo "postgresql://vendrika@127.0.0.1:$port/vendrika"
    ;;
  halt)
    as_pg "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  resume)
    serve
    ;;
  stop)
    as_pg "$bindir/pg_ctl" -D "$dir/data" -m fast stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
esac
