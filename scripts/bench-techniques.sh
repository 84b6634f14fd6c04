#!/usr/bin/env bash
# Frame times of the techniques, each as a ratio to "None" measured in the same run: the cases
# are drawn in interleaved rounds by the headless renderer, and the medians are reported.
#   scripts/bench-techniques.sh [ROUNDS] [-- CASE ...]
# A case is the renderer's options for one measurement, e.g. "--technique 5 --resolution Med".
# Without cases, every technique is measured with its switches off, and "Shadow Maps" also at
# "Med" and "Low" and with "Show shadow map". Run it under an X display
# (xvfb-run -a -s "-screen 0 1280x1024x24" scripts/bench-techniques.sh); RENDER names another
# renderer binary to measure, e.g. one built before a change.
set -euo pipefail
cd "$(dirname "$0")/.."
render=${RENDER:-build/tools/lighting-render}
rounds=${1:-5}
shift || true
[ "${1:-}" = "--" ] && shift
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for i in 1 2 3 4 5 6; do cases+=("--technique $i"); done
  cases+=("--technique 5 --resolution Med" "--technique 5 --resolution Low" "--technique 5 --details 100")
fi
cases=("--technique 0" "${cases[@]}")
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
for ((r = 0; r < rounds; r++)); do
  for c in "${cases[@]}"; do
    # shellcheck disable=SC2086
    ms=$("$render" $c --size 900x600 --frames 200 --bench | sed -n 's/.*: \([0-9.]*\) ms\/frame.*/\1/p')
    printf '%s\t%s\t%s\n' "$r" "$c" "$ms" >>"$tmp"
  done
done
python3 - "$tmp" <<'PY'
import sys, statistics, collections
rows = [l.rstrip('\n').split('\t') for l in open(sys.argv[1])]
by_case = collections.OrderedDict()
base = {}
for r, c, ms in rows:
    by_case.setdefault(c, {})[r] = float(ms)
none = by_case['--technique 0']
print(f"{'case':48} {'median ms/frame':>16} {'ratio to None':>14}")
for c, per_round in by_case.items():
    med = statistics.median(per_round.values())
    ratio = statistics.median(per_round[r] / none[r] for r in per_round)
    print(f"{c:48} {med:16.2f} {ratio:14.2f}")
PY
