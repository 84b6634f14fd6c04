#!/usr/bin/env bash
# How well each technique draws the penumbra as the light grows. Prints a table, tab-separated:
# a header, then a row per light size (its angular radius) from 0 to 8 degrees every STEP degrees
# (default 1), under the README's light 0.4,-0.3,0.85; a column per technique of lighting-render
# --list-techniques, "None" included (it draws the whole penumbra lit), each cell its penumbra
# error (--quality's "penumbra error": the mean error of the drawn visibility inside the true
# penumbra, in %; 900 x 600, High, spheres). A size of 0 has no penumbra: its cells are "-".
# It needs no X server (the renderer draws through EGL) and a build (./run.sh, or BUILD=dir for
# another build folder); JOBS renderers run at once (default 2).
#   scripts/sweep-light-size.sh [STEP]
set -euo pipefail
self=$(readlink -f "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
script=sweep-light-size
source "$root/scripts/checks.sh"
need_at_most 1 "sweep-light-size.sh [STEP]" "$@"
step=${1:-1}
need_positive STEP "$step" 8 "a number of degrees"
jobs=${JOBS:-2}
need_count JOBS "$jobs" 1 256
need_build "${BUILD:-}"
render=$(cd "$root" && readlink -f "${BUILD:-build}")/tools/lighting-render
[ -x "$render" ] || { echo "$script: $render is missing; build first (./run.sh)" >&2; exit 1; }
export LIBGL_ALWAYS_SOFTWARE=1 render
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

list=$("$render" --list-techniques)
sizes=$(seq 0 "$step" 8)
# One job a cell: technique index, size, the file its quality line goes to.
for s in $sizes; do
  while IFS=$'\t' read -r i _; do printf '%s %s %s\n' "$i" "$s" "$tmp/q-$s-$i"; done <<<"$list"
done >"$tmp/jobs"
# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 sh -c '"$render" --technique "$0" --light 0.4,-0.3,0.85 --light-size "$1" --size 900x600 \
  --resolution High --quality </dev/null >"$2"' <"$tmp/jobs"

printf 'light size'
while IFS=$'\t' read -r _ name; do printf '\t%s' "$name"; done <<<"$list"
printf '\n'
for s in $sizes; do
  printf '%s' "$s"
  while IFS=$'\t' read -r i _; do
    sed -n 's/.*penumbra error \([0-9.]*\)% over.*/\1/p' "$tmp/q-$s-$i" |
      awk '{ printf "\t%.2f", $1 } END { if (NR == 0) printf "\t-" }'
  done <<<"$list"
  printf '\n'
done
