#!/bin/bash
# Screenshots of the real program's new-download dialog under Xvfb, inside a private network namespace
# with a temporary HOME: an address handed over through the local API and checked against a local test
# server, in the light and dark themes and in Arabic, a refused address, the duplicate-link question, and
# the toolbar's Torrent button: its file chooser and the dialog with the chosen .torrent file.
#
#   bash bench/new_download_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/new_download_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,5s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
shots_start "$1" "$2"
mkdir -p "$work/files" "$work/dl" "$data"
start_xvfb

head -c 3000000 /dev/urandom >"$work/files/report.zip"
start_test_server "$work/files"

# The main window raises itself again 1.2 s after the start; the dialog comes after that.
settle() { sleep 1.5; }

set_settings "download_dir=\"$work/dl\"" 'show_progress_window=false' 'progress_mode=2' 'show_complete_dialog=false' \
  'autostart_set=true' 'extension_prompted=true' 'start_while_info=false'
names=(light dark ocean midnight)
for theme in 0 1; do
  for lang in en ar; do
    set_settings "theme=$theme" "language=\"$lang\""
    start_app
    settle
    add "http://127.0.0.1:$web/report.zip"
    shot "dialog-${names[$theme]}-$lang"
    stop_app
  done
done
set_settings 'theme=0' 'language="en"'
start_app
settle
add "http://127.0.0.1:$web/refused.zip?status=403"
shot dialog-refused
stop_app
set_settings 'theme=3'
start_app
settle
add "http://127.0.0.1:$web/private.zip?auth=user:secret"
shot dialog-login-midnight
stop_app

# The toolbar's Torrent button (inside the main window), the chooser, a typed
# path and Return: the dialog opens with the file.
python3 - "$work/files/Season One.torrent" <<'PY'
import sys
piece = 16384
length = 50000
pieces = b"x" * (20 * ((length + piece - 1) // piece))
name = b"season.mkv"
data = (b"d4:infod6:lengthi%de4:name%d:%s12:piece lengthi%de6:pieces%d:%see"
        % (length, len(name), name, piece, len(pieces), pieces))
open(sys.argv[1], "wb").write(data)
PY
torrent_x=140 torrent_y=135
start_app
settle
main_click $torrent_x $torrent_y
shot torrent-chooser
xdotool type --delay 20 "$work/files/Season One.torrent"
xdotool key Return
shot dialog-torrent-file
stop_app
