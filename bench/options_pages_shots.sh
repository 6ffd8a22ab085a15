#!/bin/bash
# Screenshots of the Downloads, Connection, Proxy / Server and Site Logins pages of the Options window of
# the real program under Xvfb, inside a private network namespace with a temporary HOME: the window
# opened from the toolbar, each page chosen in the page list, in the light and the dark theme and in
# Arabic, and the states of these pages (proxy modes, quota off and on, a chosen site login, a refused
# OK). Checks print "ok:" or "FAILED:".
#
#   bash bench/options_pages_shots.sh BUILD_DIR OUT_DIR
# (YORV_SHOTS_ONLY=light, dark or arabic takes one set alone.)
set -euo pipefail

usage() {
  echo "usage: bash bench/options_pages_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,9s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to click"
shots_start "$1" "$2"
mkdir -p "$work/dl"
# Without a window manager for now: this script clicks where the windows open on a bare X server
# (WINDOW_MANAGER=openbox to try).
WINDOW_MANAGER=${WINDOW_MANAGER:-none}
start_xvfb

failures=0
size_of() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
# page N: the page list's row N of the Options window (10 px margin, 1 px frame, 3 px inside, 28 px rows).
page() {
  size_of "$options"
  xdotool mousemove $((X + 10 + 4 + 40)) $((Y + 10 + 4 + 14 + 28 * $1)) click 1
  sleep 0.6
}
# at X Y: a click at that place of the Options window.
at() {
  size_of "$options"
  xdotool mousemove $((X + $1)) $((Y + $2)) click 1
  sleep 0.4
}
ok_button() {
  size_of "$options"
  xdotool mousemove $((X + WIDTH - 10 - 90 - 8 - 45)) $((Y + HEIGHT - 10 - 20)) click 1
  sleep 0.6
}
cancel_button() {
  size_of "$options"
  xdotool mousemove $((X + WIDTH - 10 - 45)) $((Y + HEIGHT - 10 - 20)) click 1
  sleep 0.6
}

# Places inside the page area of the Options window (the page starts 170 px right of and 12 px below
# the window's corner).
quota_y=$((12 + 391))
host_y=$((12 + 14 + 3 * 30 + 16))

mkdir -p "$data"
variants=("light 0 en" "dark 1 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  read -r name theme lang <<<"$v"
  if [ -n "${YORV_SHOTS_ONLY:-}" ] && [ "$name" != "$YORV_SHOTS_ONLY" ]; then continue; fi
  if [ "$lang" = ar ]; then title="Yorv Download – الخيارات"; else title="Yorv Download – Options"; fi
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl\"" 'virus_scan=true' 'virus_program="/usr/bin/clamscan"' \
    'server_limits=[{"host":"cdn.example.org","connections":4},{"host":"mirror.example.net","connections":8}]' \
    'logins=[{"site":"www.example.com/members","user":"anna","password":"pw-anna-1"},{"site":"files.example.org","user":"bo","password":"pw-bo-2"}]' \
    'proxy_mode=2' 'proxy_host="proxy.example.net"' 'proxy_port=3128' 'proxy_user="walter"' \
    'proxy_password="pw-proxy-3"' 'quota_on=true'
  start_program
  sleep 3
  # The gear of the top bar.
  xdotool mousemove 1082 59 click 1
  options=$(wait_window "^$title\$")
  sleep 1
  page 3
  shot "downloads-$name"
  page 4
  shot "connection-$name"
  page 5
  shot "proxy-manual-$name"
  page 6
  shot "site-logins-$name"
  # The first login chosen: its fields filled, its password hidden.
  at $((170 + 60)) $((12 + 14 + 16 + 8 + 23 + 10))
  shot "site-logins-chosen-$name"
  page 5
  # "No proxy": the fields keep their values and cannot be edited.
  at $((170 + 40)) $((12 + 14 + 11))
  shot "proxy-none-$name"
  page 4
  # The quota switched off: its boxes cannot be edited.
  at $((170 + 14 + 14)) "$quota_y"
  shot "connection-quota-off-$name"
  # Cancel stores nothing.
  cancel_button
  check "Cancel hides the window" gone "$title"
  check "Cancel stores nothing" eval '[ "$(setting proxy_mode)" = 2 ] && [ "$(setting quota_on)" = true ]'

  # Again: the manual proxy without an address is refused on the message line.
  xdotool mousemove 1082 59 click 1
  options=$(wait_window "^$title\$")
  sleep 1
  page 5
  at $((170 + 14 + 160)) "$host_y"
  xdotool key ctrl+a BackSpace
  ok_button
  shot "proxy-refused-$name"
  check "a refused OK keeps the window" xdotool search --onlyvisible --name "^$title\$"
  # "No proxy" and OK: stored, and no password is left in clear in the data folder.
  at $((170 + 40)) $((12 + 14 + 11))
  ok_button
  check "OK hides the window" gone "$title"
  check "OK stores the proxy choice" [ "$(setting proxy_mode)" = 0 ]
  check "no password in clear in the data folder" \
    bash -c "! grep -rl -e pw-anna-1 -e pw-bo-2 -e pw-proxy-3 '$data'"
  stop_app
done
[ "$failures" -eq 0 ]
