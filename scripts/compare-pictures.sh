#!/usr/bin/env bash
# Whether two renderers draw the same pictures: every technique given (by default every row of
# the new renderer's --list-techniques) for every combination of its three switches, every
# resolution and object type, under each light, and once more with the objects animated,
# compared byte for byte.
#   scripts/compare-pictures.sh OLD_RENDERER [NEW_RENDERER] [TECHNIQUE ...]
# NEW_RENDERER defaults to this tree's build. LIGHTS (space-separated X,Y,Z) replaces the two
# default lights; JOBS (default 8) the renderers run at once. Run it under an X display. It prints
# the count of pictures that match and every one that differs, and fails if any differs.
set -euo pipefail
cd "$(dirname "$0")/.."
script=compare-pictures
source scripts/checks.sh
usage="compare-pictures.sh OLD_RENDERER [NEW_RENDERER] [TECHNIQUE ...]"
[ $# -ge 1 ] && [ -n "$1" ] || refuse "no OLD_RENDERER given (usage: $usage)"
read -r -a lights <<<"${LIGHTS:-0,0,1 0.4,-0.3,0.85}"
need_lights LIGHTS "${lights[@]}"
jobs=${JOBS:-8}
need_count JOBS "$jobs" 1 256
old=$1
new=${2:-build/tools/lighting-render}
need_program OLD_RENDERER "$old"
need_program NEW_RENDERER "${2:-}" "$new"
shift $(($# < 2 ? $# : 2))
# The techniques by index, as the new renderer lists them.
list=$("$new" --list-techniques | cut -f1)
techniques=("$@")
[ ${#techniques[@]} -gt 0 ] || mapfile -t techniques <<<"$list"
for t in "${techniques[@]}"; do
  grep -qx -- "$t" <<<"$list" || refuse "TECHNIQUE is an index of the renderer's --list-techniques ($(echo $list | tr ' ' ,)), not '$t'"
done
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

cases=()
for t in "${techniques[@]}"; do
  for d in 000 001 010 011 100 101 110 111; do
    for res in High Med Low; do
      for type in Sphere Teapot Torus Plane; do
        for l in "${lights[@]}"; do
          cases+=("--technique $t --details $d --resolution $res --type $type --light $l")
        done
      done
    done
  done
  cases+=("--technique $t --animate Fast --time 1.3 --light ${lights[-1]}")
done

compare() {
  local c=$1 name
  name=$(tr ' ,' '__' <<<"$c")
  # shellcheck disable=SC2086
  "$OLD" $c -o "$DIR/$name.old.ppm" >/dev/null && "$NEW" $c -o "$DIR/$name.new.ppm" >/dev/null
  if cmp -s "$DIR/$name.old.ppm" "$DIR/$name.new.ppm"; then echo same; else echo "differs: $c"; fi
  rm -f "$DIR/$name.old.ppm" "$DIR/$name.new.ppm"
}
export -f compare
export OLD=$old NEW=$new DIR=$dir
printf '%s\n' "${cases[@]}" | xargs -P "$jobs" -I{} bash -c 'compare "$1"' _ {} >"$dir/results"
same=$(grep -c '^same$' "$dir/results" || true)
grep '^differs' "$dir/results" || true
echo "$same of ${#cases[@]} pictures byte-identical"
[ "$same" = "${#cases[@]}" ]
