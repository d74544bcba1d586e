#!/usr/bin/env bash
# Times GIF decoding and encoding against giflib (gif2rgb, from giflib-tools)
# and netpbm (giftopnm, pamtogif) on the same generated files, whole processes
# each, best of 5 runs. Usage: bench/gif.sh [path/to/bench_gif]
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

# Start-up alone (the program loads the whole platform layer, the peers one
# small library): "work" below is the time without it.
ours_start=$(best 5 "$BENCH")
lib_start=$(best 5 "gif2rgb -h")
pnm_start=$(best 5 "giftopnm --version")
pam_start=$(best 5 "pamtogif --version")
work() { echo "$1 - $2" | bc -l | awk '{print ($1 > 0.0005) ? $1 : 0.0005}'; }

echo "files: large.gif $(stat -c %s "$T/large.gif") bytes, anim.gif $(stat -c %s "$T/anim.gif") bytes"
echo "start-up: ours ${ours_start}s gif2rgb ${lib_start}s giftopnm ${pnm_start}s pamtogif ${pam_start}s"
for f in large anim; do
  ours=$(best 5 "$BENCH decode $T/$f.gif > /dev/null")
  ow=$(work "$ours" "$ours_start")
  pnm=$(best 5 "giftopnm --image=all $T/$f.gif > /dev/null")
  printf "decode %-6s ours %.3fs  giftopnm %.3fs (x%s, work x%s)" "$f" "$ours" "$pnm" "$(ratio "$pnm" "$ours")" \
    "$(ratio "$(work "$pnm" "$pnm_start")" "$ow")"
  if command -v gif2rgb >/dev/null; then
    lib=$(best 5 "gif2rgb -1 -o /dev/null $T/$f.gif")
    printf "  giflib gif2rgb %.3fs (x%s, work x%s)" "$lib" "$(ratio "$lib" "$ours")" \
      "$(ratio "$(work "$lib" "$lib_start")" "$ow")"
  else
    printf "  giflib: gif2rgb not installed (apt-get install giflib-tools)"
  fi
  echo
done
ours=$(best 5 "$BENCH encode $T/encode.ppm $T/ours.gif")
pam=$(best 5 "pamtogif $T/encode.ppm > $T/pam.gif")
printf "encode 1920x1080 ours %.3fs  pamtogif %.3fs (x%s, work x%s)  sizes ours %s pamtogif %s\n" "$ours" "$pam" \
  "$(ratio "$pam" "$ours")" "$(ratio "$(work "$pam" "$pam_start")" "$(work "$ours" "$ours_start")")" \
  "$(stat -c %s "$T/ours.gif")" "$(stat -c %s "$T/pam.gif")"
echo "(x N: the peer takes N times as long as ours; whole processes, and work = minus start-up)"
