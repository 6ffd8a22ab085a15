#!/bin/bash
# The scheduler window of the real program under Xvfb, inside a private network namespace with a temporary
# HOME, against the project's test server: a main queue with running downloads, an idle queue set to start
# once at a date and another idle one. Screenshots of the list with the main queue chosen (Schedule tab,
# Daily), the Schedule tab in Once, the Files tab with a chosen row, the Options tab and the message of a
# refused Apply (a bad date: the longest message), in the light, dark, Ocean blue and Midnight purple
# themes and in Arabic.
#
#   bash bench/scheduler_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/scheduler_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,7s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to click"
shots_start "$1" "$2"
# Without a window manager for now: this script clicks where the windows open on a bare X server
# (WINDOW_MANAGER=openbox to try).
WINDOW_MANAGER=${WINDOW_MANAGER:-none}
start_xvfb
mkdir -p "$work/dl" "$work/www" "$data"
shot_delay=1

/usr/bin/python3 - "$work/www" <<'PY'
import os, sys
root = sys.argv[1]
for name, size in (("holiday-video.mp4", 40 << 20), ("photos.zip", 30 << 20), ("notes.pdf", 1536)):
    open(f"{root}/{name}", "wb").write(os.urandom(size))
PY
start_test_server "$work/www"
base="http://127.0.0.1:$web"

click() { xdotool mousemove "$1" "$2" click 1; sleep 0.4; }
geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }

variants=("light 0 en" "dark 1 en" "ocean 2 en" "midnight 3 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3
  rm -f "$data/downloads.json"*
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl/$name\"" 'show_start_dialog=false' 'show_progress_window=false' 'progress_mode=2' \
    'autostart_set=true' 'show_complete_dialog=false' 'sounds_on=false' 'clipboard_monitor=false' 'connections=1' 'progress_mode=0' \
    'queues=[{"id":1,"name":"Main download queue","max_parallel":4,"folder":null},
             {"id":2,"name":"Evening","max_parallel":2,"folder":null,"schedule":{"start_enabled":true,
              "start_time":"21:30","once":true,"once_date":"2027-02-14","days":[true,true,true,true,true,true,true],
              "on_startup":false,"stop_enabled":true,"stop_time":"23:45"},"retries":3,"after_done":"Sleep"},
             {"id":3,"name":"Night backups","max_parallel":1,"folder":"/srv/backups"}]'
  start_app
  main=$(wait_window '^Yorv Download$')
  # Three files into the main queue through "Add batch download", not started.
  if [ "$lang" = ar ]; then t_batch='إضافة مجموعة تحميلات'; else t_batch='Add batch download'; fi
  sleep 1
  click 20 12
  sleep 0.4
  click 60 104
  batch=$(wait_window "^$t_batch\$")
  sleep 0.5
  geometry "$batch"
  click $((X + 200)) $((Y + 150))
  for f in "holiday-video.mp4?throttle=30000" "photos.zip?throttle=20000" "notes.pdf"; do
    xdotool type --delay 2 "$base/$f"
    xdotool key Return
  done
  click $((X + WIDTH - 158)) $((Y + HEIGHT - 34))
  gone "$t_batch" || echo "the batch dialog stayed open" >&2
  sleep 1
  [ "$name" = light ] && grab "scheduler-main-window" >/dev/null
  # The toolbar's Scheduler button.
  click 729 135
  if [ "$lang" = ar ]; then title='^المجدول$'; else title='^Scheduler$'; fi
  win=$(wait_window "$title")
  xdotool windowraise "$win"
  # The main queue started: it runs, the others wait.
  click 436 530
  sleep 2
  shot "scheduler-$name-list"
  # Evening: once at a date, the weekday row gone.
  click 80 47
  shot "scheduler-$name-once"
  # The main queue's files, the first row chosen.
  click 80 23
  click 360 71
  click 300 137
  shot "scheduler-$name-files"
  click 460 71
  shot "scheduler-$name-options"
  # A refused Apply: Evening's date in another form, the longest of the window's messages, wrapped.
  click 80 47
  click 260 71
  click 540 221
  xdotool key ctrl+a BackSpace
  xdotool type --delay 2 "14/02/2027"
  click 652 530
  shot "scheduler-$name-message"
  stop_app
done
echo "pictures in $out"
