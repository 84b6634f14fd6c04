#!/usr/bin/env bash
# Soak benchmark: the peak memory (resident set) of the headless renderer over a long animated
# run of every technique, beside a short run of the same technique. Memory that grows with the
# number of frames shows as a ratio above 1.
#   scripts/soak.sh [LONG_FRAMES] [SHORT_FRAMES]     (defaults 10000 and 100)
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

printf '%-22s %14s %16s %8s\n' "technique" "$short frames" "$long frames" "ratio"
for t in 0 1 2 3 4 5 6; do
  a=$(run "$t" "$short")
  b=$(run "$t" "$long")
  name=$("$render" --technique "$t" --frames 1 --size 8x8 --bench | sed 's/: .*//')
  awk -v n="$name" -v a="$a" -v b="$b" 'BEGIN { printf "%-22s %11.1f MiB %13.1f MiB %8.3f\n", n, a / 1024, b / 1024, b / a }'
done
