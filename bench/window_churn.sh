#!/bin/bash
# Many short runs of the real program with its windows, under Xvfb inside a private network namespace with
# a temporary HOME: each run opens and closes dialogs by keys and toolbar clicks, resizes the windows,
# switches the theme, and ends the program by SIGTERM while some windows are still open. Counts the runs
# that did not end with status 0 and keeps their logs and core files in OUT_DIR. RUNS (default 50) runs;
# WINDOW_MANAGER=none runs them without openbox. A checking build keeps its sanitizer reports in its folder.
#
#   bash bench/window_churn.sh BUILD_DIR OUT_DIR
set -euo pipefail

usage() {
  echo "usage: [RUNS=50] [WINDOW_MANAGER=none] bash bench/window_churn.sh BUILD_DIR OUT_DIR"
  sed -n '2,6s/^# \{0,1\}//p' "$0"
}
. "$(dirname "$0")/shots_common.sh"
shots_args "$@"
RUNS=${RUNS:-50}
whole_numbers RUNS
need_program "$1"
command -v xdotool >/dev/null || bad "xdotool is needed to click"
shots_start "$1" "$2"
start_xvfb 1280x800x24
ulimit -c unlimited

# One random step on the main window `main` of the program `app_pid`.
step() {
  xdotool windowactivate "$main" 2>/dev/null || true
  case $((RANDOM % 10)) in
  0) xdotool key ctrl+n sleep "0.$((RANDOM % 5))" key Escape ;;
  1) xdotool key ctrl+b sleep "0.$((RANDOM % 5))" key Escape ;;
  2) xdotool key ctrl+f sleep "0.$((RANDOM % 5))" key Escape ;;
  3) xdotool key ctrl+n ctrl+b ctrl+f ;;
  4) xdotool windowsize "$main" $((700 + RANDOM % 580)) $((500 + RANDOM % 300)) ;;
  5)
    local w
    for w in $(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null); do
      xdotool windowsize "$w" $((400 + RANDOM % 800)) $((300 + RANDOM % 400)) 2>/dev/null || true
    done
    ;;
  # The toolbar's Options, Scheduler and Grabber, and the theme button beside the filter.
  6) xdotool mousemove --window "$main" 656 125 click 1 sleep "0.$((RANDOM % 5))" key Escape ;;
  7) xdotool mousemove --window "$main" 729 125 click 1 ;;
  8) xdotool mousemove --window "$main" 1065 125 click 1 ;;
  9) xdotool mousemove --window "$main" 1035 59 click 1 ;;
  esac
}

bad_ends=0 steps=0
for run in $(seq "$RUNS"); do
  fresh_data "$run"
  set_settings "download_dir=\"$work/dl\"" 'autostart_set=true' 'extension_prompted=true' 'show_tips=false' \
    'sounds_on=false' 'clipboard_monitor=false'
  # A core file lands in the program's own folder.
  mkdir -p "$work/cwd-$run"
  cd "$work/cwd-$run"
  start_app
  cd "$work"
  main=$(wait_window '^Yorv Download$') || true
  for _ in $(seq $((5 + RANDOM % 30))); do
    kill -0 "$app_pid" 2>/dev/null || break
    [ -z "$main" ] || step || true
    steps=$((steps + 1))
  done
  # Often a window asked for a moment before the end.
  [ $((RANDOM % 2)) = 0 ] && { xdotool key ctrl+f || true; }
  sleep "0.$((RANDOM % 3))"
  kill -TERM "$app_pid" 2>/dev/null || true
  status=0
  wait "$app_pid" || status=$?
  app_pid=
  if [ "$status" -ne 0 ]; then
    bad_ends=$((bad_ends + 1))
    echo "run $run ended with status $status" >&2
    cp "$work/app.log" "$out/program-$run.log"
    cp "$work/cwd-$run"/core* "$out/" 2>/dev/null || true
    [ ! -d "$build/sanitizer-reports" ] || echo "   the checking build's reports: $build/sanitizer-reports" >&2
  fi
  : >"$work/app.log"
  rm -rf "$work/cwd-$run" "$work/data-$run"
done
echo "runs: $RUNS, window steps: $steps, window manager: ${WINDOW_MANAGER:-openbox}, load: $(cut -d' ' -f1 /proc/loadavg)"
echo "runs that did not end with status 0: $bad_ends"
[ "$bad_ends" -eq 0 ]
