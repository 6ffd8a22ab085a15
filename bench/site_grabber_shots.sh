#!/bin/bash
# The site grabber of the real program under Xvfb, inside a private network namespace with a temporary HOME,
# against the project's test server: a small site of two levels explored from the Tasks menu, its four files
# added with "Download checked" and downloaded (each file's SHA-256 checked, each with its page as referrer),
# and the links of a browser page sent to the local API's "/links" shown as "Download all links". Screenshots
# of the empty window, a running and an ended crawl, links mode and its empty list, in the light and the dark
# theme and in Arabic. Checks print "ok:" or "FAILED:".
#
#   bash bench/site_grabber_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/site_grabber_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,7s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to type and click"
shots_start "$1" "$2"
# Without a window manager for now: this script clicks where the windows open on a bare X server
# (WINDOW_MANAGER=openbox to try).
WINDOW_MANAGER=${WINDOW_MANAGER:-none}
start_xvfb
mkdir -p "$work/dl" "$work/www/files" "$work/www/sub" "$data"

shown() { wait_window "$1" >/dev/null; }
failures=0
shot_delay=1

# The site: a start page linking a sub-page, a page that answers after 5 s and three files; the sub-page
# links a fourth file.
h='ctype=text/html'
cat >"$work/www/index.html" <<HTML
<html><body><h1>Holiday</h1>
<p><a href="sub/page2.html?$h">More pictures</a> <a href="slow.html?$h&stall_head=5">Slow page</a></p>
<p><a href="files/beach.zip">All photos (zip)</a> <a href="files/sunset.png">Sunset</a>
<a href="files/plan.pdf">Travel plan</a></p></body></html>
HTML
cat >"$work/www/sub/page2.html" <<HTML
<html><body><a href="../files/song.mp3">Our song</a> <a href="../index.html?$h">Back</a></body></html>
HTML
echo '<html><body>Slow</body></html>' >"$work/www/slow.html"
/usr/bin/python3 - "$work/www/files" <<'PY'
import os, sys
for i, name in enumerate(["beach.zip", "sunset.png", "plan.pdf", "song.mp3"]):
    open(os.path.join(sys.argv[1], name), "wb").write(os.urandom(50000 + i * 1234))
PY
start_test_server "$work/www"
base="http://127.0.0.1:$web"

geometry() { eval "$(xdotool getwindowgeometry --shell "$1")"; }
tasks_entry() { # y of the entry in the Tasks menu
  xdotool mousemove 20 12 click 1
  sleep 0.8
  xdotool mousemove 60 "$1" click 1
}
send_links() { # JSON of the links
  curl -s -o /dev/null -X POST -H 'X-Tovimar: 1' -H 'Content-Type: application/json' \
    --data "{\"page\":\"$base/index.html\",\"links\":$1,\"cookies\":\"sid=1\",\"userAgent\":\"shots\"}" \
    http://127.0.0.1:9614/links
}

variants=("light 0 en" "dark 1 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3
  if [ "$lang" = ar ]; then t_grab='جامع المواقع' t_links='تحميل كل الروابط'; else
    t_grab='Site Grabber' t_links='Download all links'; fi
  rm -f "$data/downloads.json"*
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl/$name\"" 'show_start_dialog=false' 'show_progress_window=false' 'progress_mode=2' \
    'autostart_set=true' 'max_active=8' 'show_complete_dialog=false' 'sounds_on=false'
  start_app
  wait_window '^Yorv Download$' >/dev/null
  sleep 1

  tasks_entry 156
  grabber=$(wait_window "^$t_grab\$")
  shot "grabber-empty-$name"
  geometry "$grabber"
  # The start page typed, "Start exploring" at the end of the first row.
  xdotool mousemove $((X + 300)) $((Y + 38)) click 1
  sleep 0.2
  xdotool type --delay 5 "$base/index.html?$h"
  xdotool mousemove $((X + WIDTH - 70)) $((Y + 38)) click 1
  shot "grabber-running-$name"
  sleep 6
  shot "grabber-ended-$name"
  if [ "$name" = light ]; then
    # "Download checked" left of "Close" at the end of the last row.
    xdotool mousemove $((X + WIDTH - 140)) $((Y + HEIGHT - 28)) click 1
    ok=
    for _ in $(seq 300); do
      n=$(find "$work/dl/$name" -type f \( -name beach.zip -o -name sunset.png -o -name plan.pdf -o -name song.mp3 \) 2>/dev/null | wc -l)
      [ "$n" -ge 4 ] && { ok=1; break; }
      sleep 0.2
    done
    sleep 1
    shot "grabber-added-$name"
    check "the four files on disk" [ -n "$ok" ]
  fi

  # The links of a browser page, then a page without links.
  send_links "[{\"url\":\"$base/files/beach.zip\",\"text\":\"All photos\"},{\"url\":\"$base/files/sunset.png\",\"text\":\"Sunset\"},{\"url\":\"$base/sub/page2.html\",\"text\":\"More\"},{\"url\":\"$base/files/song.mp3\",\"text\":\"Our song\"}]"
  check "a /links request opens \"$t_links\"" shown "^$t_links\$"
  shot "grabber-links-$name"
  send_links "[]"
  shot "grabber-links-empty-$name"

  if [ "$name" = light ]; then
    stop_app
    check "the downloads have the files' SHA-256 and their pages as referrers" /usr/bin/python3 - "$data/downloads.json" "$work/www" "$work/dl/$name" "$base" <<'PY'
import hashlib, json, os, sys
doc = json.load(open(sys.argv[1]))
www, dl, base = sys.argv[2], sys.argv[3], sys.argv[4]
def records(d):
    if isinstance(d, list):
        for x in d:
            yield from records(x)
    elif isinstance(d, dict):
        if "url" in d and "queue" in d:
            yield d
        else:
            for x in d.values():
                yield from records(x)
rs = list(records(doc))
sha = lambda p: hashlib.sha256(open(p, "rb").read()).hexdigest()
bad = []
if len(rs) != 4: bad.append(f"{len(rs)} downloads")
for r in rs:
    name = r["url"].rsplit("/", 1)[1]
    found = [os.path.join(d, f) for d, _, fs in os.walk(dl) for f in fs if f == name]
    if len(found) != 1 or sha(found[0]) != sha(os.path.join(www, "files", name)): bad.append(f"{name}: {found}")
    text = json.dumps(r)
    page = base + ("/sub/page2.html" if name == "song.mp3" else "/index.html")
    if page not in text: bad.append(f"{name}: no referrer {page}")
print("\n".join(bad) or f"{len(rs)} files checked", file=sys.stderr)
sys.exit(1 if bad else 0)
PY
  else
    stop_app
  fi
done
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
