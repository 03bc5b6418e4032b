#!/usr/bin/env bash
# Every PDF file of a folder through quirewell-cli beside two other readers: open (info), page
# count, text, render of page 1, and a rotation of the last page saved in full and opened again
# (checked with qpdf --check), next to `qpdf --show-npages` and `mutool info`. One row per file,
# then the totals: files opened by each reader, page counts equal to qpdf's, files where qpdf or
# mutool read pages and we read fewer, crashes, time and peak memory.
# A crash is a run ended by a signal, an exit other than 0 or 1, or an exit 1 without a
# "quirewell-cli: " line. Exits 1 when any run crashed.
# usage: bench/sweeps/damaged_sweep.sh BUILD_DIR FOLDER
set -uo pipefail
if [[ $# -ne 2 ]]; then
  echo "usage: $0 BUILD_DIR FOLDER" >&2
  exit 2
fi
cli="$1/apps/quirewell-cli/quirewell-cli"
folder="$2"
[[ -x $cli ]] || { echo "no quirewell-cli in $1" >&2; exit 2; }
have_qpdf=0; command -v qpdf > /dev/null && have_qpdf=1
have_mutool=0; command -v mutool > /dev/null && have_mutool=1
work="$(mktemp -d /tmp/qw-damaged-sweep.XXXXXX)"
trap 'rm -rf "$work"' EXIT
limit=120  # seconds for any one run

# Runs the CLI under GNU time; sets rc, kb, secs and crash ("" or why).
run() {
  /usr/bin/time -f '%M %e %x' -o "$work/time" timeout "$limit" "$cli" "$@" > "$work/out" 2> "$work/err"
  read -r kb secs rc < <(tail -n 1 "$work/time")
  crash=""
  if grep -q '^Command terminated by signal' "$work/time"; then crash="signal"; fi
  if [[ $rc == 124 ]]; then crash="time-out"; elif [[ $rc != 0 && $rc != 1 ]]; then crash="exit $rc"; fi
  if [[ $rc == 1 ]] && ! grep -q '^quirewell-cli: ' "$work/err"; then crash="no message"; fi
  total_s=$(awk "BEGIN { print $total_s + $secs }")
  echo "$secs" >> "$work/all_secs"
  ((kb > peak_kb)) && { peak_kb=$kb; peak_run="$1 $(basename "$2")"; }
  if awk "BEGIN { exit !($secs > $long_s) }"; then long_s=$secs; long_run="$1 $(basename "$2")"; fi
  if [[ -n $crash ]]; then crashes=$((crashes + 1)); crash_list+=("$1 $(basename "$2"): $crash"); fi
}

files=0 counted=0 ours=0 qpdf_opened=0 mutool_opened=0 equal=0 fewer=0 crashes=0 peak_kb=0 total_s=0
long_s=0 peak_run="-" long_run="-"
text_ok=0 render_ok=0 rotate_ok=0 rotate_tried=0 qpdf_check_ok=0
crash_list=() fewer_list=() rotate_list=()
printf '%-44s %5s %5s %6s %-5s %-6s %-14s\n' file ours qpdf mutool text render "rotate+reload"
shopt -s nullglob nocaseglob
for f in "$folder"/*.pdf; do
  files=$((files + 1))
  name=$(basename "$f")
  run info "$f"
  pages="-"
  if [[ $rc == 0 ]]; then
    pages=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pages"])' "$work/out" 2> /dev/null || echo "-")
  fi
  [[ $pages =~ ^[0-9]+$ && $pages -gt 0 ]] && ours=$((ours + 1))
  q="-"
  if ((have_qpdf)); then
    q=$(timeout "$limit" qpdf --show-npages "$f" 2> /dev/null | head -n 1)
    [[ $q =~ ^[0-9]+$ ]] || q="-"
  fi
  m="-"
  if ((have_mutool)); then
    m=$(timeout "$limit" mutool info "$f" 2> /dev/null | awk '/^Pages:/ { print $2 }' | head -n 1)
    [[ $m =~ ^[0-9]+$ ]] || m="-"
  fi
  [[ $q =~ ^[0-9]+$ && $q -gt 0 ]] && qpdf_opened=$((qpdf_opened + 1))
  [[ $m =~ ^[0-9]+$ && $m -gt 0 ]] && mutool_opened=$((mutool_opened + 1))
  [[ $q =~ ^[0-9]+$ ]] && counted=$((counted + 1))
  [[ $q =~ ^[0-9]+$ && $q == "$pages" ]] && equal=$((equal + 1))
  best=0
  [[ $q =~ ^[0-9]+$ ]] && ((q > best)) && best=$q
  [[ $m =~ ^[0-9]+$ ]] && ((m > best)) && best=$m
  ours_n=0; [[ $pages =~ ^[0-9]+$ ]] && ours_n=$pages
  if ((best > 0 && ours_n < best)); then fewer=$((fewer + 1)); fewer_list+=("$name: ours $pages, qpdf $q, mutool $m"); fi

  t="-" r="-" rot="-"
  if ((ours_n > 0)); then
    run text "$f" --page 1
    t=fail; [[ $rc == 0 ]] && { t=ok; text_ok=$((text_ok + 1)); }
    run render "$f" --out "$work/page.pam" --page 1 --dpi 36
    r=fail; [[ $rc == 0 ]] && { r=ok; render_ok=$((render_ok + 1)); }
    rotate_tried=$((rotate_tried + 1))
    rm -f "$work/rotated.pdf"
    run edit "$f" --out "$work/rotated.pdf" --full --rotate "$ours_n:90"
    rot="edit failed"
    if [[ $rc == 0 ]]; then
      reason=$(head -c 60 "$work/err")
      run info "$work/rotated.pdf"
      again=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["pages"])' "$work/out" 2> /dev/null || echo "-")
      if [[ $rc == 0 && $again == "$ours_n" ]]; then
        rot=ok
        if ((have_qpdf)); then
          timeout "$limit" qpdf --check "$work/rotated.pdf" > /dev/null 2>&1
          qrc=$?
          if [[ $qrc == 0 || $qrc == 3 ]]; then qpdf_check_ok=$((qpdf_check_ok + 1)); else rot="qpdf --check $qrc"; fi
        fi
      else
        rot="reopen: $again pages"
      fi
      [[ $rot == ok ]] && rotate_ok=$((rotate_ok + 1))
    else
      rot="edit: $(grep -m1 '^quirewell-cli: ' "$work/err" | cut -c16-70)"
    fi
    [[ $rot == ok ]] || rotate_list+=("$name: $rot")
  fi
  printf '%-44s %5s %5s %6s %-5s %-6s %s\n' "${name:0:44}" "$pages" "$q" "$m" "$t" "$r" "$rot"
done

echo
echo "files:                          $files"
echo "opened with pages by us:        $ours"
echo "opened with pages by qpdf:      $qpdf_opened"
echo "opened with pages by mutool:    $mutool_opened"
echo "page count equal to qpdf's:     $equal of $counted that qpdf counts"
echo "fewer pages than qpdf/mutool:   $fewer"
for line in "${fewer_list[@]}"; do echo "  $line"; done
echo "text of page 1:                 $text_ok of $rotate_tried"
echo "render of page 1:               $render_ok of $rotate_tried"
echo "rotate, save in full, reopen:   $rotate_ok of $rotate_tried (qpdf --check accepts $qpdf_check_ok)"
for line in "${rotate_list[@]}"; do echo "  $line"; done
echo "crashes:                        $crashes"
for line in "${crash_list[@]}"; do echo "  $line"; done
printf 'time (our runs):                %.1f s, median run %s s, longest %s s (%s)\n' "$total_s" \
  "$(sort -g "$work/all_secs" 2> /dev/null | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }')" "$long_s" "$long_run"
echo "peak memory (one run):          $((peak_kb / 1024)) MB ($peak_run)"
((crashes == 0))
