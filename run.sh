#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo with the arguments given. Without an X
# display the headless renderer takes them instead: no arguments render one picture per
# technique into out/, arguments the one picture they ask for.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLIGHTING_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"${JOBS:-$(nproc)}" --target lighting-demo lighting-render
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/demo/lighting-demo "$@"
fi
if [ $# -eq 0 ]; then
  echo "No X display: rendering one image per technique (light slanted so the shadows show) into out/ with the headless renderer, no X server needed."
else
  echo "No X display: rendering the picture these options ask for with the headless renderer, no X server needed."
fi
exec scripts/render-pictures.sh build/tools/lighting-render "$@"
