# Timing helpers shared by the benchmark scripts (sourced, not run).

# best RUNS COMMAND: the best wall time of RUNS runs of a shell command, in
# seconds; its output is thrown away.
best() {
  local runs=$1 b="" i
  shift
  for ((i = 0; i < runs; i++)); do
    local t0 t1
    t0=$(date +%s.%N)
    eval "$1" > /dev/null 2>&1
    t1=$(date +%s.%N)
    b=$(echo "$t1 - $t0" | bc -l | awk -v b="$b" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$b"
}

# ratio A B: A / B with two decimals.
ratio() { echo "$1 / $2" | bc -l | awk '{printf "%.2f", $1}'; }
