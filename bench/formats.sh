#!/usr/bin/env bash
# Times the image library's reading and writing of a 12-megapixel picture
# against the Debian tools on the same files, whole process against whole
# process, each side writing the same kind of output:
#   decode: <format> -> PPM   ours (bench_formats convert) vs djpeg, pngtopam,
#                             tifftopnm, pamtopnm
#   encode: PPM -> <format>   ours vs cjpeg, pnmtopng, pnmtotiff
# The decode steps are also timed with the PPM written to /dev/null on both
# sides: decoding alone, without the cost of a durable file.
# TIFF comes uncompressed and PackBits-compressed (our reader and writer do not
# do LZW). Prints both times (best of 5) and ratio = ours / theirs.
# Our side ends every write with a safe save (temporary file, fsync, rename);
# so that both sides pay for a durable output, each tool's run is followed by
# "sync <its output>" (one fsync of that file) inside the timed command.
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
pnmtotiff -none "$work/photo.ppm" > "$work/raw.tif" 2>/dev/null
tiffcp -c none -r 10 "$work/raw.tif" "$work/photo.tif"
tiffcp -c packbits -r 10 "$work/raw.tif" "$work/photo-packbits.tif"
djpeg -pnm "$work/photo.jpg" > "$work/decoded.ppm"

source "$here/bench/timing.sh"

row() {  # name, our command, their command (writing $w/t.*)
  local o t out
  out=$(echo "$3" | grep -o "$w/t\.[a-z]*" | head -1)
  o=$(best 5 "$2")
  t=$(best 5 "$3 && sync $out")
  printf '%-22s %8.3f %8.3f %7s\n' "$1" "$o" "$t" "$(ratio "$o" "$t")"
}

w=$work
printf '%-22s %8s %8s %7s\n' step ours theirs ratio
row "jpeg decode (djpeg)"   "$bench convert $w/photo.jpg $w/o.ppm"            "djpeg -pnm -outfile $w/t.ppm $w/photo.jpg"
row "jpeg encode (cjpeg)"   "$bench convert $w/decoded.ppm $w/o.jpg"          "cjpeg -quality 80 -dct int -outfile $w/t.jpg $w/decoded.ppm"
row "png decode (pngtopam)" "$bench convert $w/photo.png $w/o.ppm"            "pngtopam $w/photo.png > $w/t.ppm"
row "png encode (pnmtopng)" "$bench convert $w/photo.ppm $w/o.png"            "pnmtopng $w/photo.ppm > $w/t.png"
row "tiff decode (tifftopnm)" "$bench convert $w/photo.tif $w/o.ppm"          "tifftopnm $w/photo.tif > $w/t.ppm 2>/dev/null"
row "tiff-pb decode"        "$bench convert $w/photo-packbits.tif $w/o.ppm"   "tifftopnm $w/photo-packbits.tif > $w/t.ppm 2>/dev/null"
row "tiff encode (pnmtotiff)" "$bench convert $w/photo.ppm $w/o.tif none"     "pnmtotiff -none $w/photo.ppm > $w/t.tif 2>/dev/null"
row "tiff-pb encode"        "$bench convert $w/photo.ppm $w/o.tif packbits"   "pnmtotiff -packbits $w/photo.ppm > $w/t.tif 2>/dev/null"
row "ppm read (pamtopnm)"   "$bench convert $w/photo.ppm $w/o.ppm"            "pamtopnm $w/photo.ppm > $w/t.ppm"

nullrow() {  # name, our command, their command (both writing to /dev/null)
  local o t
  o=$(best 5 "$2 > /dev/null")
  t=$(best 5 "$3 > /dev/null")
  printf '%-22s %8.3f %8.3f %7s\n' "$1" "$o" "$t" "$(ratio "$o" "$t")"
}
echo "decode only, PPM to /dev/null:"
nullrow "jpeg decode (djpeg)"   "$bench decode $w/photo.jpg"            "djpeg -pnm $w/photo.jpg"
nullrow "png decode (pngtopam)" "$bench decode $w/photo.png"            "pngtopam $w/photo.png"
nullrow "tiff decode (tifftopnm)" "$bench decode $w/photo.tif"          "tifftopnm $w/photo.tif 2>/dev/null"
nullrow "ppm read (pamtopnm)"   "$bench decode $w/photo.ppm"            "pamtopnm $w/photo.ppm"
# Same pixels on both sides (JPEG: same decoder; PNG and TIFF: lossless).
"$bench" convert "$w/photo.jpg" "$w/o.ppm" && cmp -s "$w/o.ppm" "$w/decoded.ppm" && echo "jpeg: same pixels as djpeg" || echo "jpeg: pixels differ from djpeg"
"$bench" convert "$w/photo-packbits.tif" "$w/o.ppm" && cmp -s "$w/o.ppm" "$w/photo.ppm" && echo "tiff: same pixels as the source" || echo "tiff: pixels differ"
echo "ratio = our seconds / their seconds (below 1: we are faster); whole processes, best of 5."
