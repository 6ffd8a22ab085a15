#!/bin/bash
# The batch and playlist dialogs of the real program under Xvfb, inside a private network namespace with a
# temporary HOME, against the project's test server: 20 links typed into "List of links" and a pattern of
# 100 numbered files, both added into a second queue and downloaded (each file's SHA-256 checked); a
# playlist of three videos listed by a stand-in video tool and added as three numbered files of a new queue.
# Screenshots of both batch tabs with a preview and a message and of the playlist dialog empty, listing, with
# rows and with an error, in the light and the dark theme and in Arabic. Checks print "ok:" or "FAILED:".
#
#   bash bench/batch_playlist_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/batch_playlist_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,7s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to type and click"
shots_start "$1" "$2"
start_xvfb
mkdir -p "$work/dl" "$work/www"

failures=0
shot_delay=1

# The files the server gives: 100 of the pattern, 20 of the list, three "videos".
/usr/bin/python3 - "$work/www" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(1, 101):
    open(f"{root}/f{i:03d}.bin", "wb").write(os.urandom(20000 + i * 97))
for i in range(1, 21):
    open(f"{root}/l{i:02d}.bin", "wb").write(os.urandom(30000 + i * 131))
for i in range(1, 4):
    open(f"{root}/v{i}.mp4", "wb").write(os.urandom(40000 + i * 7))
PY
start_test_server "$work/www"
base="http://127.0.0.1:$web"

# The stand-in video tool: a playlist of three videos ("slow" answers after 3 s, "bad" fails), and each
# video's page read as one file on the test server.
mkdir -p "$data/tools"
cat >"$data/tools/yt-dlp" <<PY
#!/usr/bin/python3
import json, sys, time
address = sys.argv[-1]
if "list=bad" in address:
    sys.stderr.write("ERROR: this playlist does not exist\n")
    sys.exit(1)
if "list=" in address:
    if "slow" in address:
        time.sleep(3)
    print(json.dumps({"_type": "playlist", "title": "Trip ../ videos", "entries": [
        {"url": "$base/watch/v1", "title": "Day one: the coast", "duration": 65},
        {"url": "$base/watch/v2", "title": "../../escape", "duration": 3725},
        {"url": "$base/watch/v3", "title": "Night", "duration": 0}]}))
    sys.exit(0)
n = address.rsplit("v", 1)[-1]
print(json.dumps({"title": "video " + n, "webpage_url": address, "ext": "mp4",
                  "formats": [{"format_id": "18", "url": "$base/v" + n + ".mp4", "ext": "mp4",
                               "vcodec": "avc1", "acodec": "mp4a", "height": 360, "width": 640}]}))
PY
chmod +x "$data/tools/yt-dlp"

# A field's text replaced by typing.
retype() { # x y text
  xdotool mousemove "$1" "$2" click 1
  sleep 0.2
  xdotool key ctrl+a
  xdotool type --delay 5 "$3"
}
geometry() { client_geometry "$1"; }
tasks_entry() { # y of the entry in the Tasks menu
  main_click 20 12
  sleep 0.8
  main_click 60 "$1"
}
downloads_json() { echo "$data/downloads.json"; }

