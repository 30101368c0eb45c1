#!/usr/bin/env bash
# A server that takes longer than 30 s to shut down cleanly (as one with much data may): db-stop waits
# for it, says that it waits, and kills nothing; only with --kill-after does it kill one that has not
# stopped by then.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/scripts/db-pid"
work=$(mktemp -d /tmp/zv-slow-stop-XXXXXX)
dir=$work/db
server=
trap '[ -z "$server" ] || kill -KILL "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$dir/data" "$work/bin"
# The stand-in server is a shell under the server's name, with its data folder in the arguments.
cp "$(command -v bash)" "$work/bin/mariadbd"

# start_server <seconds>: a server of $dir that shuts down in that many seconds after SIGTERM, then
# leaves the file "clean" and ends.
start_server() {
  rm -f "$dir/clean"
  # shellcheck disable=SC2016 # expanded by the stand-in
  "$work/bin/mariadbd" -c 'trap "sleep $1; touch \"$2/clean\"; exit 0" TERM
while :; do sleep 0.1; done' --datadir="$dir/data" "$1" "$dir" >/dev/null 2>&1 &
  server=$!
  disown "$server" # its end is watched through /proc, not waited for
  echo "$server" >"$dir/mysqld.pid"
  until [ "$(server_of "$dir")" = "$server" ]; do
    running "$server" || fail "the stand-in server did not start"
    sleep 0.05
  done
}

start_server 35
"$root/scripts/db-stop" "$dir" >"$work/out" 2>&1 || fail "db-stop failed: $(cat "$work/out")"
[ -e "$dir/clean" ] || fail "db-stop killed a server that was shutting down: $(cat "$work/out")"
! running "$server" || fail "db-stop returned before the server had stopped"
grep -q "Waiting for the database server in $dir to finish shutting down" "$work/out" ||
  fail "db-stop did not say that it waits: $(cat "$work/out")"
[ ! -e "$dir/mysqld.pid" ] || fail "db-stop left the pid file"

start_server 600
"$root/scripts/db-stop" --kill-after 1 "$dir" >"$work/out" 2>&1 || fail "db-stop --kill-after failed"
! running "$server" || fail "db-stop --kill-after left the server running"
[ ! -e "$dir/clean" ] || fail "the server shut down by itself, not by --kill-after"
grep -q "killing it" "$work/out" || fail "db-stop did not say that it killed the server: $(cat "$work/out")"
echo "db-stop waits for a slow server, and kills only when asked"
