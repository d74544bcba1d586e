#!/usr/bin/env bash
# Times the image library's JPEG, PNG and TIFF reading and writing of a
# 12-megapixel picture against the Debian tools on the same files:
# djpeg/cjpeg (the same libjpeg), pngtopam/pnmtopng (the same libpng) and
# tiffcp (libtiff; our TIFF code is our own). Prints ours / theirs.
#   bench/formats.sh [build-dir]    (a Release tree configured with -DPIXMIRA_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
cmake --build "$build" --target bench_formats >/dev/null
bench="$build/bench/bench_formats"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" photo "$work/photo.ppm" 4000 3000
cjpeg -quality 80 -dct int "$work/photo.ppm" > "$work/photo.jpg"
pnmtopng "$work/photo.ppm" > "$work/photo.png"
pamtotiff -truecolor "$work/photo.ppm" > "$work/raw.tif" 2>/dev/null
tiffcp -c none -r 10 "$work/raw.tif" "$work/photo.tif"
djpeg -pnm "$work/photo.jpg" > "$work/decoded.ppm"

# Best of three runs of a command, in seconds.
best() {
  local b=""
  for _ in 1 2 3; do
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null
    t1=$(date +%s.%N)
    b=$(echo "$t1 - $t0" | bc -l | awk -v b="$b" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$b"
}

declare -A theirs
theirs[jpeg_decode]=$(best djpeg -pnm -outfile /dev/null "$work/photo.jpg")
# Each encoder gets the pixels ours gets: the decoded JPEG, the original picture.
theirs[jpeg_encode]=$(best cjpeg -quality 80 -dct int -outfile "$work/theirs.jpg" "$work/decoded.ppm")
theirs[png_decode]=$(best pngtopam "$work/photo.png")
theirs[png_encode]=$(best sh -c "pnmtopng '$work/photo.ppm' > '$work/theirs.png'")
theirs[tiff_decode]=$(best tiffcp -c none "$work/photo.tif" "$work/theirs.tif")
theirs[tiff_encode]=${theirs[tiff_decode]}

printf '%-12s %10s %10s %8s\n' step ours theirs ratio
"$bench" "$work/photo.jpg" "$work/photo.png" "$work/photo.tif" 5 | while read -r step ours; do
  t=${theirs[$step]}
  printf '%-12s %10.3f %10.3f %8.2f\n' "$step" "$ours" "$t" "$(echo "$ours / $t" | bc -l)"
done
echo "(tiffcp reads and writes in one run: both TIFF rows compare with that whole run)"
