#!/usr/bin/env bash
# Remakes the README's pictures under docs/:
#   docs/compare.png          the demo's compare view: "Shadow Maps" beside "Fitted Shadow Maps"
#                             under a low light (-0.8,0.1,0.35)
#   docs/soft-compare.png     the renderer's compare view under a light of 3 degrees: "Fitted
#                             Shadow Maps" beside "Soft Shadow Maps (PCSS)", above the same view's
#                             error maps against the soft truth
#   docs/demo-window.png      the demo's window, started under a slanted light
#                             (--light 0.4,-0.3,0.85) so that the shadows fall beside the objects
#   docs/techniques.png       the techniques side by side, drawn by the headless renderer
#   docs/error-maps.png       the techniques' error maps against the ray-cast reference, and the
#                             cases that show each kind of error best (a light of 3 degrees among
#                             them, for the soft shadows)
#   docs/cost-vs-error.png    each technique's frame cost (scripts/bench-techniques.sh, the
#                             median of 7 interleaved rounds or BENCH_ROUNDS, with their spread)
#                             against the share of the picture that is visibly wrong
#   docs/error-vs-light.png   each technique's wrongly shaded share against the light's elevation
#                             (scripts/sweep-light.sh)
#   docs/case-NAME.png        each case of --list-cases (--case NAME) beside its error map
#   docs/error-vs-light-size.png  each technique's penumbra error against the light's size
#                             (scripts/sweep-light-size.sh)
# They are scaled down and keep their full colours (a palette draws rings on the spheres' shading
# that look like acne); the PNGs are compressed at zlib's level 9 instead.
# It runs under a virtual X server of its own, which only the demo's pictures use (the renderer
# draws through EGL), and needs a build (./run.sh, or BUILD=dir for another build folder):
#   scripts/make-docs-pictures.sh
set -euo pipefail
self=$(readlink -f "$0")
root=$(cd "$(dirname "$self")/.." && pwd)
script=make-docs-pictures
source "$root/scripts/checks.sh"
need_at_most 0 "make-docs-pictures.sh" "$@"
need_count BENCH_ROUNDS "${BENCH_ROUNDS:-7}" 1 1000
need_build "${BUILD:-}"
build=$(cd "$root" && readlink -f "${BUILD:-build}")

if [ -z "${MAKE_DOCS_PICTURES_X:-}" ]; then
  "$root/scripts/deps.sh" fonts-dejavu-core python3-matplotlib  # the sheets' labels, the plot
  export MAKE_DOCS_PICTURES_X=1 LIBGL_ALWAYS_SOFTWARE=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$self" "$@"
fi

for p in "$build/demo/lighting-demo" "$build/tools/lighting-render"; do
  [ -x "$p" ] || { echo "make-docs-pictures: $p is missing; build first (./run.sh)" >&2; exit 1; }
done
mkdir -p "$root/docs"
tmp=$(mktemp -d)
demo=""
trap '[ -n "$demo" ] && kill "$demo" 2>/dev/null; rm -rf "$tmp"' EXIT

# Waits until the demo's trace has at least $2 lines starting with $1.
wait_trace() {
  for _ in $(seq 300); do
    [ "$(grep -c "^$1" "$tmp/trace" || true)" -ge "$2" ] && return 0
    sleep 0.1
  done
  echo "make-docs-pictures: the demo never reported '$1' ($2 times)" >&2
  exit 1
}
count() { grep -c "^$1" "$tmp/trace" || true; }
# A picture written for the README: full colour, no metadata, compressed hard.
save_png() { convert "$1" -strip -define png:compression-level=9 -define png:compression-filter=5 "PNG24:$2"; }

# --- the demo window --------------------------------------------------------------------------
# Started as the README says (./run.sh --light 0.4,-0.3,0.85), the same light as the techniques'
# pictures below. The trace tells when it has drawn; the working folder is a scratch one.
(cd "$tmp" && LIGHTING_DEMO_TRACE=1 exec "$build/demo/lighting-demo" --light 0.4,-0.3,0.85) >"$tmp/trace" 2>&1 &
demo=$!
wait_trace 'frame ' 3
win=$(timeout 20 xdotool search --sync --name '^GLSL Lighting Demo$' | head -1)
# Without a window manager the window sits one pixel off the screen. The pointer stays away
# from it, so no control is shown highlighted.
xdotool mousemove 1270 1010
xdotool windowmove --sync "$win" 0 0
# The demo comes to rest half a second after its last input; two refreshes of the readout
# (twice a second) later it shows the frames' time and "at rest", and the panel has redrawn.
n=$(count 'readout ')
wait_trace 'readout ' $((n + 3))
sleep 0.5
import -window "$win" "$tmp/window.png"
kill "$demo"
wait "$demo" 2>/dev/null || true
demo=""
convert "$tmp/window.png" -resize 600x "$tmp/window-small.png"
save_png "$tmp/window-small.png" "$root/docs/demo-window.png"

