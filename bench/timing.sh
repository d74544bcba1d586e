# Timing helpers shared by the benchmark scripts (sourced, not run).
#
# Every comparison runs the contestants in turn, round after round (ours,
# peer, ours, peer...), so that a busy or quiet moment of the machine falls
# on both sides alike, and reports the median and the minimum of each side's
# wall time, the median of its processor time (user + system, all threads
# and child processes: a side that runs on several cores shows more
# processor time than wall time), and the ratio of the wall medians as
# ours / peer (below 1: we are faster).
#
# With BENCH_RECORD set to a file, every reported line is also appended to
# it as "script|task|peer|ours med|ours cpu|peer med|peer cpu", then the
# script's own values, such as quality in dB (for bench/figures.sh, which
# gathers several runs of every script).

# cpu_children: CPU_NOW = processor seconds of this shell's finished
# children so far (cutime + cstime of its /proc entry; read by a builtin, so
# that no subshell of its own stands between).
TIMING_TICKS=$(getconf CLK_TCK)
cpu_children() {
  local stat
  read -r stat < "/proc/$$/stat"
  stat=${stat##*) }
  read -r -a stat <<< "$stat"
  # After the name: state is field 3, so cutime (16) and cstime (17) are 13 and 14 here.
  CPU_NOW=$(((stat[13] + stat[14]) * 10000 / TIMING_TICKS))
  CPU_NOW=$(printf '%d.%04d' $((CPU_NOW / 10000)) $((CPU_NOW % 10000)))
}

# interleave ROUNDS COMMAND...: runs the shell commands in turn, ROUNDS
# rounds, their output thrown away; then MEDIAN[i], MINIMUM[i] and CPU[i]
# hold the figures of command i. A run that fails is left out, with a note.
interleave() {
  local rounds=$1 i r t0 t1 c0 c1 status
  shift
  local -a cmds=("$@") times=() cpus=()
  for ((r = 0; r < rounds; r++)); do
    for i in "${!cmds[@]}"; do
      cpu_children
      c0=$CPU_NOW
      t0=$EPOCHREALTIME
      status=0
      eval "${cmds[i]}" > /dev/null 2>&1 || status=$?
      t1=$EPOCHREALTIME
      cpu_children
      c1=$CPU_NOW
      if [ "$status" -ne 0 ]; then
        echo "note: run $((r + 1)) of \"${cmds[i]%% *}\" failed (exit $status), left out"
        continue
      fi
      times[i]+="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }') "
      cpus[i]+="$(awk -v a="$c0" -v b="$c1" 'BEGIN { printf "%.4f", b - a }') "
    done
  done
  summarise times "${#cmds[@]}" cpus
}

# interleave_reported ROUNDS COMMAND...: as interleave, but each command
# prints its own figure (the last line of its output: wall seconds, then
# optionally processor seconds); a run that fails or prints no number is
# left out, with a note.
interleave_reported() {
  local rounds=$1 i r out wall cpu
  shift
  local -a cmds=("$@") times=() cpus=()
  for ((r = 0; r < rounds; r++)); do
    for i in "${!cmds[@]}"; do
      out=$(eval "${cmds[i]}" 2>/dev/null | tail -1) || true
      read -r wall cpu _ <<< "$out" || true
      if ! [[ ${wall:-} =~ ^[0-9.]+$ ]]; then
        echo "note: run $((r + 1)) of \"${cmds[i]}\" gave no figure, left out"
        continue
      fi
      times[i]+="$wall "
      [[ ${cpu:-} =~ ^[0-9.]+$ ]] && cpus[i]+="$cpu "
    done
  done
  summarise times "${#cmds[@]}" cpus
}

# summarise ARRAY N [CPU_ARRAY]: MEDIAN and MINIMUM of the first N entries
# of ARRAY (each a list of seconds), CPU the median of CPU_ARRAY's; "-" where
# a side has no figure.
summarise() {
  local -n samples=$1
  local i
  MEDIAN=() MINIMUM=() CPU=()
  for ((i = 0; i < $2; i++)); do
    read -r "MEDIAN[i]" "MINIMUM[i]" < <(stats ${samples[i]:-})
    CPU[i]=-
  done
  if [ $# -ge 3 ]; then
    local -n cpu_samples=$3
    for ((i = 0; i < $2; i++)); do
      read -r "CPU[i]" _ < <(stats ${cpu_samples[i]:-})
    done
  fi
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

# The table every script prints: one line per task and peer; a script's own
# columns (COLUMN...) follow the ratio.
report_header() {
  printf '%-34s %9s %9s %9s  %-14s %9s %9s %9s %9s' task "ours med" "ours min" "ours cpu" peer "peer med" \
    "peer min" "peer cpu" ours/peer
  if [ $# -gt 0 ]; then printf ' %8s' "$@"; fi
  echo
}
# report TASK OURS_INDEX PEER PEER_INDEX [VALUE...]: a line from MEDIAN,
# MINIMUM and CPU, then the script's own values.
report() {
  report_values "$1" "${MEDIAN[$2]}" "${MINIMUM[$2]}" "${CPU[$2]:--}" "$3" "${MEDIAN[$4]}" "${MINIMUM[$4]}" \
    "${CPU[$4]:--}" "${@:5}"
}
# report_values TASK OURS_MEDIAN OURS_MINIMUM OURS_CPU PEER PEER_MEDIAN PEER_MINIMUM PEER_CPU [VALUE...]
report_values() {
  printf '%-34s %9s %9s %9s  %-14s %9s %9s %9s %9s' "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "$(ratio "$2" "$6")"
  if [ $# -gt 8 ]; then printf ' %8s' "${@:9}"; fi
  echo
  if [ -n "${BENCH_RECORD:-}" ]; then
    echo "$(basename "$0" .sh)|$1|$5|$2|$4|$6|$8$(printf '|%s' "${@:9}")" >> "$BENCH_RECORD"
  fi
}
report_footer() {
  echo "(seconds: wall median and minimum of $1 interleaved rounds, and the median processor time, user +"
  echo " system over all threads and child processes; ours/peer = ratio of the wall medians, below 1: we are faster)"
}
