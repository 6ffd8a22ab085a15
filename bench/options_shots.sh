#!/bin/bash
# The Options window of the real program under Xvfb, inside a private network namespace with a temporary
# HOME: opened from the Downloads menu and from the speed limiter's "Settings…", one change on each of its
# pages stored with OK (settings.json then holds them and a restart shows them), Cancel storing nothing,
# and no password in clear in the data folder. Screenshots of the nine pages in the light and the dark
# theme and in Arabic (and in Ocean blue and Midnight purple), and of the refused OK. Checks print "ok:" or
# "FAILED:".
#
#   bash bench/options_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/options_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,7s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to type and click"
shots_start "$1" "$2"
# Without a window manager for now: this script clicks where the windows open on a bare X server
# (WINDOW_MANAGER=openbox to try).
WINDOW_MANAGER=${WINDOW_MANAGER:-none}
start_xvfb
mkdir -p "$work/dl" "$data"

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

click_at() { # x y inside the Options window
  front
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.3
}
retype_at() { # x y text
  click_at "$1" "$2"
  xdotool key ctrl+a
  xdotool type --delay 5 "$3"
  sleep 0.2
}
ok() { click_at 652 610; }
cancel() { click_at 760 610; }
# The light round also changes, stores and checks.
flows() {
  page 0
  click_at 203 149                # Keep running next to the clock: off
  retype_at 388 512 9700          # the port
  page 7
  click_at 203 39                 # Play sounds: on
  page 8
  click_at 203 39                 # the limiter: on
  retype_at 490 78 640            # its limit, typed and left at once
  page 2
  click_at 203 100                # sorting by category: off
  ok
  check "OK closes Options" gone "$t_options"
  sleep 0.5
  cp "$settings" "$out/settings-after-ok.json"
  check "the tray setting is stored" test "$(setting close_to_tray)" = false
  check "the port is stored" test "$(setting browser_port)" = 9700
  check "the sound switch is stored" test "$(setting sounds_on)" = true
  check "the limiter is stored" test "$(setting speed_limit_on)" = true
  check "the typed limit is stored" test "$(setting speed_limit_kb)" = 640
  check "sorting by category is stored" test "$(setting category_folders)" = false
  check "the site login stays" grep -q 'example.com/private' "$settings"
  check "no password in clear in the data folder" bash -c "! grep -rq 'pw-of-ann' '$data'"
  sleep 1
  shot "port-notice-light"
  xdotool key Return
  sleep 0.5

  # A restart shows the stored values; the local API answers on the new port.
  stop_app
  "$build/app/OxelDownload" >>"$work/app.log" 2>&1 &
  app_pid=$!
  local _
  for _ in $(seq 100); do
    curl -s -m 2 -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9700/ping && break
    sleep 0.1
  done
  check "after a restart the local API answers on the new port" \
    curl -s -m 2 -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9700/ping
  wait_window '^Yorv Download$' >/dev/null
  sleep 1
  open_options
  page 8
  shot "options-8-after-restart-light"
  # Cancel stores nothing.
  local before
  before=$(md5sum "$settings")
  click_at 203 39
  cancel
  check "Cancel closes Options" gone "$t_options"
  check "Cancel stores nothing" test "$before" = "$(md5sum "$settings")"

  # A refused OK: the download folder emptied.
  open_options
  page 2
  retype_at 400 57 ""
  xdotool key BackSpace
  ok
  shot "options-error-light"
  check "a refused OK keeps Options open" bash -c "xdotool search --onlyvisible --name '^$t_options\$' >/dev/null"
  check "a refused OK stores nothing" test "$before" = "$(md5sum "$settings")"
  cancel
  gone "$t_options" || true

  # From the Downloads menu: the first page.
  menu_entry 108 408
  found_options
  shot "options-from-menu-light"
  cancel
  gone "$t_options" || true

  # From the speed limiter's menu: its page.
  xdotool mousemove 148 12 click 1
  sleep 0.8
  xdotool mousemove 150 296
  sleep 0.8
  xdotool mousemove 337 354 click 1
  found_options
  shot "options-from-limiter-menu-light"

  # The theme changes at once.
  page 0
  click_at 330 81
  xdotool key Down Return
  sleep 0.3
  ok
  gone "$t_options" || true
  check "the theme is stored" test "$(setting theme)" = 1
  shot "main-after-theme-change"
  # And the language.
  open_options
  page 0
  click_at 340 41
  xdotool key Down Return
  sleep 0.3
  ok
  gone "$t_options" || true
  check "the language is stored" test "$(setting language)" = '"ar"'
  shot "main-after-language-change"
}

variants=("light 0 en" "dark 1 en" "arabic 0 ar" "ocean 2 en" "midnight 3 ar")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3
  if [ "$lang" = ar ]; then t_options='Yorv Download – الخيارات'; else t_options='Yorv Download – Options'; fi
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'autostart_set=true' 'sounds_on=false' 'browser_port=9614' \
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
  if [ "$name" = light ]; then
    flows
  else
    xdotool key Escape
    gone "$t_options" || true
  fi
  stop_app
done
[ "$failures" -eq 0 ] && echo "all checks passed" || { echo "$failures checks failed" >&2; exit 1; }
