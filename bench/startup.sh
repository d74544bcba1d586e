#!/usr/bin/env bash
# Start-up as a user feels it: from starting a viewer on a file to that
# picture on its window, for a 12-megapixel photo, a small picture (360 x
# 240), and the small picture in a folder of 10,000 images, ours against the
# GUI viewers a user would pick where they are installed (feh, qimgv,
# lximage-qt, eog, gpicview, ristretto; a missing one is skipped with a
# note). Every viewer is started and watched the same way by bench_xpoll (one
# row across the middle of its window, every 2 ms), in interleaved rounds.
#   bench/startup.sh [build-dir]    (a Release tree configured with -DPIXMIRA_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
for t in ppmmake pnmtopng cjpeg; do
  command -v $t >/dev/null || { echo "$t is not installed"; exit 1; }
done
source "$here/bench/xsession.sh"
source "$here/bench/timing.sh"
ROUNDS=${ROUNDS:-5}

mkdir -p "$work/photo" "$work/one" "$work/many"
photo "$work/photo/photo.jpg" D232C8
small "$work/one/picture.png" 00C8C8
cp "$work/one/picture.png" "$work/many/picture.png"
ppmmake '#808080' 8 8 | pnmtopng > "$work/tiny.png"
for i in $(seq -w 1 9999); do ln "$work/tiny.png" "$work/many/img$i.png"; done

# A picture counts as shown when 300 pixels of the row have its colour.
poll="$build/bench/bench_xpoll --timeout 30"
declare -A wait_for=([photo]=D232C8:50:300 [one]=00C8C8:50:300 [many]=00C8C8:50:300)
declare -A file=([photo]=photo.jpg [one]=picture.png [many]=picture.png)
report_header
for case in photo one many; do
  f="$work/$case/${file[$case]}"
  cmds=("$poll ${wait_for[$case]} -- $build/Pixmira $f")
  for p in "${PEERS[@]}"; do cmds+=("$poll ${wait_for[$case]} -- $(peer_command "$p" "$f" "$work/$case")"); done
  interleave_reported "$ROUNDS" "${cmds[@]}"
  for i in "${!PEERS[@]}"; do report "start-up, $case" 0 "${PEERS[i]}" $((i + 1)); done
done
report_footer "$ROUNDS"
echo "(photo: 4000 x 3000 JPEG; one: a 360 x 240 PNG alone in its folder; many: the same among 10,000 images)"
