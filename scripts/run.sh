#!/usr/bin/env bash
# Installs the dependencies, builds, and starts the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/build.sh"
build=${BUILD_DIR:-$root/build}
exec "$build/app/OxelDownload" "$@"
