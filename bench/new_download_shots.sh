#!/bin/bash
# Screenshots of the real program's new-download dialog under Xvfb, inside a private network namespace
# with a temporary HOME: an address handed over through the local API and checked against a local test
# server, in the light and dark themes and in Arabic, a refused address, the duplicate-link question, and
# the toolbar's Torrent button: its file chooser and the dialog with the chosen .torrent file.
#
#   bash bench/new_download_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/new_download_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,5s/^# \{0,1\}//p' "$0"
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
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/files" "$work/dl"
chmod 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/Oxel/OxelDownload/data
settings=$data/settings.json
mkdir -p "$data"

Xvfb :72 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:72
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X72 ] && break; sleep 0.1; done

head -c 3000000 /dev/urandom >"$work/files/report.zip"
python3 "$src/tests/support/http_fault_server.py" --root "$work/files" >"$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
web=$(head -1 "$work/port")

app_pid=
start_app() {
  "$build/app/OxelDownload" >>"$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do
    curl -s -m 2 -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9614/ping && return 0
    sleep 0.1
  done
  echo "the program did not start" >&2
  cat "$work/app.log" >&2
  return 1
}
# The main window raises itself again 1.2 s after the start; the dialog comes after that.
settle() { sleep 1.5; }
stop_app() {
  kill -TERM "$app_pid"
  wait "$app_pid" || true
}
add() {
  curl -s -o /dev/null -X POST -H 'X-Tovimar: 1' -H 'Content-Type: application/json' \
    --data "{\"url\":\"$1\"}" http://127.0.0.1:9614/add
}
set_settings() {
  python3 - "$settings" "$@" <<'PY'
import json, os, sys
path = sys.argv[1]
s = json.load(open(path)) if os.path.exists(path) else {}
for pair in sys.argv[2:]:
    key, value = pair.split("=", 1)
    s[key] = json.loads(value)
json.dump(s, open(path, "w"), indent=2)
PY
}
shot() {
  sleep 2.5
  "$build/bench/screen_grab" "$out/$1.png"
  echo "$out/$1.png"
}

set_settings "download_dir=\"$work/dl\"" 'show_progress_window=false' 'progress_mode=2' 'show_complete_dialog=false' \
  'autostart_set=true' 'extension_prompted=true' 'start_while_info=false'
names=(light dark ocean midnight)
for theme in 0 1; do
  for lang in en ar; do
    set_settings "theme=$theme" "language=\"$lang\""
    start_app
    settle
    add "http://127.0.0.1:$web/report.zip"
    shot "dialog-${names[$theme]}-$lang"
    stop_app
  done
done
set_settings 'theme=0' 'language="en"'
start_app
settle
add "http://127.0.0.1:$web/refused.zip?status=403"
shot dialog-refused
stop_app
set_settings 'theme=3'
start_app
settle
add "http://127.0.0.1:$web/private.zip?auth=user:secret"
shot dialog-login-midnight
stop_app

# The toolbar's Torrent button (the window is at 0,0 without a window manager), the chooser, a typed
# path and Return: the dialog opens with the file.
python3 - "$work/files/Season One.torrent" <<'PY'
import sys
piece = 16384
length = 50000
pieces = b"x" * (20 * ((length + piece - 1) // piece))
name = b"season.mkv"
data = (b"d4:infod6:lengthi%de4:name%d:%s12:piece lengthi%de6:pieces%d:%see"
        % (length, len(name), name, piece, len(pieces), pieces))
open(sys.argv[1], "wb").write(data)
PY
torrent_x=140 torrent_y=135
start_app
settle
xdotool mousemove $torrent_x $torrent_y && sleep 0.2 && xdotool click 1
shot torrent-chooser
xdotool type --delay 20 "$work/files/Season One.torrent"
xdotool key Return
shot dialog-torrent-file
stop_app
