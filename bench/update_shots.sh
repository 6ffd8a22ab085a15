#!/bin/bash
# The self-update in the real program under Xvfb, against a local HTTPS update site inside private network
# and mount namespaces: builds the program into BUILD_DIR with keys and a site name of its own, then uses
# Help > Check for updates for a release signed by a stranger, an up-to-date site, a newer release on a
# copy not set up by the installer, and a newer release on an installed copy (in English and Arabic, the
# restart question answered Yes at the end), and keeps a screenshot of each.
#
#   bash bench/update_shots.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: bash bench/update_shots.sh BUILD_DIR OUT_DIR"
  sed -n '2,6s/^# \{0,1\}//p' "$0"
}
bad() { # what was wrong
  echo "$1" >&2
  usage >&2
  exit 2
}
for a in "$@"; do
  case $a in
  -h | --help) usage; exit 0 ;;
  esac
done
for a in "$@"; do
  case $a in
  -?*) bad "unknown option: $a" ;;
  esac
done
[ $# -eq 2 ] || bad "a build folder and a folder for the pictures are needed"
src=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "$1")
out=$(realpath -m "$2")

if [ -z "${YORV_SHOTS_INSIDE:-}" ]; then
  mkdir -p "$out" "$build"
  keys=$build/update-keys
  mkdir -p "$keys"
  for k in main backup; do
    [ -s "$keys/$k.pem" ] || openssl genpkey -algorithm ed25519 -out "$keys/$k.pem"
  done
  raw() { openssl pkey -in "$1" -pubout -outform DER | tail -c 32 | base64 -w0; }
  printf '{"_comment":"keys of this screenshot run","backup":"%s","main":"%s"}' \
    "$(raw "$keys/backup.pem")" "$(raw "$keys/main.pem")" >"$keys/public-keys.json"
  cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DYORV_UPDATE_HOST=updates.test -DYORV_UPDATE_KEYS="$keys/public-keys.json" >/dev/null
  cmake --build "$build" -j3 --target OxelDownload screen_grab >/dev/null
  exec unshare -nm env YORV_SHOTS_INSIDE=1 bash "$0" "$@"
fi
ip link set lo up
keys=$build/update-keys

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  cp "$work/app.log" "$out/program.log" 2>/dev/null || true
  rm -f "$build/app/unins000.exe"
  rm -rf "$work"
}
trap cleanup EXIT

# The site's name leads here, and its test CA is the one trusted, in this mount namespace only.
mkdir -p "$work/site/yorv-download" "$work/site/files"
printf '127.0.0.1 updates.test\n::1 localhost\n127.0.0.1 localhost\n' >"$work/hosts"
mount --bind "$work/hosts" /etc/hosts
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "/CN=Yorv Test CA" \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign \
  -keyout "$work/ca.key" -out "$work/ca.pem" 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=updates.test \
  -keyout "$work/site.key" -out "$work/site.csr" 2>/dev/null
printf 'subjectAltName=DNS:updates.test\n' >"$work/site.ext"
openssl x509 -req -in "$work/site.csr" -CA "$work/ca.pem" -CAkey "$work/ca.key" -CAcreateserial -days 2 \
  -extfile "$work/site.ext" -out "$work/site.pem" 2>/dev/null
mount --bind "$work/ca.pem" /etc/ssl/certs/ca-certificates.crt
python3 "$src/tests/support/http_fault_server.py" --root "$work/site" --port 443 --tls-cert "$work/site.pem" \
  --tls-key "$work/site.key" >"$work/site.port" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/site.port" ] && break; sleep 0.1; done

# The stand-in installer records its arguments.
printf '#!/bin/sh\nprintf "%%s\\n" "$*" >> %s\n' "$work/installer-ran.txt" >"$work/site/files/setup.run"

