#!/usr/bin/env bash
# A first start on a fresh server: a durable server, no password or cipher text in any process's
# arguments, root@localhost and the depot program's account the only accounts, the program working as
# its account with the rights it and its daily dump need and no more, private folders and files; a
# second start keeps the passwords and the seal key, an installation whose vouchers are sealed keeps
# the built-in key, and one whose program worked as root is moved to the program's account.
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
durability=$(mariadb --no-defaults --socket="$socket" -uroot -N -e "select @@innodb_flush_log_at_trx_commit, @@innodb_doublewrite")
[ "$durability" = $'1\t1' ] || fail "the server trades durability for speed: $durability"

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
  "$(cat "$work/db-depot-password")"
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
[ "$(mariadb "${client[@]}" -N -e 'select group_concat(user order by user) from mysql.user')" = hestova,mariadb.sys,root ] ||
  fail "accounts after provision"

# The program works as its account: what it and the daily dump need on buyfood, nothing else.
cipher() { printf '%s\n' "$1" | "$build/platform/crypto/hestova-cipher" enc 'korvatum7!3' -; }
[ "$(value dbuser)" = hestova ] || fail "qz.ini names no account of the program"
[ "$(value passwd)" = "$(cipher "$(cat "$work/db-depot-password")")" ] || fail "qz.ini holds another password"
printf '[client]\nuser=hestova\npassword=%s\nsocket=%s\n' "$(cat "$work/db-depot-password")" "$socket" >"$work/depot.cnf"
depot=(--defaults-file="$work/depot.cnf")
mariadb "${depot[@]}" buyfood -e "update 用户表 set 姓名=姓名; select count(*) from v_useractor" >/dev/null ||
  fail "the program's account cannot work on buyfood"
! mariadb "${depot[@]}" -e "select * from mysql.user" >/dev/null 2>&1 || fail "the program's account reads mysql.user"
! mariadb "${depot[@]}" buyfood -e "drop table syslog" >/dev/null 2>&1 || fail "the program's account drops tables"
MYSQL_PWD=$(cat "$work/db-depot-password") mariadb-dump --no-defaults --user=hestova --socket="$socket" \
  --single-transaction buyfood >"$work/dump.sql" || fail "the daily dump fails as the program's account"
grep -q "CREATE.*TRIGGER" "$work/dump.sql" || fail "the dump has no triggers"

# Again: the same root password works and the seal key stays.
"$root/scripts/provision" "$work" "$build" >/dev/null
[ "$(value SealKey)" = "$seal_key" ] || fail "the seal key changed"

# An installation made before: its program worked as root, and its vouchers were sealed before it had
# a seal key of its own. It moves to the program's account and keeps the built-in seal key.
iconv -f GBK -t UTF-8 "$ini" | grep -v '^dbuser=\|^SealKey=' |
  sed "s|^passwd=.*|passwd=$(cipher "$(cat "$work/db-root-password")")|" | iconv -f UTF-8 -t GBK >"$work/qz.ini" &&
  mv "$work/qz.ini" "$ini"
mariadb "${client[@]}" buyfood -e "insert into foodin_key(分厂,凭证号,密码1) values ('东山粮库',1,'sealed')"
"$root/scripts/provision" "$work" "$build" >/dev/null
[ "$(value dbuser)" = hestova ] || fail "an old installation keeps working as root"
[ "$(value passwd)" = "$(cipher "$(cat "$work/db-depot-password")")" ] || fail "an old installation keeps root's password"
[ -z "$(value SealKey)" ] || fail "a seal key was added to a sealed installation"
echo "provision keeps its secrets"
