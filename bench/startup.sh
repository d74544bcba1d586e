#!/usr/bin/env bash
# Start-up as a user feels it: from starting "Pixmira <file>" to the window
# showing that picture, for a folder of 1 image and a folder of 10,000
# images, against feh on the same file. Both are polled the same way on a
# private Xvfb with openbox (bench_startpoll watches the screen for the
# picture's colour). Best of five.
#   bench/startup.sh [build-dir]    (a Release tree configured with -DPIXMIRA_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
cmake --build "$build" --target Pixmira bench_startpoll >/dev/null
for t in Xvfb openbox feh ppmmake pnmtopng; do
  command -v $t >/dev/null || { echo "$t is not installed"; exit 1; }
done
work=$(mktemp -d)
exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $wm $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/displayfd")
openbox >/dev/null 2>&1 &
wm=$!
sleep 0.5
export XDG_CONFIG_HOME="$work/config" PIXMIRA_REGISTRY_DIR="$work/registry"
mkdir -p "$XDG_CONFIG_HOME/Tarnwick"
printf 'SHOWTIPS=FALSE\n' > "$XDG_CONFIG_HOME/Tarnwick/Pixmira.cfg"

# A magenta picture of 360 x 240: shown when most of it is on the screen.
mkdir -p "$work/one" "$work/many"
ppmmake '#FF00FF' 360 240 | pnmtopng > "$work/one/picture.png"
cp "$work/one/picture.png" "$work/many/picture.png"
ppmmake '#808080' 8 8 | pnmtopng > "$work/small.png"
for i in $(seq -w 1 9999); do ln "$work/small.png" "$work/many/img$i.png"; done
min=$((360 * 240 * 9 / 10))

best() {
  local b=""
  for _ in 1 2 3 4 5; do
    local t
    t=$("$build/bench/bench_startpoll" FF00FF $min 20 "$@")
    b=$(echo "$t" | awk -v b="$b" '{ if (b == "" || $1 < b) print $1; else print b }')
    sleep 0.3
  done
  echo "$b"
}
printf '%-14s %10s %10s %8s\n' folder Pixmira feh ratio
for folder in one many; do
  ours=$(best "$build/Pixmira" "$work/$folder/picture.png")
  theirs=$(best feh "$work/$folder/picture.png")
  printf '%-14s %10.3f %10.3f %8.2f\n' "$folder" "$ours" "$theirs" "$(echo "$ours / $theirs" | bc -l)"
done
