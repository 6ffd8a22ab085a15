#!/bin/bash
# Screenshots of the small windows of the real program under Xvfb, inside private network and mount
# namespaces with a temporary HOME, each opened by its own trigger: the browser-extension set-up at the
# first start and from the Help menu (a browser tile clicked), the tip of the day at start, About from
# the Help menu, a finished download, and the countdown after the last download with "Shut down"
# chosen, stopped with "Stop" (with "Now" in the dark set). In the light and the dark theme and in Arabic.
# The power commands are replaced inside the mount namespace by a script that only writes down its
# arguments: nothing can power the machine off. Checks print "ok:" or "FAILED:".
#
#   bash bench/small_dialogs_shots.sh BUILD_DIR OUT_DIR
# (YORV_SHOTS_ONLY=light, dark or arabic takes one set alone.)
set -euo pipefail

usage() {
  echo "usage: bash bench/small_dialogs_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,11s/^# \{0,1\}//p' "$0"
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
  cp "$work/power.log" "$out/power.log" 2>/dev/null || true
  for d in "${made_ext[@]}"; do rm -rf "$d"; done
  for p in /usr/bin/systemctl /bin/systemctl /usr/sbin/shutdown /sbin/shutdown; do
    umount "$p" 2>/dev/null || true
  done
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

# The power commands write down their arguments instead.
cat >"$work/power" <<SH
#!/bin/sh
echo "\$0 \$*" >>"$work/power.log"
SH
chmod +x "$work/power"
for p in /usr/bin/systemctl /bin/systemctl /usr/sbin/shutdown /sbin/shutdown; do
  if [ -e "$p" ]; then mount --bind "$work/power" "$p"; fi
done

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

# A display number of its own: other X servers on this machine may hold the low ones.
unset DISPLAY
for _ in $(seq 20); do
  n=$((20000 + RANDOM % 40000))
  [ -e "/tmp/.X$n-lock" ] && continue
  Xvfb ":$n" -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xpid=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  if kill -0 "$xpid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    pids+=("$xpid")
    export DISPLAY=":$n"
    break
  fi
done
[ -n "${DISPLAY:-}" ] || { echo "Xvfb did not start" >&2; exit 1; }
xdpyinfo >/dev/null 2>&1 || xdotool getmouselocation >/dev/null || { echo "the X server does not answer" >&2; exit 1; }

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
    curl -s -m 2 -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9614/ping && return 0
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

main_window() { xdotool search --onlyvisible --name '^Yorv Download$' | head -1; }
# The countdown has the main window's title; it is the other window of that name.
countdown_window() {
  local main
  main=$(main_window_id)
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^Yorv Download$' 2>/dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  echo "no countdown window" >&2
  return 1
}
main_window_id() {
  for id in $(xdotool search --onlyvisible --name '^Yorv Download$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -ge 900 ] && { echo "$id"; return 0; }
  done
}
size_of() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# A window's lower right button (Close, Stop): 20 px in from the margin, in the middle of the row.
click_last_button() {
  size_of "$1"
  xdotool mousemove $((X + WIDTH - $2 - 20)) $((Y + HEIGHT - $2 - 16)) click 1
}
help_menu() {
  xdotool mousemove 276 20 click 1
  sleep 0.6
  xdotool mousemove 330 "$1" click 1
}
check() { # what, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
failures=0

t_ext_en="Add Yorv Download to your browser"
t_ext_ar="إضافة Yorv Download إلى متصفحك"
t_about_en="About Yorv Download"
t_about_ar="حول Yorv Download"
t_tip_en="Tip of the day"
t_tip_ar="نصيحة اليوم"
t_done_en="Download complete"
t_done_ar="اكتمل التحميل"

mkdir -p "$data"
variants=("light 0 en" "dark 1 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  read -r name theme lang <<<"$v"
  if [ -n "${YORV_SHOTS_ONLY:-}" ] && [ "$name" != "$YORV_SHOTS_ONLY" ]; then continue; fi
  eval "t_ext=\$t_ext_$lang t_about=\$t_about_$lang t_tip=\$t_tip_$lang t_done=\$t_done_$lang"
  rm -f "$work/browser.log" "$work/power.log"
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=false' 'show_tips=true' 'tips_last_shown=0' \
    'tip_index=0' "download_dir=\"$work/dl\"" 'category_folders=false' 'show_start_dialog=false' \
    'show_progress_window=false' 'progress_mode=2' 'show_complete_dialog=true' 'autostart_set=true'

  # First start: the extension set-up, and only it.
  start_app
  ext=$(wait_window "$t_ext")
  sleep 1
  shot "extension-first-$name"
  check "first start marks the prompt shown" [ "$(setting extension_prompted)" = true ]
  check "no tip at the first start" gone "$t_tip"
  # The Firefox tile (the third of five).
  size_of "$ext"
  tile=$(((WIDTH - 32 - 48) / 5))
  xdotool mousemove $((X + 16 + 2 * (tile + 12) + tile / 2)) $((Y + 90)) click 1
  for _ in $(seq 50); do [ -s "$work/browser.log" ] && break; sleep 0.1; done
  check "Firefox started on its add-ons page" grep -q "about:debugging#/runtime/this-firefox" "$work/browser.log"
  shot "extension-step-two-$name"
  click_last_button "$ext" 16
  check "Close hides the set-up" gone "$t_ext"

  # From the Help menu.
  help_menu 52
  ext=$(wait_window "$t_ext")
  shot "extension-menu-$name"
  click_last_button "$ext" 16
  check "Close hides the set-up again" gone "$t_ext"

  # About from the Help menu.
  help_menu 195
  about=$(wait_window "$t_about")
  shot "about-$name"
  click_last_button "$about" 22
  check "Close hides About" gone "$t_about"

  # A download completing.
  add "http://127.0.0.1:$web/photos.zip?v=$name"
  done_id=$(wait_window "$t_done")
  sleep 1
  shot "complete-$name"
  if [ "$lang" = ar ]; then
    # "Don't show this again", then Close: the setting goes off.
    size_of "$done_id"
    xdotool mousemove $((X + 24)) $((Y + HEIGHT - 16 - 40 - 12 - 16)) click 1
    sleep 0.5
    shot "complete-box-$name"
  fi
  click_last_button "$done_id" 16
  check "Close hides the download-complete dialog" gone "$t_done"
  if [ "$lang" = ar ]; then
    check "the box turned the dialog off" [ "$(setting show_complete_dialog)" = false ]
  fi

  # The countdown: "Shut down the computer" from the Downloads menu, then a download finishing.
  stop_app
  set_settings 'show_complete_dialog=false' 'show_tips=false'
  start_app
  sleep 4 # after the start-up raises of the main window and their 800 ms on top
  xdotool mousemove 149 20 click 1
  sleep 0.6
  xdotool mousemove 185 336
  sleep 0.8
  xdotool mousemove 400 329
  sleep 0.3
  xdotool mousemove 400 355
  sleep 0.3
  shot "menu-shut-down-$name" >/dev/null
  xdotool click 1
  sleep 0.5
  add "http://127.0.0.1:$web/photos.zip?again=$name"
  cd_id=$(countdown_window) || { shot "countdown-missing-$name"; false; }
  shot "countdown-$name"
  sleep 3
  shot "countdown-later-$name"
  if [ "$name" = dark ]; then
    # "Now": one power call at once.
    size_of "$cd_id"
    xdotool mousemove $((X + WIDTH - 18 - 110)) $((Y + HEIGHT - 18 - 16)) click 1
    for _ in $(seq 30); do [ -s "$work/power.log" ] && break; sleep 0.1; done
    check "Now runs the power action once" [ "$(grep -c poweroff "$work/power.log" 2>/dev/null)" = 1 ]
  else
    click_last_button "$cd_id" 18
    sleep 2
    check "Stop cancels the power action" [ ! -e "$work/power.log" ]
  fi
  check "the countdown is gone" [ -z "$(xdotool search --onlyvisible --name '^Yorv Download$' | grep -v "^$(main_window_id)\$")" ]
  stop_app

  # The next start: the tip of the day, no set-up.
  set_settings 'show_tips=true' 'tips_last_shown=0' 'tip_index=0'
  start_app
  tip=$(wait_window "$t_tip")
  sleep 1
  shot "tip-$name"
  check "no set-up at a later start" gone "$t_ext"
  check "the start-up tip moved the number on" [ "$(setting tip_index)" = 1 ]
  xdotool windowfocus --sync "$tip" key space
  sleep 0.8
  shot "tip-next-$name"
  check "Next tip stores the one after" [ "$(setting tip_index)" = 2 ]
  click_last_button "$tip" 16
  check "Close hides the tip" gone "$t_tip"
  stop_app
done
echo "failures: $failures"
[ "$failures" -eq 0 ]
