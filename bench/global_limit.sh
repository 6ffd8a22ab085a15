#!/usr/bin/env bash
# The global speed limit with two torrents and one HTTP download at once: the engine's own run of them (two
# python3-libtorrent seeders and nginx on 127.0.0.1, inside a private network namespace of its own) under a
# limit of 2 MiB/s, counted for SECONDS once all three receive bytes. Prints the bytes of each whole 5 s
# window beside the target (2.1 MiB/s, the limit and 5 %) and the busiest 5 s window of any start.
#
#   bench/global_limit.sh [path/to/torrent_run_test]    (SECONDS_RUN=30; YORV_LIMIT_TRACE=1 adds half-seconds)
set -euo pipefail

usage() {
  echo "usage: bench/global_limit.sh [path/to/torrent_run_test]"
  sed -n '2,5s/^# \{0,1\}//p' "$0"
  echo "Settings from the environment: SECONDS_RUN=30."
}
. "$(dirname "$0")/bench_common.sh"
bench_args "$@"

test_bin=${1:-$(cd "$(dirname "$0")" && pwd)/../build/engine/torrent_run_test}
[ -x "$test_bin" ] || bad "torrent_run_test not found at $test_bin (build first)"
test_bin=$(readlink -f "$test_bin")
if outside_namespace; then
  [ "$(id -u)" -eq 0 ] || { echo "needs root for unshare -n" >&2; exit 2; }
fi
in_private_network -- "$test_bin"
seconds=${SECONDS_RUN:-30}
whole_numbers seconds
need_tools /usr/bin/mktorrent /usr/bin/python3 /usr/sbin/nginx

make_work yorv-global-limit
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share XDG_RUNTIME_DIR=$work YORV_PRIVATE_NETWORK_DIR=$work
mkdir -p "$HOME"
echo "load: $(uptime)"
YORV_LIMIT_SECONDS=$seconds "$test_bin" --gtest_filter=InnerTorrentRun.GlobalLimitHoldsForAllDownloadsTogether \
  >"$work/out" 2>&1 || { cat "$work/out"; exit 1; }
grep -E '^(window|on the wire|limit|trace)' "$work/out" | sed 's/^window/5 s window at/'
awk '/^window/ { v = $(NF - 1) + 0; if (v > most) most = v }
  END { printf "the busiest whole 5 s window: %.3f MiB/s (target <= 2.1 MiB/s)\n", most }' "$work/out"
