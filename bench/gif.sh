#!/usr/bin/env bash
# Times GIF decoding and encoding against giflib (gif2rgb, from giflib-tools)
# and netpbm (giftopnm, pamtogif) on the same generated files, whole process
# against whole process, interleaved rounds. Usage: bench/gif.sh [path/to/bench_gif]
#   a large 256-colour picture (2400 x 1800, made by pamtogif),
#   a long animation (200 frames of 320 x 240, made by pamtogif + gifsicle),
#   encoding a 2-megapixel 8-bit picture (1920 x 1080, 256 colours).
set -euo pipefail
BENCH=${1:-build/bench/bench/bench_gif}
[ -x "$BENCH" ] || { echo "build bench_gif first (see bench/CMakeLists.txt)"; exit 1; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

python3 - "$T" <<'PY'
import random, struct, sys
d = sys.argv[1]
rnd = random.Random(5)
def ppm(path, w, h, seed, noise):
    r = random.Random(seed)
    pal = [bytes((r.randrange(256), r.randrange(256), r.randrange(256))) for _ in range(256)]
    rows = []
    for y in range(h):
        row = bytearray()
        for x in range(w):
            i = ((x // 7) + (y // 5) * 3 + seed) & 255
            if noise and r.random() < noise:
                i = r.randrange(256)
            row += pal[i]
        rows.append(bytes(row))
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (w, h))
        f.writelines(rows)
ppm(f"{d}/large.ppm", 2400, 1800, 1, 0.3)
ppm(f"{d}/encode.ppm", 1920, 1080, 2, 0.2)
for k in range(200):
    ppm(f"{d}/f{k:03d}.ppm", 320, 240, k, 0.1)
PY
pamtogif "$T/large.ppm" > "$T/large.gif" 2>/dev/null
for f in "$T"/f*.ppm; do pamtogif "$f" > "${f%.ppm}.gif" 2>/dev/null; done
gifsicle --loopcount=0 --delay=4 "$T"/f*.gif -o "$T/anim.gif" 2>/dev/null
rm -f "$T"/f*.gif "$T"/f*.ppm

source "$(dirname "$0")/timing.sh"
ROUNDS=${ROUNDS:-7}

echo "files: large.gif $(stat -c %s "$T/large.gif") bytes, anim.gif $(stat -c %s "$T/anim.gif") bytes"
report_header
for f in large anim; do
  cmds=("$BENCH decode $T/$f.gif" "giftopnm --image=all $T/$f.gif")
  command -v gif2rgb >/dev/null && cmds+=("gif2rgb -1 -o /dev/null $T/$f.gif")
  interleave "$ROUNDS" "${cmds[@]}"
  report "decode $f.gif" 0 giftopnm 1
  if command -v gif2rgb >/dev/null; then
    report "decode $f.gif" 0 gif2rgb 2
  else
    echo "decode $f.gif: gif2rgb not installed (giflib-tools), skipped"
  fi
done
interleave "$ROUNDS" "$BENCH encode $T/encode.ppm $T/ours.gif" "pamtogif $T/encode.ppm > $T/pam.gif"
report "encode 1920x1080" 0 pamtogif 1
echo "sizes: ours $(stat -c %s "$T/ours.gif") bytes, pamtogif $(stat -c %s "$T/pam.gif") bytes"
report_footer "$ROUNDS"
