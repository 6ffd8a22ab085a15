# Shared parts of the scripts under bench/, sourced by them (not run by itself). The sourcing script
# defines usage() first.

# bad MESSAGE: what was wrong, then the usage, on stderr; exit status 2.
bad() {
  echo "$1" >&2
  usage >&2
  exit 2
}

# Refuses every named variable whose value is not a whole number of 1 or more.
whole_numbers() {
  local v
  for v in "$@"; do
    [[ ${!v} =~ ^[1-9][0-9]{0,5}$ ]] || bad "$v must be a whole number of 1 or more: ${!v}"
  done
}

# Refuses a RATE that nginx's limit_rate does not read: bytes a second, with k, m or g.
nginx_rate() {
  [[ $1 =~ ^[1-9][0-9]*[kKmMgG]?$ ]] || bad "RATE must be a number of bytes a second, with k, m or g: $1"
}

# check_options ARGS...: -h or --help anywhere prints the usage and ends the script; any other option is
# refused.
check_options() {
  local a
  for a in "$@"; do
    case $a in
    -h | --help) usage; exit 0 ;;
    esac
  done
  for a in "$@"; do
    case $a in
    -?*) bad "unknown option: $a" ;;
    esac
  done
}

# in_private_network [unshare options...] -- ARGS...: runs this script again with ARGS inside a private
# network namespace of its own (and whatever else the options ask), where it brings up the loopback
# interface and goes on.
in_private_network() {
  local opts=()
  while [ "$1" != -- ]; do
    opts+=("$1")
    shift
  done
  shift
  if outside_namespace; then
    exec unshare -n "${opts[@]}" env YORV_PRIVATE_NETWORK=1 bash "$0" "$@"
  fi
  ip link set lo up
}

# outside_namespace: true before in_private_network has re-run the script.
outside_namespace() { [ -z "${YORV_PRIVATE_NETWORK:-}" ]; }

# need_tools PATHS...: each must be an executable.
need_tools() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || { echo "missing $tool" >&2; exit 2; }
  done
}

# Processes started in the background; stop_started ends them all at exit.
pids=()
stop_started() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
}

# wait_for_file FILE [TRIES]: until FILE has something in it, checked every 0.1 s (100 times by default).
wait_for_file() {
  local _
  for _ in $(seq "${2:-100}"); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# start_test_server ROOT [more options of http_fault_server.py]: the project's test HTTP server on
# 127.0.0.1; sets web to its port.
start_test_server() {
  local root=$1 file
  shift
  file=$(mktemp -p "${work:?}" server-port.XXXXXX)
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../tests/support/http_fault_server.py" --root "$root" "$@" \
    >"$file" &
  pids+=($!)
  wait_for_file "$file" || { echo "the test server did not start" >&2; exit 1; }
  web=$(head -1 "$file")
}

# bench_args ARGS...: --help, bad options, and at most one argument (the fetch_bench to run).
bench_args() {
  check_options "$@"
  [ $# -le 1 ] || bad "too many arguments"
}

# fetch_bench_at [PATH]: sets bench to PATH, or to the build folder's fetch_bench; a missing one is refused.
fetch_bench_at() {
  bench=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../build/bench/fetch_bench}
  [ -x "$bench" ] || bad "fetch_bench not found at $bench (build first)"
}

# make_work PREFIX: sets work to a new temporary folder, removed at exit after the started processes end.
make_work() {
  work=$(mktemp -d "/tmp/$1-XXXXXX")
  trap 'stop_started; rm -rf "$work"' EXIT
}

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# start_nginx NAME LIMIT [HTTP_LINES [SERVER_LINES]]: nginx serving $work/www on a free port of 127.0.0.1,
# in $work/nginx-NAME, at LIMIT bytes a second per connection when LIMIT is not empty, with the extra
# lines in its http and server blocks; nginx_access_log names its access log (none unless set). Sets
# nginx_port.
start_nginx() {
  local name=$1 limit=$2 dir _
  nginx_port=$(free_port)
  dir="$work/nginx-$name"
  mkdir -p "$dir/logs"
  cat >"$dir/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events { worker_connections 1024; }
http {
  ${3:-}
  access_log ${nginx_access_log:-off};
  sendfile on;
  keepalive_requests 100000;
  client_body_temp_path $dir; proxy_temp_path $dir; fastcgi_temp_path $dir; uwsgi_temp_path $dir; scgi_temp_path $dir;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    ${limit:+limit_rate $limit;}
    ${4:-}
  }
}
CONF
  /usr/sbin/nginx -p "$dir" -c "$dir/nginx.conf" >"$dir/logs/stdout.log" 2>&1 </dev/null &
  pids+=($!)
  for _ in $(seq 200); do
    (exec 3<>"/dev/tcp/127.0.0.1/$nginx_port") 2>/dev/null && return 0
    sleep 0.05
  done
  echo "nginx did not start" >&2
  exit 1
}

# The script of the parallel ranges, for /bin/bash -c "$curl_ranges" - URL FOLDER SIZE N: N curl processes at
# once, each fetching one of N ranges of the file into FOLDER/r0, r1, ... (the last range takes the rest);
# fails when one of them fails.
curl_ranges='
url=$1 dir=$2 size=$3 n=$4
mkdir -p "$dir"
step=$((size / n))
pids=()
for i in $(seq 0 $((n - 1))); do
  first=$((i * step))
  last=$((i == n - 1 ? size - 1 : first + step - 1))
  /usr/bin/curl -s -r "$first-$last" -o "$dir/r$i" "$url" &
  pids+=($!)
done
for p in "${pids[@]}"; do wait "$p" || exit 1; done
'
