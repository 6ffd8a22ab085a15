#!/bin/bash
# A number typed into the scheduler's, the batch dialog's and the playlist dialog's number box and
# confirmed with Enter alone, in the real program under Xvfb with a window manager, inside a private
# network namespace with a temporary HOME: the program is then stopped and started again, and the values
# are read back from what it stored (the queue's files at the same time, the pattern's numbered names, the
# playlist queue's files at the same time). Screenshots of each window with the typed value, and of the
# scheduler's two queues after the restart; then a number typed past the box's largest shows as that
# largest, and Tab into the next box selects its number. Checks print "ok:" or "FAILED:".
#
#   bash bench/typed_numbers_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/typed_numbers_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,8s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to type and click"
command -v tesseract >/dev/null || bad "tesseract is needed to read what a window shows"
shots_start "$1" "$2"
start_xvfb
mkdir -p "$work/dl" "$work/www"

failures=0
# wait_for COMMAND...: until COMMAND succeeds, tried every 0.2 s for a minute at the most.
wait_for() {
  for _ in $(seq 300); do
    "$@" && return 0
    sleep 0.2
  done
  return 1
}
# gone TITLE: once no visible window has that title.
no_window() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }
gone() { wait_for no_window "$1"; }
# shows PATTERN: the screen, as tesseract reads it, has a line matching the extended regular expression.
shows() {
  "$build/bench/screen_grab" "$work/look.png" >/dev/null && tesseract "$work/look.png" - 2>/dev/null | grep -qE "$1"
}
shot_delay=1
json() { # FILE PYTHON-EXPRESSION-ON-d
  /usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"
}
# in WINDOW X Y: a click at X,Y inside the window, then its text selected and DIGITS typed, then Enter.
type_number() { # window x y digits
  click_in "$1" "$2" "$3"
  sleep 0.2
  xdotool key ctrl+a
  xdotool type --delay 20 "$4"
  xdotool key Return
}

/usr/bin/python3 - "$work/www" <<'PY'
import os, sys
for i in range(1, 4):
    open(f"{sys.argv[1]}/v{i}.mp4", "wb").write(os.urandom(40000 + i * 7))
PY
start_test_server "$work/www"
base="http://127.0.0.1:$web"
mkdir -p "$data/tools"
cat >"$data/tools/yt-dlp" <<PY
#!/usr/bin/python3
import json, sys
address = sys.argv[-1]
if "list=" in address:
    print(json.dumps({"_type": "playlist", "title": "Trip", "entries": [
        {"url": "$base/watch/v1", "title": "One", "duration": 65},
        {"url": "$base/watch/v2", "title": "Two", "duration": 70}]}))
    sys.exit(0)
n = address.rsplit("v", 1)[-1]
print(json.dumps({"title": "video " + n, "webpage_url": address, "ext": "mp4",
                  "formats": [{"format_id": "18", "url": "$base/v" + n + ".mp4", "ext": "mp4",
                               "vcodec": "avc1", "acodec": "mp4a", "height": 360, "width": 640}]}))
PY
chmod +x "$data/tools/yt-dlp"

set_settings 'theme=0' 'language="en"' 'extension_prompted=true' 'show_tips=false' \
  "download_dir=\"$work/dl\"" 'show_start_dialog=false' 'show_progress_window=false' 'progress_mode=2' \
  'autostart_set=true' 'show_complete_dialog=false' 'sounds_on=false' \
  'queues=[{"id":1,"name":"Main download queue","max_parallel":4,"folder":null}]'
start_app
wait_window '^Yorv Download$' >/dev/null
sleep 1

# The scheduler from the toolbar, its Options tab: 7 files at the same time, Enter (Apply).
main_click 729 135
sched=$(wait_window '^Scheduler$')
sleep 1
client_geometry "$sched"
click_in "$sched" 460 71
sleep 0.5
shot typed-scheduler-options-before
type_number "$sched" ${SCHED_BOX_X:-360} ${SCHED_BOX_Y:-120} 7
shot typed-scheduler-after-enter
xdotool key Escape
gone Scheduler || true

# Add batch download (Tasks menu), the pattern tab: 1 to 2 with three places typed, Enter (Add).
main_click 20 12
sleep 0.8
main_click 60 104
batch=$(wait_window '^Add batch download$')
sleep 0.5
click_in "$batch" 150 27
sleep 0.5
click_in "$batch" 300 110
xdotool key ctrl+a
xdotool type --delay 5 "$base/n*.bin"
click_in "$batch" 90 150
xdotool key ctrl+a
xdotool type "1"
click_in "$batch" 200 150
xdotool key ctrl+a
xdotool type "2"
shot typed-batch-before
type_number "$batch" ${BATCH_BOX_X:-345} ${BATCH_BOX_Y:-150} 3
check "Enter in Wildcard size adds the batch" gone 'Add batch download'
shot typed-batch-after-enter

# Download a playlist (Tasks menu): listed, 5 files at the same time typed, Enter (Download).
main_click 20 12
sleep 0.8
main_click 60 182
pl=$(wait_window '^Download a playlist$')
sleep 0.5
click_in "$pl" 200 57
xdotool key ctrl+a
xdotool type --delay 5 "$base/playlist?list=x"
xdotool key Return
# (tesseract reads the grey "of" as "0f" at times.)
check "the playlist dialog lists both videos" wait_for shows "2 [o0]f ?2 videos checked"
shot typed-playlist-before
type_number "$pl" ${PL_BOX_X:-470} ${PL_BOX_Y:-473} 5
check "Enter in Files at the same time downloads the playlist" gone 'Download a playlist'
shot typed-playlist-after-enter

stop_app
check "the scheduler's 7 is stored" [ "$(json "$settings" 'd["queues"][0]["max_parallel"]')" = 7 ]
names=$(json "$data/downloads.json" '" ".join(sorted(x.get("file_name","") for x in (d if isinstance(d,list) else d.get("downloads",[]))))' || true)
echo "stored names: $names"
check "the batch's three places are stored" grep -q "n001.bin" <<<"$names"
check "the playlist queue's 5 is stored" [ "$(json "$settings" '[q["max_parallel"] for q in d["queues"] if q["id"] != 1][-1]')" = 5 ]

# After a restart the program shows what it stored.
start_app
wait_window '^Yorv Download$' >/dev/null
sleep 1
shot typed-main-after-restart
main_click 729 135
sched=$(wait_window '^Scheduler$')
sleep 1
click_in "$sched" 460 71
shot typed-scheduler-after-restart
# The playlist's queue, second in the list.
click_in "$sched" 80 47
sleep 0.5
click_in "$sched" 460 71
shot typed-scheduler-playlist-queue-after-restart
# Past its largest (32) the box shows the number it holds; Tab into the next box selects its number, so
# what is typed replaces it.
click_in "$sched" ${SCHED_BOX_X:-360} ${SCHED_BOX_Y:-120}
xdotool key ctrl+a
xdotool type --delay 20 "320"
check "320 typed shows 32" wait_for shows "^32$|[^0-9]32[^0-9]"
check "no 320 is shown" bash -c "! tesseract '$work/look.png' - 2>/dev/null | grep -q 320"
xdotool key Tab
xdotool type --delay 20 "4"
shot typed-scheduler-tab-replaces
xdotool key Escape
gone Scheduler || true
stop_app
echo "pictures in $out"
[ "$failures" = 0 ]
