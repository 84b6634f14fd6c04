#!/usr/bin/env bash
# Frame times of the techniques, each as a ratio to "None" measured in the same run: the cases
# are drawn in interleaved rounds by the headless renderer, every frame presented as the demo
# presents it, and the medians are reported with the lowest and highest ratio of any round.
#   scripts/bench-techniques.sh [ROUNDS] [--error-map] [-- CASE ...]
# A case is the renderer's options for one measurement, e.g. "--technique 5 --resolution Med",
# and its row is named as the README's table names it: "Shadow Maps (Med)". Each round ends with
# a line on standard error.
# Without cases, every technique is measured with its switches off, and "Shadow Maps" also at
# "Med" and "Low" and with "Show shadow map". With --error-map every case is also measured as the
# demo's error view draws it (every frame judged against the ray-cast reference and its error map
# shown), beside the plain case. SCENE holds options for every run, "None" included, e.g.
# SCENE="--animate Fast" to keep the objects moving; FRAMES the frames a run (default 200). It
# needs no X display (the renderer draws through EGL); RENDER names another renderer binary to
# measure, e.g. one built before a change (one drawing through GLX runs under xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
script=bench-techniques
source scripts/checks.sh
usage="bench-techniques.sh [ROUNDS] [--error-map] [-- CASE ...]"
need_count FRAMES "${FRAMES:-200}" 1 1000000
rounds=5
case ${1:-} in
  -* | '') ;;
  *) rounds=$1; shift ;;
esac
need_count ROUNDS "$rounds" 1 1000
errormap=0
if [ "${1:-}" = "--error-map" ]; then
  errormap=1
  shift
fi
if [ $# -gt 0 ]; then
  [ "$1" = "--" ] || refuse "unexpected argument '$1' (usage: $usage)"
  shift
fi
cases=("$@")
render=${RENDER:-build/tools/lighting-render}
need_program RENDER "${RENDER:-}" "$render"
# The techniques by index as the renderer lists them; a renderer from before --list-techniques
# (one built before a change) draws the same list as this tree's build, which is asked instead.
list=$("$render" --list-techniques 2>/dev/null || build/tools/lighting-render --list-techniques)
index_of() { awk -F'\t' -v name="$1" '$2 == name { print $1 }' <<<"$list"; }
none=$(index_of "None")
maps=$(index_of "Shadow Maps")
if [ ${#cases[@]} -eq 0 ]; then
  while IFS=$'\t' read -r i _; do
    [ "$i" = "$none" ] || cases+=("--technique $i")
  done <<<"$list"
  cases+=("--technique $maps --resolution Med" "--technique $maps --resolution Low" "--technique $maps --details 100")
fi
tmp=$(mktemp)
map=$(mktemp --suffix=.ppm)
trap 'rm -f "$tmp" "$map"' EXIT
if [ $errormap = 1 ]; then
  plain=("${cases[@]}")
  cases=()
  for c in "${plain[@]}"; do cases+=("$c" "$c --error-map $map"); done
fi
cases=("--technique $none" "${cases[@]}")
started=$SECONDS
for ((r = 0; r < rounds; r++)); do
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    ms=$("$render" $c ${SCENE:-} --size 900x600 --frames "${FRAMES:-200}" --bench | sed -n 's/.*: \([0-9.]*\) ms\/frame.*/\1/p')
    printf '%s\t%s\t%s\n' "$r" "$c" "$ms" >>"$tmp"
  done
  echo "bench-techniques: round $((r + 1)) of $rounds done, ${#cases[@]} cases, $((SECONDS - started)) s so far" >&2
done
python3 - "$tmp" "--technique $none" "$map" "$list" <<'PY'
import sys, shlex, statistics, collections
rows = [l.rstrip('\n').split('\t') for l in open(sys.argv[1])]
scratch_map = sys.argv[3]
techniques = dict(l.split('\t', 1) for l in sys.argv[4].splitlines())

def name(case):
    """A case as the README's speed table names it: the technique's list name, then what the
    options change, e.g. "Shadow Maps (Med)", "Shadow Maps (details 100)"."""
    words, technique, notes = shlex.split(case), "", []
    i = 0
    while i < len(words):
        w, v = words[i], words[i + 1] if i + 1 < len(words) else ""
        if w == "--technique":
            technique = techniques.get(v, v)
        elif w == "--resolution":
            if v.lower() != "high":
                notes.append(v.capitalize())
        elif w == "--details":
            if v != "000":
                notes.append("details " + v)
        elif w == "--error-map" and v == scratch_map:
            notes.append("error map")
        elif w.startswith("-") and not v.startswith("--"):
            notes.append(w + " " + v)
        else:
            notes.append(w)
            i -= 1
        i += 2
    return technique + (" (" + ", ".join(notes) + ")" if notes else "")

by_case = collections.OrderedDict()
for r, c, ms in rows:
    by_case.setdefault(c, {})[r] = float(ms)
none = by_case[sys.argv[2]]
names = [name(c) for c in by_case]
width = max([len("case")] + [len(n) for n in names])
print(f"{'case':{width}}  {'median ms/frame':>15}  {'ratio to None':>13}  {'lowest':>6}  {'highest':>7}")
for n, per_round in zip(names, by_case.values()):
    med = statistics.median(per_round.values())
    ratios = [per_round[r] / none[r] for r in per_round]
    print(f"{n:{width}}  {med:15.2f}  {statistics.median(ratios):13.2f}  {min(ratios):6.2f}  {max(ratios):7.2f}")
PY