# --- the techniques, as the renderer lists them -------------------------------------------------
list=$("$build/tools/lighting-render" --list-techniques)
tiles=()
count=0
while IFS=$'\t' read -r i name; do
  # Drawn at the demo's size and scaled down, which smooths the edges.
  "$build/tools/lighting-render" --technique "$i" --light 0.4,-0.3,0.85 --size 900x600 -o "$tmp/t$i.png" \
    >/dev/null </dev/null
  convert "$tmp/t$i.png" -resize 300x200 "$tmp/s$i.png"
  tiles+=(-label "$i  $name" "$tmp/s$i.png")
  count=$((count + 1))
done <<<"$list"
# The labels need a font file (ImageMagick's default names one that Debian does not ship).
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
[ -f "$font" ] || { echo "make-docs-pictures: $font is missing (apt-get install fonts-dejavu-core)" >&2; exit 1; }
montage "${tiles[@]}" -tile "4x$(((count + 3) / 4))" -geometry +6+6 -background '#202020' -fill '#e0e0e0' -font "$font" \
  -pointsize 14 "$tmp/sheet.png"
save_png "$tmp/sheet.png" "$root/docs/techniques.png"

# --- the error maps -------------------------------------------------------------------------------
# Every technique under the README's light, then the cases where one kind of error is plainest:
# acne at the maps' lower resolutions, the circles the volumes extrude for tori and planes, and a
# low light whose shadows all leave the map's box, then the techniques that remedy them in the
# same cases. Red: visibly too dark; blue: visibly too bright.
light=0.4,-0.3,0.85
index_of() { awk -F'\t' -v name="$1" '$2 == name { print $1 }' <<<"$list"; }
maps=$(index_of "Shadow Maps")
volumes=$(index_of "Shadow Volumes")
fitted=$(index_of "Fitted Shadow Maps")
cases=()
while IFS=$'\t' read -r i name; do cases+=("$i  $name|--technique $i"); done <<<"$list"
cases+=("$maps  Shadow Maps, Med|--technique $maps --resolution Med"
        "$maps  Shadow Maps, Low|--technique $maps --resolution Low"
        "$volumes  Shadow Volumes, Torus|--technique $volumes --type Torus"
        "$volumes  Shadow Volumes, Plane|--technique $volumes --type Plane"
        "$maps  Shadow Maps, light 0.8,0.1,0.35|--technique $maps --light 0.8,0.1,0.35")
# The remedies against the same cases, where the list has them.
[ -n "$fitted" ] && cases+=("$fitted  Fitted Shadow Maps, Low|--technique $fitted --resolution Low"
                            "$fitted  Fitted Shadow Maps, light 0.8,0.1,0.35|--technique $fitted --light 0.8,0.1,0.35")
mesh=$(index_of "Mesh Shadow Volumes")
[ -n "$mesh" ] && cases+=("$mesh  Mesh Shadow Volumes, Torus|--technique $mesh --type Torus"
                          "$mesh  Mesh Shadow Volumes, Plane|--technique $mesh --type Plane")
# A light with a size: the hard shadow's edge against the soft truth, and the soft techniques.
pcss=$(index_of "Soft Shadow Maps (PCSS)")
vsm=$(index_of "Variance Shadow Maps")
for i in $fitted $pcss $vsm; do
  cases+=("$i  $(awk -F'\t' -v i="$i" '$1 == i { print $2 }' <<<"$list"), 3 degrees|--technique $i --light-size 3")
