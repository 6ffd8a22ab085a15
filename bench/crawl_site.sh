#!/usr/bin/env bash
# Explores a generated site of PAGES pages (a tree of FANOUT links a page, each page a few kilobytes with
# links to files and pictures) served by nginx on 127.0.0.1, with crawl_bench: PAGES_AT_ONCE pages at once,
# down to 10 levels, RUNS times, inside a private network namespace of its own (the script re-runs itself
# under `unshare -n`). Prints each run's time and figures and the median.
#
#   bench/crawl_site.sh [path/to/crawl_bench]      (--help tells the settings)
set -euo pipefail

usage() {
  cat <<'EOF2'
usage: bench/crawl_site.sh [path/to/crawl_bench]
Explores a generated site from nginx on 127.0.0.1 with crawl_bench (build/bench/crawl_bench by default),
in a private network namespace, and prints each run and the median time. Settings from the environment:
RUNS=5 PAGES=2000 FANOUT=10 PAGES_AT_ONCE=10.
EOF2
}
. "$(dirname "$0")/bench_common.sh"
bench_args "$@"

bench=${1:-$(cd "$(dirname "$0")" && pwd)/../build/bench/crawl_bench}
[ -x "$bench" ] || bad "crawl_bench not found at $bench (build first)"
bench=$(readlink -f "$bench")
runs=${RUNS:-5}
pages=${PAGES:-2000}
fanout=${FANOUT:-10}
at_once=${PAGES_AT_ONCE:-10}
whole_numbers runs pages fanout
[[ $at_once =~ ^([1-9]|10)$ ]] || bad "PAGES_AT_ONCE must be a number from 1 to 10: $at_once"
[ "$(id -u)" -eq 0 ] || { echo "needs root for unshare -n" >&2; exit 2; }
need_tools /usr/sbin/nginx /usr/bin/python3 /usr/bin/unshare
in_private_network -- "$bench"

make_work yorv-crawl-bench
echo "writing a site of $pages pages ..." >&2
/usr/bin/python3 "$(dirname "$0")/../tests/support/generated_site_server.py" --write "$work/www/site" \
  --pages "$pages" --fanout "$fanout"
echo "site: $(du -sh "$work/www/site" | cut -f1) in $(find "$work/www/site" -type f | wc -l) pages" >&2
start_nginx site ""
echo
echo "### $pages pages from nginx, $at_once at once"
echo
"$bench" "http://127.0.0.1:$nginx_port/site/0.html" --pages-at-once "$at_once" --levels 10 --runs "$runs"
