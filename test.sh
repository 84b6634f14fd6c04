#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under a virtual X display.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
jobs=${JOBS:-$(nproc)}
# The tests and the programs they drive are asked for whatever an earlier configure of build/
# left in its cache (./run.sh's leaves the tests out, as may a user's own).
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release \
      -DLIGHTING_BUILD_DEMO=ON -DLIGHTING_BUILD_TOOLS=ON -DLIGHTING_BUILD_TESTS=ON >/dev/null
cmake --build build -j"$jobs"
export LIBGL_ALWAYS_SOFTWARE=1
cd build
# -noreset: the server stays up between test processes instead of resetting as the last leaves.
# --no-tests=error: a run that finds no test has tested nothing and fails.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure --no-tests=error -j"$jobs"