done
tiles=()
n=0
for c in "${cases[@]}"; do
  # The case's own --light comes last and wins.
  # shellcheck disable=SC2086
  "$build/tools/lighting-render" --light "$light" ${c#*|} --size 900x600 --error-map "$tmp/e$n.png" \
    >/dev/null </dev/null
  # Drawn at the demo's size: the errors are often a pixel or two wide, so the tiles stay larger
  # than the techniques' ones.
  convert "$tmp/e$n.png" -resize 360x240 "$tmp/es$n.png"
  tiles+=(-label "${c%%|*}" "$tmp/es$n.png")
  n=$((n + 1))
done
montage "${tiles[@]}" -tile "4x$(((n + 3) / 4))" -geometry +5+5 -background '#202020' -fill '#e0e0e0' -font "$font" \
  -pointsize 14 "$tmp/errors.png"
save_png "$tmp/errors.png" "$root/docs/error-maps.png"

# --- cost against error ---------------------------------------------------------------------------
# One point a technique (and the maps' lower resolutions), cost and error at the same light.
cases=()
while IFS=$'\t' read -r i _; do cases+=("--technique $i"); done <<<"$list"
cases+=("--technique $maps --resolution Med" "--technique $maps --resolution Low")
[ -n "$fitted" ] && cases+=("--technique $fitted --resolution Med" "--technique $fitted --resolution Low")
# The bench sets "None" (the first case) beside the others itself, round after round, so that
# the machine's load falls on all of them alike; each point is the median of the rounds, its bar
# their lowest and highest ratio.
rounds=${BENCH_ROUNDS:-7}
load=$(cut -d' ' -f1 /proc/loadavg)
RENDER="$build/tools/lighting-render" SCENE="--light $light" "$root/scripts/bench-techniques.sh" "$rounds" -- "${cases[@]:1}" >"$tmp/bench.txt"
: >"$tmp/points.tsv"
for c in "${cases[@]}"; do
  # shellcheck disable=SC2086
  q=$("$build/tools/lighting-render" $c --light "$light" --size 900x600 --quality </dev/null)
  name=$(sed -n 's/^quality: \([^:]*\):.*/\1/p' <<<"$q")
  row=$name
  case "$c" in *--resolution*) name="$name, ${c##* }" row="$row (${c##* })" ;; esac
  # The bench names a case's row as the README does ("Shadow Maps (Med)"), then prints its
  # median milliseconds, its ratio to "None" and the rounds' lowest and highest ratio.
  ratios=$(awk -v c="$row" '{ r = $(NF - 2) "\t" $(NF - 1) "\t" $NF; NF -= 4; if ($0 == c) print r }' "$tmp/bench.txt")
  [ -n "$ratios" ] || { echo "make-docs-pictures: the bench printed no ratio for '$row'" >&2; exit 1; }
  wrong=$(sed -n 's/.*visibly too dark \([0-9.]*\)%.*visibly too bright \([0-9.]*\)%.*/\1 \2/p' <<<"$q" |
    awk '{ printf "%.2f", $1 + $2 }')
  [ -n "$wrong" ] || { echo "make-docs-pictures: no visible error in '$q'" >&2; exit 1; }
  printf '%s\t%s\t%s\n' "$name" "$ratios" "$wrong" >>"$tmp/points.tsv"
done
echo "cost against error, light $light (label, ratio to None: median, lowest, highest of $rounds rounds; visibly wrong %):"
cat "$tmp/points.tsv"
# Debian's own Python, which python3-matplotlib serves (another python3 may come first in PATH).
/usr/bin/python3 "$root/scripts/plot-cost-vs-error.py" "$tmp/points.tsv" "$tmp/plot.png" \
  "scripts/make-docs-pictures.sh: 900 x 600, spheres, light $light (load average $load)
cost: scripts/bench-techniques.sh $rounds (median of $rounds interleaved rounds, bar: lowest-highest)
error: lighting-render --quality, visibly too dark + too bright"
save_png "$tmp/plot.png" "$root/docs/cost-vs-error.png"

# --- the compare view ------------------------------------------------------------------------------
# "Shadow Maps" beside "Fitted Shadow Maps" under a low light from the left (-0.8,0.1,0.35, as
# high as the README's low light 0.8,0.1,0.35): the fixed box over the ground square holds no
# object, so the left part shows no shadow at all, while the fitted map's shadows, far to the
# right, end at the divider dragged in among them. Zoomed out a little to hold them. Taken by the
# demo's own 'p', which saves the drawing area as shown, the divider and the labels with it.
compare_picture() {
  local left right
  left=$(index_of "Shadow Maps")
  right=$(index_of "Fitted Shadow Maps")
  [ -n "$right" ] || { echo "make-docs-pictures: no \"Fitted Shadow Maps\" to set beside \"Shadow Maps\"" >&2; exit 1; }
  # Shift + the digit, as X names the characters GLUT hands over for it on a US layout.
  local shifted=(parenright exclam at numbersign dollar percent asciicircum ampersand asterisk parenleft)
  (cd "$tmp" && LIGHTING_DEMO_TRACE=1 exec "$build/demo/lighting-demo" --light -0.8,0.1,0.35 --zoom 0.35 \
    --technique "$left") >"$tmp/trace" 2>&1 &
  demo=$!
  wait_trace 'frame ' 3
  win=$(timeout 20 xdotool search --sync --name '^GLSL Lighting Demo$' | head -1)
  xdotool windowmove --sync "$win" 0 0
  # Keys go to the picture while the pointer is over it; the divider starts at the middle.
  xdotool mousemove --window "$win" 450 300 key c "${shifted[$right]}"
  wait_trace 'readout .* Shadow Maps | Fitted Shadow Maps' 1
  xdotool mousedown 1 mousemove --window "$win" 560 300 mousemove --window "$win" 675 300 mouseup 1
  n=$(count 'readout ')
  wait_trace 'readout ' $((n + 2))
  xdotool key p
  wait_trace 'Wrote lighting-demo-1.png' 1
  kill "$demo"
  wait "$demo" 2>/dev/null || true
  demo=""
  convert "$tmp/lighting-demo-1.png" -resize 600x "$tmp/compare-small.png"
  save_png "$tmp/compare-small.png" "$root/docs/compare.png"
}

