#!/bin/bash
# The language switch of the real program under Xvfb, inside a private network namespace with a temporary
# HOME: the batch dialog with its refusal, the new-download dialog with its hint, the scheduler with its
# message and a paused file and Find with its status are opened in English, then View > Language > Arabic
# and back to English with them open; each window is shot after each switch, in the light and the dark
# theme. Checks print "ok:" or "FAILED:".
#
#   bash bench/language_switch_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/language_switch_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,6s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to type and click"
shots_start "$1" "$2"
start_xvfb
mkdir -p "$work/dl"

failures=0
shot_delay=1

geometry() { client_geometry "$1"; }
tasks_entry() { # y of the entry in the Tasks menu
  main_click 20 12
  sleep 0.8
  main_click 60 "$1"
}
# raise_shot ID NAME: the window on top, then the screen.
raise_shot() {
  xdotool windowraise "$1"
  shot "$2"
}

# View > Language > Arabic, and back to English (the menu bar keeps its place; its entries read right to left).
to_arabic() {
  main_click 230 20
  sleep 0.5
  main_click 230 191
  sleep 0.5
  main_click 450 210
  sleep 0.5
}
to_english() {
  main_click 210 20
  sleep 0.5
  main_click 210 191
  sleep 0.5
  main_click 444 185
  sleep 0.5
}
# both ID NAME ENGLISH_TITLE ARABIC_TITLE: the open window shot in English, after the switch to Arabic and
# after the switch back, its title checked each time.
both() {
  local id=$1 name=$2 english=$3 arabic=$4
  raise_shot "$id" "$name-en-$theme_name"
  to_arabic
  check "$name: the title follows the switch to Arabic" titled "$arabic"
  raise_shot "$id" "$name-ar-$theme_name"
  to_english
  check "$name: the title follows the switch back" titled "$english"
  raise_shot "$id" "$name-back-$theme_name"
}
# titled TITLE: a shown window of exactly that title, within 10 s.
titled() { wait_window "^$1\$" >/dev/null; }
# close_window ID: Esc in the window.
close_window() {
  xdotool windowactivate --sync "$1" 2>/dev/null || true
  sleep 0.3
  xdotool key Escape
  sleep 0.5
}

for v in "light 0" "dark 1"; do
  eval "set -- $v"
  theme_name=$1 theme=$2
  fresh_data "$theme_name"
  set_settings "theme=$theme" 'language="en"' 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'show_start_dialog=false' 'show_progress_window=false' 'autostart_set=true' \
    'show_complete_dialog=false' 'sounds_on=false' 'clipboard_monitor=false'
  start_app
  main=$(wait_window '^Yorv Download$')
  sleep 1

  # Find with nothing found.
  click_in "$main" 700 420
  xdotool key ctrl+f
  find=$(wait_window '^Find file$')
  sleep 0.5
  xdotool type --delay 30 "zzz"
  xdotool key Return
  # Out of the way of View > Language: a menu opens inside the main window, under its dialogs.
  xdotool windowmove "$find" 640 300
  both "$find" find 'Find file' 'بحث عن ملف'
  close_window "$find"
  check "Esc closes Find" gone 'Find file'

  # The batch dialog's refusal of an empty list, then one link added, its queue not started.
  tasks_entry 104
  batch=$(wait_window '^Add batch download$')
  xdotool windowmove "$batch" 630 180
  sleep 0.5
  geometry "$batch"
  xdotool mousemove $((X + WIDTH - 158)) $((Y + HEIGHT - 34)) click 1
  both "$batch" batch 'Add batch download' 'إضافة مجموعة تحميلات'
  geometry "$batch"
  xdotool mousemove $((X + 300)) $((Y + 200)) click 1
  xdotool type --delay 5 "http://127.0.0.1:9/holiday-video.mp4"
  xdotool mousemove $((X + 35)) $((Y + 462)) click 1
  sleep 0.3
  xdotool mousemove $((X + WIDTH - 158)) $((Y + HEIGHT - 34)) click 1
  check "Add closes the batch dialog" gone 'Add batch download'
  sleep 1

  # The scheduler on the main queue, its files tab.
  main_click 729 135
  scheduler=$(wait_window '^Scheduler$')
  sleep 0.5
  # The name emptied, the files tab, Apply: the refusal, and the paused file in the list.
  geometry "$scheduler"
  xdotool mousemove $((X + 560)) $((Y + 31)) click 1
  sleep 0.2
  xdotool key ctrl+a BackSpace
  xdotool mousemove $((X + 372)) $((Y + 72)) click 1
  sleep 0.3
  xdotool mousemove $((X + 652)) $((Y + 531)) click 1
  sleep 0.3
  both "$scheduler" scheduler 'Scheduler' 'المجدول'
  close_window "$scheduler"

  # The new-download dialog with its hint.
  tasks_entry 53
  newdl=$(wait_window '^Download File Info$')
  both "$newdl" new-download 'Download File Info' 'معلومات ملف التحميل'
  close_window "$newdl"
  stop_app
done
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed" >&2; exit 1; }
