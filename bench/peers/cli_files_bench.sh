#!/usr/bin/env bash
# quirewell-cli split and edit next to qpdf doing the same job: split a 1,000-page file into one
# file per page, and rotate page 1 of it (with edit, and through the automation tools). The file joins the corpus's real files (the sample when
# the corpus is absent) until it has 1,000 pages. Prints the median of several runs, taken in
# turns, and the ratio ours / theirs.
# usage: bench/peers/cli_files_bench.sh [build dir]
set -euo pipefail
dir="${1:-build/bench}"
runs="${RUNS:-5}"
cli="$(realpath "$dir/apps/quirewell-cli/quirewell-cli")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/bench/peers/timing.sh"
work="$(scratch_dir qw-files-bench)"
trap 'rm -rf "$work"' EXIT

sources=()
for f in "$here"/../shared/corpus/real/*.pdf; do [[ -f "$f" ]] && sources+=("$f"); done
((${#sources[@]})) || sources=("$here/samples/sample.pdf")
args=()
pages=0
while ((pages < 1000)); do
  for f in "${sources[@]}"; do args+=("$f"); pages=$((pages + $(qpdf --show-npages "$f"))); done
done
qpdf --empty --pages "${args[@]}" -- "$work/joined.pdf"
qpdf --empty --pages "$work/joined.pdf" 1-1000 -- "$work/big.pdf"

# Every run starts with empty output folders.
before_each_run() { rm -rf "$work/ours" "$work/theirs" && mkdir "$work/ours" "$work/theirs"; }

echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "big.pdf: $(qpdf --show-npages "$work/big.pdf") pages, $(stat -c %s "$work/big.pdf") bytes"
compare "split --every 1" "$cli" split "$work/big.pdf" --every 1 --out-dir "$work/ours" -- \
  qpdf --split-pages "$work/big.pdf" "$work/theirs/big-%d.pdf"
compare "edit --rotate" "$cli" edit "$work/big.pdf" --rotate 1:90 --out "$work/ours/r.pdf" -- \
  qpdf "$work/big.pdf" --rotate=+90:1 "$work/theirs/r.pdf"
# The same through the automation tools, as a client would: open, rotate page 1, save.
cat > "$work/rotate.json" <<EOF
[{"tool": "doc_open", "args": {"path": "$work/big.pdf"}},
 {"tool": "page_rotate", "args": {"doc": 1, "pages": [1], "degrees": 90}},
 {"tool": "doc_save", "args": {"doc": 1, "path": "$work/ours/r.pdf"}}]
EOF
compare "run rotate+save" "$cli" run --script "$work/rotate.json" -- \
  qpdf "$work/big.pdf" --rotate=+90:1 "$work/theirs/r.pdf"
# The same results: as many parts, and page 1 turned.
before_each_run
"$cli" split "$work/big.pdf" --every 1 --out-dir "$work/ours" > /dev/null
qpdf --split-pages "$work/big.pdf" "$work/theirs/big-%d.pdf"
echo "parts: ours $(ls "$work/ours" | wc -l), qpdf $(ls "$work/theirs" | wc -l)"
"$cli" edit "$work/big.pdf" --rotate 1:90 --out "$work/ours/r.pdf"
pdfinfo -f 1 -l 1 "$work/ours/r.pdf" | grep -E '^Page +1 rot'
