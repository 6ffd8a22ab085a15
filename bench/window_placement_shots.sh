#!/bin/bash
# Where the real program's larger windows open, under Xvfb with a window manager (openbox) on a 1280 x 800
# screen, inside a private network namespace with a temporary HOME: the scheduler and the site grabber
# opened over the main window where openbox put it. Each window must lie whole on the screen. Screenshots of each, in the light and the
# dark theme and in Arabic. Checks print "ok:" or "FAILED:".
#
#   bash bench/window_placement_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/window_placement_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,6s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to click"
shots_start "$1" "$2"
WINDOW_MANAGER=openbox
start_xvfb 1280x800x24
mkdir -p "$work/dl" "$data"
failures=0

# on_screen ID: the inside of the window lies within the 1280 x 800 screen, below its title bar.
on_screen() {
  client_geometry "$1"
  echo "   inside of the window at $X,$Y, $WIDTH x $HEIGHT" >&2
  [ "$X" -ge 0 ] && [ "$Y" -ge 20 ] && [ $((X + WIDTH)) -le 1280 ] && [ $((Y + HEIGHT)) -le 800 ]
}

# open_by_click X Y TITLE: a click inside the main window, again while no window TITLE shows (a busy
# machine's window may not yet take the first click); prints the window's id. Focus is not the reason a
# click after a window closed can open nothing: a window closed with `xdotool key --window ID Escape`
# leaves Escape held down in the X server (its release goes to the hidden window), and the key's repeat
# closes the next window at once; a script that closes windows that way sends `xdotool keyup Escape` after.
open_by_click() {
  local id _ try
  for try in 1 2 3 4 5; do
    xdotool windowactivate --sync "$main" 2>/dev/null || true
    main_click "$1" "$2"
    for _ in $(seq 20); do
      id=$(xdotool search --onlyvisible --name "$3" 2>/dev/null | head -1) || true
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
  done
  echo "no window \"$3\"" >&2
  return 1
}

variants=("light 0 en" "dark 1 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3
  if [ "$lang" = ar ]; then t_sched='^المجدول$' t_grab='^جامع المواقع$'; else
    t_sched='^Scheduler$' t_grab='^Site Grabber$'; fi
  # Each window from a program just started (its toolbar button: Scheduler, Grabber), the first click
  # that window manager and program see.
  for w in "scheduler 729 $t_sched" "grabber 1064 $t_grab"; do
    eval "set -- $w"
    what=$1 x=$2 title=$3
    rm -f "$data/downloads.json"*
    set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
      "download_dir=\"$work/dl/$name\"" 'autostart_set=true' 'sounds_on=false' 'clipboard_monitor=false'
    start_app
    main=$(wait_window '^Yorv Download$')
    sleep 2
    win=$(open_by_click "$x" 135 "$title")
    sleep 1.5
    check "the $what opens whole on the screen ($name)" on_screen "$win"
    grab "placement-$name-$what" >/dev/null
    stop_app
  done
done
echo "pictures in $out"
[ "$failures" -eq 0 ]
