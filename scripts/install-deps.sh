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

# A package is there once dpkg has unpacked and configured it; triggers that
# another package left pending do not make it missing. (One query for all.)
declare -A present=()
while read -r name status; do
  case "$status" in
    "install ok installed" | "install ok triggers-pending" | "install ok triggers-awaited") present[${name%%:*}]=1 ;;
  esac
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)

missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${present[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  # Another install may hold the package manager's locks: wait for it (up to
  # ten minutes) rather than fail.
  WAIT=(-o DPkg::Lock::Timeout=600)
  for try in $(seq 120); do
    if out=$($SUDO apt-get "${WAIT[@]}" update -qq 2>&1); then break; fi
    if ! grep -qi "lock" <<<"$out" || [ "$try" -eq 120 ]; then echo "$out" >&2; exit 1; fi
    sleep 5
  done
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get "${WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}"
fi
