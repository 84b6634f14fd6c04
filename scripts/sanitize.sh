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
# The leak check scans each thread's dynamic TLS too, the blocks of libraries opened at run time,
# which this GCC's runtime learns of by watching __tls_get_addr. For a block starting 16 bytes
# into a page it assumes an old glibc's layout and takes the 16 bytes before it for a header
# giving the block's true start and size. This glibc allocates those blocks with malloc, so those
# bytes are AddressSanitizer's own chunk header: the check then scans from the allocation's stack
# id (0xcd0) over 0x1800001102 bytes, and its tracer crashes ("DTLS 10 at 0xcd0-0x1800001dd2",
# "LeakSanitizer has encountered a fatal error"). LLVM's 24-byte block, opened with Mesa's driver,
# lands there or not by the heap's layout alone: for a GL test the length of the program's path
# decides it, so some crashed every time under ctest, which starts them by their full path, and
# never when started as ./test_x. Only what the driver brings in (LLVM, libelf, z3) has such
# blocks; the programs' own TLS and the libraries they link are static TLS, still scanned. So the
# runtime does not track dynamic TLS: a pointer held there alone could only add a report (in those
# libraries, whose leaks are suppressed), never hide one.
export ASAN_OPTIONS="detect_leaks=1:check_initialization_order=1:intercept_tls_get_addr=0:log_path=$reports/asan"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:log_path=$reports/ubsan"
export LIBGL_ALWAYS_SOFTWARE=1
status=0
( cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --output-on-failure -j"$jobs" ) || status=$?
shopt -s nullglob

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
