#!/usr/bin/env bash
# Compares fetch_bench (the engine's HTTP path) with aria2c and curl against nginx on 127.0.0.1, in a private
# network namespace: a 1 GiB file, once unthrottled and once with nginx's limit_rate per connection. What the
# server delivers over CONNECTIONS connections is measured by as many curl processes fetching one range each
# at once; every tool's wall time is also given as its ratio to theirs. Every run's SHA-256 is checked; the
# table shows medians of wall time, CPU time (user + system) and peak memory, and of the time nginx spent
# sending (from its log: the first range request's start to the last response's end) beside the rest of the
# wall time, the tool's own (start, probe, the last bytes, the final flush, exit). BEFORE names a second
# fetch_bench (of an earlier build), run in turn with the first.
#
# nginx's limit_rate counts what a response may have sent in whole seconds from the second it started in;
# every run starts half a second past a whole second, so that no tool gains or loses by where in a second it
# starts. With the limit, nginx sends a connection sendfile_max_chunk (2 MiB) and waits the time that takes
# at the rate (125 ms at 16m), timed from the start of the pass of its event loop that sent it: connections
# served in one pass wait longer by the whole pass, so "nginx sending" differs between tools.
#
#   bench/http_compare.sh [path/to/fetch_bench]      (--help tells the settings)
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bench/http_compare.sh [path/to/fetch_bench]
Downloads a file from nginx on 127.0.0.1 with fetch_bench (build/bench/fetch_bench by default), aria2c and
curl, unthrottled and with a limit per connection, and prints a table of medians; CONNECTIONS curl
processes of one range each measure what the server delivers. Settings from the environment: RUNS=5
SIZE_MB=1024 RATE=16m CONNECTIONS=16 CURL_THROTTLED_RUNS=1, BEFORE=path/to/another/fetch_bench (run
in turn with the first, for a before and after), and OUT_DIR=folder for the downloaded files (a temporary
folder by default; /dev/shm leaves the disk out, to tell the network's part from the disk's).
EOF
}
. "$(dirname "$0")/bench_common.sh"
bench_args "$@"

runs=${RUNS:-5}
size_mb=${SIZE_MB:-1024}
rate=${RATE:-16m}
conns=${CONNECTIONS:-16}
curl_throttled_runs=${CURL_THROTTLED_RUNS:-1}
whole_numbers runs size_mb conns curl_throttled_runs
nginx_rate "$rate"

fetch_bench_at "${1:-}"
bench=$(readlink -f "$bench")
before=${BEFORE:-}
if [ -n "$before" ]; then
  [ -x "$before" ] || bad "BEFORE is not an executable: $before"
  before=$(readlink -f "$before")
fi
need_tools /usr/sbin/nginx /usr/bin/aria2c /usr/bin/curl /usr/bin/time /usr/bin/python3
in_private_network -- "$bench"
export BEFORE=$before

make_work yorv-bench

mkdir -p "$work/www"
if [ -n "${OUT_DIR:-}" ]; then
  [ -d "$OUT_DIR" ] || bad "OUT_DIR is not a folder: $OUT_DIR"
  out_dir=$(mktemp -d "$OUT_DIR/yorv-bench-out-XXXXXX")
  trap 'stop_started; rm -rf "$work" "$out_dir"' EXIT
else
  out_dir=$work/out
  mkdir -p "$out_dir"
fi
echo "making a ${size_mb} MiB file ..." >&2
head -c $((size_mb * 1024 * 1024)) /dev/urandom >"$work/www/big.bin"
want=$(sha256sum "$work/www/big.bin" | cut -d' ' -f1)
sync

# Runs one download under /usr/bin/time -v; prints "wall cpu rss_kib" or "FAIL". OUT is the file, or a
# folder of range files r0, r1, ... that make the file in this order.
measure() {
  local out=$1
  shift
  rm -rf "$out" "$out.tvpart"
  sync # earlier runs' dirty pages must not slow this one down
  local tv="$work/time.txt"
  : >"$server_log"
  /usr/bin/python3 -c 'import time; time.sleep((0.5 - time.time()) % 1.0)'
  if ! /usr/bin/time -v "$@" >/dev/null 2>"$tv"; then
    echo "FAIL: $(grep -v '^\s' "$tv" | tail -3 | tr '\n' ' ')" >&2
    echo FAIL
    return
  fi
  local got i
  if [ -d "$out" ]; then
    got=$(for i in $(seq 0 $((conns - 1))); do cat "$out/r$i"; done | sha256sum | cut -d' ' -f1)
  else
    got=$(sha256sum "$out" | cut -d' ' -f1)
  fi
  if [ "$got" != "$want" ]; then
    echo "FAIL: checksum mismatch" >&2
    echo FAIL
    return
  fi
  /usr/bin/python3 - "$tv" "$server_log" <<'EOF'
import re, sys
t = open(sys.argv[1]).read()
def val(k):
    return re.search(re.escape(k) + r": (.*)", t).group(1).strip()
w = val("Elapsed (wall clock) time (h:mm:ss or m:ss)").split(":")
wall = sum(float(x) * 60 ** i for i, x in enumerate(reversed(w)))
cpu = float(val("User time (seconds)")) + float(val("System time (seconds)"))
# nginx's line of each response: its end, its length in time, the range (a probe of one byte left out).
spans = []
for line in open(sys.argv[2]):
    f = line.split()
    if len(f) >= 3 and f[2] != "bytes=0-0":
        spans.append((float(f[0]) - float(f[1]), float(f[0])))
server = max(e for _, e in spans) - min(s for s, _ in spans) if spans else 0.0
print("%.3f %.3f %s %.3f" % (wall, cpu, val("Maximum resident set size (kbytes)"), server))
EOF
}

