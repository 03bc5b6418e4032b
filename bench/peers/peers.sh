#!/usr/bin/env bash
# Every document operation of quirewell-cli next to the program a user would run instead, on large
# real manuals: the PDF manuals found on this machine (and the corpus's real files), joined by qpdf
# into a manual of 500 pages or more and one of 200 or more, a 1,000-page manual stored with object
# streams and a 5,000-page join. Ours and the peer run in turns, best of $RUNS each; one table:
# operation, file, ours, peer, ratio, and the peak memory of both.
# usage: bench/peers/peers.sh [build dir]   (RUNS=3, ONLY=regex of operations to run, FILES=folder to keep
# the test files in and reuse). Also: two copies of a 2,000-page join combined, against mutool merge,
# and page text of the longest manual found, with peak memory, on every processor and on two; and
# the desktop beside zathura (bench/peers/ui_peers.py) when Xvfb, xdotool and zathura are here.
# First a sweep no one picks the files of: text, combine two copies, info and open + doc_info over
# every PDF of 150 pages or more in the documentation packages $PACKAGES names, and over a
# 2,000-page join written with object streams and one without, on every processor and under
# taskset -c 0,1; each row's median ratio and its worst file, and for text the fewest processors
# any file of 1,000 pages or more kept busy. QUICK=1 sweeps every fourth file
# and the joins, once each; SWEEP=regex keeps the files whose names match. A file both programs
# do in under 100 ms is timed again in SHORT_RUNS turns (11) without /usr/bin/time. TWO=N,M runs the
# two-processor rows on those two processors instead of 0 and 1.
set -euo pipefail
dir="${1:-build/release}"
runs="${RUNS:-3}"
short_runs="${SHORT_RUNS:-11}"
only="${ONLY:-.}"
two="${TWO:-0,1}"
cli="$(realpath "$dir/apps/quirewell-cli/quirewell-cli")"
here="$(cd "$(dirname "$0")/../.." && pwd)"
source "$here/bench/peers/timing.sh"
for tool in qpdf fix-qdf pdfinfo pdftotext mutool xmllint python3 taskset; do
  command -v "$tool" > /dev/null || { echo "peers.sh: $tool is not installed" >&2; exit 1; }
done
work="$(scratch_dir qw-peers)"
trap 'rm -rf "$work"' EXIT
# FILES=DIR keeps the test files there and reuses them on the next run.
files="${FILES:-$work}"
mkdir -p "$files"
A="$files/a.pdf" B="$files/b.pdf" M="$files/manual.pdf" BIG="$files/big.pdf" OLDER="$files/older.pdf"
FEW="$files/few-links.pdf" FEWBIG="$files/few-big.pdf"
J2K="$files/join2k.pdf" J2KB="$files/join2k-b.pdf" LONG="$files/longest.pdf"

