#!/usr/bin/env bash
# Builds the demo under ThreadSanitizer, with the reference's per-pixel work on plain threads
# (LIGHTING_PLAIN_THREADS: the system's TBB is not instrumented, so its hand-offs would hide the
# ones that matter), and works the error view the way a user does: a few hundred animated frames
# with 'e' and 'g' toggled, the technique changed and the window resized between them. The rays
# then run on other threads while the GL thread draws the next frame. Any report fails the run.
#   TSAN_BUILD_DIR  the build folder (default build-tsan)
#   TSAN_FRAMES     frames to draw (default 400)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TSAN_BUILD_DIR:-build-tsan}
[[ "$build" = /* ]] || build="$PWD/$build"
frames=${TSAN_FRAMES:-400}

# Inside the X server: the demo started, worked and ended with 'q'.
drive() {
  local out="$build/tsan-demo.out" err="$build/tsan-demo.err"
  LIGHTING_DEMO_TRACE=1 "$build/demo/lighting-demo" --animate Fast >"$out" 2>"$err" &
  local pid=$!
  local win
  win=$(timeout 60 xdotool search --sync --name '^GLSL Lighting Demo$' | head -1)
  # Without a window manager the window sits one pixel off the screen.
  xdotool windowmove --sync "$win" 0 0
  key() { xdotool mousemove --window "$win" 200 150 key "$1"; }
  local sizes=("900 750" "640 520" "1100 800" "720 900") i=0 drawn=0
  local end=$((SECONDS + 900))
  while kill -0 "$pid" 2>/dev/null && [ "$SECONDS" -lt "$end" ]; do
    drawn=$(grep -c '^frame ' "$out" || true)
    [ "$drawn" -ge "$frames" ] && break
    case $((i % 5)) in
      0) key e ;;
      1) key $(((i / 5) % 7)) ;;
      2) xdotool windowsize "$win" ${sizes[$(((i / 5) % 4))]} ;;
      3) key g ;;
      4) key e ;;
    esac
    i=$((i + 1))
    sleep 0.4
  done
  key q
  local status=0
  wait "$pid" || status=$?
  echo "tsan-errorview.sh: $drawn frames drawn, $i changes made; the demo ended with status $status"
  [ "$drawn" -ge "$frames" ] || { echo "tsan-errorview.sh: fewer than $frames frames"; cat "$err"; return 1; }
  return "$status"
}
if [ "${1:-}" = --drive ]; then
  drive
  exit
fi

scripts/deps.sh
flags="-O1 -g -fsanitize=thread -fno-omit-frame-pointer"
# The suppressions name the GL driver, which Mesa unloads when the window closes; the race
# checker then stops on a suppression whose library is gone. The driver is kept loaded as in
# sanitize.sh.
mkdir -p "$build"
driver=$(dpkg -L libgl1-mesa-dri | grep -m1 '/swrast_dri\.so$')
cc -O1 -c -DGL_DRIVER="\"$driver\"" scripts/keep-gl-driver.c -o "$build/keep-gl-driver.o"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLIGHTING_PLAIN_THREADS=ON -DLIGHTING_BUILD_TESTS=OFF \
      -DLIGHTING_BUILD_TOOLS=OFF -DLIGHTING_INSTALL=OFF "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
      "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread $build/keep-gl-driver.o" >/dev/null
cmake --build "$build" -j"$(nproc)" --target lighting-demo

reports="$build/tsan-reports"
rm -rf "$reports"
mkdir -p "$reports"
export TSAN_OPTIONS="log_path=$reports/tsan exitcode=66 suppressions=$PWD/scripts/tsan.supp"
export LIBGL_ALWAYS_SOFTWARE=1
status=0
xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --drive || status=$?
shopt -s nullglob
found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  echo "tsan-errorview.sh: ${#found[@]} ThreadSanitizer report file(s):"
  cat "${found[@]}"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
