#!/usr/bin/env bash
# Compares fetch_bench (the engine's torrent run) with aria2c as the downloading client of one single-file
# torrent from one python3-libtorrent seeder (TCP only, as aria2c) through an opentracker on 127.0.0.1, all
# inside a private network namespace of its own (the script re-runs itself under `unshare -n`). Every run's SHA-256 is checked; the
# table shows medians of wall time, CPU time (user + system) and peak memory. A second table runs COUNT
# torrents at once in one fetch_bench each and shows their threads and memory.
#
#   bench/torrent_compare.sh [path/to/fetch_bench]      (RUNS=3 SIZE_MB=1024 COUNT=5 COUNT_MB=64)
set -euo pipefail

usage() {
  echo "usage: bench/torrent_compare.sh [path/to/fetch_bench]"
  sed -n '2,6s/^# \{0,1\}//p' "$0"
  echo "Settings from the environment: RUNS=3 SIZE_MB=1024 COUNT=5 COUNT_MB=64."
}
. "$(dirname "$0")/bench_common.sh"
bench_args "$@"

here=$(cd "$(dirname "$0")" && pwd)
fetch_bench_at "${1:-}"
bench=$(readlink -f "$bench")
if outside_namespace; then
  [ "$(id -u)" -eq 0 ] || { echo "needs root for unshare -n" >&2; exit 2; }
fi
in_private_network -- "$bench"
runs=${RUNS:-3}
size_mb=${SIZE_MB:-1024}
count=${COUNT:-5}
count_mb=${COUNT_MB:-64}

need_tools /usr/bin/aria2c /usr/bin/mktorrent /usr/bin/opentracker /usr/bin/time /usr/bin/python3

make_work yorv-torrent-bench
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share

seeder=$here/../tests/support/torrent_seeder.py

mkdir -p "$work/seed" "$work/out" "$work/tracker" "$HOME"
chmod 755 "$work" "$work/tracker"
tracker_port=$(free_port)
announce="http://127.0.0.1:$tracker_port/announce"

make_content() { # name size_mb [announce] -> torrent in $work/<name>.torrent
  head -c $(($2 * 1024 * 1024)) /dev/urandom >"$work/seed/$1"
  /usr/bin/mktorrent -a "${3:-$announce}" -l 20 -o "$work/$1.torrent" "$work/seed/$1" >/dev/null
  /usr/bin/python3 "$seeder" --infohash "$work/$1.torrent" >>"$work/tracker/whitelist"
}

echo "making a ${size_mb} MiB file ..." >&2
make_content big.bin "$size_mb"
want=$(sha256sum "$work/seed/big.bin" | cut -d' ' -f1)
for i in $(seq "$count"); do make_content "small$i.bin" "$count_mb"; done
chmod 644 "$work/tracker/whitelist"
sync

/usr/bin/opentracker -i 127.0.0.1 -p "$tracker_port" -P "$tracker_port" -d "$work/tracker" -w /whitelist \
  >/dev/null 2>&1 &
pids+=($!)
start_seeder() { # torrent [seeder arguments]
  local fifo
  fifo=$(mktemp -u "$work/seeder-XXXXXX")
  mkfifo "$fifo"
  /usr/bin/python3 "$seeder" "$@" >"$fifo" &
  pids+=($!)
  read -r _ _ _ <"$fifo"
}
ours_port=$(free_port)
aria_port=$(free_port)
start_seeder "$work/big.bin.torrent" "$work/seed"
for i in $(seq "$count"); do start_seeder "$work/small$i.bin.torrent" "$work/seed"; done

