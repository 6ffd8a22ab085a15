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
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"

if outside_namespace; then
  src=$(cd "$(dirname "$0")/.." && pwd)
  build=$(realpath -m "$1")
  mkdir -p "$(realpath -m "$2")" "$build"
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
fi
shots_start "$1" "$2" -m
keys=$build/update-keys
cleanup_more() { rm -f "$build/app/unins000.exe"; }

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
start_test_server "$work/site" --port 443 --tls-cert "$work/site.pem" --tls-key "$work/site.key"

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

mkdir -p "$data"
start_xvfb

start_app() { # language
  printf '{"autostart_set": true, "extension_prompted": true, "show_tips": false, "language": "%s"}' "$1" \
    >"$settings"
  start_program
  sleep 2
}
# Help > Check for updates, by the menu bar's Help title and the third entry of its menu.
check_from_menu() { # x of the Help title [name of a shot of the open menu]
  local w
  w=$(xdotool search --onlyvisible --pid "$app_pid" --name 'Yorv Download' | head -1)
  xdotool windowactivate --sync "$w" 2>/dev/null || true
  xdotool mousemove --window "$w" "$1" 19 click 1
  sleep 0.8
  if [ -n "${2:-}" ]; then grab "$2"; fi
  xdotool mousemove --window "$w" "$(($1 + 40))" "$help_item_y" click 1
}
shot_delay=3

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
