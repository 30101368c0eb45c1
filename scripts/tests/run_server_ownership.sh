#!/usr/bin/env bash
# scripts/run stops the database server when it ends only when a run started it and no other run still
# works on it: a server that ran before stays, and of two runs the one that ends first, whichever
# started the server, leaves it to the other.
set -euo pipefail
. "$(dirname "$0")/run-stand-ins"

"$root/scripts/db-start" "$data/mariadb"
before=$(server)
start_run alone
end_run alone
[ "$(server)" = "$before" ] || fail "scripts/run stopped a server that ran before it"
"$root/scripts/db-stop" "$data/mariadb"

for first_to_end in second first; do
  start_run first
  program_of first >/dev/null
  started=$(server) || fail "the first run started no server"
  start_run second
  program_of second >/dev/null
  [ $first_to_end = second ] && other=first || other=second
  end_run $first_to_end
  [ "$(server)" = "$started" ] || fail "ending the $first_to_end run took the server down under the $other"
  end_run $other
  ! server >/dev/null || fail "the last run to end left the server a run started"
done
grep -q "To stop it: press Ctrl+C here" "$work/first.out" || fail "scripts/run does not say how to stop it"
echo "scripts/run stops only a server a run started, once the last run has ended"
