#!/bin/sh
# Writes the viewer's picture fixtures: one 40 x 30 picture in four quarters
# (red top-left, lime top-right, blue bottom-left, white bottom-right) in
# every type the viewer reads through a file library, and a three-frame
# animated GIF (red, lime, blue). The metafiles come from the platform's
# fixtures (rich.emf, rich.wmf). Needs ImageMagick.
set -e
cd "$(dirname "$0")"
C=/usr/bin/convert
$C -size 20x15 xc:red -size 20x15 xc:lime +append \( -size 20x15 xc:blue -size 20x15 xc:white +append \) -append quad.ppm
$C quad.ppm -type TrueColor BMP3:quad.bmp
$C quad.ppm -filter point -resize 32x32! quad.ico
$C quad.ppm quad.gif
$C quad.ppm -quality 95 -sampling-factor 1x1 quad.jpg
cp quad.jpg quad.jpeg
cp quad.jpg quad.jpe
$C quad.ppm quad.pcx
$C quad.ppm quad.png
$C quad.ppm -depth 8 -compress none quad.tif
$C -delay 10 -size 20x20 xc:red xc:lime xc:blue -loop 0 anim.gif
cp ../platform/graphics/rich.emf rich.emf
cp ../platform/graphics/rich.wmf rich.wmf
rm quad.ppm
