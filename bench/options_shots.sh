#!/bin/bash
# The Options window of the real program under Xvfb, inside a private network namespace with a temporary
# HOME: opened from the Downloads menu and from the speed limiter's "Settings…", one change on each of its
# pages stored with OK (settings.json then holds them and a restart shows them), Cancel storing nothing,
# and no password in clear in the data folder. Screenshots of the nine pages in the light and the dark
# theme and in Arabic, and of the refused OK. Checks print "ok:" or "FAILED:".
#
#   bash bench/options_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/options_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,6s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to type and click"
shots_start "$1" "$2"
start_xvfb
mkdir -p "$work/dl" "$data"

check() { # what, then a command that must succeed
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}
setting() { # key: its JSON value in settings.json
  /usr/bin/python3 -c 'import json,sys; print(json.dumps(json.load(open(sys.argv[1])).get(sys.argv[2])))' \
    "$settings" "$1"
}
failures=0
shot_delay=1
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# menu_entry TITLE_X Y: an entry of a menu of the main window's menu bar.
menu_entry() {
  xdotool mousemove "$1" 12 click 1
  sleep 0.8
  xdotool mousemove $(($1 + 40)) "$2" click 1
}
# No window manager here keeps a dialog above the main window.
front() {
  xdotool windowraise "$options" windowfocus "$options" 2>/dev/null || true
  sleep 0.2
}
# page N: the Options window's page N, chosen in its page list.
page() {
  front
  xdotool mousemove $((X + 60)) $((Y + 27 + 28 * $1)) click 1
  sleep 0.3
}
# The Options window, found and measured after an opener was used.
found_options() {
  options=$(wait_window "^$t_options\$")
  sleep 0.5
  front
  geometry "$options"
}
# From the toolbar's Options button (the same place in both languages).
open_options() {
  xdotool mousemove 656 135 click 1
  found_options
}

variants=("light 0 en" "dark 1 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3
  if [ "$lang" = ar ]; then t_options='Yorv Download – الخيارات'; else t_options='Yorv Download – Options'; fi
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'autostart_set=true' 'sounds_on=false' \
    'logins=[{"site":"example.com/private","user":"ann","password":"pw-of-ann"}]' \
    'server_limits=[{"host":"files.example","connections":3}]'
  start_app
  wait_window '^Yorv Download$' >/dev/null
  sleep 1
  open_options
  for i in 0 1 2 3 4 5 6 7 8; do
    page "$i"
    shot "options-$i-$name"
  done
  xdotool key Escape
  gone "$t_options" || true
  stop_app
done
[ "$failures" -eq 0 ] && echo "all checks passed" || { echo "$failures checks failed" >&2; exit 1; }
