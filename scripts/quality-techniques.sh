#!/usr/bin/env bash
# How right each technique's shadows are: for every case and light, the shares of the drawing
# area that the technique shadows wrongly and leaves wrongly lit, judged by the headless renderer
# against the ray-cast reference of the same frame (900 x 600, "Sphere", the default view).
#   scripts/quality-techniques.sh [-- CASE ...]
# A case is the renderer's options for one row, e.g. "--technique 5 --resolution Med". Without
# cases, every technique of the renderer's --list-techniques is judged at "High" with its
# switches off, and those whose pictures change with the resolution (the map techniques) also at
# "Med" and "Low". LIGHTS (space-separated X,Y,Z) replaces the default lights. It needs no X
# display (the renderer draws through EGL); RENDER names another renderer binary. The table is
# Markdown: each cell is "wrongly shadowed /
# wrongly lit" in percent of the drawing area, and the last row the truly shadowed share.
set -euo pipefail
cd "$(dirname "$0")/.."
script=quality-techniques
source scripts/checks.sh
read -r -a lights <<<"${LIGHTS:-0,0,1 0.4,-0.3,0.85 0.3,-0.2,0.9 0.8,0.1,0.35 0,0.6,0.8}"
need_lights LIGHTS "${lights[@]}"
render=${RENDER:-build/tools/lighting-render}
need_program RENDER "${RENDER:-}" "$render"
[ "${1:-}" = "--" ] && shift
cases=("$@")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The techniques whose picture changes with the shadow map's resolution, by index.
by_resolution() {
  local i
  while IFS=$'\t' read -r i _; do
    "$render" --technique "$i" --size 900x600 -o "$tmp/high.ppm" >/dev/null </dev/null
    "$render" --technique "$i" --size 900x600 --resolution Low -o "$tmp/low.ppm" >/dev/null </dev/null
    cmp -s "$tmp/high.ppm" "$tmp/low.ppm" || echo "$i"
  done <<<"$1"
}

if [ ${#cases[@]} -eq 0 ]; then
  list=$("$render" --list-techniques)
  while IFS=$'\t' read -r i _; do cases+=("--technique $i"); done <<<"$list"
  for i in $(by_resolution "$list"); do
    for res in Med Low; do cases+=("--technique $i --resolution $res"); done
  done
fi

# A case's row label: the technique's name, and the resolution when the case sets one.
label() {
  local name
  name=$("$render" $1 --size 8x8 --quality | sed -n 's/^quality: \([^:]*\):.*/\1/p')
  case " $1 " in
    *" --resolution "*) echo "$name ($(sed 's/.*--resolution \([^ ]*\).*/\1/' <<<"$1"))" ;;
    *) echo "$name" ;;
  esac
}

header="| technique |"
rule="|---|"
for l in "${lights[@]}"; do
  header+=" light $l |"
  rule+="---|"
done
echo "$header"
echo "$rule"
truth="| truly shadowed |"
first=1
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  row="| $(label "$c") |"
  for l in "${lights[@]}"; do
    # shellcheck disable=SC2086
    line=$("$render" $c --light "$l" --size 900x600 --quality)
    if [[ $line == *"not a shadow picture" ]]; then
      row+=" not a shadow picture |"
      continue
    fi
    shadowed=$(sed -n 's/.*wrongly shadowed \([0-9.]*\)%.*/\1/p' <<<"$line")
    lit=$(sed -n 's/.*wrongly lit \([0-9.]*\)%.*/\1/p' <<<"$line")
    row+=" $shadowed / $lit |"
    if [ $first = 1 ]; then
      n=$(sed -n 's/.*truth shadowed \([0-9]*\) px.*/\1/p' <<<"$line")
      truth+=" $(awk -v n="$n" 'BEGIN { printf "%.2f", 100 * n / (900 * 600) }') |"
    fi
  done
  first=0
  echo "$row"
done
echo "$truth"
