#!/usr/bin/env bash
# The private server's buffer pool is a quarter of the container's memory limit, under cgroup v2 and
# under v1's memory controller alike.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d /tmp/zv-memory-XXXXXX)
dir=$work/db
trap '"$root/scripts/db-stop" "$dir" || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

pool() { # <limit file below the cgroup root> <bytes>: the buffer pool the server starts with
  rm -rf "$work/cgroup"
  mkdir -p "$(dirname "$work/cgroup/$1")"
  echo "$2" >"$work/cgroup/$1"
  ZV_CGROUP_ROOT=$work/cgroup "$root/scripts/db-start" "$dir"
  mariadb --no-defaults --socket="$dir/mysqld.sock" -uroot -N -B -e 'select @@innodb_buffer_pool_size div 1048576'
  "$root/scripts/db-stop" "$dir"
}

[ "$(awk '/^MemTotal:/ {print int($2 / 1048576)}' /proc/meminfo)" -ge 2 ] || { echo "less than 2 GB here"; exit 77; }
got=$(pool memory/memory.limit_in_bytes 1073741824)
[ "$got" = 256 ] || fail "cgroup v1, 1 GB: buffer pool ${got} MB, expected 256"
got=$(pool memory.max 2147483648)
[ "$got" = 512 ] || fail "cgroup v2, 2 GB: buffer pool ${got} MB, expected 512"
echo "buffer pool follows the memory limit"
