#!/usr/bin/env bash
# scripts/run stops the database server when it ends only when a run started it and no other run still
# works on it: a server that ran before stays, and of two runs the one that ends first, whichever
# started the server, leaves it to the other; a server the user restarts meanwhile keeps its owner. The
# invoicing stand-ins go by the same rule.
set -euo pipefail
. "$(dirname "$0")/run-stand-ins"

"$root/scripts/db-start" "$data/mariadb"
before=$(server)
"$taxcom" >/dev/null &
until answering "$taxcom"; do sleep 0.05; done
start_run alone
end_run alone
[ "$(server)" = "$before" ] || fail "scripts/run stopped a server that ran before it"
answering "$taxcom" || fail "scripts/run stopped a TaxCom.exe that ran before it"
kill %1
wait %1 || true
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
  for stand_in in "$taxcom" "$netinvoice"; do
    answering "$stand_in" || fail "ending the $first_to_end run took ${stand_in##*/} away from the $other"
  done
  end_run $other
  ! server >/dev/null || fail "the last run to end left the server a run started"
  for stand_in in "$taxcom" "$netinvoice"; do
    ! answering "$stand_in" || fail "the last run to end left ${stand_in##*/} running"
  done
done

# The server the user stops and starts again while a run works (scripts/db-stop, scripts/db-start) is the
# runs' when a run started the one it replaces, and the user's when that one ran before the run. A mark
# that a run left behind (a power cut) makes no server the user started afterwards the runs'.
start_server() { "$root/scripts/db-start" "$data/mariadb"; }
restart() { "$root/scripts/db-stop" "$data/mariadb" && start_server; }
left_mark() { start_server && server >"$data/mariadb/started-by-run" && restart; }
# <case>:<before the run>:<while it runs>:<the server after the run>
for case in "a run's server restarted::restart:stopped" "a server that ran before, restarted:start_server:restart:kept" \
  "a server started after a power cut:left_mark::kept"; do
  IFS=: read -r what before during expected <<<"$case"
  [ -z "$before" ] || $before
  start_run restart
  program_of restart >/dev/null
  [ -z "$during" ] || $during
  end_run restart
  if server >/dev/null; then outcome=kept; else outcome=stopped; fi
  [ $outcome = "$expected" ] || fail "$what: the run $outcome the server"
  "$root/scripts/db-stop" "$data/mariadb"
done
grep -q "To stop it: press Ctrl+C here" "$work/first.out" || fail "scripts/run does not say how to stop it"
echo "scripts/run stops only a server and invoicing stand-ins a run started, once the last run has ended"
