#!/usr/bin/env bash
# scripts/fuzz lets every target take its longest seed whole (the exchange block's seed is the whole
# block). The set-up and the build are left out: a copy of the project in $work/root runs the real
# scripts/fuzz with a scripts/setup that installs nothing, and cmake and the fuzz programs are
# stand-ins that note their arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir -p "$work/bin" "$work/build/fuzz" "$work/root/scripts"
ln -s "$root/fuzz" "$work/root/fuzz"
ln -s "$root/scripts/fuzz" "$work/root/scripts/fuzz"
printf '#!/bin/sh\nexit 0\n' >"$work/root/scripts/setup"
chmod +x "$work/root/scripts/setup"
printf '#!/bin/sh\nexit 0\n' >"$work/bin/cmake"
chmod +x "$work/bin/cmake"
for dir in "$root"/fuzz/corpus/*/; do
  t=$(basename "$dir")
  printf '#!/bin/sh\necho "$@" >"%s"\n' "$work/$t.args" >"$work/build/fuzz/fuzz_$t"
  chmod +x "$work/build/fuzz/fuzz_$t"
done
PATH=$work/bin:$PATH ZV_FUZZ_BUILD_DIR=$work/build "$work/root/scripts/fuzz" all 1 >/dev/null

for dir in "$root"/fuzz/corpus/*/; do
  t=$(basename "$dir")
  [ -f "$work/$t.args" ] || fail "$t did not run"
  max_len=$(grep -o -- '-max_len=[0-9]*' "$work/$t.args" | cut -d= -f2)
  longest=$(find "$dir" -type f -printf '%s\n' | sort -n | tail -n 1)
  [ -n "$max_len" ] && [ "$max_len" -ge "$longest" ] || fail "$t takes ${max_len:-any} bytes, its longest seed has $longest"
  [ "$max_len" -ge 8192 ] || fail "$t takes only $max_len bytes"
done
echo "every fuzz target takes its longest seed whole"
