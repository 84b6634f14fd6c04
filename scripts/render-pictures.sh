#!/usr/bin/env bash
# The pictures ./run.sh renders where there is no X display, drawn with no X server at all (the
# renderer's GL context comes from EGL):
#   scripts/render-pictures.sh RENDERER               one PNG per technique into out/
#   scripts/render-pictures.sh RENDERER OPTION ...    the one picture the renderer's options ask
#                                                     for, into out/picture.png unless -o names
#                                                     a file
# Prints the paths of the pictures written. A bad option gets the renderer's one line and its
# status 2; --help and --list-techniques print what they print.
set -euo pipefail
script=render-pictures
source "$(dirname "$0")/checks.sh"
[ $# -ge 1 ] && [ -n "$1" ] || refuse "no RENDERER given (usage: render-pictures.sh RENDERER [OPTION ...])"
need_program RENDERER "$1"
render=$(realpath "$1")
shift
export LIBGL_ALWAYS_SOFTWARE=1
x() { "$@"; }

if [ $# -gt 0 ]; then
  file=out/picture.png given=0 picture=1
  args=("$@")
  for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
      -o) given=1; file=${args[i + 1]:-} ;;
      -h | --help | --list-techniques) picture=0 ;;
    esac
  done
  if [ $picture = 0 ]; then
    x "$render" "$@"
    exit 0
  fi
  made=0
  if [ $given = 0 ]; then
    [ -d out ] || { mkdir out; made=1; }
    set -- "$@" -o "$file"
  fi
  status=0
  x "$render" "$@" </dev/null || status=$?
  if [ $status -ne 0 ]; then
    # A refused option leaves nothing behind, not even the folder made for the picture.
    [ $made = 0 ] || rmdir out 2>/dev/null || true
    exit $status
  fi
  # Where the options asked for more (--bench, --quality), the renderer printed it above.
  printf '%s\n' "$file"
  exit 0
fi

mkdir -p out
# One PNG per row of the renderer's technique list, named by its index and list name.
render_techniques() {
  local list i name file files=()
  list=$("$render" --list-techniques)
  while IFS=$'\t' read -r i name; do
    file="out/$i-$(echo "$name" | tr 'A-Z' 'a-z' | tr -c 'a-z0-9\n' '-' | sed 's/-\+/-/g; s/-$//').png"
    "$render" --technique "$i" --light 0.4,-0.3,0.85 -o "$file" </dev/null
    files+=("$file")
  done <<<"$list"
  printf '%s\n' "${files[@]}"
}
x bash -c "set -euo pipefail; render=$(printf '%q' "$render"); $(declare -f render_techniques); render_techniques"
