#!/usr/bin/env bash
# Compares the installer's LZRW1-KH stored-file stream with gzip -1 and lz4 on
# the same 20 MB mix of program and text data.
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

# In memory on both sides: our stream over memory streams, lz4's own
# in-memory benchmark at level 1 (its default, as "lz4 -1").
echo "in memory:"
"$build/bench/bench_lzrw1kh" "$mix" 3
lz4 -b1 -i3 "$mix" 2>&1 | tr '\r' '\n' | grep -E 'MB/s ,' | tail -1 | sed -E 's/^.*(mix\.bin)/lz4 -b1 (in memory): \1/'
echo "file to file, whole processes:"

peer() {  # name, compress command, decompress command (stdin to stdout)
  local name=$1 c=$2 d=$3 t0 t1 t2 out
  t0=$(date +%s.%N); $c < "$mix" > "$work/packed"; t1=$(date +%s.%N)
  $d < "$work/packed" > "$work/back"; t2=$(date +%s.%N)
  cmp -s "$mix" "$work/back" || { echo "$name: round trip failed"; return 1; }
  out=$(stat -c %s "$work/packed")
  awk -v n="$name" -v s="$size" -v o="$out" -v a="$t0" -v b="$t1" -v c="$t2" 'BEGIN {
    printf "%-10s %8.1f MB in, %8.1f MB out, ratio %.3f, compress %7.1f MB/s, decompress %7.1f MB/s\n",
      n, s/1e6, o/1e6, o/s, s/1e6/(b-a), s/1e6/(c-b) }'
}
peer "gzip -1" "gzip -1 -c" "gzip -d -c"
peer "lz4" "lz4 -q -c" "lz4 -q -d -c"
