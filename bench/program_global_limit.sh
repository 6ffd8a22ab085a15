#!/usr/bin/env bash
# The global speed limit in the running program: the program with its window (Xvfb and openbox), inside a
# private network namespace with a temporary home, set to 2 MiB/s in its settings file; two torrents (two
# python3-libtorrent seeders) and one HTTP download (nginx), all on 127.0.0.1, handed over through its
# local API. Counted for SECONDS_RUN seconds once all three have received bytes, every 50 ms from outside
# the program: what it has read from its connections (the kernel's counts, shown by ss: received less still
# queued) and what the files hold on disk (their allocated blocks); per whole 5 s window and over the
# busiest 5 s window of any start, beside the target (2.1 MiB/s: the limit and 5 %). The loopback counter
# is shown too; it also counts what the peers sent ahead of the reads. SETTLE (seconds, default 1.5) is the
# wait after all three first received bytes before the count starts.
#
#   bench/program_global_limit.sh [BUILD_DIR]    (SECONDS_RUN=30; YORV_LIMIT_TRACE=1 adds half-seconds)
set -euo pipefail

usage() {
  echo "usage: bench/program_global_limit.sh [BUILD_DIR]"
  sed -n '2,10s/^# \{0,1\}//p' "$0"
  echo "Settings from the environment: SECONDS_RUN=30, SETTLE=1.5, LOG_DIR=/tmp/yorv-program-global-limit."
}
. "$(dirname "$0")/shots_common.sh"
check_options "$@"
[ $# -le 1 ] || bad "too many arguments"
build_dir=${1:-$(cd "$(dirname "$0")" && pwd)/../build}
need_program "$build_dir"
seconds=${SECONDS_RUN:-30}
whole_numbers seconds
need_tools /usr/bin/mktorrent /usr/bin/python3 /usr/sbin/nginx /usr/bin/Xvfb /usr/bin/xdotool /usr/bin/curl /usr/bin/ss
if outside_namespace; then
  [ "$(id -u)" -eq 0 ] || { echo "needs root for unshare -n" >&2; exit 2; }
fi
in_private_network -- "$build_dir"
shots_start "$build_dir" "${LOG_DIR:-/tmp/yorv-program-global-limit}"
seeder=$(dirname "$0")/../tests/support/torrent_seeder.py

# Each source is larger than the whole run could fetch at the limit, so that none ends early.
size_mib=$((seconds * 2 + 24))
mkdir -p "$work/www" "$work/seed" "$work/saved"
head -c "$((size_mib << 20))" /dev/urandom >"$work/www/web.bin"
magnets=() ports=()
for name in one two; do
  head -c "$((size_mib << 20))" /dev/urandom >"$work/seed/$name.bin"
  /usr/bin/mktorrent -a http://127.0.0.1:1/announce -l 18 -o "$work/$name.torrent" "$work/seed/$name.bin" \
    >/dev/null
  /usr/bin/python3 "$seeder" "$work/$name.torrent" "$work/seed" >"$work/seeder-$name" 2>&1 &
  pids+=($!)
done
for name in one two; do
  wait_for_file "$work/seeder-$name" 600 || { echo "a seeder did not start" >&2; exit 1; }
  read -r word port hash <"$work/seeder-$name"
  [ "$word" = ready ] || { cat "$work/seeder-$name" >&2; exit 1; }
  magnets+=("magnet:?xt=urn:btih:$hash&x.pe=127.0.0.1:$port")
  ports+=("$port")
done
start_nginx web ""

mkdir -p "$data"
set_settings "download_dir=\"$work/saved\"" category_folders=false show_start_dialog=false \
  show_progress_window=false progress_mode=2 show_complete_dialog=false autostart_set=true \
  extension_prompted=true show_tips=false clipboard_monitor=false speed_limit_on=true speed_limit_kb=2048
start_xvfb
start_app
wait_window '^Yorv Download$' >/dev/null
echo "load: $(uptime)"
for address in "${magnets[@]}" "http://127.0.0.1:$nginx_port/web.bin"; do
  add "$address"
done

/usr/bin/python3 - "$work/saved" "$seconds" "${ports[@]}" "$nginx_port" "$app_pid" "${SETTLE:-1.5}" <<'PY'
import os, subprocess, sys, time

saved, seconds = sys.argv[1], int(sys.argv[2])
port_of = {int(sys.argv[3]): "one", int(sys.argv[4]): "two", int(sys.argv[5]): "web"}
program, settle = int(sys.argv[6]), float(sys.argv[7])
names = ("one", "two", "web")
limit = 2 << 20
read_by = {}  # per connection of the program: the most it had read


def read_from_sockets():
    # What the program has read from its connections to the peers and the web server: the bytes each
    # connection received less those still waiting in its receive queue (the kernel's own counts, shown by
    # ss). A closed connection keeps what it had read.
    out = subprocess.run(["ss", "-tinH", "state", "established"], capture_output=True, text=True).stdout
    key = None
    for line in out.splitlines():
        if not line[:1].isspace():
            fields = line.split()
            peer = int(fields[3].rsplit(":", 1)[1]) if len(fields) >= 4 else 0
            key = (fields[2], fields[3]) if peer in port_of else None
            queued = int(fields[0]) if key else 0
        elif key:
            for word in line.split():
                if word.startswith("bytes_received:"):
                    got = int(word.split(":")[1]) - queued
                    read_by[key] = max(read_by.get(key, 0), got)
            key = None
    each = dict.fromkeys(names, 0)
    for (_, peer), got in read_by.items():
        each[port_of[int(peer.rsplit(":", 1)[1])]] += got
    return each


def on_disk():
    # The allocated bytes of the files under the download folder.
    total = 0
    for folder, _, files in os.walk(saved):
        for f in files:
            try:
                total += os.lstat(os.path.join(folder, f)).st_blocks * 512
            except OSError:
                pass
    return total


def loopback():
    # This namespace's own loopback device (/sys would show the host's).
    with open("/proc/self/net/dev") as f:
        for line in f:
            head, _, rest = line.partition(":")
            if head.strip() == "lo":
                return int(rest.split()[0])
    return 0


start = time.monotonic()
while not all(read_from_sockets().values()):
    if time.monotonic() - start > 120:
        sys.exit("not every download received bytes: %s" % read_from_sockets())
    time.sleep(0.05)
time.sleep(settle)  # the limit's bucket lets its first second through at once


def cpu_seconds():
    # The program's user and system time.
    with open("/proc/%d/stat" % program) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


cpu_at_start = cpu_seconds()
samples = []
t0 = time.monotonic()
while True:
    now = time.monotonic()
    samples.append((now - t0, read_from_sockets(), on_disk(), loopback()))
    if now - t0 > seconds + 0.25:
        break
    time.sleep(0.05)
cpu_used = cpu_seconds() - cpu_at_start
total = [(t, sum(e.values())) for t, e, _, _ in samples]


def windows(series):
    # Every 5 s window that starts at a sample: (start, bytes per second).
    out, j = [], 0
    for i, (t, v) in enumerate(series):
        while j < len(series) and series[j][0] - t < 5:
            j += 1
        if j == len(series):
            break
        out.append((t, (series[j][1] - v) / (series[j][0] - t)))
    return out


mib = float(1 << 20)
sliding = windows(total)
written = windows([(t, d) for t, _, d, _ in samples])
t = 0.0
for (start_at, rate), (_, wrote) in zip(sliding, written):
    if start_at >= t:
        print("5 s window at %4.1f s: read %.3f MiB/s, written %.3f MiB/s   (target <= 2.100)"
              % (start_at, rate / mib, wrote / mib))
        t = start_at + 5
secs = samples[-1][0] - samples[0][0]
print("each download: " + ", ".join(
    "%s %.0f KiB/s" % (n, (samples[-1][1][n] - samples[0][1][n]) / secs / 1024) for n in names))
print("all together: %.3f MiB/s over %.1f s (limit %.3f MiB/s)" % ((total[-1][1] - total[0][1]) / secs / mib,
                                                                   secs, limit / mib))
print("the program's processor time: %.0f %% of one core" % (100 * cpu_used / secs))
print("written to the files: the busiest 5 s window of any start %.3f MiB/s (target <= 2.1 MiB/s)"
      % (max(r for _, r in written) / mib))
print("on the wire (loopback, both ways, with headers): the busiest 5 s window %.3f MiB/s"
      % (max(r for _, r in windows([(t, w) for t, _, _, w in samples])) / mib))
if os.environ.get("YORV_LIMIT_TRACE"):
    for i in range(10, len(samples), 10):
        dt = samples[i][0] - samples[i - 10][0]
        print("trace %4.1f s: " % samples[i][0] + " ".join(
            "%s %5.0f" % (n, (samples[i][1][n] - samples[i - 10][1][n]) / dt / 1024) for n in names) + " KiB/s")
busiest_at, busiest = max(sliding, key=lambda w: w[1])
print("read from the connections: the busiest 5 s window of any start %.3f MiB/s, from %.1f s"
      " (target <= 2.1 MiB/s)" % (busiest / mib, busiest_at))
PY
