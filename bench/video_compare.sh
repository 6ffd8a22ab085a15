#!/usr/bin/env bash
# Compares fetch_bench on streams with the tools that download the same streams, against the project's test
# server, a far CDN's stand-in and nginx on 127.0.0.1 in a private network namespace (so the tools reach
# nothing else):
#  - two AES-128 HLS streams of SEGMENTS two-second segments, each segment answered after DELAY s at RATE B/s:
#    "large" (2 Mbit/s, about 500 KB a segment) and "small" (about 230 KB a segment, the playlist and the
#    key answered late too); fetch_bench against `yt-dlp -N 16` and, on the large one, `ffmpeg -i URL -c copy`
#    (one segment at a time); on the small one the floor SEGMENTS x (DELAY + segment / RATE) / 16 and the
#    target of 1.1 x the floor;
#  - the small stream again from shared/bench/slow-cdn-server.py (every answer after DELAY s, the first
#    64 KiB at once, then CDN_RATE B/s a connection, few connections queued before it accepts them):
#    fetch_bench against yt-dlp, the floor bytes / (16 x CDN_RATE) + (SEGMENTS / 16 + 2) x DELAY and the
#    target of 1.1 x the floor; each run's times too;
#  - a pair of separate video and audio files of PAIR_MB each: fetch_bench --audio against fetch_bench of both
#    files one after the other plus ffmpeg's join.
# Medians of RUNS of wall time and CPU time (user + system); every output's decoded frames are compared.
#
#   bench/video_compare.sh [path/to/fetch_bench]   (RUNS=3 SEGMENTS=300 RATE=2097152 CDN_RATE=2000000
#                                    DELAY=0.05 PAIR_MB=200, ONLY=hls, hls-small, hls-large, hls-cdn or pair
#                                    for a part, BEFORE=path, CDN_SERVER=path)
set -euo pipefail

usage() {
  echo "usage: bench/video_compare.sh [path/to/fetch_bench]"
  sed -n '2,17s/^# \{0,1\}//p' "$0"
  echo "Settings from the environment: RUNS=3 SEGMENTS=300 RATE=2097152 CDN_RATE=2000000 DELAY=0.05"
  echo "PAIR_MB=200, ONLY=hls, hls-small, hls-large, hls-cdn or pair for a part, BEFORE=path/to/another/"
  echo "fetch_bench (an earlier build, run in turn with the first) and CDN_SERVER=path/to/slow-cdn-server.py"
  echo "(found in the shared/bench folder beside the checkout or one folder further up when not given)."
}
. "$(dirname "$0")/bench_common.sh"
bench_args "$@"

fetch_bench_at "${1:-}"
bench=$(readlink -f "$bench")
before=${BEFORE:-}
if [ -n "$before" ]; then
  [ -x "$before" ] || bad "BEFORE is not an executable: $before"
  before=$(readlink -f "$before")
fi
export BEFORE=$before
in_private_network -- "$bench"
runs=${RUNS:-3}
segments=${SEGMENTS:-300}
rate=${RATE:-2097152}
cdn_rate=${CDN_RATE:-2000000}
delay=${DELAY:-0.05}
pair_mb=${PAIR_MB:-200}
only=${ONLY:-}
need_tools /usr/sbin/nginx /usr/bin/ffmpeg /usr/bin/yt-dlp /usr/bin/time /usr/bin/python3

case $only in
'' | hls | hls-small | hls-large | hls-cdn | pair) ;;
*) bad "ONLY must be hls, hls-small, hls-large, hls-cdn or pair: $only" ;;
esac
# The far CDN's stand-in: not part of the project, so looked for beside the checkout.
cdn_server=${CDN_SERVER:-}
if [ -z "$cdn_server" ]; then
  for c in "$(dirname "$0")/../../shared/bench/slow-cdn-server.py" "$(dirname "$0")/../../../shared/bench/slow-cdn-server.py"; do
    [ -f "$c" ] && cdn_server=$(readlink -f "$c") && break
  done
fi
if [ -z "$cdn_server" ] || [ ! -f "$cdn_server" ]; then
  [ "$only" != hls-cdn ] || bad "slow-cdn-server.py not found: set CDN_SERVER"
  echo "slow-cdn-server.py not found (set CDN_SERVER): its part is left out" >&2
  cdn_server=
fi
make_work yorv-vbench
mkdir -p "$work/out"
ff() { /usr/bin/ffmpeg -hide_banner -loglevel error -y "$@"; }

