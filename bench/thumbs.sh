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

report_header
for kind in jpg png; do
  hint=""
  [ "$kind" = jpg ] && hint="-define jpeg:size=64x64"
  interleave "$ROUNDS" "$BENCH $T/$kind $T/out/sheet.bmp 64" \
    "vipsthumbnail -s 64x64 -o $T/out/%s.jpg $T/$kind/*" \
    "/usr/bin/montage $hint $T/$kind/* -geometry 64x64+10+10 -tile 12x $T/out/montage.bmp"
  report "sheet of 60 ${kind^^}, 64 x 64" 0 vipsthumbnail 1
  report "sheet of 60 ${kind^^}, 64 x 64" 0 montage 2
  "$BENCH" "$T/$kind" "$T/out/sheet.bmp" 64 --split 2>&1 >/dev/null | grep files | sed 's/^/  ours, split: /'
done
report_footer "$ROUNDS"
