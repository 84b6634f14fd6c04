#!/usr/bin/env bash
# Installs what is missing, builds, and starts the demo. Without an X display it renders one
# picture per technique into out/ instead.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DLIGHTING_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target lighting-demo lighting-render
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec build/demo/lighting-demo "$@"
fi
echo "No X display: rendering one image per technique (light slanted so the shadows show) into out/ with the headless renderer."
mkdir -p out
export LIBGL_ALWAYS_SOFTWARE=1
# One PNG per row of the renderer's technique list, named by its index and list name; prints
# their paths.
render_techniques() {
  local list i name file files=()
  list=$(build/tools/lighting-render --list-techniques)
  while IFS=$'\t' read -r i name; do
    file="out/$i-$(echo "$name" | tr 'A-Z' 'a-z' | tr -c 'a-z0-9\n' '-' | sed 's/-\+/-/g; s/-$//').png"
    build/tools/lighting-render --technique "$i" --light 0.4,-0.3,0.85 -o "$file" </dev/null
    files+=("$file")
  done <<<"$list"
  printf '%s\n' "${files[@]}"
}
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c "set -euo pipefail; $(declare -f render_techniques); render_techniques"
