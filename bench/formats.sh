#!/usr/bin/env bash
# Times the image library's reading and writing of a 12-megapixel picture
# against the Debian tools on the same files, whole process against whole
# process, each side writing the same kind of output:
#   decode: <format> -> PPM   ours (bench_formats convert) vs djpeg, pngtopam,
#                             tifftopnm, pamtopnm
#   encode: PPM -> <format>   ours vs cjpeg, pnmtopng, pnmtotiff
# The decode steps are also timed writing the PPM to standard output, on both
# sides the same way: into a file (not made durable) and into a pipe.
# TIFF comes uncompressed and PackBits-compressed (our reader and writer do not
# do LZW). Interleaved rounds; median and minimum of each side, and ours/peer.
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
ROUNDS=${ROUNDS:-7}

row() {  # name, peer, our command, their command (writing $w/t.*)
  local out
  out=$(echo "$4" | grep -o "$w/t\.[a-z]*" | head -1)
  interleave "$ROUNDS" "$3" "$4 && sync $out"
  report "$1" 0 "$2" 1
}

w=$work
report_header
row "jpeg decode, durable file"  djpeg     "$bench convert $w/photo.jpg $w/o.ppm"          "djpeg -pnm -outfile $w/t.ppm $w/photo.jpg"
row "jpeg encode, durable file"  cjpeg     "$bench convert $w/decoded.ppm $w/o.jpg"        "cjpeg -quality 80 -dct int -outfile $w/t.jpg $w/decoded.ppm"
row "png decode, durable file"   pngtopam  "$bench convert $w/photo.png $w/o.ppm"          "pngtopam $w/photo.png > $w/t.ppm"
row "png encode, durable file"   pnmtopng  "$bench convert $w/photo.ppm $w/o.png"          "pnmtopng $w/photo.ppm > $w/t.png"
row "tiff decode, durable file"  tifftopnm "$bench convert $w/photo.tif $w/o.ppm"          "tifftopnm $w/photo.tif > $w/t.ppm 2>/dev/null"
row "tiff-pb decode, durable"    tifftopnm "$bench convert $w/photo-packbits.tif $w/o.ppm" "tifftopnm $w/photo-packbits.tif > $w/t.ppm 2>/dev/null"
row "tiff encode, durable file"  pnmtotiff "$bench convert $w/photo.ppm $w/o.tif none"     "pnmtotiff -none $w/photo.ppm > $w/t.tif 2>/dev/null"
row "tiff-pb encode, durable"    pnmtotiff "$bench convert $w/photo.ppm $w/o.tif packbits" "pnmtotiff -packbits $w/photo.ppm > $w/t.tif 2>/dev/null"
row "ppm read, durable file"     pamtopnm  "$bench convert $w/photo.ppm $w/o.ppm"          "pamtopnm $w/photo.ppm > $w/t.ppm"

# Decoding to standard output: the same PPM stream on both sides, into a
# file and into a pipe.
stdout_rows() {  # format, peer, their command (PPM to standard output)
  local f=$1
  interleave "$ROUNDS" "$bench decode $w/photo.$f > $w/o.ppm" "$3 > $w/t.ppm" \
    "$bench decode $w/photo.$f | cat > /dev/null" "$3 | cat > /dev/null"
  report "$f decode, stdout to a file" 0 "$2" 1
  report "$f decode, stdout to a pipe" 2 "$2" 3
}
stdout_rows jpg djpeg "djpeg -pnm $w/photo.jpg"
stdout_rows png pngtopam "pngtopam $w/photo.png"
stdout_rows tif tifftopnm "tifftopnm $w/photo.tif 2>/dev/null"
stdout_rows ppm pamtopnm "pamtopnm $w/photo.ppm"
report_footer "$ROUNDS"
# Same pixels on both sides (JPEG: same decoder; PNG and TIFF: lossless).
"$bench" convert "$w/photo.jpg" "$w/o.ppm" && cmp -s "$w/o.ppm" "$w/decoded.ppm" && echo "jpeg: same pixels as djpeg" || echo "jpeg: pixels differ from djpeg"
"$bench" convert "$w/photo-packbits.tif" "$w/o.ppm" && cmp -s "$w/o.ppm" "$w/photo.ppm" && echo "tiff: same pixels as the source" || echo "tiff: pixels differ"
"$bench" decode "$w/photo.png" | cmp -s - "$w/photo.ppm" && echo "png through a pipe: same pixels as the source" || echo "png through a pipe: pixels differ"
