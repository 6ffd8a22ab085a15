#!/bin/bash
# Screenshots of the real program's main window under Xvfb, inside a private network namespace with
# a temporary HOME: an empty list, then a list with running, queued, finished, failed and paused
# downloads (against a local test server), the row menu, the delete drop-down, a queue's menu and
# the unfolded side bar, in each of the four themes and in Arabic; then the keyboard after a row
# click from the filter box, the delete question, a filter that leaves nothing current, a window asked
# to be 1100 px wide, a new link pasted into the paste box (no duplicate notice) and one already in the
# list (the notice), and the status line's speed in Arabic. With openbox as the window manager.
#
#   bash bench/main_window_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/main_window_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,8s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
shots_start "$1" "$2"
mkdir -p "$work/files" "$work/dl"
start_xvfb

head -c 300000 /dev/urandom >"$work/files/small.zip"
head -c 100000 /dev/urandom >"$work/files/fresh.zip"
head -c 200000 /dev/urandom >"$work/files/clip.mp4"
truncate -s 200M "$work/files/large.iso"
truncate -s 50M "$work/files/paused.iso"
start_test_server "$work/files"

# Empty list, first start; the first start writes the settings file.
start_app
shot empty-light
wait_for_file "$settings" || true
stop_app
set_settings "download_dir=\"$work/dl\"" 'show_progress_window=false' 'progress_mode=2' 'show_complete_dialog=false'
names=(light dark ocean midnight)
for theme in 1 2 3; do
  set_settings "theme=$theme"
  start_app
  shot "empty-${names[$theme]}"
  stop_app
done
set_settings 'theme=0' 'language="ar"'
start_app
shot empty-light-arabic
stop_app
set_settings 'language="en"'

# The paused download: hand-overs go straight into the list, and a download still running when the
# program stops is paused at the next start.
set_settings 'show_start_dialog=false'
start_app
add "http://127.0.0.1:$web/paused.iso?throttle=1000"
sleep 1
stop_app
start_app
add "http://127.0.0.1:$web/small.zip"
add "http://127.0.0.1:$web/clip.mp4"
add "http://127.0.0.1:$web/missing.zip?status=404"
add "http://127.0.0.1:$web/song.mp3?status=404"
add "http://127.0.0.1:$web/large.iso?throttle=300000&part=1"
sleep 3
stop_app

# A second queue, holding the finished clip; one download at a time, so that one waits queued.
python3 - "$settings" "$data/downloads.json" <<'PY'
import json, sys
settings, downloads = sys.argv[1], sys.argv[2]
s = json.load(open(settings))
queues = s["queues"]
if not any(q.get("id") == 2 for q in queues):
    queues.append(dict(queues[0], id=2, name="Night"))
s["max_active"] = 1
json.dump(s, open(settings, "w"), indent=2)
doc = json.load(open(downloads))
items = doc if isinstance(doc, list) else next(v for v in doc.values() if isinstance(v, list))
for d in items:
    if "clip.mp4" in d.get("url", ""):
        d["queue"] = 2
json.dump(doc, open(downloads, "w"), indent=2)
PY

# Each themed start adds the running download anew (a stopped program leaves it paused) after the
# previous one left the list.
drop_running() {
  python3 - "$data/downloads.json" <<'PY'
import json, sys
path = sys.argv[1]
doc = json.load(open(path))
keep = lambda items: [d for d in items if "run=" not in d.get("url", "")]
if isinstance(doc, list):
    doc = keep(doc)
else:
    for key, value in doc.items():
        if isinstance(value, list):
            doc[key] = keep(value)
json.dump(doc, open(path, "w"), indent=2)
PY
}
# Pointer places inside the main window (openbox puts it where it likes): a row of the list, the toolbar's
# Delete button, the second queue's row and the expander boxes of Unfinished and Finished in the
# side bar.
row_x=400 row_y=296
delete_x=500 delete_y=135
queue_x=100 queue_y=552
unfinished_x=25 unfinished_y=391
finished_y=552
elsewhere_x=600 elsewhere_y=700
click_at() { # X Y BUTTON, inside the main window
  local id
  id=$(wait_window '^Yorv Download$') || return 0
  click_in "$id" "$1" "$2" "$3" ||
    echo "xdotool could not click at $1,$2; the next picture shows no click" >&2
}
start_shot() {
  drop_running
  start_app
  add "http://127.0.0.1:$web/large.iso?throttle=300000&run=$1"
  add "http://127.0.0.1:$web/large.iso?throttle=300000&run=$1-waiting"
  shot "$1"
  click_at $row_x $row_y 3
  shot "$1-row-menu"
  click_at $elsewhere_x $elsewhere_y 1
  click_at $delete_x $delete_y 1
  shot "$1-delete-menu"
  click_at $elsewhere_x $elsewhere_y 1
  click_at $queue_x $queue_y 3
  shot "$1-queue-menu"
  click_at $elsewhere_x $elsewhere_y 1
  click_at $unfinished_x $unfinished_y 1
  click_at $unfinished_x $finished_y 1
  shot "$1-side-bar"
  xdotool mousemove --window "$(wait_window '^Yorv Download$')" $queue_x $queue_y click --repeat 6 5 || true
  shot "$1-side-bar-end"
  stop_app
}

