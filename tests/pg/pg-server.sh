#!/usr/bin/env bash
# A private PostgreSQL server for the tests and benchmarks.
#
#   pg-server.sh start INFO [PID]   a fresh cluster in a temporary folder, reached
#                                   only through a Unix socket in that folder (no
#                                   TCP listener); writes its connection URI to INFO
#   pg-server.sh stop INFO          stops it and removes the folder
#
# The server refuses to run as root, so under root it runs as "nobody". A
# watcher stops it when process PID (by default the caller) ends, so that a
# run that is killed leaves no server behind.
set -euo pipefail

usage() { echo "usage: $0 start INFO [PID] | stop INFO" >&2; exit 2; }
[ $# -ge 2 ] || usage
action=$1 info=$2

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/pg_ctl" ] || { echo "$0: no PostgreSQL server is installed (Debian package postgresql)" >&2; exit 1; }

as_owner=()
[ "$(id -u)" -eq 0 ] && as_owner=(runuser -u nobody --)

stop_dir() {
  local dir=$1
  [ -d "$dir/data" ] && "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

case $action in
  start)
    watch=${3:-$PPID}
    dir=$(mktemp -d /tmp/tolvane-pg.XXXXXX)
    [ ${#as_owner[@]} -gt 0 ] && chown nobody:nogroup "$dir"
    chmod 700 "$dir"
    cd "$dir"   # the server's programs need a working folder their user may enter
    if ! "${as_owner[@]}" "$bindir/initdb" -D "$dir/data" -U tolvane --auth=trust -E UTF8 --locale=C \
         --no-sync >"$dir/initdb.log" 2>&1; then
      cat "$dir/initdb.log" >&2
      rm -rf "$dir"
      exit 1
    fi
    if ! "${as_owner[@]}" "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
         -o "-k $dir -c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
         start >/dev/null; then
      cat "$dir/server.log" >&2
      stop_dir "$dir"
      exit 1
    fi
    "$bindir/createdb" -h "$dir" -U tolvane tolvane
    setsid bash -c "while kill -0 $watch 2>/dev/null && [ -d '$dir/data' ]; do sleep 1; done
                    $(declare -f stop_dir); bindir='$bindir'; as_owner=(${as_owner[*]}); stop_dir '$dir'" \
      </dev/null >/dev/null 2>&1 &
    printf 'postgresql:///tolvane?host=%s&user=tolvane\n' "$dir" >"$info"
    ;;
  stop)
    [ -f "$info" ] || exit 0
    uri=$(cat "$info")
    dir=${uri#*host=}
    dir=${dir%%&*}
    case $dir in /tmp/tolvane-pg.*) stop_dir "$dir" ;; esac
    rm -f "$info"
    ;;
  *) usage ;;
esac
