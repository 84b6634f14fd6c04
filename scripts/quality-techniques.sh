#!/usr/bin/env bash
# How right each technique's shadows are: for every case and light, judged by the headless
# renderer against the ray-cast reference of the same frame (900 x 600, "Sphere", the default
# view), the shares of the drawing area that are visibly wrong (too dark or too bright), the mean
# error, and by the older darkening rule the shares shadowed wrongly and left wrongly lit.
#   scripts/quality-techniques.sh [-- CASE ...]
# A case is the renderer's options for one row, e.g. "--technique 5 --resolution Med". Without
# cases, every technique of the renderer's --list-techniques is judged at "High" with its
# switches off, and those whose pictures change with the resolution (the map techniques) also at
# "Med" and "Low". LIGHTS (space-separated X,Y,Z) replaces the default lights; LIGHT_SIZE gives
# the light's size in degrees (0-10, default 0: a direction), every case then judged against the
# soft truth. It needs no X display (the renderer draws through EGL); RENDER names another
# renderer binary. It prints three Markdown tables (four with a size), each under a line saying
# what its cells are:
#   visibly wrong       "away / total": visibly too dark + too bright, away from the true edges
#                       and in total (edges included), in percent of the drawing area
#   mean error          the mean absolute error over the drawing area, in levels of 255
#   darkening rule      "wrongly shadowed / wrongly lit" in percent of the drawing area, and in
#                       its last row the truly shadowed share
#   penumbra error      with a size: the mean error of the drawn visibility inside the true
#                       penumbra, in percent, and in its last row the penumbra's share
set -euo pipefail
cd "$(dirname "$0")/.."
script=quality-techniques
source scripts/checks.sh
read -r -a lights <<<"${LIGHTS:-0,0,1 0.4,-0.3,0.85 0.3,-0.2,0.9 0.8,0.1,0.35 0,0.6,0.8}"
need_lights LIGHTS "${lights[@]}"
size=${LIGHT_SIZE:-0}
need_decimal LIGHT_SIZE "$size" 0 10 "a size in degrees"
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

# Every case under every light, one judged line each, in the order of the tables' cells.
: >"$tmp/lines"
for c in "${cases[@]}"; do
  name=$(label "$c")
  for l in "${lights[@]}"; do
    # shellcheck disable=SC2086
    printf '%s\t%s\n' "$name" "$("$render" $c --light "$l" --light-size "$size" --size 900x600 --quality)" >>"$tmp/lines"
  done
done

python3 - "$tmp/lines" "$size" "${lights[@]}" <<'PY'
import re, sys

size = float(sys.argv[2])
lights = sys.argv[3:]
judged = [l.rstrip("\n").split("\t", 1) for l in open(sys.argv[1])]
rows = [judged[i:i + len(lights)] for i in range(0, len(judged), len(lights))]


def figure(line, words):
    """The number after `words` in a judged line; " ... " stands for the figure and the
    parenthesis between, as in "visibly too dark ... away from edges"."""
    return float(re.search(words.replace(" ... ", r" [0-9.]+% \(") + r" ([0-9.]+)", line).group(1))


def table(title, cell, last=None):
    print(title + "\n")
    print("| technique |" + "".join(f" light {l} |" for l in lights))
    print("|---|" + "---|" * len(lights))
    for row in rows:
        cells = ["not a shadow picture" if line.endswith("not a shadow picture") else cell(line) for _, line in row]
        print(f"| {row[0][0]} |" + "".join(f" {c} |" for c in cells))
    if last:
        print(last)
    print()


table("Visibly wrong, away from the true edges / in total (too dark + too bright), % of the drawing area:",
      lambda l: "%.2f / %.2f" % (figure(l, "visibly too dark ... away from edges") +
                                 figure(l, "visibly too bright ... away from edges"),
                                 figure(l, "visibly too dark") + figure(l, "visibly too bright")))
table("Mean error over the drawing area, levels of 255:", lambda l: "%.2f" % figure(l, "mean error"))
truth = "".join(" %.2f |" % (100 * figure(l, "truth shadowed") / (900 * 600)) for _, l in rows[0])
table("By the darkening rule: wrongly shadowed / wrongly lit, % of the drawing area:",
      lambda l: "%.2f / %.2f" % (figure(l, "wrongly shadowed"), figure(l, "wrongly lit")),
      "| truly shadowed |" + truth)
if size > 0:
    penumbra = "".join(" %.2f |" % (100 * figure(l, "% over") / (900 * 600)) for _, l in rows[0])
    table(f"Penumbra error under a light of {size:g} degrees: the drawn visibility's mean error inside the true penumbra, %:",
          lambda l: "%.2f" % figure(l, "penumbra error"), "| true penumbra |" + penumbra)
PY
