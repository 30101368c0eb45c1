#!/usr/bin/env bash
# A server that has ended but is not yet collected by its parent (a zombie, as under a parent that does
# not reap) is a stopped server: db-start starts a real one in its place, and db-stop returns as soon
# as the server has ended instead of waiting for the zombie to go.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${ZV_UNDER_SUBREAPER:-}" ]; then
  # The servers the scripts start become children of this parent, which collects only the test itself.
  exec env ZV_UNDER_SUBREAPER=1 python3 -c '
import ctypes, subprocess, sys
PR_SET_CHILD_SUBREAPER = 36
if ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
    sys.exit("cannot become a subreaper")
sys.exit(subprocess.Popen(sys.argv[1:]).wait())
' "$0" "$@"
fi
work=$(mktemp -d /tmp/zv-zombie-XXXXXX)
dir=$work/db
trap '"$root/scripts/db-stop" "$dir" || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
state() { local s; read -r s <"/proc/$1/stat" && s=${s##*) } && echo "${s%% *}"; }
await_zombie() {
  until [ "$(state "$1")" = Z ]; do sleep 0.05; done
}
connects() { mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot -N -e 'select 1' >/dev/null 2>&1; }

"$root/scripts/db-start" --for-tests "$dir"
first=$(cat "$dir/mysqld.pid")
kill -KILL "$first"
await_zombie "$first"
"$root/scripts/db-start" --for-tests "$dir" || fail "db-start failed after a killed server"
connects || fail "db-start answered without starting a server in place of the killed one"
second=$(cat "$dir/mysqld.pid")
[ "$second" != "$first" ] || fail "the pid file still names the killed server"

# The server ends on db-stop but stays a zombie: db-stop returns instead of waiting for it to go.
timeout 20 "$root/scripts/db-stop" "$dir" || fail "db-stop waited for a server that had ended"
[ "$(state "$second")" = Z ] || fail "db-stop returned before the server ended"
[ ! -e "$dir/mysqld.pid" ] || fail "db-stop left the pid file"
"$root/scripts/db-start" --for-tests "$dir" || fail "db-start failed after db-stop"
connects || fail "no server after db-stop and db-start"
echo "a zombie server counts as stopped"
