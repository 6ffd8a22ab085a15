#!/bin/bash
# The main window's menus over the program's dialogs, in the real program under Xvfb with openbox, inside
# a private network namespace with a temporary HOME: with Options open over the main window, View >
# Language opens with the mouse and with the keyboard, and the menu and its sub-menu are the top windows
# of the screen; Esc, a press outside and a choice close them. Then, with Options moved over the list,
# the list's and the side bar's context menus and the toolbar's Delete and Start Queue drop-downs are the
# top window, over Options, inside the screen, and close by Esc. On an 800x600 and a 1280x800 screen,
# in the light and the dark theme and in Arabic. Checks print "ok:" or "FAILED:"; screenshots go to
# OUT_DIR.
#
#   bash bench/menus_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/menus_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,9s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to click"
command -v xwininfo >/dev/null || bad "xwininfo is needed to read the stacking of the windows"
shots_start "$1" "$2"
WINDOW_MANAGER=openbox
mkdir -p "$work/dl"
failures=0
shot_delay=1

# The mapped windows of the screen, from the top to the bottom, as "ID OVERRIDE-REDIRECT X Y W H".
stacking() {
  local id
  for id in $(xwininfo -root -children | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    xwininfo -id "$id" -all 2>/dev/null | awk -v id="$id" '
      /Map State:/ { mapped = ($NF == "IsViewable") }
      /Override Redirect State:/ { over = $NF }
      /Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
      /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF }
      END { if (mapped && w > 1 && h > 1) print id, over, x, y, w, h }'
  done
}
# top_popups N: the N top windows of the screen are popups (override-redirect), the menus, and no other
# popup is shown.
top_popups() {
  local now
  now=$(stacking)
  [ "$(awk -v n="$1" 'NR <= n && $2 == "yes"' <<<"$now" | wc -l)" -eq "$1" ] &&
    [ "$(awk '$2 == "yes"' <<<"$now" | wc -l)" -eq "$1" ]
}
no_popups() { top_popups 0; }
top() { stacking | awk 'NR == 1'; }
# The top popup covers part of the frame of window ID (the menu shows over that window).
over_window() {
  local fx fy fw fh
  eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/{print "fx=" $NF}/Absolute upper-left Y/{print "fy=" $NF}
    /^ *Width:/{print "fw=" $NF}/^ *Height:/{print "fh=" $NF}')"
  top | awk -v fx="$fx" -v fy="$fy" -v fw="$fw" -v fh="$fh" \
    '{ exit !($3 < fx + fw && $3 + $5 > fx && $4 < fy + fh && $4 + $6 > fy) }'
}
# The top popup lies inside the screen.
popup_on_screen() {
  top | awk -v sw="$SW" -v sh="$SH" '{ exit !($3 >= 0 && $4 >= 0 && $3 + $5 <= sw && $4 + $6 <= sh) }'
}
# sub_menu_right: the top popup (the sub-menu) lies right of the one below it (its menu).
sub_menu_right() {
  stacking | awk 'NR == 1 { sub_x = $3 } NR == 2 { menu_x = $3 } END { exit !(sub_x > menu_x) }'
}
add_paused() {
  curl -s -o /dev/null -X POST -H 'X-Tovimar: 1' -H 'Content-Type: application/json' \
    --data "{\"url\":\"$1\",\"paused\":true}" http://127.0.0.1:9614/add
}
wait_for() {
  local _
  for _ in $(seq 50); do "$@" && return 0; sleep 0.1; done
  return 1
}

