#!/usr/bin/env bash
# Builds the checking build (assertions, AddressSanitizer with its leak check, UndefinedBehaviorSanitizer) into
# build-sanitize/ (or $SANITIZE_BUILD_DIR) and runs the whole suite in it. Fails on a failed test and on any
# sanitizer report, also one from a program that a test started with its output thrown away: every report
# lands in <build>/sanitizer-reports, and this prints them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
build=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
mkdir -p "$build"
build=$(cd "$build" && pwd)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DYORV_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"

reports=$build/sanitizer-reports
rm -rf "$reports"
mkdir -p "$reports"
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 900) || status=$?
bash "$root/scripts/show-skips.sh" "$build"
shopt -s nullglob
found=("$reports"/*)
if ((${#found[@]})); then
  for f in "${found[@]}"; do
    echo "=== $f"
    cat "$f"
  done
  echo "${#found[@]} sanitizer report(s) in $reports" >&2
  status=1
fi
exit "$status"
