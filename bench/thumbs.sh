#!/usr/bin/env bash
# Times a thumbnail sheet of 200 JPEG photos (2048 x 1536, 3 megapixels) and of
# 200 PNG pictures (1024 x 768) against vipsthumbnail (libvips-tools) and
# ImageMagick's montage making 64 x 64 thumbnails of the same files, whole
# processes each, best of 3 runs. Usage: bench/thumbs.sh [path/to/bench_thumbs]
#   ours:          bench_thumbs <folder> sheet.bmp 64   (a sheet of 64 x 64 cells)
#   vipsthumbnail: one 64 x 64 thumbnail file per picture
#   montage:       one sheet of 64 x 64 cells (-geometry 64x64+10+10)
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
base = [picture(2048, 1536, s) for s in range(4)]
for i in range(200):
    base[i % 4].rotate(0 if i < 4 else (i % 7), expand=False).save(f"{d}/jpg/p{i:03d}.jpg", quality=85)
small = [b.resize((1024, 768)) for b in base]
for i in range(200):
    small[i % 4].save(f"{d}/png/p{i:03d}.png", compress_level=6)
PY

source "$(dirname "$0")/timing.sh"

for kind in jpg png; do
  ours=$(best 3 "$BENCH $T/$kind $T/out/sheet.bmp 64")
  vips=$(best 3 "vipsthumbnail -s 64x64 -o $T/out/%s.jpg $T/$kind/*")
  mont=$(best 3 "/usr/bin/montage $T/$kind/* -geometry 64x64+10+10 -tile 12x $T/out/montage.bmp")
  echo "== 200 ${kind^^} files, 64 x 64 thumbnails"
  echo "ours          ${ours} s"
  echo "vipsthumbnail ${vips} s   ours/vips    $(ratio "$ours" "$vips")"
  echo "montage       ${mont} s   ours/montage $(ratio "$ours" "$mont")"
  "$BENCH" "$T/$kind" "$T/out/sheet.bmp" 64 --split 2>&1 >/dev/null | grep files | sed 's/^/split: /'
done
