#!/usr/bin/env bash
# The private test server answers on its socket and on loopback with the settings the programs need,
# and trades durability for speed (it holds throw-away data only).
set -euo pipefail
dir=${ZV_DB_DIR:?}
q() { mariadb --no-defaults "$@" -uroot -N -B -e "select @@lower_case_table_names, @@character_set_server, @@sql_mode like '%ONLY_FULL_GROUP_BY%', @@bind_address, @@innodb_flush_log_at_trx_commit, @@innodb_doublewrite"; }
expected=$'1\tutf8mb4\t0\t127.0.0.1\t2\t0'
got=$(q --socket="$dir/mysqld.sock")
[ "$got" = "$expected" ] || { echo "socket: got '$got', expected '$expected'"; exit 1; }
got=$(q --protocol=tcp --host=127.0.0.1 --port="$(cat "$dir/port")")
[ "$got" = "$expected" ] || { echo "tcp: got '$got', expected '$expected'"; exit 1; }
echo "server settings as expected"