# sign VERSION ISSUED [KEY] [SIGNER]: version.json for the installer, signed as SIGNER with KEY.
sign() {
  python3 - "$work/site/files/setup.run" "$1" "$2" "${3:-$keys/main.pem}" "${4:-main}" \
    >"$work/site/yorv-download/version.json" <<'PY'
import base64, hashlib, json, os, subprocess, sys, tempfile
installer, version, issued, key, signer = sys.argv[1:]
data = open(installer, "rb").read()
payload = json.dumps({"kind": "yorv-download-release", "issued": int(issued), "version": version,
                      "url": "https://updates.test/files/setup.run", "sha256": hashlib.sha256(data).hexdigest(),
                      "size": len(data), "platform": "linux-x86_64"}).encode()
message = b"yorv-signed-1\n" + signer.encode() + b"\n" + payload
with tempfile.NamedTemporaryFile(delete=False) as f:
    f.write(message)
sig = subprocess.run(["openssl", "pkeyutl", "-sign", "-inkey", key, "-rawin", "-in", f.name],
                     capture_output=True, check=True).stdout
os.unlink(f.name)
print(json.dumps({"format": "yorv-signed-1", "signer": signer, "payload": base64.b64encode(payload).decode(),
                  "sig": base64.b64encode(sig).decode()}))
PY
}

export HOME=$work/home
export XDG_CONFIG_HOME=$HOME/.config XDG_DATA_HOME=$HOME/.local/share XDG_CACHE_HOME=$HOME/.cache
export XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/Oxel/OxelDownload/data
mkdir -p "$data"

Xvfb :73 -screen 0 1280x800x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=:73
for _ in $(seq 100); do [ -e /tmp/.X11-unix/X73 ] && break; sleep 0.1; done

app_pid=
start_app() { # language
  printf '{"autostart_set": true, "extension_prompted": true, "show_tips": false, "language": "%s"}' "$1" \
    >"$data/settings.json"
  "$build/app/OxelDownload" >>"$work/app.log" 2>&1 &
  app_pid=$!
  for _ in $(seq 100); do
    curl -s -m 2 -o /dev/null -H 'X-Tovimar: 1' http://127.0.0.1:9614/ping && break
    sleep 0.1
  done
  sleep 2
}
stop_app() {
  kill -TERM "$app_pid" 2>/dev/null || true
  wait "$app_pid" || true
}
window() { xdotool search --sync --onlyvisible --pid "$app_pid" --name "$1" 2>/dev/null | head -1; }
# Help > Check for updates, by the menu bar's Help title and the third entry of its menu.
check_from_menu() { # x of the Help title [name of a shot of the open menu]
  local w
  w=$(xdotool search --onlyvisible --pid "$app_pid" --name 'Yorv Download' | head -1)
  xdotool windowactivate --sync "$w" 2>/dev/null || true
  xdotool mousemove --window "$w" "$1" 19 click 1
  sleep 0.8
  if [ -n "${2:-}" ]; then
    "$build/bench/screen_grab" "$out/$2.png"
    echo "$out/$2.png"
  fi
  xdotool mousemove --window "$w" "$(($1 + 40))" "$help_item_y" click 1
}
shot() {
  sleep 3
  "$build/bench/screen_grab" "$out/$1.png"
  echo "$out/$1.png"
}

help_x=${YORV_SHOTS_HELP_X:-276}
help_item_y=${YORV_SHOTS_ITEM_Y:-104}

sign 1.1.5 5 "$keys/backup.pem" main # a signature that is not main's
start_app en
check_from_menu "$help_x" update-help-menu
shot update-wrong-signer
xdotool key Return
sign 1.1.4 5
check_from_menu "$help_x"
shot update-up-to-date
xdotool key Return
sign 1.1.5 6
check_from_menu "$help_x"
shot update-not-installed
xdotool key Return
stop_app

touch "$build/app/unins000.exe"
start_app ar
check_from_menu "${YORV_SHOTS_HELP_X_AR:-$help_x}"
shot update-question-arabic
xdotool key Escape # No: the update waits for the exit
sleep 1
stop_app
[ -s "$work/installer-ran.txt" ] && echo "installer ran at exit: $(cat "$work/installer-ran.txt")"
rm -f "$work/installer-ran.txt"
rm -rf "$data/update"

sign 1.1.5 7
start_app en
check_from_menu "$help_x"
shot update-question
xdotool key shift+Tab space # Yes: the installer starts and the program ends
for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$app_pid" 2>/dev/null && echo "the program is still running" || echo "the program ended"
for _ in $(seq 50); do [ -s "$work/installer-ran.txt" ] && break; sleep 0.1; done
echo "installer arguments: $(cat "$work/installer-ran.txt" 2>/dev/null)"
ls -la "$data/update" || true
