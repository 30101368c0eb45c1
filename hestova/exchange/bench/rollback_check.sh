#!/usr/bin/env bash
# A 覆盖 restore's statements (every row deleted, the sheet's rows inserted) on a server of
# scripts/db-start, its link then silent while another terminal's save waits for foodin; the server ends
# the silent session (its wait_timeout, 30 s here) and rolls it back. Afterwards the server must be up,
# the table as before and the truck stored once. "held" holds the tables as the restore does; "rows" as
# before, with a lock per row (which ran a server of 64 MB out of memory at 50,000 vouchers).
#   scripts/db-start /tmp/zv-rollback-db
#   hestova/exchange/bench/rollback_check.sh /tmp/zv-rollback-db 1000000 held
set -u
root=$(cd "$(dirname "$0")/../../.." && pwd)
dir=$1; n=$2; how=$3
S="--no-defaults --socket=$dir/mysqld.sock -uroot"
db=rollback_check
mariadb $S -e "drop database if exists $db; create database $db"
"$root/hestova/schema/load" $S $db tables >/dev/null
cols="分厂, 凭证号, 姓名, 车牌号, 毛重, 皮重, 凭证录入时间"
vals="'本厂', seq, concat('售粮人', seq % 5000), concat('黑A', lpad(seq % 100000, 5, '0')), 30000 + seq % 10000, 12000, '2026-10-01' + interval seq minute"
mariadb $S $db -e "insert into foodin ($cols) select $vals from seq_1_to_$n; create table sheet as select seq + $n as seq from seq_1_to_$n"
sum="select concat(count(*),'/',sum(crc32(concat_ws('|',流水号,凭证号,姓名,车牌号,毛重)))) from foodin"
before=$(mariadb $S $db -N -e "$sum")
hold=""; [ "$how" = held ] && hold="lock tables foodin write concurrent, restore_mark write concurrent, sheet read;"
start=$SECONDS
# The restore's client keeps its input open, sending nothing more: a silent link to the server.
rm -f "$dir/restore.in"
mkfifo "$dir/restore.in"
mariadb $S $db -N -n < "$dir/restore.in" > "$dir/restore.out" 2>&1 &
restore=$!
exec 3>"$dir/restore.in"
echo "set session wait_timeout=30; set autocommit=0; $hold delete from foodin; insert into foodin ($cols) select $vals from sheet; select 'inserted';" >&3
until grep -q inserted "$dir/restore.out" 2>/dev/null; do sleep 0.5; done
echo "restore inserted after $((SECONDS - start)) s; its link now silent"
mariadb $S $db -N -e "set session innodb_lock_wait_timeout=3600; insert into foodin (分厂, 凭证号, 姓名) values ('本厂', 99999999, '王师傅'); select 'truck stored'" > "$dir/save.out" 2>&1 &
save=$!
sleep 3
mariadb $S -e "select trx_state, trx_rows_locked, trx_lock_structs, trx_lock_memory_bytes from information_schema.innodb_trx"
wait $save
exec 3>&-
wait $restore
rm -f "$dir/restore.in"
echo "save: $(tr '\n' ' ' < "$dir/save.out"); $((SECONDS - start)) s"
if mariadb $S -e "select 1" >/dev/null 2>&1; then echo "server up"; else echo "SERVER DOWN"; tail -n 3 "$dir/error.log"; exit 1; fi
after=$(mariadb $S $db -N -e "$sum where 凭证号 <> 99999999")
echo "table before $before, after $after: $([ "$before" = "$after" ] && echo same || echo CHANGED)"
echo "truck rows: $(mariadb $S $db -N -e "select count(*) from foodin where 凭证号 = 99999999")"
