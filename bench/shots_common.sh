# Shared parts of the screenshot scripts under bench/, sourced by them (not run by itself): the real
# program under Xvfb, inside a private network namespace, with a temporary HOME. The sourcing script
# defines usage() first.
#
# shots_args "$@" takes the arguments; shots_start BUILD_DIR OUT_DIR [unshare options...] re-runs the
# script inside the namespace and sets build, out, work (a temporary folder, removed at exit), HOME, the
# XDG folders, data (the program's data folder) and settings (its settings file).
. "$(dirname "${BASH_SOURCE[0]}")/bench_common.sh"
# The settings version of this source tree, written into every settings file the scripts make.
settings_version=$(sed -n 's/.*settings_version = \([0-9]*\);.*/\1/p' \
  "$(dirname "${BASH_SOURCE[0]}")/../engine/data/settings.h")

# shots_args ARGS...: --help, bad options and the two folders.
shots_args() {
  check_options "$@"
  [ $# -eq 2 ] || bad "a build folder and a folder for the pictures are needed"
}
# need_program BUILD_DIR: the program must be built there.
need_program() {
  [ -x "$1/app/OxelDownload" ] || bad "no built program in $1 (build first)"
}

shots_start() {
  local build_dir=$1 out_dir=$2
  shift 2
  in_private_network "$@" -- "$build_dir" "$out_dir"
  build=$(realpath -m "$build_dir")
  out=$(realpath -m "$out_dir")
  mkdir -p "$out"
  work=$(mktemp -d)
  trap shots_cleanup EXIT

  export HOME=$work/home
  export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
  export XDG_RUNTIME_DIR=$work/run
  mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$XDG_RUNTIME_DIR"
  data=$XDG_DATA_HOME/Oxel/OxelDownload/data
  settings=$data/settings.json
}

# fresh_data NAME: the program's data folder (and its settings file) made anew under a folder of NAME's
# own, so that a run does not start on the list another run left.
fresh_data() {
  export XDG_DATA_HOME=$work/data-$1
  data=$XDG_DATA_HOME/Oxel/OxelDownload/data
  settings=$data/settings.json
  mkdir -p "$data"
}

# Run at exit: the program and the helpers end, the program's log is kept in OUT_DIR, and the script's
# own cleanup_more, when it has one, runs before the temporary folder goes.
shots_cleanup() {
  [ -z "${app_pid:-}" ] || kill "$app_pid" 2>/dev/null || true
  stop_started
  wait 2>/dev/null || true
  cp "$work/app.log" "$out/program.log" 2>/dev/null || true
  if declare -F cleanup_more >/dev/null; then cleanup_more || true; fi
  rm -rf "$work"
}

# start_xvfb [GEOMETRY]: an X server on a free display of its own choosing (a fixed number could be taken
# by another run at the same time, whose screen would then be grabbed); sets DISPLAY. It does not reset
# when the program's connection ends between runs.
start_xvfb() {
  # The last round's number goes first: read before Xvfb truncates the file, it would name the old display.
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 "${1:-1280x800x24}" -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  pids+=($!)
  wait_for_file "$work/display" || { echo "Xvfb did not start" >&2; exit 1; }
  DISPLAY=:$(head -1 "$work/display")
  export DISPLAY
  start_window_manager
}

# start_window_manager: openbox on DISPLAY, as a desktop has one: it places, raises and focuses the
# windows, so dialogs open where a user sees them, not at 0,0. Skipped with WINDOW_MANAGER=none.
start_window_manager() {
  [ "${WINDOW_MANAGER:-openbox}" = none ] && return 0
  command -v openbox >/dev/null || { echo "openbox is not installed: no window manager" >&2; return 0; }
  openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$work/openbox.log" 2>&1 &
  pids+=($!)
  local _
  # Running once it has marked the screen as managed (without xprop: a moment's wait).
  command -v xprop >/dev/null || { sleep 1; return 0; }
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "openbox did not start" >&2
}

# start_program: the program, until its local API answers (each try waits 2 s at the most).
app_pid=
start_program() {
  "$build/app/OxelDownload" >>"$work/app.log" 2>&1 &
  app_pid=$!
  local _
  for _ in $(seq 100); do
    curl -s -m 2 -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9614/ping && return 0
    sleep 0.1
  done
  echo "the program did not start" >&2
  cat "$work/app.log" >&2
  return 1
}
# start_app: start_program, unless the script has its own way.
start_app() { start_program; }
stop_app() {
  kill -TERM "$app_pid" 2>/dev/null || true
  wait "$app_pid" || true
  app_pid=
}
# add URL: a download handed over through the local API.
add() {
  curl -s -o /dev/null -X POST -H 'X-Tovimar: 1' -H 'Content-Type: application/json' \
    --data "{\"url\":\"$1\"}" http://127.0.0.1:9614/add
}
# set_settings KEY=JSON...: written into the settings file (made when missing).
set_settings() {
  /usr/bin/python3 - "$settings" "$settings_version" "$@" <<'PY'
import json, os, sys
path = sys.argv[1]
s = json.load(open(path)) if os.path.exists(path) else {}
# A file without a version is read as an old one and migrated (which turns the progress windows on).
s.setdefault("version", int(sys.argv[2]))
for pair in sys.argv[3:]:
    key, value = pair.split("=", 1)
    s[key] = json.loads(value)
json.dump(s, open(path, "w"), indent=2)
PY
}
# wait_window REGEX: a visible window whose title matches; prints its id.
wait_window() {
  local id _
  for _ in $(seq 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) || true
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "no window \"$1\"" >&2
  return 1
}
# client_geometry ID: sets X and Y to where the inside of window ID lies on the screen, WIDTH and HEIGHT
# to its size (xdotool's own place counts the window manager's frame in).
client_geometry() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  local w=$WIDTH h=$HEIGHT
  xdotool mousemove --window "$1" 0 0
  eval "$(xdotool getmouselocation --shell)"
  WIDTH=$w HEIGHT=$h
}
# click_in ID X Y [BUTTON]: a click at X,Y inside window ID, wherever the window manager put it.
click_in() {
  xdotool mousemove --window "$1" "$2" "$3" && sleep 0.2 && xdotool click "${4:-1}"
}
# main_click X Y [BUTTON], main_move X Y: the pointer inside the main window.
main_click() { click_in "$(wait_window '^Yorv Download$')" "$@"; }
main_move() { xdotool mousemove --window "$(wait_window '^Yorv Download$')" "$1" "$2"; }
# check WHAT COMMAND...: "ok: WHAT" when the command succeeds, else "FAILED: WHAT" and one more in $failures.
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
# setting KEY: its JSON value in the settings file.
setting() {
  /usr/bin/python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))' \
    "$settings" "$1"
}
# gone TITLE: no shown window of exactly that title, within 5 s.
gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
# grab NAME: the screen now, as OUT_DIR/NAME.png.
grab() {
  "$build/bench/screen_grab" "$out/$1.png"
  echo "$out/$1.png"
}
# shot NAME: grab after shot_delay seconds (2.5 unless the script sets it), for the window to settle.
shot() {
  sleep "${shot_delay:-2.5}"
  grab "$1"
}
