#!/usr/bin/env bash
# quirewell-cli info, text and render next to pdfinfo, pdftotext and mutool doing the same jobs,
# in one run on two large files built by concatenation: a manual of more than 1,000 pages and a
# file of more than 5,000 pages. Prints the median of several runs and the ratio ours / theirs.
# usage: bench/peers/cli_bench.sh [build dir]
set -euo pipefail
dir="${1:-build/release}"
runs="${RUNS:-5}"
cli="$dir/apps/quirewell-cli/quirewell-cli"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/bench/peers/timing.sh"
work="$(scratch_dir qw-cli-bench)"
trap 'rm -rf "$work"' EXIT

# One set of real files (the corpus when present, else the sample), repeated.
set_files=()
for f in samplefiles__pdflatex-4-pages samplefiles__mistitled_outlines_example samplefiles__google-doc-document \
         samplefiles__pdflatex-image samplefiles__habibi-rotated; do
  p="$here/../shared/corpus/real/$f.pdf"
  [[ -f "$p" ]] && set_files+=("$p")
done
set_files+=("$here/samples/sample.pdf")
build() {  # build OUT MIN_PAGES
  local out="$1" min="$2" args=() pages=0 per
  per=0
  for f in "${set_files[@]}"; do per=$((per + $(qpdf --show-npages "$f"))); done
  while ((pages < min)); do args+=("${set_files[@]}"); pages=$((pages + per)); done
  qpdf --empty --pages "${args[@]}" -- "$out"
}
build "$work/manual.pdf" 1001
build "$work/big.pdf" 5001

echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
for f in manual big; do
  file="$work/$f.pdf"
  echo "$f: $(qpdf --show-npages "$file") pages, $(stat -c %s "$file") bytes"
  compare "info" "$cli" info "$file" -- pdfinfo "$file"
  compare "text" "$cli" text "$file" -- pdftotext "$file" -
  compare "text" "$cli" text "$file" -- mutool draw -q -F txt -o /dev/null "$file"
  compare "render p1" "$cli" render "$file" --dpi 150 --out "$work/ours.pam" -- \
    mutool draw -q -F pam -c rgb -r 150 -o "$work/theirs.pam" "$file" 1
done
# On two processors each command must not be slower than its sequential form (one processor).
if command -v taskset > /dev/null && (($(nproc) >= 2)); then
  file="$work/manual.pdf"
  for job in "info $file" "text $file" "render $file --dpi 150 --out $work/ours.pam"; do
    read -ra words <<< "$job"
    two=() one=()
    for ((r = 0; r < runs; r++)); do
      two+=("$(run_ms taskset -c 0,1 "$cli" "${words[@]}")")
      one+=("$(run_ms taskset -c 0 "$cli" "${words[@]}")")
    done
    awk -v n="${words[0]}" -v a="$(median "${two[@]}")" -v b="$(median "${one[@]}")" \
      'BEGIN { printf "%-14s 2 cpus %8.1f ms   1 cpu %8.1f ms   ratio %.2f\n", n, a, b, (b > 0 ? a / b : 0) }'
  done
fi
# The same pixels: the PAM of mutool has no alpha channel, ours is opaque RGBA.
python3 - "$work/ours.pam" "$work/theirs.pam" <<'EOF'
import sys
def pam(path):
    data = open(path, "rb").read()
    end = data.index(b"ENDHDR\n") + 7
    head = dict(l.split(" ", 1) for l in data[:end].decode().split("\n")[1:-2])
    return int(head["WIDTH"]), int(head["HEIGHT"]), int(head["DEPTH"]), data[end:]
w, h, d, ours = pam(sys.argv[1])
tw, th, td, theirs = pam(sys.argv[2])
same = (w, h) == (tw, th) and all(ours[c::d] == theirs[c::td] for c in range(3))
print(f"render pixels: {w}x{h}, {'identical to' if same else 'DIFFERENT from'} mutool's")
EOF
