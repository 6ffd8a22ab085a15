#!/usr/bin/env bash
# How nginx paces a throttled download, seen from inside nginx: while fetch_bench, and then CONNECTIONS curl
# processes of one range each, download a file from nginx on 127.0.0.1 at limit_rate RATE, `perf trace`
# records the worker's sendfile and epoll_wait calls. nginx sends a connection up to sendfile_max_chunk and
# then waits the time that takes at the rate, timed from the start of the event-loop pass that sent it, so
# connections served in one pass wait longer by the whole pass. Per run: the wall time, nginx's passes
# (sends less than 1 ms apart), the sends in a pass (median), the time between one connection's sends (median)
# and the short sends.
#
#   bench/nginx_passes.sh [path/to/fetch_bench]      (RUNS=2 SIZE_MB=1024 RATE=16m CONNECTIONS=16)
set -euo pipefail

usage() {
  echo "usage: bench/nginx_passes.sh [path/to/fetch_bench]"
  sed -n '2,8s/^# \{0,1\}//p' "$0"
  echo "Settings from the environment: RUNS=2 SIZE_MB=1024 RATE=16m CONNECTIONS=16. Needs perf (linux-perf)."
}
. "$(dirname "$0")/bench_common.sh"
bench_args "$@"

runs=${RUNS:-2}
size_mb=${SIZE_MB:-1024}
rate=${RATE:-16m}
conns=${CONNECTIONS:-16}
whole_numbers runs size_mb conns
nginx_rate "$rate"

fetch_bench_at "${1:-}"
bench=$(readlink -f "$bench")
need_tools /usr/sbin/nginx /usr/bin/curl /usr/bin/perf /usr/bin/python3
in_private_network -- "$bench"

make_work yorv-passes
mkdir -p "$work/www" "$work/out"
echo "making a ${size_mb} MiB file ..." >&2
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/www/big.bin"
sync
start_nginx passes "$rate" "tcp_nopush on;"
nginx_pid=${pids[-1]}
url="http://127.0.0.1:$nginx_port/big.bin"
size=$((size_mb * 1024 * 1024))

traced() { # label command... -> one table row
  local label=$1 trace="$work/trace.txt" tracer start end
  shift
  rm -rf "$work/out"/*
  sync
  /usr/bin/perf trace -p "$nginx_pid" -e sendfile,epoll_wait -o "$trace" 2>/dev/null &
  tracer=$!
  sleep 1 # perf attaches
  start=$(date +%s.%N)
  if ! "$@" >/dev/null 2>"$work/err"; then
    kill -INT "$tracer" 2>/dev/null || true
    wait "$tracer" 2>/dev/null || true
    echo "| $label | FAIL: $(tail -1 "$work/err") | | | | |"
    return
  fi
  end=$(date +%s.%N)
  kill -INT "$tracer" 2>/dev/null || true
  wait "$tracer" 2>/dev/null || true
  /usr/bin/python3 - "$label" "$start" "$end" "$trace" <<'EOF'
import collections, re, statistics, sys
label, start, end, trace = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), sys.argv[4]
sends, by_conn = [], collections.defaultdict(list)
short = 0
for line in open(trace):
    m = re.match(r"\s*([\d.]+) \(\s*([\d.]+) ms\): sendfile\(out_fd: (\d+).*count: (\d+)\)\s*= (-?\d+)", line)
    if not m or int(m.group(4)) <= 1: # the probe's one byte
        continue
    at, took, fd, asked, sent = float(m.group(1)), float(m.group(2)), m.group(3), int(m.group(4)), int(m.group(5))
    short += sent < asked
    if sent > 0:
        sends.append((at, took))
        by_conn[fd].append(at)
if not sends:
    print("| %s | %.2f s | no sends traced | | | |" % (label, end - start))
    sys.exit()
sends.sort()
passes = [[sends[0]]]
for s in sends[1:]:
    last = passes[-1][-1]
    if s[0] - (last[0] + last[1]) > 1.0:
        passes.append([s])
    else:
        passes[-1].append(s)
gaps = [b - a for at in by_conn.values() for a, b in zip(at, at[1:])]
print("| %s | %.2f s | %d | %s | %s | %d of %d |" % (
    label, end - start, len(passes), statistics.median(len(p) for p in passes),
    "%.1f ms" % statistics.median(gaps) if gaps else "-", short, len(sends)))
EOF
}

echo
echo "### nginx limit_rate $rate per connection ($size_mb MiB, $conns connections)"
echo
echo "| tool | wall | nginx passes | sends in a pass | between a connection's sends | short sends |"
echo "|---|---|---|---|---|---|"
for i in $(seq "$runs"); do
  echo "run $i ..." >&2
  traced "fetch_bench" "$bench" "$url" --out "$work/out/big.bin" --connections "$conns"
  traced "curl -r, $conns ranges at once" /bin/bash -c "$curl_ranges" - "$url" "$work/out/ranges" "$size" "$conns"
done