variants=(
  "light-1280 1280 800 0 en Options"
  "dark-1280 1280 800 1 en Options"
  "arabic-1280 1280 800 0 ar الخيارات"
  "light-800 800 600 0 en Options"
  "dark-800 800 600 1 en Options"
  "arabic-800 800 600 0 ar الخيارات"
)
for v in "${variants[@]}"; do
  eval "set -- $v"
  # ONLY=NAME runs that round alone.
  [ -z "${ONLY:-}" ] || [ "$ONLY" = "$1" ] || continue
  name=$1 SW=$2 SH=$3 theme=$4 lang=$5 t_options="Yorv Download – $6"
  echo "== $name"
  fresh_data "$name"
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'autostart_set=true' 'show_start_dialog=false' 'show_progress_window=false' \
    'progress_mode=2'
  start_xvfb "${SW}x${SH}x24"
  start_app
  main=$(wait_window '^Yorv Download$')
  # A download that never starts (nothing listens on port 9), for the list's menu.
  add_paused "http://127.0.0.1:9/holiday.jpg"
  sleep 1
  client_geometry "$main"
  MX=$X MY=$Y
  # The menu bar's titles in this language, measured from the left of the window.
  if [ "$lang" = ar ]; then view_x=230 downloads_x=164; else view_x=241 downloads_x=168; fi
  # The list's first row, the side bar's All Downloads and the toolbar's Delete and Start Queue buttons.
  row_y=293 all_y=228 toolbar_y=130 delete_x=500 queue_x=890
  # Menus keep their left-to-right layout in Arabic: Right goes into a sub-menu.
  into=Right
  # Downloads > Options… by the keyboard: the last entry of the menu.
  xdotool mousemove $((MX + downloads_x)) $((MY + 20)) click 1
  sleep 0.5

  xdotool key End Return
  options=$(wait_window "^$t_options\$")
  sleep 1
  check "$name: the menu closed when Options was chosen" wait_for no_popups
  # On a small screen Options covers the main window's menu bar: moved down, as a user would drag it.
  if [ "$SH" -lt 700 ]; then
    xdotool windowmove "$options" 60 110
    sleep 0.5
  fi
  shot "$name-options"
  # View > Language with the mouse: the title, then the pointer on the fifth entry.
  xdotool mousemove $((MX + view_x)) $((MY + 20)) click 1
  sleep 0.5
  check "$name: View's menu is the top window" wait_for top_popups 1
  xdotool mousemove_relative 30 $((21 + 26 + 40 + 40 + 26 + 20))
  sleep 0.5
  check "$name: Language's sub-menu and View's menu are the two top windows" wait_for top_popups 2
  check "$name: the sub-menu shows over Options" over_window "$options"
  check "$name: the sub-menu is inside the screen" popup_on_screen
  check "$name: the sub-menu opens to the right of its menu" sub_menu_right
  shot "$name-language-mouse"
  xdotool key Escape
  sleep 0.3
  check "$name: Esc closes the sub-menu only" wait_for top_popups 1
  xdotool key Escape
  check "$name: a second Esc closes View's menu" wait_for no_popups
  # The same by the keyboard, then a press on Options closes the menus.
  xdotool mousemove $((MX + view_x)) $((MY + 20)) click 1
  sleep 0.5
  xdotool key Down Down Down Down Down "$into"
  check "$name: $into opens Language's sub-menu" wait_for top_popups 2
  shot "$name-language-keys"
  frame_x=$(xwininfo -id "$options" | awk '/Absolute upper-left X/{print $NF}')
  frame_y=$(xwininfo -id "$options" | awk '/Absolute upper-left Y/{print $NF}')
  xdotool mousemove $((frame_x + 300)) $((frame_y + 200)) click 1
  check "$name: a press on Options closes the menus" wait_for no_popups

  # The window's own menus, with Options moved over the place where each opens.
  # context_menu WHAT SHOT OPTIONS_X OPTIONS_Y X Y BUTTON: Options moved to OPTIONS_X,OPTIONS_Y in the
  # main window, then a click of BUTTON at X,Y there opens a menu: the top window, over Options, inside
  # the screen; Esc closes it.
  context_menu() {
    xdotool windowmove "$options" $((MX + $3)) $((MY + $4))
    sleep 0.5
    click_in "$main" "$5" "$6" "$7"
    check "$name: $1 is the top window" wait_for top_popups 1
    check "$name: $1 shows over Options" over_window "$options"
    check "$name: $1 is inside the screen" popup_on_screen
    shot "$name-$2"
    xdotool key Escape
    check "$name: Esc closes $1" wait_for no_popups
  }
  context_menu "the list's menu" row-menu 420 150 300 "$row_y" 3
  context_menu "the side bar's menu" sidebar-menu 150 150 60 "$all_y" 3
  context_menu "the Delete drop-down" delete-menu 250 175 "$delete_x" "$toolbar_y" 1
  # On the small screen the main window, at its least width, leaves the queue buttons beyond its edge.
  if [ "$SW" -gt "$queue_x" ]; then
    context_menu "the Start Queue drop-down" queue-menu 250 175 "$queue_x" "$toolbar_y" 1
  fi

  # Theme > Dark / Light chosen by the keyboard changes the look and closes the menus.
  xdotool mousemove $((MX + view_x)) $((MY + 20)) click 1
  sleep 0.5
  xdotool key Down Down Down Down Down Down "$into" Down Return
  check "$name: a choice closes the menus" wait_for no_popups
  shot "$name-theme-chosen"
  stop_app
  kill "${pids[@]}" 2>/dev/null || true
  wait "${pids[@]}" 2>/dev/null || true
  pids=()
done
echo "$failures failed"
[ "$failures" -eq 0 ]
