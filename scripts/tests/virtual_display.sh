#!/usr/bin/env bash
# Without a display the program runs on a virtual one, and what is printed first is enough to take a
# screenshot of it and to stop it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; cat "$work/out"; exit 1; }

env -u DISPLAY -u WAYLAND_DISPLAY "$root/scripts/on-virtual-display" sleep 30 >"$work/out" 2>&1 &
for _ in $(seq 1 100); do
  grep -q "To stop it" "$work/out" && break
  sleep 0.1
done
grep -q "virtual X display :[0-9]" "$work/out" || fail "no display number"
screenshot=$(grep -o "XAUTHORITY=.* -y screen.png" "$work/out") || fail "no screenshot command"
(cd "$work" && eval "$screenshot") || fail "the screenshot command failed"
[ -s "$work/screen.png" ] || fail "no screenshot"
pid=$(grep -o "kill [0-9]*" "$work/out" | cut -d' ' -f2) || fail "no process to stop"
[ "$(cat "/proc/$pid/comm")" = sleep ] || fail "kill $pid would not stop the program"
kill "$pid"
wait
echo "the virtual display is announced"
