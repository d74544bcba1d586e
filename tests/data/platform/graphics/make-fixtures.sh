#!/bin/sh
# Makes the BMP fixtures from small PPM/PGM/PBM sources with netpbm and
# ImageMagick, and checks each against its source with bmptopnm (an
# independent decoder) before it is used as a test oracle.
set -e
cd "$(dirname "$0")"

# 7 x 5 (odd width: rows need padding), 24-bit colours.
cat > rgb.ppm <<'PPM'
P3 7 5 255
255 0 0  0 255 0  0 0 255  255 255 0  0 255 255  255 0 255  10 20 30
40 50 60  70 80 90  100 110 120  130 140 150  160 170 180  190 200 210  220 230 240
0 0 0  255 255 255  128 128 128  1 2 3  250 251 252  99 0 199  12 34 56
200 100 50  50 100 200  0 128 255  255 128 0  64 64 64  192 192 192  5 250 5
17 0 0  0 17 0  0 0 17  33 66 99  99 66 33  240 15 60  60 15 240
PPM
# 16 colours only (for 4-bit), 9 x 3.
cat > pal16.ppm <<'PPM'
P3 9 3 255
0 0 0  128 0 0  0 128 0  128 128 0  0 0 128  128 0 128  0 128 128  192 192 192  128 128 128
255 0 0  0 255 0  255 255 0  0 0 255  255 0 255  0 255 255  255 255 255  0 0 0  255 0 0
0 255 0  0 255 0  0 255 0  0 255 0  255 255 255  255 255 255  0 0 0  0 0 0  0 0 0
PPM
# 1-bit, 10 x 4.
cat > mono.pbm <<'PBM'
P1 10 4
1 0 1 0 1 0 1 0 1 0
0 1 1 0 0 1 1 0 0 1
1 1 1 1 1 0 0 0 0 0
0 0 0 0 0 1 1 1 1 1
PBM
# Channels that survive 5-6-5 bits exactly (multiples that scale back).
cat > rgb565.ppm <<'PPM'
P3 3 2 255
255 0 0  0 255 0  0 0 255
0 0 0  255 255 255  255 255 0
PPM

ppmtobmp -windows -bpp=24 rgb.ppm > rgb24-v3.bmp
ppmtobmp -os2 -bpp=24 rgb.ppm > rgb24-os2.bmp
convert rgb.ppm BMP3:rgb24-im3.bmp
convert rgb.ppm -define bmp:format=bmp5 BMP:rgb24-v5.bmp
ppmtobmp -windows -bpp=8 rgb.ppm > rgb8.bmp
convert pal16.ppm -type Palette -compress RLE BMP3:pal8-rle.bmp
ppmtobmp -windows -bpp=4 pal16.ppm > pal4.bmp
ppmtobmp -os2 -bpp=4 pal16.ppm > pal4-os2.bmp
ppmtobmp -windows -bpp=1 mono.pbm > mono1.bmp
convert rgb565.ppm -define bmp:subtype=RGB565 BMP:rgb565.bmp
convert rgb.ppm -alpha on -channel A -evaluate set 100% +channel -define bmp:format=bmp4 BMP:rgb32-v4.bmp

# Both sides as plain PPM, so a PBM source compares with a palette BMP.
check() {
  bmptopnm "$1" 2>/dev/null | ppmtoppm | pnmtopnm -plain > /tmp/fixture.$$
  ppmtoppm < "$2" | pnmtopnm -plain > /tmp/source.$$
  cmp /tmp/fixture.$$ /tmp/source.$$ || { echo "MISMATCH $1"; exit 1; }
  rm -f /tmp/fixture.$$ /tmp/source.$$
}
for f in rgb24-v3 rgb24-os2 rgb24-im3 rgb24-v5 rgb8 rgb32-v4; do check $f.bmp rgb.ppm; done
# ImageMagick's RLE rows carry one pixel beyond the odd width (which a reader
# drops); bmptopnm refuses that, so ImageMagick itself checks this one.
convert pal8-rle.bmp -compress none ppm:- | pnmtopnm -plain > /tmp/fixture.$$
pnmtopnm -plain pal16.ppm > /tmp/source.$$
cmp /tmp/fixture.$$ /tmp/source.$$ || { echo "MISMATCH pal8-rle.bmp"; exit 1; }
rm -f /tmp/fixture.$$ /tmp/source.$$
check pal4.bmp pal16.ppm
check pal4-os2.bmp pal16.ppm
check mono1.bmp mono.pbm
check rgb565.bmp rgb565.ppm
echo fixtures ok
