#!/usr/bin/env bash
# Soak benchmark: the peak memory (resident set) of the headless renderer over a long animated
# run of every technique, beside a short run of the same technique. Memory that grows with the
# number of frames shows as a ratio above 1.
#   scripts/soak.sh [LONG_FRAMES] [SHORT_FRAMES]     (defaults 10000 and 100)
# The demo under a storm of keys, drags and resizes, its resident set and that set's peak once a
# minute, and whether the last of each is within 10% of the first (the level the demo settles at
# after its first minute):
#   scripts/soak.sh --demo [SECONDS]                 (default 600; STEP=seconds between samples)
# Run it under an X display (xvfb-run -a -s "-screen 0 1280x1024x24" scripts/soak.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
render=${RENDER:-build/tools/lighting-render}
long=${1:-10000}
short=${2:-100}
size=${SIZE:-900x600}

# Peak resident set of one run in KiB, from the kernel's account of the finished child.
peak_kib() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
PY
}

# Animated at the world's full step of 0.1 s a frame; the renderer's first and last frames do
# not advance the clock.
run() {
  local technique=$1 frames=$2
  peak_kib "$render" --technique "$technique" --animate Fast --time "$(awk -v f="$frames" 'BEGIN { print (f - 2) / 10 }')" \
    --frames "$frames" --size "$size" --bench
}

# The storm's input, chosen by a fixed seed so that two runs storm alike: a key, a drag across
# the picture or the panel (a ball, a slider), a press of the mouse's right button, or a resize.
storm() {
  local pid=$1 win=$2 end=$3
  local keys=(0 1 2 3 4 5 6 7 8 bracketleft bracketright e g c m h r exclam at numbersign dollar percent braceleft braceright F1)
  local sizes=("900 750" "640 520" "1100 800" "720 900" "400 300" "1270 1000")
  RANDOM=7
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
    local x=$((100 + RANDOM % 700)) y=$((100 + RANDOM % 550)) dx=$((RANDOM % 200 - 100)) dy=$((RANDOM % 200 - 100))
    case $((RANDOM % 6)) in
      0|1) xdotool mousemove --window "$win" 200 150 key "${keys[$((RANDOM % ${#keys[@]}))]}" ;;
      2) xdotool mousemove --window "$win" "$x" "$y" mousedown 1 mousemove --window "$win" $((x + dx / 2)) $((y + dy / 2)) \
           mousemove --window "$win" $((x + dx)) $((y + dy)) mouseup 1 ;;
      3) xdotool mousemove --window "$win" "$x" "$y" mousedown 3 mousemove --window "$win" "$x" $((y + dy)) mouseup 3 ;;
      4|5) xdotool windowsize "$win" ${sizes[$((RANDOM % ${#sizes[@]}))]} ;;
    esac 2>/dev/null || true  # a window mid-resize may refuse one event; the storm goes on
    sleep 0.05
  done
}

# Inside the X server: the demo started, stormed with its resident set sampled, and ended.
demo_soak() {
  local seconds=$1 step=${STEP:-60} demo=${DEMO:-build/demo/lighting-demo}
  if ! [[ "$seconds" =~ ^[1-9][0-9]*$ && "$step" =~ ^[1-9][0-9]*$ ]] || [ "$step" -gt "$seconds" ]; then
    echo "soak.sh: SECONDS and STEP are whole seconds above 0, STEP at most SECONDS" >&2
    exit 2
  fi
  "$demo" --animate Fast >/dev/null &
  local pid=$! win
  win=$(timeout 60 xdotool search --sync --name '^GLSL Lighting Demo$' | head -1)
  xdotool windowmove --sync "$win" 0 0
  local start=$SECONDS
  storm "$pid" "$win" $((start + seconds)) &
  local stormer=$! first="" last=""
  # The resident set at the sample swings with the window's size and the view shown then; its
  # peak so far does not, and grows only with memory the demo keeps.
  printf '%8s %10s %10s\n' "seconds" "RSS MiB" "peak MiB"
  for ((t = step; t <= seconds; t += step)); do
    [ $((start + t - SECONDS)) -le 0 ] || sleep $((start + t - SECONDS))
    last=$(awk '/^Vm(RSS|HWM):/ { v[$1] = $2 / 1024 } END { printf "%.1f %.1f", v["VmRSS:"], v["VmHWM:"] }' "/proc/$pid/status")
    printf '%8d %10s %10s\n' "$t" $last
    [ -n "$first" ] || first=$last
  done
  wait "$stormer" || true
  xdotool mousemove --window "$win" 200 150 key q
  wait "$pid"
  awk -v a="$first" -v b="$last" 'BEGIN {
    split(a, x, " "); split(b, y, " ")
    r = (y[1] - x[1]) / x[1] * 100; p = (y[2] - x[2]) / x[2] * 100
    printf "last sample against the first: resident set %+.1f%%, peak %+.1f%%\n", r, p
    exit (p > 10 || r > 10 || r < -10) }'
}

if [ "${1:-}" = --demo ]; then
  demo_soak "${2:-600}"
  exit
fi

printf '%-22s %14s %16s %8s\n' "technique" "$short frames" "$long frames" "ratio"
for t in 0 1 2 3 4 5 6; do
  a=$(run "$t" "$short")
  b=$(run "$t" "$long")
  name=$("$render" --technique "$t" --frames 1 --size 8x8 --bench | sed 's/: .*//')
  awk -v n="$name" -v a="$a" -v b="$b" 'BEGIN { printf "%-22s %11.1f MiB %13.1f MiB %8.3f\n", n, a / 1024, b / 1024, b / a }'
done
