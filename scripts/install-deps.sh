#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test. Safe to run again.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config git
  # engine
  libasio-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libexpected-dev libfmt-dev
  libre2-dev libicu-dev libhowardhinnant-date-dev libboost-dev libtorrent-rasterbar-dev
  # app and UI
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools qt6-tools-dev qt6-tools-dev-tools
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-templates qml6-module-qtquick-window qml6-module-qtqml-workerscript
  libgl-dev libxkbcommon-dev libx11-dev
  fonts-noto-core
  # media converter and video downloader, run by the engine
  ffmpeg yt-dlp
  # tests
  libgtest-dev libgmock-dev python3 nginx-light tinyproxy microsocks
  iproute2 util-linux procps curl aria2 chromium dosfstools exfatprogs exfat-fuse
  openssl time xvfb xdotool trayer openbox x11-utils tesseract-ocr tesseract-ocr-eng
  dbus-daemon dbus-bin at-spi2-core
  python3-libtorrent opentracker mktorrent
  # tests that check against another reader: Node's URL parser, GLib's launcher, a comma-decimal locale
  nodejs libglib2.0-bin locales-all
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
