#!/usr/bin/env bash
# The README's two commands in the order it gives them, in this clone, as a new user runs them
# (.ci/run runs this on a fresh clone). ./run.sh has no X display here, as on a server: it
# renders one picture per technique, one picture for the options given, and refuses a bad one
# with the renderer's line and status 2. ./test.sh must then build the tests that run.sh's
# configure left out and end with CTest's real summary: every test passed, and there were some.
# It runs ./test.sh itself, so it is no test of the suite (that would run the suite within the
# suite, without end).
set -euo pipefail
cd "$(dirname "$0")/.."
script=check-readme-commands
source scripts/checks.sh
need_at_most 0 "check-readme-commands.sh" "$@"
fail() { echo "check-readme-commands: $*" >&2; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT

(unset DISPLAY; ./run.sh) | tee "$log"
mapfile -t pictures < <(grep '^out/.*\.png$' "$log")
rows=$(LIBGL_ALWAYS_SOFTWARE=1 build/tools/lighting-render --list-techniques | wc -l)
[ "${#pictures[@]}" -eq "$rows" ] || fail "./run.sh printed ${#pictures[@]} pictures for $rows techniques"
for p in "${pictures[@]}"; do [ -s "$p" ] || fail "./run.sh printed $p but wrote nothing there"; done

rm -f out/picture.png
(unset DISPLAY; ./run.sh --technique 4 --light 0.4,-0.3,0.85) | tee "$log"
[ "$(tail -n 1 "$log")" = out/picture.png ] && [ -s out/picture.png ] || fail "./run.sh with options wrote no out/picture.png"

status=0
(unset DISPLAY; ./run.sh --bogus) >"$log" 2>&1 || status=$?
[ $status -eq 2 ] || fail "./run.sh --bogus ended with status $status, not 2"
grep -qx "lighting-render: unknown option '--bogus' (see --help)" "$log" || fail "./run.sh --bogus did not say why: $(cat "$log")"

./test.sh 2>&1 | tee "$log"
grep -Eq '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$log" || fail "./test.sh did not end with CTest's summary of a full run"
