#!/bin/bash
# Screenshots of the Find, Columns, Category and File Properties dialogs of the real program under Xvfb,
# inside a private network namespace with a temporary HOME: Find opened with Ctrl+F and a search run with
# Enter, Columns from the View menu with a box changed and stored with Enter, a category's properties and a
# new category from the side bar's menu, Properties of a finished download (then moved to another folder
# with it), of a failed one and of one that needs a login (typed in). In the light and the dark theme and
# in Arabic. Checks print "ok:" or "FAILED:".
#
#   bash bench/list_dialogs_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/list_dialogs_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,8s/^# \{0,1\}//p' "$0"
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
view_x=230

variants=("light 0 en Find\\ file Columns Category\\ properties Add\\ category"
  "dark 1 en Find\\ file Columns Category\\ properties Add\\ category"
  "arabic 0 ar بحث\\ عن\\ ملف الأعمدة خصائص\\ التصنيف إضافة\\ تصنيف")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3 t_find=$4 t_columns=$5 t_props=$6 t_add=$7
  # Each run on a list of its own: the same three addresses on a list that has them would ask what to do.
  fresh_data "$name"
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'show_start_dialog=false' 'show_progress_window=false' 'progress_mode=2' \
    'columns=["size","status","eta","speed"]' 'autostart_set=true'
  start_app
  main=$(wait_window '^Yorv Download$')
  # Three downloads that never start (nothing listens on port 9).
  for f in holiday-1.jpg notes.txt holiday-2.jpg; do
    curl -s -o /dev/null -X POST -H 'X-Tovimar: 1' -H 'Content-Type: application/json' \
      --data "{\"url\":\"http://127.0.0.1:9/$f\",\"paused\":true}" http://127.0.0.1:9614/add
  done
  sleep 2
  # The failed downloads' progress windows are put out of the way.
  for id in $(xdotool search --onlyvisible --name 'holiday|notes' 2>/dev/null); do
    xdotool windowunmap "$id" || true
  done
  # A click on the list gives the main window the keyboard.
  click_in "$main" 700 420
  sleep 0.3
  shot "list-$name"
  xdotool key ctrl+f
  find=$(wait_window "^$t_find\$")
  sleep 0.5
  xdotool type --delay 30 "holiday"
  xdotool key Return
  shot "find-found-$name"
  xdotool key Escape
  check "Esc closes Find" gone "$t_find"

  # Columns from the View menu, the last entry but one.
  click_in "$main" "$view_x" 20
  sleep 0.6
  click_in "$main" "$view_x" 158
  columns=$(wait_window "^$t_columns\$")
  shot "columns-$name"
  # The first box, "Q (queue number)", then Enter: OK.
  client_geometry "$columns"
  xdotool mousemove $((X + 34)) $((Y + 78)) click 1
  sleep 0.3
  shot "columns-ticked-$name"
  xdotool key Return
  check "Enter stores the choice" gone "$t_columns"
  check "the Q column is stored" [ "$(setting columns)" = '["q", "size", "status", "eta", "speed"]' ]
  shot "list-with-q-$name"

  # The side bar's category menu: a right click on "Compressed".
  click_in "$main" 100 253 3
  sleep 0.6
  shot "category-menu-$name"
  click_in "$main" 170 321
  props=$(wait_window "^$t_props\$")
  shot "category-properties-$name"
  xdotool key Escape
  check "Esc closes the category's properties" gone "$t_props"
  click_in "$main" 100 253 3
  sleep 0.6
  click_in "$main" 177 269
  wait_window "^$t_add\$" >/dev/null
  sleep 0.5
  xdotool type --delay 30 "Lectures $name"
  xdotool key Tab
  xdotool type --delay 30 "webm mkv"
  shot "category-add-$name"
  xdotool key Return
  check "Enter adds the category" gone "$t_add"
  check "the category is stored" grep -q "\"Lectures $name\"" "$settings"
  stop_app
