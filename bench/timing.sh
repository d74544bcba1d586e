# Timing helpers shared by the benchmark scripts (sourced, not run).
#
# Every comparison runs the contestants in turn, round after round (ours,
# peer, ours, peer...), so that a busy or quiet moment of the machine falls
# on both sides alike, and reports the median and the minimum of each side
# and the ratio of the medians as ours / peer (below 1: we are faster).

# interleave ROUNDS COMMAND...: runs the shell commands in turn, ROUNDS
# rounds, their output thrown away; then MEDIAN[i] and MINIMUM[i] hold the
# wall seconds of command i.
interleave() {
  local rounds=$1 i r t0 t1
  shift
  local -a cmds=("$@") times=()
  for ((r = 0; r < rounds; r++)); do
    for i in "${!cmds[@]}"; do
      t0=$EPOCHREALTIME
      eval "${cmds[i]}" > /dev/null 2>&1
      t1=$EPOCHREALTIME
      times[i]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }') "
    done
  done
  summarise times "${#cmds[@]}"
}

# interleave_reported ROUNDS COMMAND...: as interleave, but each command
# prints its own figure in seconds (the last line of its output); a run
# that prints no number counts as failed and is left out.
interleave_reported() {
  local rounds=$1 i r out
  shift
  local -a cmds=("$@") times=()
  for ((r = 0; r < rounds; r++)); do
    for i in "${!cmds[@]}"; do
      out=$(eval "${cmds[i]}" 2>/dev/null | tail -1)
      [[ $out =~ ^[0-9.]+$ ]] && times[i]+="$out "
    done
  done
  summarise times "${#cmds[@]}"
}

# summarise ARRAY N: MEDIAN and MINIMUM of the first N entries of ARRAY
# (each a list of seconds); "-" where a side has no figure.
summarise() {
  local -n samples=$1
  local i
  MEDIAN=() MINIMUM=()
  for ((i = 0; i < $2; i++)); do
    read -r "MEDIAN[i]" "MINIMUM[i]" < <(stats ${samples[i]:-})
  done
}

# stats SECONDS...: "median minimum", or "- -" for none.
stats() {
  [ $# -eq 0 ] && { echo "- -"; return; }
  printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END {
    m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
    printf "%.4f %.4f\n", m, a[1] }'
}

# ratio OURS PEER: OURS / PEER with two decimals ("-" without both).
ratio() {
  awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b + 0 == 0) print "-"; else printf "%.2f", a / b }'
}

# The table every script prints: one line per task and peer.
report_header() {
  printf '%-34s %9s %9s  %-14s %9s %9s %9s\n' task "ours med" "ours min" peer "peer med" "peer min" ours/peer
}
# report TASK OURS_INDEX PEER PEER_INDEX: a line from MEDIAN and MINIMUM.
report() {
  report_values "$1" "${MEDIAN[$2]}" "${MINIMUM[$2]}" "$3" "${MEDIAN[$4]}" "${MINIMUM[$4]}"
}
# report_values TASK OURS_MEDIAN OURS_MINIMUM PEER PEER_MEDIAN PEER_MINIMUM
report_values() {
  printf '%-34s %9s %9s  %-14s %9s %9s %9s\n' "$1" "$2" "$3" "$4" "$5" "$6" "$(ratio "$2" "$5")"
}
report_footer() {
  echo "(seconds, median and minimum of $1 interleaved rounds; ours/peer = ratio of the medians, below 1: we are faster)"
}