row() { # label reference results... -> one table row of medians, with the ratio to the reference's median
  local label=$1 ref=$2
  shift 2
  SIZE=$size_mb /usr/bin/python3 - "$label" "$ref" "$@" <<'EOF'
import os, statistics, sys
label, ref, rows = sys.argv[1], sys.argv[2], sys.argv[3:]
size = float(os.environ["SIZE"])
ok = [list(map(float, r.split())) for r in rows if r != "FAIL"]
fails = len(rows) - len(ok)
refs = [float(r.split()[0]) for r in ref.split(",") if r and r != "FAIL"]
if not ok:
    print("| %s | FAIL | | | | | | | %d/%d failed |" % (label, fails, len(rows)))
else:
    wall = statistics.median(r[0] for r in ok)
    cpu = statistics.median(r[1] for r in ok)
    rss = statistics.median(r[2] for r in ok) / 1024
    server = statistics.median(r[3] for r in ok)
    own = statistics.median(r[0] - r[3] for r in ok)
    ratio = "%.3f x" % (wall / statistics.median(refs)) if refs else ""
    print("| %s | %.2f s | %s | %.3f s | %.0f ms | %.2f s | %.1f MiB | %.0f MiB/s | %d%s |" % (
        label, wall, ratio, server, own * 1000, cpu, rss, size / wall, len(ok),
        (" (%d failed)" % fails) if fails else ""))
EOF
}

run_set() { # name port runs_for_curl log
  local name=$1 port=$2 curl_runs=$3
  server_log=$4
  local url="http://127.0.0.1:$port/big.bin" out="$out_dir/big.bin" size=$((size_mb * 1024 * 1024))
  local ours=() earlier=() parallel=() aria=() plain=() i
  for i in $(seq "$runs"); do
    echo "$name: run $i ..." >&2
    ours+=("$(measure "$out" "$bench" "$url" --out "$out" --connections "$conns")")
    [ -z "$before" ] || earlier+=("$(measure "$out" "$before" "$url" --out "$out" --connections "$conns")")
    parallel+=("$(measure "$out_dir/ranges" /bin/bash -c "$curl_ranges" - "$url" "$out_dir/ranges" "$size" "$conns")")
    aria+=("$(measure "$out" /usr/bin/aria2c -q -x"$conns" -s"$conns" -k1M --file-allocation=none \
      --allow-overwrite=true --auto-file-renaming=false -d "$out_dir" -o big.bin "$url")")
  done
  for i in $(seq "$curl_runs"); do
    plain+=("$(measure "$out" /usr/bin/curl -s -o "$out" "$url")")
  done
  local ref
  ref=$(IFS=,; echo "${parallel[*]}")
  echo
  echo "### $name ($size_mb MiB, medians)"
  echo
  echo "| tool | wall | to the ranges | nginx sending | the rest | CPU (user+sys) | peak RSS | throughput | runs |"
  echo "|---|---|---|---|---|---|---|---|---|"
  row "fetch_bench, $conns connections" "$ref" "${ours[@]}"
  [ -z "$before" ] || row "fetch_bench BEFORE, $conns connections" "$ref" "${earlier[@]}"
  row "curl -r, $conns ranges at once" "$ref" "${parallel[@]}"
  row "aria2c -x$conns -s$conns -k1M" "$ref" "${aria[@]}"
  row "curl (1 connection)" "$ref" "${plain[@]}"
}

span="log_format span '\$msec \$request_time \$http_range'; tcp_nopush on;"
nginx_access_log="$work/fast.log span" start_nginx fast "" "$span"
fast_port=$nginx_port
nginx_access_log="$work/slow.log span" start_nginx slow "$rate" "$span"
slow_port=$nginx_port
run_set "unthrottled" "$fast_port" "$runs" "$work/fast.log"
run_set "nginx limit_rate $rate per connection" "$slow_port" "$curl_throttled_runs" "$work/slow.log"
