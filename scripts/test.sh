#!/usr/bin/env bash
# Installs the dependencies, builds, runs the whole test suite and lists what it skipped.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
cd "$build"
status=0
ctest --output-on-failure -j "$(nproc)" --timeout 900 || status=$?
bash "$root/scripts/show-skips.sh" "$build"
exit "$status"
