#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the test oracles need,
# when any of them is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-qpa-plugins libqt6printsupport6 libcups2-dev cups-daemon cups-client
  libjpeg62-turbo-dev libpng-dev zlib1g-dev
  unzip zip
  libgtest-dev googletest
  fonts-dejavu-core
  netpbm imagemagick gifsicle libtiff-tools pngcheck libjpeg-turbo-progs
  desktop-file-utils python3-pil lz4 xvfb libglib2.0-bin giflib-tools bc xclip
  openbox xdotool x11-utils libxcb1-dev libxtst-dev libvips-tools pngquant poppler-utils xdg-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