# --- the soft shadows ------------------------------------------------------------------------------
# "Fitted Shadow Maps" beside "Soft Shadow Maps (PCSS)" under a light of 3 degrees from behind the
# view's left, zoomed in on the shadows; the divider stands among the ground's shadows, which the
# hard map cuts off sharp and the soft one widens with the distance behind their casters. Below,
# the same view's error maps against the soft truth, each part's figures under its name.
soft_compare_picture() {
  local left right
  left=$(index_of "Fitted Shadow Maps")
  right=$(index_of "Soft Shadow Maps (PCSS)")
  if [ -z "$left" ] || [ -z "$right" ]; then
    echo "make-docs-pictures: no \"Soft Shadow Maps (PCSS)\" to set beside \"Fitted Shadow Maps\"" >&2
    exit 1
  fi
  "$build/tools/lighting-render" --technique "$left" --compare "$right" --compare-at 0.72 --light-size 3 \
    --light -0.3,0.4,0.85 --zoom 0.9 --size 900x600 -o "$tmp/soft.png" --error-map "$tmp/soft-errors.png" \
    >/dev/null </dev/null
  convert "$tmp/soft.png" "$tmp/soft-errors.png" -append -resize 600x "$tmp/soft-small.png"
  save_png "$tmp/soft-small.png" "$root/docs/soft-compare.png"
}

# --- the cases that break a technique ---------------------------------------------------------------
# Each case of --list-cases as the renderer draws it, beside its error map against the ray-cast
# reference, where the fault its sentence names shows in red (too dark) or blue (too bright).
case_pictures() {
  local name
  while IFS=$'\t' read -r name _; do
    "$build/tools/lighting-render" --case "$name" --size 900x600 -o "$tmp/case.png" --error-map "$tmp/case-e.png" \
      >/dev/null </dev/null
    convert "$tmp/case.png" "$tmp/case-e.png" +append -resize 900x "$tmp/case-small.png"
    save_png "$tmp/case-small.png" "$root/docs/case-$name.png"
    cases_written+=("case-$name.png")
  done < <("$build/tools/lighting-render" --list-cases)
}

# --- error against the light ---------------------------------------------------------------------
# A sweep's table, printed with what it took, and plotted one line a technique:
#   sweep_plot SCRIPT WHAT TITLE PICTURE
sweep_plot() {
  local started=$SECONDS load
  load=$(cut -d' ' -f1 /proc/loadavg)
  BUILD="$build" "$root/scripts/$1" >"$tmp/sweep.tsv"
  echo "$2 ($((SECONDS - started)) s, load average $load):"
  column -t -s $'\t' "$tmp/sweep.tsv"
  /usr/bin/python3 "$root/scripts/plot-error-vs-light.py" "$tmp/sweep.tsv" "$tmp/sweep.png" "$3"
  save_png "$tmp/sweep.png" "$root/docs/$4"
}

compare_picture
soft_compare_picture
cases_written=()
case_pictures
# The wrongly shaded share every 5 degrees of the light's elevation, from 90 down to 10.
sweep_plot sweep-light.sh "error against the light's elevation, azimuth of 0.4,-0.3,0.85" \
  "900 x 600, spheres, High; the light's azimuth that of 0.4,-0.3,0.85
scripts/sweep-light.sh: lighting-render --quality at every 5 degrees" error-vs-light.png
# The penumbra error every degree of the light's size, from 0 to 8.
sweep_plot sweep-light-size.sh "penumbra error against the light's size, light 0.4,-0.3,0.85" \
  "900 x 600, spheres, High, light 0.4,-0.3,0.85
scripts/sweep-light-size.sh: lighting-render --quality at every degree" error-vs-light-size.png

for f in compare.png soft-compare.png demo-window.png techniques.png error-maps.png cost-vs-error.png error-vs-light.png \
  error-vs-light-size.png "${cases_written[@]}"; do
  printf '%s (%s bytes)\n' "docs/$f" "$(stat -c %s "$root/docs/$f")"
done
