#!/usr/bin/env bash
# Without a display the program runs on a virtual one, and what is printed first (as scripts/run runs it,
# which says how to stop it) is enough to take a screenshot of it and to stop it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out"; exit 1; }

# The program runs until it is stopped, however long the steps below take; the wait for its
# announcement ends with the announcement, or with the program (the test's time-out bounds it).
env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/on-virtual-display" "$root/scripts/announce-stop" sleep infinity >"$work/out" 2>&1 &
job=$!
until grep -q "To stop it" "$work/out"; do
  kill -0 "$job" 2>/dev/null || fail "the program ended before it was announced"
  sleep 0.1
done
pid=$(grep -o "kill [0-9]*" "$work/out" | cut -d' ' -f2) || fail "no process to stop"
grep -q "virtual X display :[0-9]" "$work/out" || fail "no display number"
screenshot=$(grep -o "XAUTHORITY=.* -y screen.png" "$work/out") || fail "no screenshot command"
(cd "$work" && eval "$screenshot") || fail "the screenshot command failed"
[ -s "$work/screen.png" ] || fail "no screenshot"
[ "$(cat "/proc/$pid/comm")" = sleep ] || fail "kill $pid would not stop the program"
kill "$pid"
pid=
wait
echo "the virtual display is announced"
