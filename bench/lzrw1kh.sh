#!/usr/bin/env bash
# Compares the installer's LZRW1-KH stored-file stream with gzip -1 and lz4 on
# the same 20 MB mix of program and text data: file to file, whole process
# against whole process in interleaved rounds (median, minimum, ours/peer),
# then in memory on both sides.
#   bench/lzrw1kh.sh [build-dir]    (a Release tree configured with -DPIXMIRA_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
cmake --build "$build" --target bench_lzrw1kh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mix=$work/mix.bin
# Half programs, half text, interleaved in pieces of 1 MB at most. (head ends
# the pipes early, hence no pipefail here.)
set +o pipefail
{
  for f in /usr/bin/* /usr/lib/x86_64-linux-gnu/*.so*; do [ -f "$f" ] && head -c 1000000 "$f"; done | head -c 10000000
} > "$work/prog"
{
  find /usr/include /usr/share/doc -type f \( -name '*.h' -o -name 'copyright' -o -name '*.txt' \) -print0 2>/dev/null |
    xargs -0 cat 2>/dev/null | head -c 10000000
} > "$work/text"
set -o pipefail
split -b 1000000 "$work/prog" "$work/p." && split -b 1000000 "$work/text" "$work/t."
for i in $(cd "$work" && ls p.* | sed 's/^p\.//'); do
  cat "$work/p.$i" "$work/t.$i" 2>/dev/null
done > "$mix"
size=$(stat -c %s "$mix")

source "$here/bench/timing.sh"
ROUNDS=${ROUNDS:-7}
ours="$build/bench/bench_lzrw1kh"

# File to file, whole process against whole process, interleaved.
echo "file to file, $(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1e6 }') MB:"
report_header
interleave "$ROUNDS" "$ours pack $mix $work/o.pack" "gzip -1 -c < $mix > $work/g.gz" "lz4 -q -1 -c < $mix > $work/l.lz4"
report "compress" 0 "gzip -1" 1
report "compress" 0 "lz4 -1" 2
interleave "$ROUNDS" "$ours unpack $work/o.pack $work/o.back" "gzip -d -c < $work/g.gz > $work/g.back" \
  "lz4 -q -d -c < $work/l.lz4 > $work/l.back"
report "decompress" 0 "gzip -d" 1
report "decompress" 0 "lz4 -d" 2
report_footer "$ROUNDS"
for f in o g l; do cmp -s "$mix" "$work/$f.back" || echo "$f: round trip failed"; done
echo "sizes: ours $(stat -c %s "$work/o.pack"), gzip -1 $(stat -c %s "$work/g.gz"), lz4 -1 $(stat -c %s "$work/l.lz4") bytes"

# In memory on both sides: our stream over memory streams, lz4's own
# in-memory benchmark at level 1 (not interleaved: each is its own program).
echo "in memory:"
"$ours" "$mix" 3
lz4 -b1 -i3 "$mix" 2>&1 | tr '\r' '\n' | grep -E 'MB/s ,' | tail -1 | sed -E 's/^.*(mix\.bin)/lz4 -b1 (in memory): \1/'
