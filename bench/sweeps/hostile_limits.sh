#!/usr/bin/env bash
# Every damaged file of the corpus and every hostile file of the end-to-end suite through
# quirewell-cli info, render and text under GNU time: peak memory and wall time of each run.
# A run fails the check when it ends by a signal, exits other than 0 or 1, exits 1 without a
# "quirewell-cli: " line, or peaks at 1 GiB or more. Exits 1 when any run failed.
# usage: bench/sweeps/hostile_limits.sh [build dir] [corpus dir]
set -uo pipefail
dir="${1:-build/release}"
here="$(cd "$(dirname "$0")/../.." && pwd)"
corpus="${2:-$here/../shared/corpus}"
cli="$dir/apps/quirewell-cli/quirewell-cli"
limit_kb=$((1024 * 1024))
work="$(mktemp -d /tmp/qw-hostile-limits.XXXXXX)"
trap 'rm -rf "$work"' EXIT

mkdir "$work/hostile"
python3 "$here/tests/cli_e2e.py" --write-hostile "$work/hostile"
files=("$work"/hostile/*.pdf)
if [[ -d "$corpus/damaged" ]]; then files+=("$corpus"/damaged/*.pdf); else echo "no corpus at $corpus"; fi

bad=0
worst_kb=0 worst_kb_run="-"
worst_s=0 worst_s_run="-"
printf '%-8s %8s %8s %4s  %s\n' run "peak MB" "wall s" rc file
for f in "${files[@]}"; do
  for cmd in info render text; do
    args=("$cmd" "$f")
    [[ $cmd == render ]] && args+=(--out "$work/out.pam")
    /usr/bin/time -f '%M %e %x' -o "$work/time" "$cli" "${args[@]}" > /dev/null 2> "$work/err"
    read -r kb secs rc < <(tail -n 1 "$work/time")
    verdict=""
    if grep -q '^Command terminated by signal' "$work/time"; then verdict="signal"; fi
    if [[ $rc != 0 && $rc != 1 ]]; then verdict="exit $rc"; fi
    if [[ $rc == 1 ]] && ! grep -q '^quirewell-cli: ' "$work/err"; then verdict="no message"; fi
    if ((kb >= limit_kb)); then verdict="over 1 GiB"; fi
    printf '%-8s %8d %8.2f %4s  %s %s\n' "$cmd" $((kb / 1024)) "$secs" "$rc" "${f#"$work/"}" "$verdict"
    [[ -n $verdict ]] && bad=1
    echo "$kb $secs" >> "$work/runs"
    ((kb > worst_kb)) && { worst_kb=$kb; worst_kb_run="$cmd ${f##*/}"; }
    if awk "BEGIN { exit !($secs > $worst_s) }"; then worst_s=$secs; worst_s_run="$cmd ${f##*/}"; fi
  done
done
med() { awk -v c="$1" '{ print $c }' "$work/runs" | sort -g | awk '{ v[NR] = $1 } END { print (NR ? v[int((NR + 1) / 2)] : 0) }'; }
echo "runs: $((${#files[@]} * 3)); peak median $(($(med 1) / 1024)) MB, highest $((worst_kb / 1024)) MB ($worst_kb_run);" \
  "wall median $(med 2) s, longest ${worst_s} s ($worst_s_run)"
exit $bad
