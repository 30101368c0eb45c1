#!/usr/bin/env bash
# A first start on a fresh server: no password or cipher text in any process's arguments, root@localhost
# the only account, private folders and files; a second start keeps the passwords and the seal key, and
# an installation whose vouchers are sealed keeps the built-in key.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZV_BUILD_DIR:?}
work=$(mktemp -d)
trap '"$root/scripts/db-stop" "$work/mariadb"; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"$root/scripts/db-start" "$work/mariadb"
[ "$(stat -c %a "$work/mariadb")" = 700 ] || fail "server folder is not 0700"
socket=$work/mariadb/mysqld.sock
port=$(cat "$work/mariadb/port")
accounts=$(mariadb --no-defaults --socket="$socket" -uroot -N -e \
  "select group_concat(concat(user,'@',host) order by user) from mysql.user")
[ "$accounts" = "mariadb.sys@localhost,root@localhost" ] || fail "accounts: $accounts"

strace -f -qq -e trace=execve -e signal=none -s 65536 -o "$work/trace" true 2>/dev/null ||
  { echo "strace cannot trace here"; exit 77; }
strace -f -qq -e trace=execve -e signal=none -s 65536 -o "$work/trace" \
  "$root/scripts/provision" "$work" "$build" >/dev/null
grep -q 'hestova-cipher' "$work/trace" || fail "the trace saw no cipher run"

ini=$work/hestova/qz/qz.ini
value() { iconv -f GBK -t UTF-8 "$ini" | tr -d '\r' | sed -n "s/^$1=//p"; }
client=(--defaults-file="$work/db-client.cnf")
secrets=(
  "$(cat "$work/db-root-password")"
  "$(cat "$work/admin-password")"
  "$(value passwd)"
  "$(mariadb "${client[@]}" -N buyfood -e "select 密码 from 用户表 where 登录名='11'")"
  "$(value SealKey)"
)
for s in "${secrets[@]}"; do
  [ ${#s} -ge 12 ] || fail "secret missing or short: '$s'"
  ! grep -qF -- "$s" "$work/trace" || fail "a secret appears in a process's arguments"
done
seal_key=${secrets[4]}

for f in "$work/db-client.cnf" "$work/db-root-password" "$work/admin-password" "$ini"; do
  [ "$(stat -c %a "$f")" = 600 ] || fail "$f is not 0600"
done
for way in --socket="$socket" "--protocol=tcp --host=127.0.0.1 --port=$port"; do
  # shellcheck disable=SC2086
  ! mariadb --no-defaults $way -uroot -e 'select 1' >/dev/null 2>&1 || fail "root without password: $way"
done
[ "$(mariadb "${client[@]}" -N -e 'select count(*) from mysql.user')" = 2 ] || fail "accounts after provision"

# Again: the same root password works and the seal key stays.
"$root/scripts/provision" "$work" "$build" >/dev/null
[ "$(value SealKey)" = "$seal_key" ] || fail "the seal key changed"

# A site whose vouchers were sealed before it had a key of its own keeps the built-in key.
iconv -f GBK -t UTF-8 "$ini" | grep -v '^SealKey=' | iconv -f UTF-8 -t GBK >"$work/qz.ini" && mv "$work/qz.ini" "$ini"
mariadb "${client[@]}" buyfood -e "insert into foodin_key(分厂,凭证号,密码1) values ('东山粮库',1,'sealed')"
"$root/scripts/provision" "$work" "$build" >/dev/null
[ -z "$(value SealKey)" ] || fail "a seal key was added to a sealed installation"
echo "provision keeps its secrets"
