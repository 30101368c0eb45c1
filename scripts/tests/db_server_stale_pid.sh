#!/usr/bin/env bash
# A pid file left by a power cut, whose number now belongs to no process or to another one (one of the
# user's, or the server of another folder whose name begins alike): db-stop signals no one, db-start
# starts a real server in its place, and db-stop stops that one; neither says a word about /proc.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/zv-stale-XXXXXX)
dir=$work/db
other=$work/db2
stranger=
trap '[ -z "$stranger" ] || kill "$stranger" 2>/dev/null || true; "$root/scripts/db-stop" "$dir" || true
  "$root/scripts/db-stop" "$other" || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
connects() { mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot -N -e 'select 1' >/dev/null 2>&1; }
alive() { kill -0 "$1" 2>/dev/null; }

"$root/scripts/db-start" --for-tests "$other"
sleep infinity &
stranger=$!
mkdir -p "$dir"
sleep 0 &
gone=$!
wait "$gone"
echo "$gone" >"$dir/mysqld.pid"
"$root/scripts/db-stop" "$dir" 2>"$work/stop.err"
[ ! -s "$work/stop.err" ] || fail "db-stop said: $(cat "$work/stop.err")"

for pid in "$stranger" "$(cat "$other/mysqld.pid")"; do
  what=$(tr '\0' ' ' <"/proc/$pid/cmdline")
  echo "$pid" >"$dir/mysqld.pid"
  "$root/scripts/db-stop" "$dir"
  alive "$pid" || fail "db-stop signalled $what"
  [ ! -e "$dir/mysqld.pid" ] || fail "db-stop left the pid file of $what"

  echo "$pid" >"$dir/mysqld.pid"
  "$root/scripts/db-start" --for-tests "$dir"
  connects || fail "db-start took $what for the server"
  [ "$(cat "$dir/mysqld.pid")" != "$pid" ] || fail "the pid file still names $what"
  "$root/scripts/db-stop" "$dir" 2>"$work/stop.err"
  ! connects || fail "db-stop left the server running"
  [ ! -s "$work/stop.err" ] || fail "db-stop said: $(cat "$work/stop.err")"
  alive "$pid" || fail "db-stop signalled $what"
done
echo "a pid file names the server only while that server runs"
