#!/usr/bin/env bash
# A --scale-sim run switches the weighbridge on (system parameter 1003) and sets the scale sections of
# qz.ini for the simulator; when the last such run ends both are as they were before, keys and sections
# that were missing are missing again, and what was changed elsewhere in qz.ini meanwhile stays.
set -euo pipefail
. "$(dirname "$0")/run-stand-ins"
ini=$data/hestova/qz/qz.ini
gbk() { printf "$1" | iconv -f UTF-8 -t GBK; }
parameter() {
  mariadb --no-defaults --socket="$data/mariadb/mysqld.sock" -uroot -N -B buyfood "$@" -e "select content from sysvexo where code=1003"
}
set_parameter() {
  mariadb --no-defaults --socket="$data/mariadb/mysqld.sock" -uroot buyfood -e "update sysvexo set content=$1 where code=1003"
}
simulated() {
  [ "$(parameter)" = 1 ] && iconv -f GBK -t UTF-8 "$ini" | grep -q "^strlen=6" || fail "the weighbridge is not set for the simulator"
}
"$root/scripts/db-start" "$data/mariadb"
"$root/scripts/provision" "$data" "$build"

# Scale 2 with a port of its own; the program changes another section while the simulator runs.
gbk '[登录]\r\nserver=本机\r\n[称重器]\r\ncurrent=2\r\n[称重器1]\r\ncomport=3\r\nkeychar=@\r\n[其他]\r\n说明=旧\r\n' >"$ini"
set_parameter "'0'"
start_run sim --scale-sim
program_of sim >/dev/null
simulated
echo 新 | "$root/scripts/ini-key" --set "$ini" 其他 说明
end_run sim
[ "$(parameter)" = 0 ] || fail "1003 is $(parameter) after the run"
cmp "$ini" <(gbk '[登录]\r\nserver=本机\r\n[称重器]\r\ncurrent=2\r\n[称重器1]\r\ncomport=3\r\nkeychar=@\r\n[其他]\r\n说明=新\r\n') ||
  fail "qz.ini after the run: $(iconv -f GBK -t UTF-8 "$ini")"

# No scale sections and 1003 of a text of its own; two runs, the second ends first.
gbk '[登录]\r\nserver=本机\r\n' >"$ini"
cp "$ini" "$work/before.ini"
set_parameter "'关'"
start_run first --scale-sim
program_of first >/dev/null
start_run second --scale-sim --format comma --com 2
program_of second >/dev/null
end_run second
simulated
end_run first
[ "$(parameter)" = 关 ] || fail "1003 is $(parameter) after the last run"
cmp "$ini" "$work/before.ini" || fail "qz.ini after the last run: $(iconv -f GBK -t UTF-8 "$ini")"
echo "the last --scale-sim run puts the weighbridge settings back"
