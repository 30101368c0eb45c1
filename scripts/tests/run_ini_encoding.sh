#!/usr/bin/env bash
# A qz.ini saved as UTF-8: scripts/run and scripts/provision leave it as it is, say in the program's
# words which file and which line cannot be read and that it must be saved as GBK, and leave the
# private server running.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/zv-ini-XXXXXX)
data=$work/zenvaro
trap '"$root/scripts/db-stop" "$data/mariadb"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$root/scripts/db-start" --for-tests "$data/mariadb"
server=$(cat "$data/mariadb/mysqld.pid")
ini=$data/hestova/qz/qz.ini
mkdir -p "$(dirname "$ini")"
# Lines 1 and 2 happen to be GBK text too; line 3 is not.
printf '[登录]\r\nserver=127.0.0.1\r\n分厂=东山粮库\r\n缺省用户=11\r\n' >"$ini"
cp "$ini" "$work/original"
# shellcheck disable=SC1111 # the program's own quotation marks
expected="无法读取配置文件“$ini”：第3行不是GBK编码的文本（文件须以GBK保存，而不是UTF-8）。"

for script in run provision; do
  if [ $script = run ]; then
    command=(env XDG_DATA_HOME="$work" ZV_BUILD_DIR="${ZV_BUILD_DIR:-$root/build}" "$root/scripts/run")
  else
    command=("$root/scripts/provision" "$data" "${ZV_BUILD_DIR:-$root/build}")
  fi
  status=0
  "${command[@]}" </dev/null >"$work/out" 2>&1 || status=$?
  [ $status -ne 0 ] || fail "$script went on with a qz.ini it cannot read"
  grep -qxF "$expected" "$work/out" || fail "$script said: $(cat "$work/out")"
  cmp -s "$ini" "$work/original" || fail "$script changed the file"
  [ "$(cat "$data/mariadb/mysqld.pid" 2>/dev/null)" = "$server" ] &&
    mariadb-admin --no-defaults --socket="$data/mariadb/mysqld.sock" -uroot ping >/dev/null 2>&1 ||
    fail "$script took the server down"
done
echo "a qz.ini saved as UTF-8 is named with its line, and nothing else happens"