pages_of() { qpdf --show-npages "$1"; }
# without_annots IN OUT: IN with its pages' /Annots taken out, through its QDF form, stored with
# object streams again.
without_annots() {
  qpdf --qdf --object-streams=disable "$1" "$work/few.qdf"
  python3 - "$work/few.qdf" <<'PY'
import re, sys
path = sys.argv[1]
data = open(path, "rb").read()
data = re.sub(rb"/Annots\s*(\[[^\]]*\]|\d+\s+\d+\s+R)", b"", data)
open(path, "wb").write(data)
PY
  fix-qdf "$work/few.qdf" > "$work/few-fixed.qdf"
  qpdf "$work/few-fixed.qdf" --object-streams=generate "$2"
  rm -f "$work/few.qdf" "$work/few-fixed.qdf"
}
build_files() {
  mkdir -p "$work/src"

  # ---- the files ----
  # Real manuals: PDF documentation on this machine, then the corpus's real files, largest first.
  n=0
  while IFS= read -r -d '' f; do
    out="$work/src/m$((n++)).pdf"
    case "$f" in *.gz) zcat "$f" > "$out" 2> /dev/null || rm -f "$out" ;; *) cp "$f" "$out" ;; esac
    [[ -f "$out" ]] && qpdf --check "$out" > /dev/null 2>&1 || rm -f "$out"
  done < <(find /usr/share/doc "$here/../shared/corpus/real" \( -name '*.pdf' -o -name '*.pdf.gz' \) -size +20k -print0 2> /dev/null)
  mapfile -t manuals < <(for f in "$work"/src/*.pdf; do [[ -f "$f" ]] && echo "$(qpdf --show-npages "$f" 2> /dev/null || echo 0) $f"; done | sort -rn | awk '$1 > 0 { print $2 }')
  ((${#manuals[@]})) || manuals=("$here/samples/sample.pdf")
  # join OUT MIN_PAGES [OFFSET]: manuals from OFFSET on, round and round, until MIN_PAGES; then cut to it.
  join() {
    local out="$1" min="$2" i="${3:-0}" args=() pages=0 k=0 copy
    while ((pages < min)); do
      copy="$work/src/copy$((k++)).pdf"  # a copy per use, so qpdf copies its pages again
      cp "${manuals[i % ${#manuals[@]}]}" "$copy"
      args+=("$copy")
      pages=$((pages + $(pages_of "$copy")))
      i=$((i + 1))
    done
    # The first file's catalog is kept: its names, outline and links stay as a manual has them.
    qpdf "${args[0]}" --pages "${args[@]}" -- --object-streams=generate "$work/joined.pdf"
    qpdf "$work/joined.pdf" --pages "$work/joined.pdf" "1-$min" -- --object-streams=generate "$out"
    rm -f "$work"/src/copy*.pdf "$work/joined.pdf"
  }
  join "$A" 500 0
  join "$B" 200 1
  join "$M" 1000 0
  cp "$M" "$work/m1.pdf"
  for k in 2 3 4 5; do cp "$M" "$work/m$k.pdf"; done
  qpdf "$work/m1.pdf" --pages "$work"/m{1,2,3,4,5}.pdf -- --object-streams=generate "$BIG"
  rm -f "$work"/m[1-5].pdf
  # The manual's other version for comparing: page 500 gone, page 10 replaced by page 11.
  qpdf --empty --pages "$M" 1-9,11,11-499,501-1000 -- "$OLDER"
  # The manual and the join without their links and comments: the pages' /Annots taken out of
  # their QDF form.
  without_annots "$M" "$FEW"
  without_annots "$BIG" "$FEWBIG"
  # A 2,000-page join and a copy of it, for combining; the longest manual as it came, for page text.
  join "$J2K" 2000 0
  cp "$J2K" "$J2KB"
  cp "${manuals[0]}" "$LONG"
}
# A quick sweep needs none of them.
[[ -n "${QUICK:-}${SWEEP:-}" ]] || for f in "$A" "$B" "$M" "$BIG" "$OLDER" "$FEW" "$FEWBIG" "$J2K" "$J2KB" "$LONG"; do
  [[ -s "$f" ]] || { build_files; break; }
done

# ---- timing ----
# measure CMD...: the wall time (ms) and peak memory (KB) of one run.
# A third field: processors used, user + system time over wall time. The shell reads the clock
# itself, so no process but the measured one and /usr/bin/time is started.
measure() {
  local t0 t1 ms kb cpu
  t0=${EPOCHREALTIME/[.,]/}
  /usr/bin/time -f '%M %U %S' -o "$work/rss" "$@" > /dev/null 2> "$work/err" || echo "failed: $*: $(tail -1 "$work/err")" >&2
  t1=${EPOCHREALTIME/[.,]/}
  read -r kb cpu <<< "$(tail -1 "$work/rss" | awk '{ print $1, $2 + $3 }')"
  awk -v d=$((t1 - t0)) -v kb="$kb" -v cpu="$cpu" 'BEGIN { printf "%.1f %d %.2f\n", d / 1e3, kb, (d > 0 ? cpu * 1e6 / d : 0) }'
}
best() { printf '%s\n' "$@" | sort -g | head -1; }
# row NAME FILE OURS... -- PEER...; before_each_run (when defined) runs before each pair.
row() {
  local name="$1" file="$2" ours_ms=() peer_ms=() ours_kb=0 peer_kb=0 m
  shift 2
  [[ "$name" =~ $only ]] || return 0
  local -a ours_cmd peer_cmd
  while [[ "$1" != "--" ]]; do ours_cmd+=("$1"); shift; done
  shift
  peer_cmd=("$@")
  for ((r = 0; r < runs; r++)); do
    if declare -F before_each_run > /dev/null; then before_each_run; fi
    read -r m kb _ <<< "$(measure "${ours_cmd[@]}")"
    ours_ms+=("$m"); ((kb > ours_kb)) && ours_kb=$kb
    read -r m kb _ <<< "$(measure "${peer_cmd[@]}")"
    peer_ms+=("$m"); ((kb > peer_kb)) && peer_kb=$kb
  done
  local peer="${peer_cmd[0]##*/}"
  [[ "$peer" == bash ]] && peer="${peer_cmd[2]%% *}"
  [[ "${peer_cmd[1]:-}" == draw || "${peer_cmd[1]:-}" == info || "${peer_cmd[1]:-}" == merge ]] && peer="$peer ${peer_cmd[1]}"
  [[ "$peer" == taskset ]] && peer="${peer_cmd[3]##*/} on ${peer_cmd[2]}"
  awk -v n="$name" -v f="$file" -v a="$(best "${ours_ms[@]}")" -v b="$(best "${peer_ms[@]}")" -v ka="$ours_kb" \
    -v kb="$peer_kb" -v p="$peer" \
    'BEGIN { printf "%-26s %-12s %10.1f %10.1f %7.2f %9.1f %9.1f %7.2f  %s\n", n, f, a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024, (kb > 0 ? ka / kb : 0), p }'
}
# A script of automation tools for `run`: open FILE, then the given tool calls on document 1.
script() {
  local out="$work/$1.json" file="$2"
  shift 2
  { printf '[{"tool": "doc_open", "args": {"path": "%s"}}' "$file"
    for call in "$@"; do printf ',\n %s' "$call"; done
    printf ']\n'; } > "$out"
  echo "$out"
}

