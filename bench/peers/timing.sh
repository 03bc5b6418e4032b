# Timing helpers shared by the benchmark scripts; source it after setting $runs.
# compare NAME OURS... -- THEIRS... prints both medians and the ratio; a function before_each_run,
# when defined, runs before every pair of runs.
# Wall time of one run of the command, in milliseconds to a tenth. The clock is read by the shell
# itself: a `date` process on each side of the run added about 2 ms to every run.
run_ms() {
  local t0 t1
  t0=${EPOCHREALTIME/[.,]/}
  "$@" > /dev/null 2>&1 || true
  t1=${EPOCHREALTIME/[.,]/}
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.1f\n", d / 1e3 }'
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.1f\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

# Ours and theirs take turns, so a change in the machine's load falls on both; medians of $runs runs.
compare() {
  local name="$1" ours theirs
  shift
  local -a ours_cmd theirs_cmd ours_ms=() theirs_ms=()
  while [[ "$1" != "--" ]]; do ours_cmd+=("$1"); shift; done
  shift
  theirs_cmd=("$@")
  for ((r = 0; r < runs; r++)); do
    if declare -F before_each_run > /dev/null; then before_each_run; fi
    ours_ms+=("$(run_ms "${ours_cmd[@]}")")
    theirs_ms+=("$(run_ms "${theirs_cmd[@]}")")
  done
  ours=$(median "${ours_ms[@]}")
  theirs=$(median "${theirs_ms[@]}")
  local peer="${theirs_cmd[0]##*/}"
  [[ "${theirs_cmd[1]:-}" == draw ]] && peer="$peer draw"
  awk -v n="$name" -v a="$ours" -v b="$theirs" -v t="$peer" \
    'BEGIN { printf "%-14s ours %8.1f ms   %-12s %8.1f ms   ratio %.2f\n", n, a, t, b, (b > 0 ? a / b : 0) }'
}

# A scratch folder, memory-backed when possible, so writing files measures the programs, not the disk.
scratch_dir() {
  local root=/tmp
  [[ -d /dev/shm && -w /dev/shm ]] && root=/dev/shm
  mktemp -d "$root/$1.XXXXXX"
}
