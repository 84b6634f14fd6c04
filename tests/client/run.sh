#!/usr/bin/env bash
# Builds the README's harness client the way a program outside this tree would, then runs it
# under the current X display: its window must show its scene, and 'q' must end it with status 0.
#
#   run.sh subdirectory SOURCE_DIR BUILD_DIR [cmake options...]
#       the client's project adds the source tree with add_subdirectory()
#   run.sh installed SOURCE_DIR BUILD_DIR [cmake options...]
#       BUILD_DIR (a configured and built tree) is installed into a fresh prefix, and the client
#       finds it there with find_package()
#
# The client's files are the README's fenced blocks that follow the marker lines
# "<!-- client: my_viewer.cpp -->" and "<!-- client: CMakeLists.txt, MODE -->", taken literally.
# The cmake options (generator, compiler, flags) are passed to the client's configure step.
set -euo pipefail
mode=$1 src=$2 build=$3
shift 3
case $mode in
  subdirectory) cmake_block="CMakeLists.txt, add_subdirectory" ;;
  installed) cmake_block="CMakeLists.txt, find_package" ;;
  *) echo "unknown mode '$mode'" >&2; exit 2 ;;
esac

work=$(mktemp -d /tmp/lighting-client-XXXXXX)
pid=
finish() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -9 "$pid"; fi
  rm -rf "$work"
}
trap finish EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The fenced block right after the marker line (blank lines between are allowed).
readme_block() {
  awk -v marker="<!-- client: $1 -->" '
    state == 0 && $0 == marker { state = 1; next }
    state == 1 && /^```/ { state = 2; next }
    state == 1 && NF { exit 3 }
    state == 2 && /^```/ { state = 3; exit }
    state == 2 { print }
    END { exit state == 3 ? 0 : 3 }' "$src/README.md" ||
    fail "README.md has no fenced block after the line '<!-- client: $1 -->'"
}

client=$work/client
mkdir -p "$client"
readme_block "my_viewer.cpp" >"$client/my_viewer.cpp"
readme_block "$cmake_block" >"$client/CMakeLists.txt"
program=$(sed -n 's/^add_executable(\([^ )]*\).*/\1/p' "$client/CMakeLists.txt" | head -1)
title=$(sed -n 's/.*options\.title = "\([^"]*\)".*/\1/p' "$client/my_viewer.cpp" | head -1)
[ -n "$program" ] || fail "the client's CMakeLists.txt adds no executable"
[ -n "$title" ] || fail "the client sets no options.title"

jobs=$(nproc)
if [ "$mode" = subdirectory ]; then
  # The tree as the README places it: a folder "lighting" inside the client's project.
  ln -s "$src" "$client/lighting"
  cmake -S "$client" -B "$client/build" "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring the client"; }
  # Only the libraries the client links are built; the tree's own programs and tests stay out.
  cmake --build "$client/build" -j"$jobs" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building the client"; }
  for absent in lighting/tests lighting/tools lighting/demo/lighting-demo lighting/shadows/libshadows.a; do
    [ ! -e "$client/build/$absent" ] || fail "the client's build made $absent, which it does not need"
  done
else
  prefix=$work/prefix
  cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "installing $build"; }
  for f in include/lighting/harness/harness.h include/lighting/glutil/program.h include/lighting/math/random.h \
           bin/lighting-demo bin/lighting-render bin/harness-example; do
    [ -e "$prefix/$f" ] || fail "the install has no $f"
  done
  # The package must not lead back into the source or build tree.
  if grep -rlF -e "$src" -e "$build" "$prefix/lib/cmake/lighting"; then
    fail "the installed package refers to the source or build tree"
  fi
  cmake -S "$client" -B "$client/build" "-DCMAKE_PREFIX_PATH=$prefix" "$@" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configuring the client"; }
  found=$(sed -n 's/^lighting_DIR:PATH=//p' "$client/build/CMakeCache.txt")
  [ "$(realpath "$found")" = "$(realpath "$prefix")/lib/cmake/lighting" ] ||
    fail "find_package took the package from '$found', not from the fresh install"
  cmake --build "$client/build" -j"$jobs" >"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "building the client"; }
fi
exe=$client/build/$program
[ -x "$exe" ] || fail "no program $exe after the build"

# Bounded waits, polled.
wait_for() {  # seconds command...
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.1
  done
}

# Whether the client still runs: a process that has ended but is not yet waited for is a zombie.
running() {
  local stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}
ended() { ! running; }

mkdir -p "$work/run"
(cd "$work/run" && exec "$exe" >"$work/run.log" 2>&1) &
pid=$!
window=
find_window() {
  running || { cat "$work/run.log"; fail "the client ended before its window showed"; }
  window=$(xdotool search --onlyvisible --name "^$title\$" 2>/dev/null | head -1)
  [ -n "$window" ]
}
wait_for 30 find_window || fail "no window named '$title' appeared"

# Drawn: the scene at the window's centre differs from the background in its corner.
corner= centre=
drawn() {
  local shot=$work/window.ppm w h
  import -window "$window" -depth 8 "ppm:$shot" 2>/dev/null || return 1
  read -r w h < <(identify -format '%w %h\n' "$shot") || return 1
  read -r corner centre < <(convert "$shot" -format "%[pixel:p{2,2}] %[pixel:p{$((w / 2)),$((h / 2))}]\n" info:) || return 1
  [ -n "$centre" ] && [ "$corner" != "$centre" ]
}
wait_for 30 drawn || fail "the window shows no scene (corner $corner, centre $centre)"

xdotool windowfocus --sync "$window" key q
wait_for 30 ended || fail "the client did not end within 30 s of 'q'"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || { cat "$work/run.log"; fail "the client ended with status $status"; }
echo "client built by $mode, drawn (corner $corner, centre $centre), ended on 'q' with status 0"
