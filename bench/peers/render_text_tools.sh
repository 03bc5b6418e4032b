#!/usr/bin/env bash
# The automation tools page_render and text_extract through `quirewell-cli run --script`, next to
# mutool draw and pdftotext, on a file of 500 pages built from the real files of the corpus.
#   render: page 1 at 150 dpi, cold (right after an edit, so the file is parsed again) and warm
#           (the same page again on the cached parse, ten times);
#   text:   all 500 pages, serial (the process confined to one processor) and with workers.
# Each figure is the median of $RUNS runs minus the run that only opens the file.
# usage: bench/peers/render_text_tools.sh [build dir]
set -euo pipefail
dir="${1:-build/release}"
runs="${RUNS:-5}"
cli="$(cd "$dir" && pwd)/apps/quirewell-cli/quirewell-cli"
here="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d /tmp/qw-render-text-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
set_files=("$here"/../shared/corpus/real/*.pdf)
((${#set_files[@]})) || { echo "no corpus files under $here/../shared/corpus/real" >&2; exit 1; }
args=() pages=0 per=0
for f in "${set_files[@]}"; do per=$((per + $(qpdf --show-npages "$f"))); done
while ((pages < 500)); do args+=("${set_files[@]}"); pages=$((pages + per)); done
qpdf --empty --pages "${args[@]}" -- "$work/all.pdf"
qpdf --empty --pages "$work/all.pdf" 1-500 -- "$work/big.pdf"

steps() {  # steps NAME JSON-STEPS...
  local name="$1"; shift
  (IFS=,; echo "[{\"tool\":\"doc_open\",\"args\":{\"path\":\"big.pdf\"}},$*]") > "$work/$name.json"
}
set_info='{"tool":"doc_set_info","args":{"doc":1,"key":"Title","value":"t"}}'
render='{"tool":"page_render","args":{"doc":1,"page":1,"dpi":150},"out":"p.png"}'
steps open
steps edit "$set_info"
steps cold "$set_info" "$render"
steps warm "$render" "$render" "$render" "$render" "$render" "$render" "$render" "$render" "$render" "$render" "$render"
steps text '{"tool":"text_extract","args":{"doc":1}}'

# Wall time of one run in milliseconds (microsecond clock of bash 5).
run_ms() { local s=${EPOCHREALTIME/./} e; "$@" > /dev/null 2>&1 || true; e=${EPOCHREALTIME/./}; echo $(((e - s) / 1000)); }
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
med() {  # med CMD...: median wall time in ms
  local -a t=()
  for ((r = 0; r < runs; r++)); do t+=("$(run_ms "$@")"); done
  median "${t[@]}"
}
ours() { (cd "$work" && med "$@" "$cli" run --root "$work" --script "$work/$script.json"); }

echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), file: 500 pages, $(stat -c %s "$work/big.pdf") bytes"
script=open; open_ms=$(ours)
script=edit; edit_ms=$(ours)
script=cold; cold_ms=$(ours)
script=warm; warm_ms=$(ours)
script=text; text_ms=$(ours)
script=text; serial_ms=$(ours taskset -c 0)
script=open; open1_ms=$(ours taskset -c 0)
mutool_ms=$(med mutool draw -q -r 150 -o "$work/m.png" "$work/big.pdf" 1)
pdftotext_ms=$(med pdftotext "$work/big.pdf" "$work/t.txt")
pdftotext1_ms=$(med taskset -c 0 pdftotext "$work/big.pdf" "$work/t.txt")
awk -v o="$open_ms" -v e="$edit_ms" -v c="$cold_ms" -v w="$warm_ms" -v m="$mutool_ms" \
    -v t="$text_ms" -v s="$serial_ms" -v o1="$open1_ms" -v p="$pdftotext_ms" -v p1="$pdftotext1_ms" 'BEGIN {
  cold = c - e; warm = (w - o - cold) / 10; if (warm < 0) warm = 0
  printf "page_render 150 dpi cold  ours %6.0f ms  mutool draw %6.0f ms  ratio %.2f\n", cold, m, cold / m
  printf "page_render 150 dpi warm  ours %6.1f ms  mutool draw %6.0f ms  ratio %.2f\n", warm, m, warm / m
  printf "text_extract 500 workers  ours %6.0f ms  pdftotext   %6.0f ms  ratio %.2f\n", t - o, p, (t - o) / p
  printf "text_extract 500 serial   ours %6.0f ms  pdftotext   %6.0f ms  ratio %.2f (pdftotext on one processor)\n", s - o1, p1, (s - o1) / p1
  printf "workers / serial: %.2f\n", (t - o) / (s - o1)
}'
