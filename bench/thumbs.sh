#!/usr/bin/env bash
# Times a thumbnail sheet of 60 JPEG photos (4000 x 3000, 12 megapixels) and
# of 60 PNG pictures (1024 x 768) against vipsthumbnail (libvips-tools) and
# ImageMagick's montage making 64 x 64 thumbnails of the same files, whole
# process against whole process, interleaved rounds.
# Usage: bench/thumbs.sh [path/to/bench_thumbs]
#   ours:          bench_thumbs <folder> sheet.bmp 64   (a sheet of 64 x 64 cells)
#   vipsthumbnail: one 64 x 64 thumbnail file per picture
#   montage:       one sheet of 64 x 64 cells (-geometry 64x64+10+10); JPEGs
#                  are shrunk while they are read (-define jpeg:size=64x64),
#                  as ours and vipsthumbnail do
# Beside the times, the quality of each side's thumbnails: their PSNR in dB
# against a filtered reduction of each source picture to the thumbnail's size,
# computed the same way for all sides over all the files' pixels; higher is
# closer. Two references, since each favours the sides whose filter it is:
# Pillow's box filter (each pixel the mean of the area it covers, as a sensor
# of that many pixels would see the scene: our filter) and Pillow's Lanczos
# (vipsthumbnail's and montage's kind of filter). Ours are the pictures as their cells show them, vipsthumbnail's
# written as PNG (not the JPEGs it is timed writing), montage's cut from its
# sheet.
set -euo pipefail
BENCH=${1:-build/bench/bench/bench_thumbs}
[ -x "$BENCH" ] || { echo "build bench_thumbs first (see bench/CMakeLists.txt)"; exit 1; }
command -v vipsthumbnail >/dev/null || { echo "vipsthumbnail missing (libvips-tools)"; exit 1; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
mkdir -p "$T/jpg" "$T/png" "$T/out"

/usr/bin/python3 - "$T" <<'PY'
import sys, random
from PIL import Image, ImageDraw
d = sys.argv[1]
def picture(w, h, seed):
    r = random.Random(seed)
    im = Image.new("RGB", (w, h))
    dr = ImageDraw.Draw(im)
    # A gradient sky, some shapes and noise, so that the files compress like photos.
    for y in range(0, h, 4):
        c = (40 + y * 150 // h, 90 + y * 100 // h, 200 - y * 120 // h)
        dr.rectangle([0, y, w, y + 3], fill=c)
    for _ in range(40):
        x, y = r.randrange(w), r.randrange(h)
        s = r.randrange(20, w // 4)
        dr.ellipse([x, y, x + s, y + s // 2], fill=(r.randrange(256), r.randrange(256), r.randrange(256)))
    noise = Image.effect_noise((w, h), 30).convert("RGB")
    return Image.blend(im, noise, 0.15)
base = [picture(4000, 3000, s) for s in range(4)]
for i in range(60):
    base[i % 4].save(f"{d}/jpg/p{i:03d}.jpg", quality=80 + i % 15)
small = [b.resize((1024, 768)) for b in base]
for i in range(60):
    small[i % 4].rotate(i % 7).save(f"{d}/png/p{i:03d}.png", compress_level=6)
PY

source "$(dirname "$0")/timing.sh"
ROUNDS=${ROUNDS:-5}

# psnr KIND: "ours vipsthumbnail montage" against the box reduction, then
# the same three against the Lanczos reduction: each side's PSNR in dB.
psnr() {
  local q=$T/q/$1
  mkdir -p "$q/ours" "$q/vips"
  "$BENCH" "$T/$1" "$T/out/sheet.bmp" 64 --cells "$q/ours" > /dev/null 2>&1
  vipsthumbnail -s 64x64 -o "$q/vips/%s.png" "$T/$1"/*
  /usr/bin/montage $2 "$T/$1"/* -geometry 64x64+10+10 -tile 12x "$q/montage.png"
  /usr/bin/python3 - "$T/$1" "$q" <<'PY'
import math, os, sys
from PIL import Image, ImageChops, ImageStat
src, q = sys.argv[1], sys.argv[2]
sheet = Image.open(f"{q}/montage.png").convert("RGB")
filters = (Image.BOX, Image.LANCZOS)
errors = {(f, side): [0.0, 0] for f in filters for side in ("ours", "vips", "montage")}
def add(side, picture, source):
    # The references: the whole source reduced to the picture's size.
    for f in filters:
        ref = source.resize(picture.size, f)
        diff = ImageChops.difference(picture.convert("RGB"), ref)
        errors[(f, side)][0] += sum(ImageStat.Stat(diff).sum2)
        errors[(f, side)][1] += picture.size[0] * picture.size[1] * 3
for i, name in enumerate(sorted(os.listdir(src))):
    stem = os.path.splitext(name)[0]
    source = Image.open(f"{src}/{name}").convert("RGB")
    ours = Image.open(f"{q}/ours/{stem}.bmp")
    add("ours", ours, source)
    add("vips", Image.open(f"{q}/vips/{stem}.png"), source)
    # montage centres each picture in its 64 x 64 place of an 84 x 84 tile.
    w, h = ours.size
    x, y = 84 * (i % 12) + 10 + (64 - w) // 2, 84 * (i // 12) + 10 + (64 - h) // 2
    add("montage", sheet.crop((x, y, x + w, y + h)), source)
print(" ".join("%.1f" % (10 * math.log10(255 * 255 / (e / n))) for e, n in errors.values()))
PY
}

report_header "ours dB" "peer dB" "ours dBL" "peer dBL"
for kind in jpg png; do
  hint=""
  [ "$kind" = jpg ] && hint="-define jpeg:size=64x64"
  interleave "$ROUNDS" "$BENCH $T/$kind $T/out/sheet.bmp 64" \
    "vipsthumbnail -s 64x64 -o $T/out/%s.jpg $T/$kind/*" \
    "/usr/bin/montage $hint $T/$kind/* -geometry 64x64+10+10 -tile 12x $T/out/montage.bmp"
  read -r OURS_DB VIPS_DB MONTAGE_DB OURS_DBL VIPS_DBL MONTAGE_DBL < <(psnr "$kind" "$hint")
  report "sheet of 60 ${kind^^}, 64 x 64" 0 vipsthumbnail 1 "$OURS_DB" "$VIPS_DB" "$OURS_DBL" "$VIPS_DBL"
  report "sheet of 60 ${kind^^}, 64 x 64" 0 montage 2 "$OURS_DB" "$MONTAGE_DB" "$OURS_DBL" "$MONTAGE_DBL"
  "$BENCH" "$T/$kind" "$T/out/sheet.bmp" 64 --split 2>&1 >/dev/null | grep files | sed 's/^/  ours, split: /'
done
report_footer "$ROUNDS"
echo "(dB: PSNR of the thumbnails against Pillow's box reduction of each source to their size, dBL against its"
echo " Lanczos reduction; higher is closer)"
