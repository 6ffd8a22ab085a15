#!/bin/bash
# Every larger window of the real program on a small and a common screen (800 x 600 and 1280 x 800), under
# Xvfb with a window manager (openbox), inside a private network namespace with a temporary HOME, in English
# and Arabic, in the light and the dark theme: the main window, Options, the site grabber, the playlist
# dialog, the scheduler, Columns, the batch dialog (with a long pattern too) and File Properties, each opened
# from the menu bar. Each window's frame must lie on the screen and its default button (the accent one at its
# bottom) answer a click by mouse: OK, Add and the like close their window; Download and Apply leave it open,
# and its Close beside them closes it. A window with tabs (the scheduler, the batch dialog) shows each of
# them in turn, each with the window on the screen and its default button whole above the bottom edge. On
# the larger screen each opens where the window manager put it. Screenshots of each (and of each tab).
# Checks print "ok:" or "FAILED:".
#
#   bash bench/window_fit_shots.sh BUILD_DIR OUT_DIR
# (YORV_SHOTS_ONLY=800x600 or 1280x800 takes one screen alone.)
set -euo pipefail

usage() {
  echo "usage: bash bench/window_fit_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,14s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to click"
command -v xwininfo >/dev/null || bad "xwininfo is needed to measure the windows"
shots_start "$1" "$2"
WINDOW_MANAGER=openbox
mkdir -p "$work/dl"
failures=0

# frame ID: sets FX FY FW FH to the window's frame (the window manager's parent of it) on the screen.
frame() {
  local id=$1 parent
  parent=$(xwininfo -children -id "$id" | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
  local root
  root=$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')
  [ -n "$parent" ] && [ "$parent" != "$root" ] && id=$parent
  eval "$(xwininfo -id "$id" | awk '/Absolute upper-left X/{print "FX=" $NF}/Absolute upper-left Y/{print "FY=" $NF}
    /^ *Width:/{print "FW=" $NF}/^ *Height:/{print "FH=" $NF}')"
}
# on_screen ID: the window's frame lies whole on the screen.
on_screen() {
  frame "$1"
  echo "   frame at $FX,$FY, $FW x $FH" >&2
  [ "$FX" -ge 0 ] && [ "$FY" -ge 0 ] && [ $((FX + FW)) -le "$SW" ] && [ $((FY + FH)) -le "$SH" ]
}
# accent_button PNG X Y W H: prints "X Y RIGHT BOTTOM" of the lowest accent-coloured button inside the given
# rectangle of the screenshot (its centre, its right end and its lowest row), nothing when there is none.
accent_button() {
  /usr/bin/python3 - "$@" <<'PY'
import struct, sys, zlib
path, x0, y0, w, h = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, 'rb').read()
pos, idat, width, height, depth = 8, b'', 0, 0, 3
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        width, height, _, ctype = struct.unpack('>IIBB', body[:10])
        depth = 4 if ctype == 6 else 3
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
raw, rows, prev, stride = zlib.decompress(idat), [], None, width * depth
for r in range(height):
    f, line = raw[r * (stride + 1)], bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - depth] if i >= depth else 0
        b = prev[i] if prev else 0
        c = prev[i - depth] if prev and i >= depth else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line)
    prev = line
def accent(x, y):
    p = rows[y][x * depth:x * depth + 3]
    return p[2] > 170 and p[0] < 120 and 70 < p[1] < 170
