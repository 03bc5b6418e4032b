# The steps of scripts/run-benchmarks and scripts/run-sweeps; source it.
# step NAME TOOL... -- COMMAND...: runs COMMAND when every TOOL is installed (else notes the step
# skipped), notes it failed when it exits other than 0, and prints its time.
failed=() skipped=()
step() {
  local name="$1" missing=() t0=$SECONDS
  shift
  while [[ "$1" != "--" ]]; do command -v "$1" > /dev/null || missing+=("$1"); shift; done
  shift
  echo "== $name"
  if ((${#missing[@]})); then
    echo "skipped: ${missing[*]} not installed"
    skipped+=("$name (${missing[*]} not installed)")
    return 0
  fi
  "$@" || failed+=("$name")
  echo "-- $name: $((SECONDS - t0)) s, load: $(cut -d' ' -f1-3 /proc/loadavg)"
}
# The summary; exits 1 when a step failed.
steps_done() {
  local s
  for s in "${skipped[@]}"; do echo "skipped: $s"; done
  for s in "${failed[@]}"; do echo "FAILED: $s"; done
  ((${#failed[@]} == 0))
}
