#!/bin/bash
# Screenshots of the small windows of the real program under Xvfb, inside private network and mount
# namespaces with a temporary HOME, each opened by its own trigger: the browser-extension set-up at the
# first start and from the Help menu (a browser tile clicked), the tip of the day at start, About from
# the Help menu, a finished download, and the countdown after the last download with "Shut down"
# chosen, stopped with "Stop" (with "Now" in the dark set). In the light and the dark theme and in Arabic.
# The power commands are replaced inside the mount namespace by a script that only writes down its
# arguments: nothing can power the machine off. Checks print "ok:" or "FAILED:".
#
#   bash bench/small_dialogs_shots.sh BUILD_DIR OUT_DIR
# (YORV_SHOTS_ONLY=light, dark or arabic takes one set alone.)
set -euo pipefail

usage() {
  echo "usage: bash bench/small_dialogs_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,11s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to click"
shots_start "$1" "$2" -m --propagation private
mkdir -p "$work/files" "$work/dl" "$work/bin"
made_ext=()
cleanup_more() {
  cp "$work/browser.log" "$out/browser.log" 2>/dev/null || true
  cp "$work/power.log" "$out/power.log" 2>/dev/null || true
  for d in "${made_ext[@]}"; do rm -rf "$d"; done
  for p in /usr/bin/systemctl /bin/systemctl /usr/sbin/shutdown /sbin/shutdown; do
    umount "$p" 2>/dev/null || true
  done
}

# The power commands write down their arguments instead.
cat >"$work/power" <<SH
#!/bin/sh
echo "\$0 \$*" >>"$work/power.log"
SH
chmod +x "$work/power"
for p in /usr/bin/systemctl /bin/systemctl /usr/sbin/shutdown /sbin/shutdown; do
  if [ -e "$p" ]; then mount --bind "$work/power" "$p"; fi
done

# A stand-in browser on PATH that writes down what it was started with.
cat >"$work/bin/firefox" <<SH
#!/bin/sh
echo "firefox \$*" >>"$work/browser.log"
SH
chmod +x "$work/bin/firefox"
export PATH=$work/bin:$PATH
# The extension folders one level above the program.
for d in extension extension-firefox; do
  if [ ! -e "$build/$d" ]; then
    mkdir -p "$build/$d"
    made_ext+=("$build/$d")
  fi
done

# Without a window manager for now: under openbox the extension set-up's tiles and Close button are not
# where this script clicks (WINDOW_MANAGER=openbox to try).
WINDOW_MANAGER=${WINDOW_MANAGER:-none}
start_xvfb

head -c 3000000 /dev/urandom >"$work/files/photos.zip"
start_test_server "$work/files"

# Waits for a top-level window with this title; prints its id.
titled() { wait_window "^$1\$"; }
gone() {
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  echo "window \"$1\" still shown" >&2
  return 1
}
shot_delay=1
# The countdown has the main window's title; it is the other window of that name.
countdown_window() {
  local main
  main=$(main_window_id)
  for _ in $(seq 100); do
    for id in $(xdotool search --onlyvisible --name '^Yorv Download$' 2>/dev/null); do
      [ "$id" != "$main" ] && { echo "$id"; return 0; }
    done
    sleep 0.1
  done
  echo "no countdown window" >&2
  return 1
}
main_window_id() {
  for id in $(xdotool search --onlyvisible --name '^Yorv Download$' 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$id")"
    [ "$WIDTH" -ge 900 ] && { echo "$id"; return 0; }
  done
}
size_of() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# A window's lower right button (Close, Stop): 20 px in from the margin, in the middle of the row.
click_last_button() {
  size_of "$1"
  xdotool mousemove $((X + WIDTH - $2 - 20)) $((Y + HEIGHT - $2 - 16)) click 1
}
help_menu() {
  xdotool mousemove 276 20 click 1
  sleep 0.6
  xdotool mousemove 330 "$1" click 1
}
failures=0

t_ext_en="Add Yorv Download to your browser"
t_ext_ar="إضافة Yorv Download إلى متصفحك"
t_about_en="About Yorv Download"
t_about_ar="حول Yorv Download"
t_tip_en="Tip of the day"
t_tip_ar="نصيحة اليوم"
t_done_en="Download complete"
t_done_ar="اكتمل التحميل"

mkdir -p "$data"
variants=("light 0 en" "dark 1 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  read -r name theme lang <<<"$v"
  if [ -n "${YORV_SHOTS_ONLY:-}" ] && [ "$name" != "$YORV_SHOTS_ONLY" ]; then continue; fi
  eval "t_ext=\$t_ext_$lang t_about=\$t_about_$lang t_tip=\$t_tip_$lang t_done=\$t_done_$lang"
  rm -f "$work/browser.log" "$work/power.log"
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=false' 'show_tips=true' 'tips_last_shown=0' \
    'tip_index=0' "download_dir=\"$work/dl\"" 'category_folders=false' 'show_start_dialog=false' \
    'show_progress_window=false' 'progress_mode=2' 'show_complete_dialog=true' 'autostart_set=true'

  # First start: the extension set-up, and only it.
  start_app
  ext=$(titled "$t_ext")
  sleep 1
  shot "extension-first-$name"
  check "first start marks the prompt shown" [ "$(setting extension_prompted)" = true ]
  check "no tip at the first start" gone "$t_tip"
  # The Firefox tile (the third of five).
  size_of "$ext"
  tile=$(((WIDTH - 32 - 48) / 5))
  xdotool mousemove $((X + 16 + 2 * (tile + 12) + tile / 2)) $((Y + 90)) click 1
  for _ in $(seq 50); do [ -s "$work/browser.log" ] && break; sleep 0.1; done
  check "Firefox started on its add-ons page" grep -q "about:debugging#/runtime/this-firefox" "$work/browser.log"
  shot "extension-step-two-$name"
  click_last_button "$ext" 16
  check "Close hides the set-up" gone "$t_ext"

  # From the Help menu.
  help_menu 52
  ext=$(titled "$t_ext")
  shot "extension-menu-$name"
  click_last_button "$ext" 16
  check "Close hides the set-up again" gone "$t_ext"

  # About from the Help menu.
  help_menu 195
  about=$(titled "$t_about")
  shot "about-$name"
  click_last_button "$about" 22
  check "Close hides About" gone "$t_about"

  # A download completing.
  add "http://127.0.0.1:$web/photos.zip?v=$name"
  done_id=$(titled "$t_done")
  sleep 1
  shot "complete-$name"
  if [ "$lang" = ar ]; then
    # "Don't show this again", then Close: the setting goes off.
    size_of "$done_id"
    xdotool mousemove $((X + 24)) $((Y + HEIGHT - 16 - 40 - 12 - 16)) click 1
    sleep 0.5
    shot "complete-box-$name"
  fi
  click_last_button "$done_id" 16
  check "Close hides the download-complete dialog" gone "$t_done"
  if [ "$lang" = ar ]; then
    check "the box turned the dialog off" [ "$(setting show_complete_dialog)" = false ]
  fi

  # The countdown: "Shut down the computer" from the Downloads menu, then a download finishing.
  stop_app
  set_settings 'show_complete_dialog=false' 'show_tips=false'
  start_app
  sleep 4 # after the start-up raises of the main window and their 800 ms on top
  xdotool mousemove 149 20 click 1
  sleep 0.6
  xdotool mousemove 185 336
  sleep 0.8
  xdotool mousemove 400 329
  sleep 0.3
  xdotool mousemove 400 355
  sleep 0.3
  shot "menu-shut-down-$name" >/dev/null
  xdotool click 1
  sleep 0.5
  add "http://127.0.0.1:$web/photos.zip?again=$name"
  cd_id=$(countdown_window) || { shot "countdown-missing-$name"; false; }
  shot "countdown-$name"
  sleep 3
  shot "countdown-later-$name"
  if [ "$name" = dark ]; then
    # "Now": one power call at once.
    size_of "$cd_id"
    xdotool mousemove $((X + WIDTH - 18 - 110)) $((Y + HEIGHT - 18 - 16)) click 1
    for _ in $(seq 30); do [ -s "$work/power.log" ] && break; sleep 0.1; done
    check "Now runs the power action once" [ "$(grep -c poweroff "$work/power.log" 2>/dev/null)" = 1 ]
  else
    click_last_button "$cd_id" 18
    sleep 2
    check "Stop cancels the power action" [ ! -e "$work/power.log" ]
  fi
  check "the countdown is gone" [ -z "$(xdotool search --onlyvisible --name '^Yorv Download$' | grep -v "^$(main_window_id)\$")" ]
  stop_app

  # The next start: the tip of the day, no set-up.
  set_settings 'show_tips=true' 'tips_last_shown=0' 'tip_index=0'
  start_app
  tip=$(titled "$t_tip")
  sleep 1
  shot "tip-$name"
  check "no set-up at a later start" gone "$t_ext"
  check "the start-up tip moved the number on" [ "$(setting tip_index)" = 1 ]
  xdotool windowfocus --sync "$tip" key space
  sleep 0.8
  shot "tip-next-$name"
  check "Next tip stores the one after" [ "$(setting tip_index)" = 2 ]
  click_last_button "$tip" 16
  check "Close hides the tip" gone "$t_tip"
  stop_app
done
echo "failures: $failures"
[ "$failures" -eq 0 ]
