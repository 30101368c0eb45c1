#!/usr/bin/env bash
# A depot's own database as the README moves it: a dump of it loaded into the private server of a fresh
# data folder, then scripts/run (with the real provision and upgrade, the program a stand-in) starts
# the program and says to log in with the depot's own users, naming no demo user and no password of
# its own; the depot's clerk then finds himself by his own password.
. "$(dirname "$0")/run-stand-ins"
[ -x "${ZV_BUILD_DIR:?}/platform/crypto/hestova-cipher" ] || fail "hestova-cipher is not built in $ZV_BUILD_DIR"
rm "$root/scripts/provision"
ln -s "$source_root/scripts/provision" "$root/scripts/provision"
ln -s "$source_root/hestova" "$root/hestova"
mkdir -p "$build/platform/crypto"
ln -sf "$ZV_BUILD_DIR/platform/crypto/hestova-cipher" "$build/platform/crypto/hestova-cipher"

# The depot's server, with its buyfood, and the dump taken of it.
"$source_root/scripts/db-start" --for-tests "$work/depot-server"
depot=(--no-defaults --socket="$work/depot-server/mysqld.sock" -uroot)
"$source_root/hestova/schema/tests/load-depot-database" "${depot[@]}" buyfood
mariadb-dump "${depot[@]}" --single-transaction --triggers --routines buyfood >"$work/buyfood-before.sql"
"$source_root/scripts/db-stop" "$work/depot-server"

"$root/scripts/db-start" --for-tests "$data/mariadb"
private=(--no-defaults --socket="$data/mariadb/mysqld.sock" -uroot)
mariadb "${private[@]}" -e 'create database buyfood'
mariadb "${private[@]}" buyfood <"$work/buyfood-before.sql"

start_run depot
program_of depot >/dev/null
out=$(cat "$work/depot.out")
grep -q "^provision: buyfood: upgraded" <<<"$out" || fail "no upgrade: $out"
grep -qxF "Log in as one of the depot's own users (用户表 of buyfood) with his own password." <<<"$out" ||
  fail "scripts/run says: $out"
! grep -qE "huayan|No such file|password: *$" <<<"$out" || fail "scripts/run says: $out"
[ ! -e "$data/admin-password" ] || fail "a demo administrator's password was made"
end_run depot

mariadb --defaults-file="$data/db-client.cnf" -N buyfood -e "select 角色描述 from v_useractor
  where 登录名 = 'zhangjs' and 密码 = 'PMPywcclMyc='" >"$work/clerk"
[ "$(cat "$work/clerk")" = 结算员 ] || fail "the depot's clerk is not found by his password"
echo "scripts/run starts the program on a depot's own database and names the depot's users"
