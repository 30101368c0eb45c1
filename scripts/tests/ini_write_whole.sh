#!/usr/bin/env bash
# ini-key and ini-save write qz.ini whole or not at all: a writer killed in the middle of its write
# (here by the file size limit, at 4 KiB of a larger file) leaves the file as it was, never empty or
# cut short; a finished write leaves the new file, private.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/zv-ini-write-XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
ini=$work/qz/qz.ini
mkdir -p "$work/qz"

# <script> <arguments>...: the script as it runs, but killed by SIGXFSZ (which Python ignores) once
# a file it writes passes 4 KiB.
killed_at_4k() {
  local script=$1
  shift
  (
    ulimit -f 4 -c 0
    exec python3 -c 'import runpy, signal, sys
signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
sys.argv = sys.argv[1:]
runpy.run_path(sys.argv[0], run_name="__main__")' "$root/scripts/$script" "$@"
  )
}

{
  printf '[登录]\r\nserver=127.0.0.1\r\n分厂=东山粮库\r\n'
  for i in $(seq 1 400); do printf '键%d=值%d\r\n' "$i" "$i"; done
} | iconv -f UTF-8 -t GBK >"$ini"
chmod 600 "$ini"
"$root/scripts/ini-save" "$ini" "$work/saved" 登录/server 登录/缺省用户
printf '10.0.0.9\n' | "$root/scripts/ini-key" --set "$ini" 登录 server

# name|script|arguments|standard input
cases=(
  "ini-key --set|ini-key|--set $ini 登录 缺省用户|11"
  "ini-key --apply|ini-key|--apply $ini|set\t登录\t缺省用户\t12"
  "ini-save --restore|ini-save|--restore $ini $work/saved|"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r name script arguments input <<<"$entry"
  cp -p "$ini" "$work/before"
  # shellcheck disable=SC2086 # the arguments hold no blanks
  if printf '%b\n' "$input" | killed_at_4k "$script" $arguments 2>/dev/null; then
    fail "$name was not stopped by the size limit"
  fi
  cmp -s "$ini" "$work/before" || fail "$name killed during its write left qz.ini with $(wc -c <"$ini") bytes"
  rm -f "$work"/qz/.qz.ini.*

  # shellcheck disable=SC2086
  printf '%b\n' "$input" | "$root/scripts/$script" $arguments || fail "$name failed"
  [ "$(stat -c %a "$ini")" = 600 ] || fail "$name left qz.ini with mode $(stat -c %a "$ini")"
  [ "$(ls -A "$work/qz")" = qz.ini ] || fail "$name left beside qz.ini: $(ls -A "$work/qz")"
done
"$root/scripts/ini-key" "$ini" 登录 server || fail "ini-save --restore lost the server"
[ "$(iconv -f GBK -t UTF-8 "$ini" | grep -c '^键')" = 400 ] || fail "the other keys were not kept"
! "$root/scripts/ini-key" "$ini" 登录 缺省用户 || fail "ini-save --restore did not take away the key it had not found"
grep -q '^server=127.0.0.1' "$ini" || fail "ini-save --restore did not put back the server"
echo "qz.ini is written whole or not at all"
