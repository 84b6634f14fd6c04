#!/usr/bin/env bash
# How wrong each technique's shadows are as the light goes down. Prints a table, tab-separated:
# a row per light elevation, from 90 degrees (straight down) to 10 degrees above the horizon
# every STEP degrees (default 5), at the azimuth of the README's light 0.4,-0.3,0.85; a column
# per technique of lighting-render --list-techniques, each cell its wrongly shadowed + wrongly lit
# share of the drawing area in percent (--quality, 900 x 600, High, spheres); and last the truly
# shadowed share, which is what a technique that shadows nothing gets wrong ("None" is left out
# for that reason). LIGHT_SIZE gives the light's size in degrees (0-10, default 0: a direction);
# the cells are then judged against the soft truth, and a table of the penumbra error (--quality's
# "penumbra error", % of the visibility inside the true penumbra) follows the first after a blank
# line, its header the same but for the last column: the true penumbra's share of the drawing area.
# It needs no X server (the renderer draws through EGL) and a build (./run.sh, or BUILD=dir for
# another build folder); JOBS renderers run at once (default 2).
#   scripts/sweep-light.sh [STEP]
set -euo pipefail
self=$(readlink -f "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
script=sweep-light
source "$root/scripts/checks.sh"
need_at_most 1 "sweep-light.sh [STEP]" "$@"
step=${1:-5}
need_count STEP "$step" 1 80 "a whole number of degrees"
jobs=${JOBS:-2}
need_count JOBS "$jobs" 1 256
size=${LIGHT_SIZE:-0}
need_decimal LIGHT_SIZE "$size" 0 10 "a size in degrees"
need_build "${BUILD:-}"
build=$(cd "$root" && readlink -f "${BUILD:-build}")

export LIBGL_ALWAYS_SOFTWARE=1
render="$build/tools/lighting-render"
[ -x "$render" ] || { echo "sweep-light: $render is missing; build first (./run.sh)" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The light at elevation E (degrees above the horizon), turned about z as 0.4,-0.3,0.85 is.
light_at() {
  awk -v e="$1" 'BEGIN { pi = atan2(0, -1); az = atan2(-0.3, 0.4); r = e * pi / 180
    printf "%.6f,%.6f,%.6f", cos(r) * cos(az), cos(r) * sin(az), sin(r) }'
}

list=$("$render" --list-techniques | awk -F'\t' '$2 != "None"')
elevations=$(seq 90 "-$step" 10)
# One job a cell: technique index, light, size, the file its quality line goes to.
for e in $elevations; do
  light=$(light_at "$e")
  while IFS=$'\t' read -r i _; do
    printf '%s %s %s %s\n' "$i" "$light" "$size" "$tmp/q-$e-$i"
  done <<<"$list"
done >"$tmp/jobs"
export render
# shellcheck disable=SC2016
xargs -P "$jobs" -L 1 sh -c \
  '"$render" --technique "$0" --light "$1" --light-size "$2" --size 900x600 --resolution High --quality </dev/null >"$3"' \
  <"$tmp/jobs"

# A table: the header, then a row per elevation, each cell from its quality line by the sed
# expression CELL (two numbers, summed, or one), the last column from the first of them (the same
# world and light for every technique) by LAST, in pixels:
#   table CELL LAST-NAME LAST
table() {
  printf 'elevation'
  while IFS=$'\t' read -r _ name; do printf '\t%s' "$name"; done <<<"$list"
  printf '\t%s\n' "$2"
  for e in $elevations; do
    printf '%s' "$e"
    first=""
    while IFS=$'\t' read -r i _; do
      q=$(cat "$tmp/q-$e-$i")
      [ -n "$first" ] || first=$q
      sed -n "$1" <<<"$q" | awk '{ printf "\t%.2f", $1 + $2 } END { if (NR == 0) printf "\t-" }'
    done <<<"$list"
    sed -n "$3" <<<"$first" | awk '{ printf "\t%.2f", 100 * $1 / (900 * 600) } END { if (NR == 0) printf "\t-" }'
    printf '\n'
  done
}

table 's/.*wrongly shadowed \([0-9.]*\)%.*wrongly lit \([0-9.]*\)%.*/\1 \2/p' 'truly shadowed' \
  's/.*truth shadowed \([0-9]*\) px.*/\1/p'
if [ "$(awk -v s="$size" 'BEGIN { print (s + 0 > 0) }')" = 1 ]; then
  echo
  table 's/.*penumbra error \([0-9.]*\)% over.*/\1/p' 'true penumbra' 's/.*penumbra error [0-9.]*% over \([0-9]*\) px.*/\1/p'
fi
