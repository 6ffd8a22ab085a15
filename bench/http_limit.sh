#!/usr/bin/env bash
# How close fetch_bench comes to the physical limit of a throttled server: nginx on 127.0.0.1 caps every
# connection, so a download over N connections can take no less than size / (sum of the connections' rates).
# Two cases: every connection at RATE (1 GiB over 16 connections at 16 MiB/s: 4.00 s), and half the
# connections at SLOW_RATE, half at RATE (512 MiB). Prints the medians and their ratio to the limit, and the
# time nginx itself took to send the ranges (first range request to the end of the last response, from its
# log) with the tool's ratio to that: nginx's own pacing can stay above the nominal limit.
#
#   bench/http_limit.sh [path/to/fetch_bench]    (RUNS=3 SIZE_MB=1024 MIXED_MB=512 RATE_MB=16 SLOW_RATE_MB=1
#                                                 CONNECTIONS=16)
set -euo pipefail

usage() {
  echo "usage: bench/http_limit.sh [path/to/fetch_bench]"
  sed -n '2,7s/^# \{0,1\}//p' "$0"
  echo "Settings from the environment: RUNS=3 SIZE_MB=1024 MIXED_MB=512 RATE_MB=16 SLOW_RATE_MB=1 CONNECTIONS=16."
}
. "$(dirname "$0")/bench_common.sh"
bench_args "$@"

runs=${RUNS:-3}
size_mb=${SIZE_MB:-1024}
mixed_mb=${MIXED_MB:-512}
rate_mb=${RATE_MB:-16}
slow_mb=${SLOW_RATE_MB:-1}
conns=${CONNECTIONS:-16}

fetch_bench_at "${1:-}"
need_tools /usr/sbin/nginx /usr/bin/time /usr/bin/python3 /usr/bin/sha256sum

make_work yorv-limit
mkdir -p "$work/www" "$work/out"
echo "making the files ..." >&2
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/www/even.bin"
head -c $((mixed_mb * 1024 * 1024)) "$work/www/even.bin" >"$work/www/mixed.bin"
sync

# Each response's line: its end time, its length in time, the range it answered. Connections are numbered
# by nginx; an odd number gets the slow rate on the mixed file.
log=$work/nginx-limit/logs/access.log
nginx_access_log="$log span" start_nginx limit "" \
  "log_format span '\$msec \$request_time \$http_range'; tcp_nopush on;
  map \$connection \$mixed_rate { ~[13579]\$ ${slow_mb}m; default ${rate_mb}m; }" \
  "location = /even.bin { limit_rate ${rate_mb}m; }
    location = /mixed.bin { limit_rate \$mixed_rate; }"
port=$nginx_port

measure() { # name -> "wall server" seconds, or FAIL
  local name=$1 out="$work/out/$1"
  rm -f "$out" "$out.tvpart"
  : >"$log"
  sync
  local start end
  start=$(date +%s.%N)
  if ! "$bench" "http://127.0.0.1:$port/$name" --out "$out" --connections "$conns" >/dev/null 2>"$work/err"; then
    echo "FAIL: $(tail -1 "$work/err")" >&2
    echo FAIL
    return
  fi
  end=$(date +%s.%N)
  if ! cmp -s "$out" "$work/www/$name"; then
    echo "FAIL: content differs" >&2
    echo FAIL
    return
  fi
  # nginx has written each response's line when it sent its last byte.
  /usr/bin/python3 - "$start" "$end" "$log" <<'PY'
import sys
start, end, log = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
spans = []
for line in open(log):
    f = line.split()
    if len(f) >= 3 and f[2] != "bytes=0-0":
        spans.append((float(f[0]) - float(f[1]), float(f[0])))
server = max(e for _, e in spans) - min(s for s, _ in spans) if spans else 0.0
print("%.3f %.3f" % (end - start, server))
PY
}

report() { # label limit_seconds results...
  /usr/bin/python3 - "$@" <<'PY'
import statistics, sys
label, limit, rows = sys.argv[1], float(sys.argv[2]), sys.argv[3:]
ok = [tuple(map(float, r.split())) for r in rows if r != "FAIL"]
if not ok:
    print("| %s | %.2f s | FAIL | | | |" % (label, limit))
else:
    wall = statistics.median(w for w, _ in ok)
    server = statistics.median(s for _, s in ok)
    print("| %s | %.2f s | %.2f s | %.3f x | %.2f s | %.3f x |%s" % (label, limit, wall, wall / limit, server,
          wall / server if server > 0 else 0.0,
          "" if len(ok) == len(rows) else " %d of %d runs failed" % (len(rows) - len(ok), len(rows))))
PY
}

even=()
mixed=()
for i in $(seq "$runs"); do
  echo "run $i ..." >&2
  even+=("$(measure even.bin)")
  mixed+=("$(measure mixed.bin)")
done
half=$((conns / 2))
even_limit=$(/usr/bin/python3 -c "print($size_mb / ($conns * $rate_mb))")
mixed_limit=$(/usr/bin/python3 -c "print($mixed_mb / ($half * $slow_mb + ($conns - $half) * $rate_mb))")
echo
echo "| case | limit | fetch_bench (median of $runs) | ratio | nginx's own send time | ratio to it |"
echo "|---|---|---|---|---|---|"
report "$size_mb MiB, $conns x $rate_mb MiB/s" "$even_limit" "${even[@]}"
report "$mixed_mb MiB, $half x $slow_mb MiB/s + $((conns - half)) x $rate_mb MiB/s" "$mixed_limit" "${mixed[@]}"
