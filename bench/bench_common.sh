# Shared parts of the scripts under bench/, sourced by them (not run by itself). The sourcing script
# defines usage() first.

# bad MESSAGE: what was wrong, then the usage, on stderr; exit status 2.
bad() {
  echo "$1" >&2
  usage >&2
  exit 2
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
