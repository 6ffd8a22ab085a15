#!/bin/bash
# Screenshots of the small windows of the real program under Xvfb, inside private network and mount
# namespaces with a temporary HOME, each opened by its own trigger: the browser-extension set-up at the
# first start and from the Help menu (a browser tile clicked), the tip of the day at start, About from
# the Help menu, a finished download, and the countdown after the last download with "Shut down"
# chosen, stopped with its button. In the light and the dark theme and in Arabic.
# The power commands are replaced by /bin/true inside the mount namespace: nothing can power off.
#
#   bash bench/small_dialogs_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/small_dialogs_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,7s/^# \{0,1\}//p' "$0"
}
bad() {
  echo "$1" >&2
  usage >&2
  exit 2
}
for a in "$@"; do
  case $a in
  -h | --help) usage; exit 0 ;;
  -?*) bad "unknown option: $a" ;;
  esac
done
[ $# -eq 2 ] || bad "a build folder and a folder for the pictures are needed"
[ -x "$1/app/OxelDownload" ] || bad "no built program in $1 (build first)"
command -v xdotool >/dev/null || bad "xdotool is needed to click"

if [ -z "${YORV_SHOTS_INSIDE:-}" ]; then
  exec unshare -n -m --propagation private env YORV_SHOTS_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up
for p in /usr/bin/systemctl /bin/systemctl /usr/sbin/shutdown /sbin/shutdown; do
  [ -e "$p" ] && mount --bind /bin/true "$p"
done

build=$(realpath "$1")
out=$(realpath -m "$2")
src=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$out"
work=$(mktemp -d)
pids=()
made_ext=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  cp "$work/app.log" "$out/program.log" 2>/dev/null || true
  cp "$work/browser.log" "$out/browser.log" 2>/dev/null || true
  for d in "${made_ext[@]}"; do rm -rf "$d"; done
  rm -rf "$work"
}
trap cleanup EXIT

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$work/files" "$work/dl" "$work/bin"
chmod 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/Oxel/OxelDownload/data
settings=$data/settings.json

# A stand-in browser on PATH that writes down what it was started with.
cat >"$work/bin/firefox" <<SH
#!/bin/sh
echo "firefox \$*" >>"$work/browser.log"
SH
chmod +x "$work/bin/firefox"
export PATH=$work/bin:$PATH
# The extension folders one level above the program.
for d in extension extension-firefox; do
  if [ ! -e "$build/$d" ]; then
    mkdir -p "$build/$d"
    made_ext+=("$build/$d")
  fi
done

Xvfb :72 -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:72
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X72 ] && break; sleep 0.1; done

head -c 3000000 /dev/urandom >"$work/files/photos.zip"
/usr/bin/python3 "$src/tests/support/http_fault_server.py" --root "$work/files" >"$work/port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
web=$(head -1 "$work/port")

app_pid=
start_app() {
  "$build/app/OxelDownload" >>"$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do
    curl -s -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9614/ping && return 0
    sleep 0.1
  done
  echo "the program did not start" >&2
  cat "$work/app.log" >&2
  return 1
}
stop_app() {
  kill -TERM "$app_pid"
  wait "$app_pid" || true
}
add() {
  curl -s -o /dev/null -X POST -H 'X-Tovimar: 1' -H 'Content-Type: application/json' \
    --data "{\"url\":\"$1\"}" http://127.0.0.1:9614/add
}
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
setting() {
  /usr/bin/python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))' "$settings" "$1"
}
# Waits for a top-level window with this title; prints its id.
wait_window() {
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window \"$1\"" >&2
  return 1
}
gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "window \"$1\" still shown" >&2
  return 1
}
shot() {
  sleep 1
  "$build/bench/screen_grab" "$out/$1.png"
  echo "$out/$1.png"
}
# Clicks at a point of a window (x, y inside it).
click_in() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
}
