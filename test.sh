#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
export LIBGL_ALWAYS_SOFTWARE=1
cd build
# -noreset: the server stays up between test processes instead of resetting as the last leaves.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$jobs"