# Runs one download under /usr/bin/time -v; prints "wall cpu rss_kib" or "FAIL".
measure() {
  local out=$1
  shift
  rm -rf "$work/out"
  mkdir -p "$work/out"
  sync
  local tv="$work/time.txt"
  if ! /usr/bin/time -v "$@" >/dev/null 2>"$tv"; then
    echo "FAIL: $(grep -v '^\s' "$tv" | tail -3 | tr '\n' ' ')" >&2
    echo FAIL
    return
  fi
  if [ "$(sha256sum "$out" | cut -d' ' -f1)" != "$want" ]; then
    echo "FAIL: checksum mismatch" >&2
    echo FAIL
    return
  fi
  /usr/bin/python3 - "$tv" <<'EOF'
import re, sys
t = open(sys.argv[1]).read()
def val(k):
    return re.search(re.escape(k) + r": (.*)", t).group(1).strip()
w = val("Elapsed (wall clock) time (h:mm:ss or m:ss)").split(":")
wall = sum(float(x) * 60 ** i for i, x in enumerate(reversed(w)))
cpu = float(val("User time (seconds)")) + float(val("System time (seconds)"))
print("%.3f %.3f %s" % (wall, cpu, val("Maximum resident set size (kbytes)")))
EOF
}

row() { # label results...
  local label=$1
  shift
  SIZE=$size_mb /usr/bin/python3 - "$label" "$@" <<'EOF'
import os, statistics, sys
label, rows = sys.argv[1], sys.argv[2:]
size = float(os.environ["SIZE"])
ok = [list(map(float, r.split())) for r in rows if r != "FAIL"]
fails = len(rows) - len(ok)
if not ok:
    print("| %s | FAIL | | | | %d/%d failed |" % (label, fails, len(rows)))
else:
    wall = statistics.median(r[0] for r in ok)
    cpu = statistics.median(r[1] for r in ok)
    rss = statistics.median(r[2] for r in ok) / 1024
    print("| %s | %.2f s | %.2f s | %.1f MiB | %.0f MiB/s | %d%s |" % (
        label, wall, cpu, rss, size / wall, len(ok), (" (%d failed)" % fails) if fails else ""))
EOF
}

ours=() aria=()
for i in $(seq "$runs"); do
  echo "run $i ..." >&2
  ours+=("$(measure "$work/out/big.bin" timeout 600 "$bench" "$work/big.bin.torrent" --out "$work/out" --isolated \
    --listen-port "$ours_port")")
  aria+=("$(measure "$work/out/big.bin" timeout 600 /usr/bin/aria2c -q --seed-time=0 --enable-dht=false \
    --enable-dht6=false --bt-enable-lpd=false --enable-peer-exchange=false --file-allocation=none \
    --allow-overwrite=true --listen-port="$aria_port" -d "$work/out" "$work/big.bin.torrent")")
done
echo
echo "### one ${size_mb} MiB torrent from one seeder (medians of $runs)"
echo
echo "| tool | wall | CPU (user+sys) | peak RSS | throughput | runs |"
echo "|---|---|---|---|---|---|"
row "fetch_bench" "${ours[@]}"
row "aria2c" "${aria[@]}"

# COUNT torrents at once, one session each, in one process per torrent (as the engine runs them, a session
# per download): the largest thread count and memory seen.
rm -rf "$work/out"
mkdir -p "$work/out"
cpids=()
for i in $(seq "$count"); do
  "$bench" "$work/small$i.bin.torrent" --out "$work/out/$i" --isolated &
  cpids+=($!)
done
peak_threads=0 peak_rss=0
while :; do
  alive=0 threads=0 rss=0
  for p in "${cpids[@]}"; do
    if [ -r "/proc/$p/status" ]; then
      alive=1
      t=$(awk '/^Threads:/{print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
      r=$(awk '/^VmRSS:/{print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
      threads=$((threads + ${t:-0}))
      rss=$((rss + ${r:-0}))
    fi
  done
  [ "$threads" -gt "$peak_threads" ] && peak_threads=$threads
  [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
  [ "$alive" -eq 1 ] || break
  sleep 0.05
done
failed=0
for p in "${cpids[@]}"; do wait "$p" || failed=$((failed + 1)); done
echo
echo "### $count torrents of ${count_mb} MiB at once, one fetch_bench each"
echo
echo "| processes | threads, all together (peak) | resident memory, all together (peak) | failed |"
echo "|---|---|---|---|"
echo "| $count | $peak_threads | $((peak_rss / 1024)) MiB | $failed |"
