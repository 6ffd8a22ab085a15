#!/bin/bash
# Screenshots of the real program's progress window under Xvfb, inside a private network namespace with
# a temporary HOME: a running download (against a local test server) on each of its three pages, and a
# failed one, in each of the four themes and in Arabic.
#
#   bash bench/progress_window_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/progress_window_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,4s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
shots_start "$1" "$2"
export QT_SCALE_FACTOR=1
mkdir -p "$work/files" "$work/dl" "$data"
start_xvfb 1024x768x24

truncate -s 200M "$work/files/large.iso"
start_test_server "$work/files"

set_settings "download_dir=\"$work/dl\"" 'category_folders=false' 'connections=6' \
  'show_start_dialog=false' 'show_progress_window=true' 'show_complete_dialog=false' 'show_tips=false' \
  'autostart_set=true' 'extension_prompted=true'

start_app() {
  rm -f "$data/downloads.json" "$data/downloads.json.bak"
  start_program
  sleep 1.5 # past the main window's raises at start-up
}
window=
find_window() { # the progress window of a file name
  window=$(wait_window "% $1\$")
}
shot() {
  sleep 1.5
  # With no window manager the window comes forward and takes the keyboard only when told.
  [ -n "$window" ] && xdotool windowraise "$window" windowfocus "$window" || true
  grab "$1"
}

names=(light dark ocean midnight)
run_case() { # theme language tag
  set_settings "theme=$1" "language=\"$2\""
  start_app
  add "http://127.0.0.1:$web/large.iso?throttle=150000"
  find_window large.iso
  xdotool windowfocus "$window"
  shot "running-$3"
  xdotool key --window "$window" ctrl+Tab
  shot "limiter-$3"
  xdotool key --window "$window" ctrl+Tab
  shot "completion-$3"
  # Keys: back to the status page, the focus on Pause, then paused with the focus kept on Resume.
  xdotool key --window "$window" --delay 100 ctrl+Tab Tab Tab space
  shot "paused-$3"
  stop_app
  start_app
  add "http://127.0.0.1:$web/missing.zip?status=404"
  find_window missing.zip
  shot "failed-$3"
  stop_app
}

for theme in 0 1 2 3; do
  run_case "$theme" en "${names[$theme]}"
done
for theme in 0 1; do
  run_case "$theme" ar "${names[$theme]}-arabic"
done
