#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer into its own folder
# and runs every test under a virtual X display; then works the demo's error view under
# ThreadSanitizer (scripts/tsan-errorview.sh). Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)
build=${SANITIZE_BUILD_DIR:-build-sanitize}
[[ "$build" = /* ]] || build="$PWD/$build"
# GCC 12 warns of "maybe uninitialized" members inside the standard library's regex once the
# sanitizers' checks are inlined; the release build, warning-free, is where warnings count.
flags="-O1 -g -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
flags+=" -Wno-maybe-uninitialized"
# Mesa's own allocations are suppressed by the name of its driver library (scripts/lsan.supp).
# Mesa unloads the driver when GLUT closes the display, before the leak check runs at exit;
# the check then cannot name the library those frames came from ("<unknown module>"), and no
# suppression by library name matches. Mesa has no setting to keep its driver, and the slow
# unwinder that would reach past the driver's frames into named code (fast_unwind_on_malloc=0)
# made a 0.3 s test run for minutes without ending. So every program of this build links a
# constructor that opens the driver itself with RTLD_NODELETE: Mesa's later dlopen of the same
# file shares that object and its dlclose leaves it mapped, so the report names it. Preloading
# the driver instead (LD_PRELOAD) would load it into every process of the run, the X server and
# the tools the tests start included, and ahead of the sanitizer's own runtime.
mkdir -p "$build"
driver=$(dpkg -L libgl1-mesa-dri | grep -m1 '/swrast_dri\.so$')
cc -O1 -c -DGL_DRIVER="\"$driver\"" scripts/keep-gl-driver.c -o "$build/keep-gl-driver.o"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DLIGHTING_TSAN_TESTS=OFF \
      "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
      "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined $build/keep-gl-driver.o" >/dev/null
cmake --build "$build" -j"$jobs"

# Findings of every process (the test binaries and the programs they start, which inherit these
# settings) go to files here instead of standard error, and fail the process as well; the files
# are checked after the suite, so that no finding is lost in a test that does not look at a
# program's exit status or standard error.
reports="$build/sanitizer-reports"
rm -rf "$reports"
mkdir -p "$reports"
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export LIBGL_ALWAYS_SOFTWARE=1
status=0
suite() { ( cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure "$@" ) || status=$?; }
rm -f "$build/Testing/Temporary/LastTestsFailed.log"  # what --rerun-failed below takes up
suite -j"$jobs"
shopt -s nullglob

# The leak check stops every thread through a tracer of its own. Now and then, in the GL tests of
# the map techniques run under ctest, that tracer crashes while it reads the main thread's dynamic
# TLS: its thread log shows a block of a module that is gone ("DTLS 10 at 0xcd0-0x1800001dd2"),
# and the process ends with "LeakSanitizer has encountered a fatal error" having checked nothing.
# Run alone the same tests check cleanly. Such a report is the
# tool's failure, not a finding: it is put aside and the tests that failed (if any did) run once
# more, and what that run reports counts. A report with any finding in it is never put aside.
crashed=()
for f in "$reports"/*; do
  if grep -q 'LeakSanitizer has encountered a fatal error' "$f" &&
     ! grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer: detected)|runtime error' "$f"; then
    crashed+=("$f")
  fi
done
if [ ${#crashed[@]} -gt 0 ]; then
  echo "sanitize.sh: the leak check itself failed in ${#crashed[@]} process(es):"
  mkdir -p "$build/sanitizer-tool-failures"
  for f in "${crashed[@]}"; do cat "$f"; mv "$f" "$build/sanitizer-tool-failures/"; done
  if [ "$status" -ne 0 ]; then
    # The tracer can crash again on the same tests (it did, for four of them, every time in a
    # row on one machine): they run once more with the leak check off, which checked nothing
    # there anyway; AddressSanitizer's and UndefinedBehaviorSanitizer's findings still count.
    echo "sanitize.sh: the failed tests run again, without the leak check that could not run"
    status=0
    ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" suite --rerun-failed
  fi
fi

found=("$reports"/*)
if [ ${#found[@]} -gt 0 ]; then
  echo "sanitize.sh: ${#found[@]} sanitizer report(s):"
  for f in "${found[@]}"; do
    echo "---- $f"
    cat "$f"
  done
  [ "$status" -ne 0 ] || status=1
fi

# Races between the error view's ray threads and the GL thread. ThreadSanitizer cannot share a
# build with AddressSanitizer, so the demo gets a build of its own beside this one.
TSAN_BUILD_DIR="$build-tsan" scripts/tsan-errorview.sh || status=$?
exit "$status"
