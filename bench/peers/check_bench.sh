#!/usr/bin/env bash
# quirewell-cli check over the corpus (files per minute) and the cost of one check-one child on a
# one-page file next to the program merely starting.
# usage: bench/peers/check_bench.sh [build dir]
set -euo pipefail
dir="${1:-build/release}"
cli="$dir/apps/quirewell-cli/quirewell-cli"
here="$(cd "$(dirname "$0")/../.." && pwd)"
corpus="$here/../shared/corpus"
ms() { local t0 t1; t0=${EPOCHREALTIME/[.,]/}; "$@" > /dev/null 2>&1 || true; t1=${EPOCHREALTIME/[.,]/}; echo $(((t1 - t0) / 1000)); }
best() {  # best of 5 runs, in ms
  local b="" t
  for _ in 1 2 3 4 5; do t=$(ms "$@"); [[ -z "$b" || $t -lt $b ]] && b=$t; done
  echo "$b"
}
echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
tiny="$here/samples/sample.pdf"
start=$(best "$cli" --version)
one=$(best "$cli" check-one "$tiny")
echo "program start ${start} ms, check-one of the sample ${one} ms"
if [[ -d "$corpus" ]]; then
  n=$(find -L "$corpus" -iname '*.pdf' | wc -l)
  t=$(ms "$cli" check "$corpus")
  echo "check over the corpus: $n files in $t ms, $((n * 60000 / (t > 0 ? t : 1))) files per minute"
fi