# ---- the sweep ----
packages="${PACKAGES:-texlive-latex-base-doc texlive-latex-recommended-doc texlive-science-doc texlive-pictures-doc}"
sweep_dir="$files/sweep"
if [[ ! -s "$sweep_dir/list" ]]; then
  rm -rf "$sweep_dir" && mkdir -p "$sweep_dir"
  for p in $packages; do
    dpkg -L "$p" > /dev/null 2>&1 || { echo "peers.sh: $p is not installed (scripts/install-deps manuals)" >&2; exit 1; }
  done
  : > "$sweep_dir/all"
  while IFS= read -r f; do
    name="$(basename "${f%.gz}" .pdf)"
    out="$sweep_dir/$name.pdf"
    [[ -e "$out" ]] && out="$sweep_dir/$name-$RANDOM.pdf"
    case "$f" in *.gz) zcat "$f" > "$out" 2> /dev/null || rm -f "$out" ;; *) cp "$f" "$out" ;; esac
    [[ -f "$out" ]] || continue
    n=$(qpdf --show-npages "$out" 2> /dev/null || echo 0)
    if ((n >= 150)); then echo "$n $out" >> "$sweep_dir/all"; else rm -f "$out"; fi
  done < <(for p in $packages; do dpkg -L "$p"; done | grep -E '\.pdf(\.gz)?$' | sort -u)
  sort -rn "$sweep_dir/all" | awk '{ print $2 }' > "$sweep_dir/manuals"
  # Joins of 2,000 pages from the largest manuals, written with object streams and without.
  mapfile -t sources < <(head -8 "$sweep_dir/manuals")
  args=() pages=0 k=0
  while ((pages < 2000)); do
    f="${sources[k % ${#sources[@]}]}"
    cp "$f" "$sweep_dir/copy$k.pdf"
    args+=("$sweep_dir/copy$k.pdf")
    pages=$((pages + $(pages_of "$f")))
    k=$((k + 1))
  done
  qpdf --empty --pages "${args[@]}" -- "$sweep_dir/joined.pdf"
  qpdf --empty --pages "$sweep_dir/joined.pdf" 1-2000 -- --object-streams=generate "$sweep_dir/join-objstm.pdf"
  qpdf --empty --pages "$sweep_dir/joined.pdf" 1-2000 -- "$sweep_dir/join-classic.pdf"
  rm -f "$sweep_dir"/copy*.pdf "$sweep_dir/joined.pdf"
  { cat "$sweep_dir/manuals"; echo "$sweep_dir/join-objstm.pdf"; echo "$sweep_dir/join-classic.pdf"; } > "$sweep_dir/list"
fi
mapfile -t sweep < "$sweep_dir/list"
if [[ -n "${QUICK:-}" ]]; then
  mapfile -t sweep < <(awk 'NR % 4 == 1 || /\/join-/' "$sweep_dir/list")
  runs="${RUNS:-1}" short_runs="$runs"