# make_stream NAME KBIT [late]: SEGMENTS two-second AES-128 segments in $work/www/NAME, from 20 s of 720p at a
# constant KBIT kbit/s looped (copied); every segment answered late and slowly, as a distant server would,
# and with "late" the key too.
make_stream() {
  local dir=$work/www/$1 kbit=$2 loops=$(((segments * 2 + 19) / 20 - 1))
  mkdir -p "$dir"
  ff -f lavfi -i "testsrc2=size=1280x720:rate=25,noise=alls=30:allf=t" -f lavfi -i "sine=frequency=440" -t 20 \
    -c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -b:v "${kbit}k" -minrate "${kbit}k" \
    -maxrate "${kbit}k" -bufsize "$((kbit / 2))k" -pix_fmt yuv420p -c:a aac -b:a 64k "$work/$1.mp4"
  head -c 16 /dev/urandom >"$dir/key.bin"
  printf 'key.bin\n%s\n' "$dir/key.bin" >"$work/$1.keyinfo"
  ff -stream_loop "$loops" -i "$work/$1.mp4" -c copy -t $((segments * 2)) -f hls -hls_time 2 \
    -hls_playlist_type vod -hls_key_info_file "$work/$1.keyinfo" -hls_segment_filename "$dir/s%d.ts" "$dir/index.m3u8"
  sed -i "/^#/!s/\$/?throttle=$rate\&stall_head=$delay/" "$dir/index.m3u8"
  [ "${3:-}" != late ] || sed -i "s/URI=\"key.bin\"/URI=\"key.bin?stall_head=$delay\"/" "$dir/index.m3u8"
}

echo "making the streams ..." >&2
[ "$only" = pair ] || [ "$only" = hls-small ] || [ "$only" = hls-cdn ] || make_stream large 2000
[ "$only" = pair ] || [ "$only" = hls-large ] || make_stream small 950 late
if [ -z "$only" ] || [ "$only" = pair ]; then
# The pair: video only at 8 Mbit/s, and PCM audio, each about PAIR_MB.
ff -f lavfi -i "testsrc2=size=1280x720:rate=25,noise=alls=30:allf=t" -t 20 -c:v libx264 -preset ultrafast -g 50 \
  -b:v 8000k -minrate 8000k -maxrate 8000k -bufsize 4000k -pix_fmt yuv420p "$work/v20.mp4"
vloops=$(((pair_mb + 19) / 20 - 1))
ff -stream_loop "$vloops" -i "$work/v20.mp4" -c copy "$work/www/video.mp4"
secs=$((pair_mb * 1024 * 1024 / 192000))
ff -f lavfi -i "sine=frequency=330:sample_rate=48000" -ac 2 -t "$secs" -c:a pcm_s16le "$work/www/audio.mkv"
fi
sync

# The nginx types of the streams.
types='types { application/vnd.apple.mpegurl m3u8; video/mp2t ts; video/mp4 mp4; }'

frames() { ff -i "$1" -map 0:v -f framemd5 - | grep -v '^#' | awk -F, '{print $5 $6}' | md5sum | cut -d' ' -f1; }
timed() { # label command...; appends "wall cpu" to $work/times-label
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
  awk '{printf "%.2f %.2f\n", $1, $2 + $3}' "$work/t" >>"$work/times-$label"
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
row() { # label [shown label]
  printf '| %s | %s | %s |\n' "${2:-$1}" "$(cut -d' ' -f1 "$work/times-$1" | median)" \
    "$(cut -d' ' -f2 "$work/times-$1" | median)"
}

# hls_case NAME [late|cdn]: the tools on the stream NAME; with "late" through a playlist address answered late
# too, without ffmpeg, and with the floor; with "cdn" from the CDN's stand-in (at $cdn), without ffmpeg, with
# its floor and each run's times.
hls_case() {
  local name=$1 mode=${2:-} url key=$1 want nseg bytes mb tool
  if [ "$mode" = cdn ]; then
    url="http://127.0.0.1:$cdn/$1/index.m3u8"
    key="$1 cdn"
  else
    url="http://127.0.0.1:$web/$1/index.m3u8"
    [ "$mode" != late ] || url="$url?stall_head=$delay"
  fi
  want=$(ff -i "$url" -c copy -f mpegts - | frames -)
  for i in $(seq "$runs"); do
    rm -f "$work/out/"*
    timed "$key fetch_bench" "$bench" "$url" --out "$work/out/ours.ts" --connections 16
    [ "$(frames "$work/out/ours.ts")" = "$want" ] || { echo "fetch_bench: frames differ" >&2; exit 1; }
    if [ -n "$before" ]; then
      rm -f "$work/out/ours.ts"
      timed "$key fetch_bench BEFORE" "$before" "$url" --out "$work/out/ours.ts" --connections 16
      [ "$(frames "$work/out/ours.ts")" = "$want" ] || { echo "fetch_bench BEFORE: frames differ" >&2; exit 1; }
    fi
    if [ -z "$mode" ]; then
      timed "$key ffmpeg" /usr/bin/ffmpeg -hide_banner -loglevel error -y -i "$url" -c copy "$work/out/ff.ts"
      [ "$(frames "$work/out/ff.ts")" = "$want" ] || { echo "ffmpeg: frames differ" >&2; exit 1; }
    fi
    timed "$key yt-dlp" /usr/bin/yt-dlp --ignore-config --no-cache-dir -q -N 16 --hls-prefer-native \
      -o "$work/out/yt.%(ext)s" "$url"
    [ "$(frames "$work/out/yt.mp4")" = "$want" ] || { echo "yt-dlp: frames differ" >&2; exit 1; }
  done
  nseg=$(grep -vc '^#' "$work/www/$name/index.m3u8")
  bytes=$(cat "$work/www/$name"/s*.ts | wc -c)
  mb=$((bytes / 1000000))
  echo
  if [ "$mode" = cdn ]; then
    echo "HLS $name from slow-cdn-server.py: $nseg AES-128 segments, $mb MB ($((bytes / nseg / 1000)) KB a" \
      "segment), each answer after ${delay} s, 64 KiB at once, then $cdn_rate B/s; medians of $runs; frames checked"
  else
    echo "HLS $name: $nseg AES-128 segments, $mb MB ($((bytes / nseg / 1000)) KB a segment), each answer after" \
      "${delay} s at $rate B/s; medians of $runs; frames checked"
  fi
  echo
  echo "| tool | wall s | CPU s |"
  echo "|---|---|---|"
  for tool in fetch_bench ${before:+"fetch_bench BEFORE"} ffmpeg yt-dlp; do
    [ ! -f "$work/times-$key $tool" ] || row "$key $tool" "$tool"
  done
  [ -n "$mode" ] || return 0
  local ours theirs
  ours=$(cut -d' ' -f1 "$work/times-$key fetch_bench" | median)
  theirs=$(cut -d' ' -f1 "$work/times-$key yt-dlp" | median)
  echo
  if [ "$mode" = cdn ]; then
    echo "each run, wall s: fetch_bench $(cut -d' ' -f1 "$work/times-$key fetch_bench" | paste -sd' '); yt-dlp" \
      "$(cut -d' ' -f1 "$work/times-$key yt-dlp" | paste -sd' ')"
    awk -v n="$nseg" -v b="$bytes" -v d="$delay" -v r="$cdn_rate" -v o="$ours" -v y="$theirs" 'BEGIN {
      f = b / (16 * r) + (n / 16 + 2) * d
      printf "floor %.2f s; fetch_bench %.2f s = %.2f x the floor (target <= 1.10 x); yt-dlp %.2f s (target: no faster)\n", f, o, o / f, y }'
  else
    awk -v n="$nseg" -v b="$bytes" -v d="$delay" -v r="$rate" -v o="$ours" -v y="$theirs" 'BEGIN {
      f = n * (d + b / n / r) / 16
      printf "floor %.2f s; fetch_bench %.2f s = %.2f x the floor (target <= 1.10 x); yt-dlp %.2f s (target: no faster)\n", f, o, o / f, y }'
  fi
}

