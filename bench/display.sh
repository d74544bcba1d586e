#!/usr/bin/env bash
# Times the viewer showing a 12-megapixel JPEG, PNG and TIFF (from choosing
# the file in the list to the picture painted, at 100 % and at the zoom that
# fits the window) against the bare decoders on the same files: djpeg,
# pngtopam and tifftopnm. Like with like, decode only: a tool's time is its
# run on the photo less its run on a 1 x 1 picture of the same format (the
# cost of starting a process); ours is measured inside the running window.
#   bench/display.sh [build-dir]    (a Release tree configured with -DPIXMIRA_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
cmake --build "$build" --target bench_display bench_formats >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/pics"
"$build/bench/bench_formats" photo "$work/photo.ppm" 4000 3000
cjpeg -quality 80 -dct int "$work/photo.ppm" > "$work/pics/photo.jpg"
pnmtopng "$work/photo.ppm" > "$work/pics/photo.png"
pamtotiff -truecolor "$work/photo.ppm" > "$work/pics/photo.tif" 2>/dev/null
ppmmake red 1 1 > "$work/one.ppm"
cjpeg "$work/one.ppm" > "$work/one.jpg"
pnmtopng "$work/one.ppm" > "$work/one.png"
pamtotiff -truecolor "$work/one.ppm" > "$work/one.tif" 2>/dev/null

source "$here/bench/timing.sh"
decode() {  # tool, photo, tiny
  local big small
  big=$(best 5 "$1 $2")
  small=$(best 5 "$1 $3")
  echo "$big - $small" | bc -l
}
declare -A theirs tool
theirs[photo.jpg]=$(decode djpeg "$work/pics/photo.jpg" "$work/one.jpg"); tool[photo.jpg]=djpeg
theirs[photo.png]=$(decode pngtopam "$work/pics/photo.png" "$work/one.png"); tool[photo.png]=pngtopam
theirs[photo.tif]=$(decode tifftopnm "$work/pics/photo.tif" "$work/one.tif"); tool[photo.tif]=tifftopnm

printf '%-10s %6s %10s %10s %-10s %8s\n' file zoom ours theirs tool ratio
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bench/bench_display" 5 \
    "$work/pics/photo.jpg" "$work/pics/photo.png" "$work/pics/photo.tif" | while read -r file zoom ours; do
  t=${theirs[$file]}
  printf '%-10s %5s%% %10.3f %10.3f %-10s %8.2f\n' "$file" "$zoom" "$ours" "$t" "${tool[$file]}" \
      "$(echo "$ours / $t" | bc -l)"
done