fi
[[ -n "${SWEEP:-}" ]] && mapfile -t sweep < <(printf '%s\n' "${sweep[@]}" | grep -E "$SWEEP")

# sweep_row NAME PREFIX: the row over every sweep file, ours and the peer in turns, best of $runs
# each; PREFIX (taskset -c $two or nothing) goes before both. One line a file, then the median and
# the worst file of the time and memory ratios.
sweep_row() {
  local name="$1" f base m kb cpu ours peer okb pkb ocpu r
  shift
  local -a prefix=("$@")
  [[ "$name" =~ $only ]] || return 0
  : > "$work/sweep_rows"
  for f in "${sweep[@]}"; do
    base="$(basename "$f" .pdf)"
    local -a ours_cmd peer_cmd
    case "$name" in
      text) ours_cmd=("$cli" text "$f") peer_cmd=(pdftotext "$f" -) ;;
      combine) cp "$f" "$work/second.pdf"
        ours_cmd=("$cli" combine "$f" "$work/second.pdf" --out "$work/ours.pdf")
        peer_cmd=(mutool merge -o "$work/peer.pdf" "$f" "$work/second.pdf") ;;
      info) ours_cmd=("$cli" info "$f") peer_cmd=(mutool info "$f") ;;
      "open + doc_info") ours_cmd=("$cli" run --script "$(script sweep_info "$f" '{"tool": "doc_info", "args": {"doc": 1}}')")
        peer_cmd=(mutool info "$f") ;;
    esac
    ours="" peer="" okb=0 pkb=0 ocpu=0
    for ((r = 0; r < runs; r++)); do
      read -r m kb cpu <<< "$(measure "${prefix[@]}" "${ours_cmd[@]}")"
      if [[ -z "$ours" ]] || awk -v a="$m" -v b="$ours" 'BEGIN { exit !(a < b) }'; then ours=$m ocpu=$cpu; fi
      ((kb > okb)) && okb=$kb
      read -r m kb cpu <<< "$(measure "${prefix[@]}" "${peer_cmd[@]}")"
      if [[ -z "$peer" ]] || awk -v a="$m" -v b="$peer" 'BEGIN { exit !(a < b) }'; then peer=$m; fi
      ((kb > pkb)) && pkb=$kb
    done
    # A run of a few milliseconds is mostly the machine's noise and the start of /usr/bin/time
    # itself (2-4 ms on a virtual machine, on both sides): such files are timed again in turns of
    # their own without it, and their best time is taken from those.
    if ((short_runs > runs)) && awk -v a="$ours" -v b="$peer" 'BEGIN { exit !(a < 100 && b < 100) }'; then
      local o p
      for ((r = 0; r < short_runs; r++)); do
        o=$(run_ms "${prefix[@]}" "${ours_cmd[@]}")
        p=$(run_ms "${prefix[@]}" "${peer_cmd[@]}")
        if ((r == 0)) || awk -v a="$o" -v b="$ours" 'BEGIN { exit !(a < b) }'; then ours=$o; fi
        if ((r == 0)) || awk -v a="$p" -v b="$peer" 'BEGIN { exit !(a < b) }'; then peer=$p; fi
      done
    fi
    [[ "$name" == combine ]] && rm -f "$work/second.pdf" "$work/ours.pdf" "$work/peer.pdf"
    awk -v n="$name${prefix[*]:+, 2 proc}" -v f="$base" -v p="$(pages_of "$f")" -v a="$ours" -v b="$peer" \
      -v ka="$okb" -v kb="$pkb" -v c="$ocpu" \
      'BEGIN { printf "%-26s %-22s %5d %9.1f %9.1f %6.2f %7.1f %7.1f %6.2f %5.1f\n", n, f, p, a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024, (kb > 0 ? ka / kb : 0), c }' |
      tee -a "$work/sweep_rows"
  done
  [[ -s "$work/sweep_rows" ]] || return 0
  # Counted from the end, as the row's name has one or more words: the time ratio, the memory
  # ratio and the file.
  local t_med m_med t_worst m_worst
  t_med=$(awk '{ print $(NF - 4) }' "$work/sweep_rows" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
  m_med=$(awk '{ print $(NF - 1) }' "$work/sweep_rows" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
  t_worst=$(awk '{ print $(NF - 4), $(NF - 8) }' "$work/sweep_rows" | sort -g | tail -1)
  m_worst=$(awk '{ print $(NF - 1), $(NF - 8) }' "$work/sweep_rows" | sort -g | tail -1)
  printf '  %d files: time ratio median %.2f, worst %s %s; memory ratio median %.2f, worst %s %s\n' \
    "$(wc -l < "$work/sweep_rows")" "$t_med" "${t_worst#* }" "${t_worst%% *}" "$m_med" "${m_worst#* }" "${m_worst%% *}"
  # Page text of a long manual should keep many processors busy: the fewest any file of 1,000
  # pages or more used (user + system time over wall time).
  if [[ "$name" == text ]]; then
    awk '$(NF - 7) >= 1000 { print $NF, $(NF - 8) }' "$work/sweep_rows" | sort -g | head -1 |
      awk '{ printf "  fewest processors on 1,000 pages or more: %s, %s\n", $1, $2 }'
  fi
}

echo "processors: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "sweep: ${#sweep[@]} files of $packages and two 2,000-page joins; best of $runs"
printf '%-26s %-22s %5s %9s %9s %6s %7s %7s %6s %5s\n' operation file pages "ours ms" "peer ms" ratio "ours MB" "peer MB" "MB rat" procs
for r in text combine info "open + doc_info"; do
  [[ "$r" =~ $only ]] || continue
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  sweep_row "$r"
  echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
  sweep_row "$r" taskset -c "$two"
done
[[ -n "${QUICK:-}${SWEEP:-}" ]] && exit 0
for f in a b manual big older join2k longest; do echo "$f.pdf: $(pages_of "$files/$f.pdf") pages, $(stat -c %s "$files/$f.pdf") bytes"; done
printf '%-26s %-12s %10s %10s %7s %9s %9s %7s  %s\n' operation file "ours ms" "peer ms" ratio "ours MB" "peer MB" "MB ratio" peer
before_each_run() { rm -rf "$work/ours" "$work/peer" && mkdir "$work/ours" "$work/peer"; }

# Combining, splitting, extracting and rotating, against qpdf.
row "combine" "a+b" "$cli" combine "$A" "$B" --out "$work/ours/c.pdf" -- qpdf --empty --pages "$A" "$B" -- "$work/peer/c.pdf"
row "combine 2 x join2k" join2k "$cli" combine "$J2K" "$J2KB" --out "$work/ours/c.pdf" -- \
  mutool merge -o "$work/peer/c.pdf" "$J2K" "$J2KB"
row "combine 2 x join2k, 2 proc" join2k taskset -c "$two" "$cli" combine "$J2K" "$J2KB" --out "$work/ours/c.pdf" -- \
  taskset -c "$two" mutool merge -o "$work/peer/c.pdf" "$J2K" "$J2KB"
row "split --every 1" manual "$cli" split "$M" --every 1 --out-dir "$work/ours" -- \
  qpdf --split-pages "$M" "$work/peer/p-%d.pdf"
row "split --every 100" manual "$cli" split "$M" --every 100 --out-dir "$work/ours" -- \
  qpdf --split-pages=100 "$M" "$work/peer/p-%d.pdf"
row "extract 100 pages" manual "$cli" extract "$M" --pages "$(seq -s, 401 500)" --out "$work/ours/e.pdf" -- \
  qpdf --empty --pages "$M" 401-500 -- "$work/peer/e.pdf"
row "edit --rotate" manual "$cli" edit "$M" --rotate 1:90 --out "$work/ours/r.pdf" -- \
  qpdf "$M" --rotate=+90:1 "$work/peer/r.pdf"
row "edit --rotate" big "$cli" edit "$BIG" --rotate 1:90 --out "$work/ours/r.pdf" -- \
  qpdf "$BIG" --rotate=+90:1 "$work/peer/r.pdf"
unset -f before_each_run

# Opening and reporting, against mutool info (which walks every page too) and pdfinfo; few-links is
# the manual without its links and comments, few-big the join without them.
for f in manual big few-links few-big; do
  file="$files/$f.pdf"
  row "info" "$f" "$cli" info "$file" -- mutool info "$file"
  row "info" "$f" "$cli" info "$file" -- pdfinfo "$file"
  s=$(script open_$f "$file" '{"tool": "doc_info", "args": {"doc": 1}}')
  row "open + doc_info" "$f" "$cli" run --script "$s" -- mutool info "$file"
  row "open + doc_info" "$f" "$cli" run --script "$s" -- pdfinfo "$file"
done
# The report of the longest manual, against mutool info, on every processor and on two.
s=$(script open_longest "$LONG" '{"tool": "doc_info", "args": {"doc": 1}}')
row "info" longest "$cli" info "$LONG" -- mutool info "$LONG"
row "info, 2 proc" longest taskset -c "$two" "$cli" info "$LONG" -- taskset -c "$two" mutool info "$LONG"
row "open + doc_info" longest "$cli" run --script "$s" -- mutool info "$LONG"
row "open + doc_info, 2 proc" longest taskset -c "$two" "$cli" run --script "$s" -- taskset -c "$two" mutool info "$LONG"

# Text work over the whole manual, against pdftotext of the same pages; the longest manual also on
# two processors, where the peak memory should be no more than pdftotext's either.
row "text" manual "$cli" text "$M" -- pdftotext "$M" -
row "text" longest "$cli" text "$LONG" -- pdftotext "$LONG" -
row "text, 2 proc" longest taskset -c "$two" "$cli" text "$LONG" -- taskset -c "$two" pdftotext "$LONG" -
s=$(script find "$M" '{"tool": "text_find", "args": {"doc": 1, "query": "memory", "limit": 100000}}')
row "text_find" manual "$cli" run --script "$s" -- pdftotext "$M" -
# On the manual without its links: in the manual itself every address is a link already, and the
# tool reports an error instead of linking.
s=$(script urls "$FEW" '{"tool": "links_from_urls", "args": {"doc": 1}}')
row "links_from_urls" few-links "$cli" run --script "$s" -- pdftotext "$FEW" -
s=$(script redact_text "$M" '{"tool": "redact_mark", "args": {"doc": 1, "find": "memory"}}')
row "redact_mark find" manual "$cli" run --script "$s" -- pdftotext "$M" -
s=$(script redact_pattern "$M" '{"tool": "redact_mark", "args": {"doc": 1, "pattern": "email"}}')
row "redact_mark pattern" manual "$cli" run --script "$s" -- pdftotext "$M" -
s=$(script export_text "$M" "{\"tool\": \"doc_export_text\", \"args\": {\"doc\": 1, \"path\": \"$work/ours/t.txt\"}}")
row "doc_export_text" manual "$cli" run --script "$s" -- pdftotext "$M" "$work/peer/t.txt"
cat > "$work/compare.json" << EOF
[{"tool": "doc_open", "args": {"path": "$M"}}, {"tool": "doc_open", "args": {"path": "$OLDER"}},
 {"tool": "doc_compare", "args": {"doc": 1, "other": 2}}]
EOF
row "doc_compare (words)" manual "$cli" run --script "$work/compare.json" -- \
  bash -c "pdftotext '$M' - && pdftotext '$OLDER' -"

# Page images at 72 dpi, against mutool draw.
before_each_run() { rm -rf "$work/ours" "$work/peer" && mkdir "$work/ours" "$work/peer"; }
s=$(script png "$A" "{\"tool\": \"doc_export_images\", \"args\": {\"doc\": 1, \"folder\": \"$work/ours\", \"format\": \"png\", \"dpi\": 72}}")
row "doc_export_images png 72" a "$cli" run --script "$s" -- mutool draw -q -r 72 -o "$work/peer/p%d.png" "$A"
unset -f before_each_run

# Form data: XFDF import against xmllint only parsing the same file; field detection and one-batch
# fill at two sizes, where the larger should take about twice the time of the smaller.
python3 - "$files" "$here/bench/peers" << 'PY'
import os, sys
sys.path.insert(0, sys.argv[2])
from forms_bench import form_pdf
files = sys.argv[1]
def write(name, data):
    path = os.path.join(files, name)
    if not os.path.exists(path):
        with open(path, "wb" if isinstance(data, bytes) else "w") as f:
            f.write(data)
# A form of 2,000 text fields on 40 pages, and an XFDF file of 10,000 comments on its pages and a
# value for every field.
write("form2000.pdf", form_pdf(2000))
x = ['<?xml version="1.0" encoding="UTF-8"?>\n<xfdf xmlns="http://ns.adobe.com/xfdf/" xml:space="preserve">\n<annots>\n']
for i in range(10000):
    x.append(f'<square page="{i % 40}" rect="{10 + i % 50},{10 + i % 70},{60 + i % 50},{50 + i % 70}" name="c{i}" '
             f'title="Reviewer" flags="print" color="#FF0000" width="1"><contents>Comment {i}</contents>'
             f'<popup page="{i % 40}" rect="300,300,500,400" open="no"/></square>\n')
x.append("</annots>\n<fields>\n")
x += [f'<field name="f{i}"><value>Value {i}</value></field>\n' for i in range(2000)]
x.append('</fields>\n<f href="form2000.pdf"/>\n</xfdf>\n')
write("import.xfdf", "".join(x))
for n in (500, 1000):
    write(f"form{n}.pdf", form_pdf(n))
# Flat forms for field detection: 15 candidates a page (ten labelled rules, a box, four check boxes).
def flat(pages):
    content = ""
    for row in range(10):
        y = 700 - row * 40
        content += f"BT /F1 11 Tf 72 {y} Td (Label {row}:) Tj ET 150 {y - 2} m 540 {y - 2} l S\n"
    content += "72 150 468 80 re S\n"
    for box in range(4):
        content += f"{72 + box * 120} 100 10 10 re S BT /F1 11 Tf {86 + box * 120} 101 Td (Option {box}) Tj ET\n"
    objs = ["<< /Type /Catalog /Pages 2 0 R >>",
            f"<< /Type /Pages /Kids [{' '.join(f'{5 + p} 0 R' for p in range(pages))}] /Count {pages} >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            f"<< /Length {len(content)} >>\nstream\n{content}\nendstream"]
    objs += ["<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
             "/Resources << /Font << /F1 3 0 R >> >> >>"] * pages
    out, offsets = "%PDF-1.7\n", []
    for i, body in enumerate(objs):
        offsets.append(len(out))
        out += f"{i + 1} 0 obj\n{body}\nendobj\n"
    xref = len(out)
    out += f"xref\n0 {len(objs) + 1}\n0000000000 65535 f \n" + "".join(f"{o:010} 00000 n \n" for o in offsets)
    return out + f"trailer\n<< /Size {len(objs) + 1} /Root 1 0 R >>\nstartxref\n{xref}\n%%EOF\n"
write("flat67.pdf", flat(67))
write("flat134.pdf", flat(134))
PY
s=$(script import "$files/form2000.pdf" "{\"tool\": \"doc_import_data\", \"args\": {\"doc\": 1, \"path\": \"$files/import.xfdf\"}}")
row "XFDF import" form2000 "$cli" run --script "$s" -- xmllint --noout "$files/import.xfdf"

# grow NAME SMALL LARGE OPEN_SMALL FULL_SMALL OPEN_LARGE FULL_LARGE: the operation's own time (best
# run with it less best run only opening) at the larger size, against the same at the smaller.
grow() {
  local name="$1" small="$2" large="$3" k m kb
  shift 3
  [[ "$name" =~ $only ]] || return 0
  local -a scripts=("$@") ms0=() ms1=() ms2=() ms3=() peak=(0 0 0 0)
  for ((r = 0; r < runs; r++)); do
    for k in 0 1 2 3; do
      read -r m kb _ <<< "$(measure "$cli" run --script "${scripts[k]}")"
      eval "ms$k+=(\"$m\")"
      ((kb > peak[k])) && peak[k]=$kb
    done
  done
  awk -v n="$name" -v s="$small" -v l="$large" -v o0="$(best "${ms0[@]}")" -v f0="$(best "${ms1[@]}")" \
    -v o1="$(best "${ms2[@]}")" -v f1="$(best "${ms3[@]}")" -v ka="${peak[3]}" -v kb="${peak[1]}" \
    'BEGIN { a = f1 - o1; b = f0 - o0; printf "%-26s %-12s %10.1f %10.1f %7.2f %9.1f %9.1f %7.2f  ours at %s\n", n, l, a, b, (b > 0 ? a / b : 0), ka / 1024, kb / 1024, (kb > 0 ? ka / kb : 0), s }'
}
fill_script() {  # fill_script NAME FILE N: open a form_pdf form and fill its first N fields in one call
  local i values="" sep=""
  for ((i = 0; i < $3; i++)); do values+="$sep\"f$i\": \"new $i\""; sep=", "; done
  script "$1" "$2" "{\"tool\": \"form_fill\", \"args\": {\"doc\": 1, \"values\": {$values}}}"
}
detect='{"tool": "form_detect_fields", "args": {"doc": 1, "add": false}}'
grow "form_detect_fields" "1005 boxes" "2010 boxes" "$(script d0 "$files/flat67.pdf")" \
  "$(script d1 "$files/flat67.pdf" "$detect")" "$(script d2 "$files/flat134.pdf")" "$(script d3 "$files/flat134.pdf" "$detect")"
grow "form_fill one batch" "500 fields" "1000 fields" "$(script f0 "$files/form500.pdf")" \
  "$(fill_script f1 "$files/form500.pdf" 500)" "$(script f2 "$files/form1000.pdf")" "$(fill_script f3 "$files/form1000.pdf" 1000)"

# The desktop beside zathura, with real windows under Xvfb: first page, resident memory, frame
# times; on every processor and on two.
if [[ "desktop" =~ $only && -x "$dir/apps/quirewell/quirewell" ]] && command -v xvfb-run xdotool zathura > /dev/null; then
  desktop=("$here/bench/peers/ui_peers.py" "$(realpath "$dir/apps/quirewell/quirewell")" "$cli")
  echo
  echo "desktop, $(nproc) processors:"
  RUNS="$runs" python3 "${desktop[@]}" | grep -v '^{'
  echo
  echo "desktop, taskset -c "$two":"
  RUNS="$runs" taskset -c "$two" python3 "${desktop[@]}" | grep -v '^{'
fi

# The outputs: right page counts, clean structure and the same text as their source pages.
echo
echo "checks:"
rm -rf "$work/ours" && mkdir "$work/ours"
"$cli" combine "$A" "$B" --out "$work/ours/c.pdf" > /dev/null
"$cli" extract "$M" --pages "$(seq -s, 401 500)" --out "$work/ours/e.pdf" > /dev/null
"$cli" edit "$M" --rotate 1:90 --out "$work/ours/r.pdf" > /dev/null
# pdftotext reads a turned page in another order, so the turned page is compared with qpdf's turn.
qpdf "$M" --rotate=+90:1 "$work/ours/r-peer.pdf"
mkdir "$work/ours/split" && "$cli" split "$M" --every 100 --out-dir "$work/ours/split" > /dev/null
same_text() {  # same_text OUT OUT_PAGE SOURCE SOURCE_PAGE
  cmp -s <(pdftotext -f "$2" -l "$2" "$1" - 2> /dev/null) <(pdftotext -f "$4" -l "$4" "$3" - 2> /dev/null)
}
# check FILE PAGES SOURCE FIRST_SOURCE_PAGE [SECOND_SOURCE]: pages past the first source's come
# from the second, from its first page on.
check() {
  local ok=yes n
  qpdf --check "$1" > /dev/null 2>&1 || ok="qpdf --check fails"
  [[ "$(pages_of "$1")" == "$2" ]] || ok="$(pages_of "$1") pages, not $2"
  n=$(pages_of "$3")
  for p in 1 $(($2 / 2)) "$2"; do
    if [[ -n "${5:-}" ]] && ((p > n)); then
      same_text "$1" "$p" "$5" $((p - n)) || ok="page $p text differs"
    else
      same_text "$1" "$p" "$3" $(($4 + p - 1)) || ok="page $p text differs"
    fi
  done
  echo "  ${1##*/}: $ok"
}
check "$work/ours/c.pdf" $(($(pages_of "$A") + $(pages_of "$B"))) "$A" 1 "$B"
"$cli" combine "$J2K" "$J2KB" --out "$work/ours/j.pdf" > /dev/null
mutool merge -o "$work/ours/j-peer.pdf" "$J2K" "$J2KB" > /dev/null 2>&1
check "$work/ours/j.pdf" 4000 "$J2K" 1 "$J2KB"
echo "  j.pdf: $(stat -c %s "$work/ours/j.pdf") bytes, mutool merge's $(stat -c %s "$work/ours/j-peer.pdf")"
check "$work/ours/e.pdf" 100 "$M" 401
check "$work/ours/r.pdf" 1000 "$work/ours/r-peer.pdf" 1
for part in "$work"/ours/split/*.pdf; do
  first=$(sed -E 's/.*-p([0-9]+)-[0-9]+\.pdf/\1/' <<< "$part")
  check "$part" 100 "$M" "$first"
done