# start_cdn_server ROOT: the CDN's stand-in on 127.0.0.1; sets cdn to its port.
start_cdn_server() {
  local file
  file=$(mktemp -p "$work" cdn-port.XXXXXX)
  /usr/bin/python3 "$cdn_server" "$1" --delay-ms "$(awk -v d="$delay" 'BEGIN { print d * 1000 }')" \
    --rate "$cdn_rate" --lifetime 3600 >"$file" &
  pids+=($!)
  wait_for_file "$file" || { echo "slow-cdn-server.py did not start" >&2; exit 1; }
  cdn=$(head -1 "$file")
}

if [ "$only" != pair ] && [ "$only" != hls-cdn ]; then
  start_test_server "$work/www"
  [ "$only" = hls-small ] || hls_case large
  [ "$only" = hls-large ] || hls_case small late
fi
if [ -n "$cdn_server" ] && { [ -z "$only" ] || [ "$only" = hls ] || [ "$only" = hls-cdn ]; }; then
  start_cdn_server "$work/www"
  hls_case small cdn
fi

[ "$only" != pair ] && [ -n "$only" ] && exit 0
start_nginx pair "" "$types"
v="http://127.0.0.1:$nginx_port/video.mp4"
a="http://127.0.0.1:$nginx_port/audio.mkv"
for i in $(seq "$runs"); do
  rm -f "$work/out/"*
  timed pair "$bench" "$v" --audio "$a" --out "$work/out/pair.mkv" --connections 16
  start=$(date +%s.%N)
  timed plain-video "$bench" "$v" --out "$work/out/v.mp4" --connections 16
  timed plain-audio "$bench" "$a" --out "$work/out/a.mkv" --connections 16
  timed join /usr/bin/ffmpeg -hide_banner -loglevel error -y -i "$work/out/v.mp4" -i "$work/out/a.mkv" -map 0:v:0 \
    -map 1:a:0 -c copy -f matroska "$work/out/joined.mkv"
  end=$(date +%s.%N)
  echo "$end $start" | awk '{printf "%.2f 0\n", $1 - $2}' >>"$work/times-plain+join"
  [ "$(frames "$work/out/pair.mkv")" = "$(frames "$work/out/joined.mkv")" ] || { echo "pair: frames differ" >&2; exit 1; }
done
echo
echo "Pair: $(du -m "$work/www/video.mp4" | cut -f1) MB video + $(du -m "$work/www/audio.mkv" | cut -f1) MB audio, unthrottled; medians of $runs"
echo
echo "| run | wall s | CPU s |"
echo "|---|---|---|"
row pair
row plain-video
row plain-audio
row join
row plain+join
