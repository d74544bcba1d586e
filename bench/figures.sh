#!/usr/bin/env bash
# The README's figures: every benchmark script run RUNS times (3 by default),
# one after the other, and each figure given as the median of those runs with
# their spread (lowest and highest), so that one lucky or unlucky run is not
# the table. Each run's own output is kept beside the table.
#   bench/figures.sh [build-dir]    (a Release tree configured with -DPIXMIRA_BENCH=ON)
# RUNS=n sets the runs; ROUNDS=n is passed on to every script.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
RUNS=${RUNS:-3}
cmake --build "$build" >/dev/null
out=$(mktemp -d /tmp/pixmira-figures.XXXXXX)
echo "each run's output: $out"

scripts=(
  "bench_imaging|$build/bench/bench_imaging $out/imaging"
  "gif|bash $here/bench/gif.sh $build/bench/bench_gif"
  "lzrw1kh|bash $here/bench/lzrw1kh.sh $build"
  "formats|bash $here/bench/formats.sh $build"
  "display|bash $here/bench/display.sh $build"
  "startup|bash $here/bench/startup.sh $build"
  "thumbs|bash $here/bench/thumbs.sh $build/bench/bench_thumbs"
)
for ((run = 1; run <= RUNS; run++)); do
  for entry in "${scripts[@]}"; do
    name=${entry%%|*}
    echo "run $run of $RUNS: $name (load average $(cut -d' ' -f1 /proc/loadavg))"
    BENCH_RECORD="$out/run$run.txt" bash -c "${entry#*|}" > "$out/$name.$run.log" 2>&1 ||
      echo "note: $name failed in run $run (see $out/$name.$run.log); its figures are left out of that run"
    grep '^note:' "$out/$name.$run.log" | sed "s/^/  $name: /" || true
  done
done

# One line per script, task and peer, in the order first seen: the median of
# the runs' medians, and [lowest-highest] of them; processor time as the
# median alone.
python3 - "$RUNS" "$out"/run*.txt <<'PY'
import statistics, sys
runs = int(sys.argv[1])
rows = {}
for path in sys.argv[2:]:
    for line in open(path):
        f = line.rstrip("\n").split("|")
        key = tuple(f[:3])
        rows.setdefault(key, []).append(f[3:])

def num(v):
    try:
        return float(v)
    except ValueError:
        return None

def spread(values, digits):
    v = [x for x in values if x is not None]
    if not v:
        return "-"
    fmt = "%%.%df" % digits
    med, lo, hi = fmt % statistics.median(v), fmt % min(v), fmt % max(v)
    return med if lo == hi else "%s [%s-%s]" % (med, lo, hi)

def median(values, digits):
    v = [x for x in values if x is not None]
    return "%%.%df" % digits % statistics.median(v) if v else "-"

print("| script | task | peer | ours (s) | ours cpu (s) | peer (s) | peer cpu (s) | ours/peer | PSNR ours / peer (dB) |")
print("|---|---|---|---:|---:|---:|---:|---:|---:|")
for (script, task, peer), samples in rows.items():
    col = lambda i: [num(s[i]) if len(s) > i else None for s in samples]
    ours, ours_cpu, theirs, their_cpu = col(0), col(1), col(2), col(3)
    ratios = [a / b if a is not None and b else None for a, b in zip(ours, theirs)]
    # A script's own values come in pairs, ours / peer (bench_imaging: PSNR;
    # thumbs: PSNR against a box reduction, then against a Lanczos one).
    extra = max(len(s) for s in samples) - 4
    psnr = ", ".join("%s / %s" % (spread(col(i), 1), spread(col(i + 1), 1)) for i in range(4, 4 + extra - 1, 2))
    print("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
        script, task, peer, spread(ours, 4), median(ours_cpu, 2), spread(theirs, 4), median(their_cpu, 2),
        spread(ratios, 2), psnr))
print()
print("(%d runs of each script; each time is the median of the runs' medians, [lowest-highest] of them; cpu: the" % runs)
print(" processor seconds of the same runs, all threads and child processes)")
PY
