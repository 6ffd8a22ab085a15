#!/bin/bash
# Screenshots of the real program's progress window under Xvfb, inside a private network namespace with
# a temporary HOME: a running download (against a local test server) on each of its three pages, and a
# failed one, in each of the four themes and in Arabic.
#
#   bash bench/progress_window_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/progress_window_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,4s/^# \{0,1\}//p' "$0"
}
bad() { # what was wrong
  echo "$1" >&2
  usage >&2
  exit 2
}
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
[ $# -eq 2 ] || bad "a build folder and a folder for the pictures are needed"
[ -x "$1/app/OxelDownload" ] || bad "no built program in $1 (build first)"

if [ -z "${YORV_SHOTS_INSIDE:-}" ]; then
  exec unshare -n env YORV_SHOTS_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up

build=$(realpath "$1")
out=$(realpath -m "$2")
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  cp "$work/app.log" "$out/program.log" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run QT_SCALE_FACTOR=1
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/files" "$work/dl"
chmod 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/Oxel/OxelDownload/data
settings=$data/settings.json
mkdir -p "$data"

# A display number of its own: other programs may run X servers beside it (their lock files show).
display=
for _ in $(seq 50); do
  n=$((300 + RANDOM % 9000))
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] || { display=$n; break; }
done
[ -n "$display" ] || { echo "no free display number" >&2; exit 1; }
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:$display
for _ in $(seq 100); do xdotool getdisplaygeometry >/dev/null 2>&1 && break; sleep 0.1; done

truncate -s 200M "$work/files/large.iso"
/usr/bin/python3 "$src/tests/support/http_fault_server.py" --root "$work/files" >"$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
web=$(head -1 "$work/port")

set_settings() {
  /usr/bin/python3 - "$settings" "$@" <<'PY'
import json, os, sys
path = sys.argv[1]
s = json.load(open(path)) if os.path.exists(path) else {}
for pair in sys.argv[2:]:
    key, value = pair.split("=", 1)
    s[key] = json.loads(value)
json.dump(s, open(path, "w"), indent=2)
PY
}
set_settings 'version=5' "download_dir=\"$work/dl\"" 'category_folders=false' 'connections=6' \
  'show_start_dialog=false' 'show_progress_window=true' 'show_complete_dialog=false' 'show_tips=false' \
  'autostart_set=true' 'extension_prompted=true'

app_pid=
start_app() {
  rm -f "$data/downloads.json" "$data/downloads.json.bak"
  "$build/app/OxelDownload" >>"$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do
    curl -s -m 2 -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9614/ping && break
    sleep 0.1
  done
  sleep 1.5 # past the main window's raises at start-up
}
stop_app() {
  kill -TERM "$app_pid"
  wait "$app_pid" || true
}
add() {
  curl -s -o /dev/null -X POST -H 'X-Tovimar: 1' -H 'Content-Type: application/json' \
    --data "{\"url\":\"$1\"}" http://127.0.0.1:9614/add
}
window=
find_window() { # the progress window of a file name
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name "% $1\$" 2>/dev/null | head -1) && [ -n "$window" ] && return 0
    sleep 0.1
  done
  echo "no progress window for $1" >&2
  return 1
}
shot() {
  sleep 1.5
  # With no window manager the window comes forward and takes the keyboard only when told.
  [ -n "$window" ] && xdotool windowraise "$window" windowfocus "$window" || true
  "$build/bench/screen_grab" "$out/$1.png"
  echo "$out/$1.png"
}

names=(light dark ocean midnight)
run_case() { # theme language tag
  set_settings "theme=$1" "language=\"$2\""
  start_app
  add "http://127.0.0.1:$web/large.iso?throttle=150000"
  find_window large.iso
  xdotool windowfocus "$window"
  shot "running-$3"
  xdotool key --window "$window" ctrl+Tab
  shot "limiter-$3"
  xdotool key --window "$window" ctrl+Tab
  shot "completion-$3"
  # Keys: back to the status page, the focus on Pause, then paused with the focus kept on Resume.
  xdotool key --window "$window" --delay 100 ctrl+Tab Tab Tab space
  shot "paused-$3"
  stop_app
  start_app
  add "http://127.0.0.1:$web/missing.zip?status=404"
  find_window missing.zip
  shot "failed-$3"
  stop_app
}

for theme in 0 1 2 3; do
  run_case "$theme" en "${names[$theme]}"
done
for theme in 0 1; do
  run_case "$theme" ar "${names[$theme]}-arabic"
done
