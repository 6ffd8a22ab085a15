#!/bin/bash
# The drop-down lists of the real program under Xvfb with openbox, inside a private network namespace with a
# temporary HOME, in each of the four themes: the site grabber's "Get" and "Show" lists and the Options
# window's Downloads page, each opened and picked by keyboard in the opened list, then the language switched
# from the main window's View > Language while the windows are open (English to Arabic, or back). The lists
# must still show the picked entries in the other language; the General page's theme list is shown opened.
# A pick is stored by Enter on the focused list (OK) and read back from settings.json; a pointer wheel over a
# closed list changes nothing. Checks print "ok:" or "FAILED:".
#
#   bash bench/drop_downs_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/drop_downs_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,8s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to type and click"
shots_start "$1" "$2"
start_xvfb
mkdir -p "$work/dl" "$data"

failures=0
shot_delay=1
front() { # window id
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowraise "$1" windowfocus "$1"
  sleep 0.3
}
at() { # window id, x, y inside it: a click there
  front "$1"
  xdotool mousemove --window "$1" "$2" "$3" && sleep 0.2 && xdotool click 1
  sleep 0.6
}
# The main window fills the screen, so its parts are at fixed places on the screen.
main_at() { # x, y on the screen: a click there, in the main window
  front "$main"
  xdotool mousemove "$1" "$2" && sleep 0.2 && xdotool click 1
  sleep 0.6
}
# switch_language TO (en or ar) FROM: View > Language > the other entry in the main window's menu bar.
switch_language() {
  local view_x entry_y
  front "$main"
  if [ "$2" = ar ]; then view_x=230; else view_x=241; fi
  if [ "$1" = ar ]; then entry_y=238; else entry_y=213; fi
  xdotool mousemove "$view_x" 47 click 1
  sleep 0.8
  xdotool mousemove 300 219
  sleep 0.8
  xdotool mousemove 465 219 mousemove 465 "$entry_y" click 1
  sleep 1
}

variants=("light 0 en ar" "dark 1 ar en" "ocean 2 en ar" "midnight 3 ar en")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3 other=$4
  t() { if [ "$lang" = ar ]; then echo "$2"; else echo "$1"; fi; }
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'autostart_set=true' 'sounds_on=false' 'progress_mode=0' 'duplicate_action=0'
  start_app
  main=$(wait_window '^Yorv Download$')
  sleep 1

  # The site grabber: "Get" opened, then "All videos" and "Music" picked by keyboard in the opened lists.
  main_at 1085 160
  grabber=$(wait_window "^$(t 'Site Grabber' 'جامع المواقع')\$")
  # Below the main window's View menu (its lists open inside the main window).
  sleep 0.5
  xdotool windowmove --sync "$grabber" 0 270 || true
  sleep 0.5
  at "$grabber" 160 92
  shot "grabber-get-open-$name-$lang"
  xdotool key Down Down Return
  at "$grabber" 125 221
  xdotool key Down Down Down Return
  sleep 0.3
  # The wheel over a closed list.
  xdotool mousemove --window "$grabber" 125 221 click 5 click 5
  shot "grabber-picked-$name-$lang"

  # Options > Downloads: both lists picked by keyboard in the opened lists.
  main_at 676 160
  options=$(wait_window "^Yorv Download – $(t Options 'الخيارات')\$")
  # Clear of the main window's View menu.
  sleep 0.5
  xdotool windowmove --sync "$options" 640 260 || true
  sleep 0.5
  at "$options" 60 $((27 + 28 * 3))
  at "$options" 430 163
  shot "options-downloads-open-$name-$lang"
  xdotool key Down Return
  at "$options" 440 203
  xdotool key Down Down Return
  shot "options-downloads-picked-$name-$lang"

  # The other language while both windows are open.
  switch_language "$other" "$lang"
  lang=$other
  front "$options"
  shot "options-downloads-switched-$name-$lang"
  at "$options" 440 203
  shot "options-duplicate-open-switched-$name-$lang"
  xdotool key Escape
  sleep 0.3
  front "$grabber"
  shot "grabber-switched-$name-$lang"
  at "$grabber" 125 221
  shot "grabber-show-open-switched-$name-$lang"
  xdotool key Escape
  sleep 0.3
  xdotool key Escape
  gone "$(t 'Site Grabber' 'جامع المواقع')" || true

  # Enter stores the picks (the list keeps the keyboard after a pick, and Enter is OK there).
  front "$options"
  at "$options" 60 $((27 + 28 * 4))
  shot "options-connection-$name-$lang"
  at "$options" 60 27
  at "$options" 330 81
  shot "options-general-theme-open-$name-$lang"
  xdotool key Escape
  sleep 0.3
  at "$options" 60 $((27 + 28 * 3))
  at "$options" 430 163
  xdotool key Escape
  sleep 0.3
  xdotool key Return
  check "$name: Enter closes Options" gone "Yorv Download – $(t Options 'الخيارات')"
  sleep 0.5
  check "$name: the progress window's list is stored" test "$(setting progress_mode)" = 1
  check "$name: the duplicate list is stored" test "$(setting duplicate_action)" = 2
  # OK stores what the Options window changed: the language View > Language chose meanwhile stays.
  check "$name: OK keeps the language chosen while Options was open" test "$(setting language)" = "\"$lang\""
  stop_app
done
[ "$failures" -eq 0 ] && echo "all checks passed" || { echo "$failures checks failed" >&2; exit 1; }