for y in range(min(height, y0 + h) - 3, max(0, y0), -1):
    run = [x for x in range(max(0, x0), min(width, x0 + w)) if accent(x, y)]
    if len(run) < 40:
        continue
    # The rightmost run of accent pixels on that row: the button.
    right = run[-1]
    left = right
    while left - 1 in run:
        left -= 1
    top = y
    while top > y0 and accent((left + right) // 2, top - 1):
        top -= 1
    print((left + right) // 2, (top + y) // 2, right, y)
    break
PY
}
# menu TITLE_X ENTRY_Y: an entry of a menu of the main window's menu bar (from the window's top left).
menu() {
  xdotool windowactivate --sync "$main" 2>/dev/null || true
  xdotool mousemove $((MX + $1)) $((MY + 20)) click 1
  sleep 0.8
  xdotool mousemove $((MX + $1 + 10)) $((MY + $2)) click 1
}
# open_window TITLE_X ENTRY_Y TITLE: the window a menu entry opens (tried again while none shows); prints its id.
open_window() {
  local id _ try
  for try in 1 2 3; do
    menu "$1" "$2"
    for _ in $(seq 30); do
      id=$(xdotool search --onlyvisible --name "$3" 2>/dev/null | head -1) || true
      [ -n "$id" ] && { echo "$id"; return 0; }
      sleep 0.1
    done
    xdotool key Escape
  done
  echo "no window \"$3\"" >&2
  return 1
}
# bottom_accent ID: the window's frame taken (FX FY FW FH), and AT set to "X Y RIGHT BOTTOM" of the accent
# button in the lower half of its shot; fails, saying so, when there is none.
bottom_accent() {
  frame "$1"
  AT=$(accent_button "$out/$shot_name.png" "$FX" $((FY + FH / 2)) "$FW" $((FH / 2))) || true
  [ -n "$AT" ] || { echo "   no accent button in the lower half" >&2; return 1; }
}
# closes_by_click ID: the accent button at the window's bottom clicked; the window goes.
closes_by_click() {
  bottom_accent "$1" || return 1
  set -- $AT
  echo "   clicked at $1,$2" >&2
  xdotool mousemove "$1" "$2" click 1
  gone_id "$win"
}
# applies_then_closes ID: the accent button clicked leaves the window; the Close at its right closes it.
applies_then_closes() {
  bottom_accent "$1" || return 1
  set -- $AT
  echo "   clicked at $1,$2" >&2
  xdotool mousemove "$1" "$2" click 1
  sleep 0.8
  xdotool search --onlyvisible --name "$title" >/dev/null 2>&1 || { echo "   it closed" >&2; return 1; }
  # Close: the last button of the row, between the accent one and the window's right edge.
  xdotool mousemove $((($3 + FX + FW) / 2)) "$2" click 1
  gone_id "$win"
}
# button_whole ID: the accent button at the window's bottom is there, with room below it inside the frame
# (the padding under the buttons), so that it and the buttons beside it are not cut by the screen's edge.
button_whole() {
  bottom_accent "$1" || return 1
  set -- $AT
  echo "   its lowest row at $4, the frame's at $((FY + FH - 1))" >&2
  [ $(($4 + 8)) -lt $((FY + FH)) ]
}
gone_id() {
  local _
  for _ in $(seq 50); do
    xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
    sleep 0.1
  done
  return 1
}

screens=("800x600" "1280x800")
[ -n "${YORV_SHOTS_ONLY:-}" ] && screens=("$YORV_SHOTS_ONLY")
variants=("light 0 en" "dark 1 en" "light 0 ar" "dark 1 ar")
for screen in "${screens[@]}"; do
  SW=${screen%x*} SH=${screen#*x}
  start_xvfb "${screen}x24"
  for v in "${variants[@]}"; do
    eval "set -- $v"
    look=$1 theme=$2 lang=$3
    name="$screen-$look-$lang"
    # A data folder of its own for each run, with one download for File Properties.
    export XDG_DATA_HOME=$work/data-$name
    data=$XDG_DATA_HOME/Oxel/OxelDownload/data
    settings=$data/settings.json
    mkdir -p "$data"
    set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
      "download_dir=\"$work/dl\"" 'autostart_set=true' 'sounds_on=false' 'clipboard_monitor=false'
    start_app
    main=$(wait_window '^Yorv Download$')
    sleep 1.5
    check "the main window lies on the screen ($name)" on_screen "$main"
    client_geometry "$main"
    MX=$X MY=$Y
    shot_name="fit-$name-main" grab "fit-$name-main" >/dev/null
    add "http://127.0.0.1:9/report.zip"
    if [ "$lang" = ar ]; then
      tasks=26 downloads=147 view=210 file=80
      t_batch='^إضافة مجموعة تحميلات$' t_grab='^جامع المواقع$' t_play='^تحميل قائمة تشغيل$'
      t_sched='^المجدول$' t_opt='الخيارات$' t_cols='^الأعمدة$' t_props='^خصائص الملف'
    else
      tasks=28 downloads=150 view=222 file=80
      t_batch='^Add batch download$' t_grab='^Site Grabber$' t_play='^Download a playlist$'
      t_sched='^Scheduler$' t_opt='Options$' t_cols='^Columns$' t_props='^File Properties'
    fi
    # A "Download File Info" the API add may open goes first.
    sleep 1.5
    xdotool search --onlyvisible --name 'Download File Info|معلومات' 2>/dev/null | while read -r id; do
      xdotool windowactivate --sync "$id" key Escape 2>/dev/null || true
    done
    xdotool keyup Escape
    # what;TITLE_X;ENTRY_Y;TITLE;CHECK;TABS (where each tab is inside the window, the first first: the same
    # places in both languages)
    for w in "options;$downloads;408;$t_opt;closes_by_click;" \
      "grabber;$tasks;157;$t_grab;applies_then_closes;" \
      "playlist;$tasks;183;$t_play;applies_then_closes;" \
      "scheduler;$downloads;382;$t_sched;applies_then_closes;260,71 350,71 450,71" \
      "columns;$view;159;$t_cols;closes_by_click;" \
      "batch;$tasks;105;$t_batch;closes_by_click;40,27 150,27"; do
      IFS=';' read -r what mx my title action tabs <<<"$w"
      win=$(open_window "$mx" "$my" "$title") || { check "the $what opens ($name)" false; continue; }
      sleep 1.5
      check "the $what lies on the screen ($name)" on_screen "$win"
      # One that fits stays where the window manager put it (over the main window), not in the corner.
      [ "$screen" = 1280x800 ] && check "the $what opens where the window manager put it ($name)" \
        test "$FX" -gt 0 -o "$FY" -gt 0
      shot_name="fit-$name-$what"
      grab "$shot_name" >/dev/null
      if [ "$what" = batch ]; then
        # A link to add, typed into the list.
        frame "$win"
        xdotool mousemove $((FX + FW / 2)) $((FY + 150)) click 1
        xdotool type "http://127.0.0.1:9/one.bin"
        sleep 0.5
        grab "$shot_name" >/dev/null
      fi
      # Every other tab, each shown in turn; then the first again, whose default button is clicked.
      if [ -n "$tabs" ]; then
        read -r -a places <<<"$tabs"
        for i in $(seq 1 $((${#places[@]} - 1))); do
          click_in "$win" "${places[$i]%,*}" "${places[$i]#*,}"
          sleep 1.5
          check "the $what lies on the screen on tab $((i + 1)) ($name)" on_screen "$win"
          shot_name="fit-$name-$what-tab$((i + 1))"
          grab "$shot_name" >/dev/null
          check "the $what shows its default button whole on tab $((i + 1)) ($name)" button_whole "$win"
        done
        click_in "$win" "${places[0]%,*}" "${places[0]#*,}"
        sleep 1.5
        shot_name="fit-$name-$what"
        grab "$shot_name" >/dev/null
      fi
      check "the $what's default button answers a click ($name)" "$action" "$win"
      xdotool keyup Escape
      sleep 0.5
    done
    # File Properties of the one download: the row chosen, then File > Properties.
    main_click 400 290 >/dev/null 2>&1 || true
    sleep 0.5
    [ -n "${DEBUG_MENU:-}" ] && { xdotool mousemove $((MX + file)) $((MY + 20)) click 1; sleep 0.8; grab "file-menu-$name" >/dev/null; xdotool key Escape; sleep 0.5; }
    win=$(open_window "$file" 365 "$t_props") || true
    if [ -n "${win:-}" ]; then
      sleep 1.5
      check "File Properties lies on the screen ($name)" on_screen "$win"
      shot_name="fit-$name-properties"
      grab "$shot_name" >/dev/null
      check "File Properties' OK answers a click ($name)" closes_by_click "$win"
    else
      check "File Properties opens ($name)" false
    fi
    stop_app
  done
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  pids=()
done
echo "pictures in $out"
[ "$failures" -eq 0 ]
