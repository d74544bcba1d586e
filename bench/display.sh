#!/usr/bin/env bash
# Going to the next photo as a user does it, in a real process: from the
# click on the file or on "Next Image" (ours) or the Right key (the peers) to
# the new 12-megapixel JPEG on the window, for the first photo after start
# and for the photos after it. Ours against the GUI viewers a user would
# pick where they are installed (as in startup.sh), each watched the same
# way by bench_xpoll, every viewer started afresh in each round, the rounds
# interleaved. Ours shows photos at 100 % (its default zoom), the peers fit
# them to their windows.
#   bench/display.sh [build-dir]    (a Release tree configured with -DPIXMIRA_BENCH=ON)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build/bench}
for t in pnmtopng cjpeg; do
  command -v $t >/dev/null || { echo "$t is not installed"; exit 1; }
done
source "$here/bench/xsession.sh"
source "$here/bench/timing.sh"
ROUNDS=${ROUNDS:-7}

# A small picture to start the peers on, then six photos whose colours take
# turns, so that each new one is told from the last.
colours=(D232C8 32C846 3246DC E6D228 D232C8 32C846)
mkdir -p "$work/pics"
small "$work/pics/00.png" 00C8C8
for i in "${!colours[@]}"; do photo "$work/pics/0$((i + 1)).jpg" "${colours[i]}"; done
waits=""
for c in "${colours[@]}"; do waits+=" $c:50:300"; done

# Ours lists the folder (no picture chosen yet) in a window as large as the
# screen: the first photo is clicked in the file list, at (40, 500), the
# next ones with "Next Image", at (362, 47).
ours_settings WindowState=0 Width=1280 Height=1000 Top=0 Left=0 "LastPath=$work/pics"
poll="$build/bench/bench_xpoll --timeout 30"
names=(ours "${PEERS[@]}")
cmds=("$poll --click 40,500 --click 362,47 C0C0C0:4:600 $waits -- $build/Pixmira")
for p in "${PEERS[@]}"; do cmds+=("$poll --key Right 00C8C8:50:300 $waits -- $(peer_command "$p" "$work/pics/00.png" "$work/pics")"); done

# Each run prints the start, then one line per photo (wall seconds, then
# processor seconds): the first photo's figures and the later ones' are kept
# apart; a run that misses a photo is left out.
first=() later=() first_cpu=() later_cpu=()
for ((r = 0; r < ROUNDS; r++)); do
  for i in "${!cmds[@]}"; do
    out=$(eval "${cmds[i]}" 2>/dev/null || true)
    if grep -q timeout <<< "$out" || [ "$(wc -l <<< "$out")" -lt $((${#colours[@]} + 1)) ]; then
      echo "note: ${names[i]} did not show every photo in round $((r + 1)), left out"
      continue
    fi
    first[i]+="$(sed -n 2p <<< "$out" | cut -d' ' -f1) "
    first_cpu[i]+="$(sed -n 2p <<< "$out" | cut -d' ' -f2) "
    later[i]+="$(sed -n '3,$p' <<< "$out" | cut -d' ' -f1 | tr '\n' ' ')"
    later_cpu[i]+="$(sed -n '3,$p' <<< "$out" | cut -d' ' -f2 | tr '\n' ' ')"
  done
done

report_header
summarise first "${#cmds[@]}" first_cpu
first_median=("${MEDIAN[@]}") first_minimum=("${MINIMUM[@]}") first_cpu=("${CPU[@]}")
summarise later "${#cmds[@]}" later_cpu
for i in "${!PEERS[@]}"; do
  p=$((i + 1))
  report_values "first photo after start" "${first_median[0]}" "${first_minimum[0]}" "${first_cpu[0]}" \
    "${PEERS[i]}" "${first_median[p]}" "${first_minimum[p]}" "${first_cpu[p]}"
  report "next photo, later ones" 0 "${PEERS[i]}" "$p"
done
report_footer "$ROUNDS"
for i in "${!names[@]}"; do
  echo "${names[i]}: first photo / later ones = $(ratio "${first_median[i]}" "${MEDIAN[i]}")"
done