for theme in 0 1 2 3; do
  set_settings "theme=$theme" 'language="en"'
  start_shot "list-${names[$theme]}"
done
for theme in 0 1; do
  set_settings "theme=$theme" 'language="ar"'
  start_shot "list-${names[$theme]}-arabic"
done

# The keyboard, the paste box, a narrow window and the Arabic speed texts, in the light theme.
filter_x=820 filter_y=59
paste_x=500 paste_y=212
main_window=
focus_main() {
  main_window=$(wait_window '^Yorv Download$') && xdotool windowfocus "$main_window" || true
}
keys_shots() { # language tag
  set_settings 'theme=0' "language=\"$1\"" 'show_start_dialog=false' 'extension_prompted=true' 'autostart_set=true' 'show_tips=false'
  drop_running
  start_app
  add "http://127.0.0.1:$web/large.iso?throttle=300000&run=keys-$2"
  focus_main
  # From the filter box to a row: the list frame takes the accent border, and Delete asks about
  # the row's download, not about the filter text.
  click_at $filter_x $filter_y 1
  click_at $row_x $row_y 1
  shot "keys-row-focus-$2"
  xdotool key --window "$main_window" Delete
  shot "keys-delete-question-$2"
  xdotool key Escape
  # A filter that hides the current row: nothing is current, the details pane and Delete have no
  # download.
  click_at $row_x $row_y 1
  click_at $filter_x $filter_y 1
  xdotool type --delay 20 "song"
  shot "keys-filtered-nothing-current-$2"
  xdotool key ctrl+a BackSpace
  # A window asked to be 1100 px wide: the window manager keeps the content's minimum width (with large
  # buttons), and the picture shows what it made of the request.
  xdotool windowsize "$main_window" 1100 760 || true
  shot "keys-narrow-$2"
  client_geometry "$main_window"
  echo "asked for 1100 px: the window is $WIDTH x $HEIGHT"
  xdotool windowsize "$main_window" 1240 760 || true
  # A link pasted into the paste box and sent with Enter opens the new-download dialog.
  set_settings 'show_start_dialog=true'
  stop_app
  start_app
  focus_main
  # The main window keeps itself above the others for a moment after its start.
  sleep 3
  # A new address: the dialog shows no duplicate notice; then one already in the list: it does.
  click_at $paste_x $paste_y 1
  xdotool type --delay 20 "http://127.0.0.1:$web/fresh.zip?lang=$2"
  shot "keys-paste-typed-$2"
  xdotool key Return
  xdotool windowactivate "$(wait_window '^Download File Info$')" || true
  shot "keys-paste-dialog-$2"
  xdotool key Escape
  shot "keys-paste-closed-$2"
  click_at $paste_x $paste_y 1
  xdotool key ctrl+a
  xdotool type --delay 20 "http://127.0.0.1:$web/small.zip"
  xdotool key Return
  xdotool windowactivate "$(wait_window '^Download File Info$')" || true
  shot "keys-paste-duplicate-$2"
  xdotool key Escape
  stop_app
  set_settings 'show_start_dialog=false'
}
keys_shots en english
keys_shots ar arabic
