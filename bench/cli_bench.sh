#!/usr/bin/env bash
# quirewell-cli info, text and render on one large file, next to pdfinfo, pdftotext and mutool
# doing the same jobs; prints the best of several runs and the ratio ours / theirs.
# usage: bench/cli_bench.sh [build dir] [copies of the sample]
set -euo pipefail
dir="${1:-build/release}"
copies="${2:-1000}"
runs="${RUNS:-3}"
cli="$dir/apps/quirewell-cli/quirewell-cli"
here="$(cd "$(dirname "$0")/.." && pwd)"
work="$(mktemp -d /tmp/qw-cli-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# The sample repeated: three pages of text per copy.
big="$work/big.pdf"
args=()
for ((i = 0; i < copies; i++)); do args+=("$here/samples/sample.pdf"); done
qpdf --empty --pages "${args[@]}" -- "$big"
pages="$(pdfinfo "$big" | sed -n 's/^Pages: *//p')"
echo "file: $pages pages, $(stat -c %s "$big") bytes"

# Best wall time in milliseconds of $runs runs of the command.
best_ms() {
  local best=""
  for ((r = 0; r < runs; r++)); do
    local t0 t1 ms
    t0=$(date +%s%N)
    "$@" > /dev/null 2>&1
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
    if [[ -z "$best" || $ms -lt $best ]]; then best=$ms; fi
  done
  echo "$best"
}

compare() {
  local name="$1" ours theirs
  shift
  local -a ours_cmd theirs_cmd
  while [[ "$1" != "--" ]]; do ours_cmd+=("$1"); shift; done
  shift
  theirs_cmd=("$@")
  ours=$(best_ms "${ours_cmd[@]}")
  theirs=$(best_ms "${theirs_cmd[@]}")
  awk -v n="$name" -v a="$ours" -v b="$theirs" -v t="${theirs_cmd[0]##*/}" \
    'BEGIN { printf "%-8s ours %6d ms   %-10s %6d ms   ratio %.2f\n", n, a, t, b, (b > 0 ? a / b : 0) }'
}

compare info "$cli" info "$big" -- pdfinfo "$big"
compare text "$cli" text "$big" -- pdftotext "$big" -
compare render "$cli" render "$big" --dpi 150 --out "$work/ours.pam" -- \
  mutool draw -q -F pam -c rgb -r 150 -o "$work/theirs.pam" "$big" 1