done
# File Properties: downloads from the test server, each found with Find and opened with Enter (the double
# click action set to Properties).
mkdir -p "$work/files"
head -c 150000 /dev/urandom >"$work/files/report.pdf"
head -c 5000 /dev/urandom >"$work/files/secret.bin"
start_test_server "$work/files"
# These runs share one list of their own: the first adds the downloads, the others open them.
fresh_data properties
variants=("light 0 en Find\\ file File\\ Properties"
  "dark 1 en Find\\ file File\\ Properties"
  "arabic 0 ar بحث\\ عن\\ ملف خصائص\\ الملف")
added=
# open_properties NAME: the File Properties of the download NAME; prints the window's id.
open_properties() {
  xdotool windowactivate --sync "$main" key ctrl+f
  local find_id
  find_id=$(wait_window "^$t_find\$")
  sleep 0.4
  xdotool windowactivate --sync "$find_id" key ctrl+a
  xdotool type --delay 20 "$1"
  xdotool key Return
  sleep 0.3
  xdotool key Escape
  gone "$t_find" || true
  xdotool windowactivate --sync "$main" key Return
  local id
  id=$(wait_window "^$t_props – $1\$") || { grab "no-properties-$1-$name" >&2; return 1; }
  # Brought up, should the main window still keep itself on top.
  xdotool windowactivate --sync "$id"
  echo "$id"
}
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3 t_find=$4 t_props=$5
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'show_start_dialog=false' 'show_progress_window=false' 'progress_mode=2' \
    'autostart_set=true' 'double_click=1' 'show_complete_dialog=false'
  start_app
  main=$(wait_window '^Yorv Download$')
  if [ -z "$added" ]; then
    add "http://127.0.0.1:$web/report.pdf"
    add "http://127.0.0.1:$web/missing.zip"
    add "http://127.0.0.1:$web/secret.bin?auth=ann:pw"
    added=1
    wait_for_file "$work/dl/Documents/report.pdf" || true
  fi
  # The main window stays above the others for a moment after it comes up.
  sleep 3
  for id in $(xdotool search --onlyvisible --name 'report|missing|secret' 2>/dev/null); do
    xdotool windowunmap "$id" || true
  done
  props=$(open_properties report.pdf)
  shot "properties-finished-$name"
  xdotool key Escape
  check "Esc closes Properties" gone "$t_props – report.pdf"
  props=$(open_properties missing.zip)
  shot "properties-failed-$name"
  xdotool key Escape
  gone "$t_props – missing.zip" || true
  props=$(open_properties secret.bin)
  # The login box above the result line and the buttons, then the Login and Password fields that come
  # under it.
  client_geometry "$props"
  box_y=$((HEIGHT - 126))
  xdotool mousemove $((X + 30)) $((Y + box_y)) click 1
  sleep 0.4
  xdotool mousemove $((X + 150)) $((Y + box_y + 50)) click 1
  xdotool type --delay 20 "ann"
  xdotool mousemove $((X + WIDTH - 120)) $((Y + box_y + 50)) click 1
  xdotool type --delay 20 "pw"
  shot "properties-login-$name"
  xdotool key Escape
  gone "$t_props – secret.bin" || true
  if [ "$name" = light ]; then
    # The finished file moved to another folder: a new Save To path typed, then Enter.
    props=$(open_properties report.pdf)
    client_geometry "$props"
    xdotool mousemove $((X + 300)) $((Y + 145)) click 1
    xdotool key ctrl+a
    xdotool type --delay 10 "$work/moved/report.pdf"
    shot "properties-move-$name"
    xdotool key Return
    check "Enter moves the finished file" gone "$t_props – report.pdf"
    check "the file is in the new folder" cmp -s "$work/files/report.pdf" "$work/moved/report.pdf"
    check "the old place is empty" [ ! -e "$work/dl/Documents/report.pdf" ]
    shot "list-moved-$name"
    check "the download names the new folder" grep -q "$work/moved" "$data/downloads.json"
  fi
  stop_app
done

echo "$failures failure(s)"
[ "$failures" -eq 0 ]