variants=("light 0 en" "dark 1 en" "arabic 0 ar")
for v in "${variants[@]}"; do
  eval "set -- $v"
  name=$1 theme=$2 lang=$3
  if [ "$lang" = ar ]; then t_batch='إضافة مجموعة تحميلات' t_playlist='تحميل قائمة تشغيل'; else
    t_batch='Add batch download' t_playlist='Download a playlist'; fi
  rm -f "$data/downloads.json"*
  set_settings "theme=$theme" "language=\"$lang\"" 'extension_prompted=true' 'show_tips=false' \
    "download_dir=\"$work/dl/$name\"" 'show_start_dialog=false' 'show_progress_window=false' 'progress_mode=2' \
    'autostart_set=true' 'max_active=8' 'show_complete_dialog=false' 'sounds_on=false' \
    'queues=[{"id":1,"name":"Main download queue","max_parallel":4,"folder":null},{"id":2,"name":"Pictures","max_parallel":8,"folder":null}]'
  start_app
  wait_window '^Yorv Download$' >/dev/null
  sleep 1

  # List of links: 20 links typed, the second queue chosen, Add.
  tasks_entry 104
  batch=$(wait_window "^$t_batch\$")
  sleep 0.5
  geometry "$batch"
  xdotool mousemove $((X + 200)) $((Y + 150)) click 1
  sleep 0.2
  count=3
  [ "$name" = light ] && count=20
  for i in $(seq 1 "$count"); do
    xdotool type --delay 2 "$base/l$(printf %02d "$i").bin"
    xdotool key Return
  done
  xdotool mousemove $((X + 300)) $((Y + HEIGHT - 154)) click 1
  sleep 0.5
  xdotool key Down Return
  shot "batch-links-$name"
  if [ "$name" = light ]; then
    xdotool mousemove $((X + WIDTH - 158)) $((Y + HEIGHT - 34)) click 1
    check "Add closes the batch dialog" gone "$t_batch"
    sleep 1
    shot "main-after-links-$name"
    tasks_entry 104
    batch=$(wait_window "^$t_batch\$")
    sleep 0.5
  fi

  # The pattern tab: the address, 1 to 100, three places; a bad To first.
  geometry "$batch"
  xdotool mousemove $((X + 150)) $((Y + 27)) click 1
  sleep 0.5
  geometry "$batch"
  retype $((X + 300)) $((Y + 110)) "$base/f*.bin"
  # From, To and Wildcard size read right to left in Arabic.
  if [ "$lang" = ar ]; then from_x=327 to_x=216 size_x=50; else from_x=90 to_x=200 size_x=370; fi
  retype $((X + from_x)) $((Y + 150)) "1"
  retype $((X + to_x)) $((Y + 150)) "10x"
  xdotool mousemove $((X + WIDTH - 158)) $((Y + HEIGHT - 34)) click 1
  shot "batch-pattern-message-$name"
  retype $((X + to_x)) $((Y + 150)) "100"
  geometry "$batch"
  # The wildcard size stepped up twice: three places.
  xdotool mousemove $((X + size_x)) $((Y + 150)) click 1
  xdotool key Up Up
  xdotool mousemove $((X + 300)) $((Y + HEIGHT - 154)) click 1
  sleep 0.5
  xdotool key Down Return
  shot "batch-pattern-preview-$name"
  if [ "$name" = light ]; then
    xdotool mousemove $((X + WIDTH - 158)) $((Y + HEIGHT - 34)) click 1
    check "Add closes the batch dialog again" gone "$t_batch"
  else
    xdotool key Escape
    check "Esc closes the batch dialog" gone "$t_batch"
  fi

  # The playlist dialog: empty, listing, with rows, with an error.
  tasks_entry 182
  playlist=$(wait_window "^$t_playlist\$")
  shot "playlist-empty-$name"
  geometry "$playlist"
  retype $((X + 200)) $((Y + 57)) "$base/playlist?list=slow"
  xdotool key Return
  shot "playlist-listing-$name"
  sleep 3
  shot "playlist-rows-$name"
  if [ "$name" = light ]; then
    geometry "$playlist"
    xdotool mousemove $((X + WIDTH - 172)) $((Y + HEIGHT - 32)) click 1
    check "Download closes the playlist dialog" gone "$t_playlist"
    sleep 1
    shot "main-after-playlist-$name"
    tasks_entry 182
    playlist=$(wait_window "^$t_playlist\$")
    geometry "$playlist"
  fi
  retype $((X + 200)) $((Y + 57)) "$base/playlist?list=bad"
  xdotool key Return
  shot "playlist-error-$name"
  retype $((X + 200)) $((Y + 57)) "x"
  xdotool key Return
  shot "playlist-address-message-$name"
  xdotool key Escape
  check "Esc closes the playlist dialog" gone "$t_playlist"

  if [ "$name" = light ]; then
    # Every file downloaded into the second queue, each as the server has it; three numbered videos in a
    # new queue.
    ok=
    for _ in $(seq 600); do
      n=$(find "$work/dl/$name" -type f \( -name 'f*.bin' -o -name 'l*.bin' -o -name '0*.mp4' \) 2>/dev/null | wc -l)
      [ "$n" -ge 123 ] && { ok=1; break; }
      sleep 0.2
    done
    sleep 2
    shot "main-done-$name"
    stop_app
    check "123 files on disk" [ -n "$ok" ]
    check "the downloads are in their queues with the right SHA-256" /usr/bin/python3 - "$data/downloads.json" "$work/www" "$work/dl/$name" <<'PY'
import hashlib, json, os, sys
doc = json.load(open(sys.argv[1]))
www, dl = sys.argv[2], sys.argv[3]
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
batch = [r for r in rs if r["url"].endswith(".bin")]
if len(batch) != 120: bad.append(f"{len(batch)} batch downloads")
for r in batch:
    name = r["url"].rsplit("/", 1)[1]
    if r["queue"] != 2: bad.append(f"{name} in queue {r['queue']}")
    found = [os.path.join(d, f) for d, _, fs in os.walk(dl) for f in fs if f == name]
    if len(found) != 1 or sha(found[0]) != sha(os.path.join(www, name)): bad.append(f"{name}: {found}")
videos = [r for r in rs if "/watch/" in r["url"]]
if len(videos) != 3: bad.append(f"{len(videos)} videos")
queues = {r["queue"] for r in videos}
if len(queues) != 1 or 1 in queues or 2 in queues: bad.append(f"video queues {queues}")
for r in videos:
    n = r["url"][-1]
    found = [os.path.join(d, f) for d, _, fs in os.walk(dl) for f in fs if f.startswith(f"0{n} - ") and f.endswith(".mp4")]
    if len(found) != 1 or sha(found[0]) != sha(os.path.join(www, f"v{n}.mp4")): bad.append(f"video {n}: {found}")
    elif os.path.commonpath([found[0], dl]) != dl: bad.append(f"video {n} outside")
print("\n".join(bad) or f"{len(batch)} batch files and {len(videos)} videos checked", file=sys.stderr)
sys.exit(1 if bad else 0)
PY
    find "$work/dl/$name" -type f | sort | sed -n '1,4p;118,130p' >&2
  else
    stop_app
  fi
done
echo "$failures failure(s)"
[ "$failures" -eq 0 ]
