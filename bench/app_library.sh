#!/usr/bin/env bash
# The library window's figure: opening it on 100,000 patches (limit 300 ms), and a search
# keystroke in it. Builds the 100,000-patch library first (about half a minute).
# Usage: bench/app_library.sh [BUILD_DIR]   (default build)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target orvex-bench-library-window >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The offscreen platform's notes about raising windows are left out of the table.
set +e
HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" TMPDIR="$home" \
  "$build/bin/orvex-bench-library-window" \
  2> >(grep -v -e 'does not support raise' -e 'XDG_RUNTIME_DIR' -e 'propagateSizeHints' >&2)
status=$?
set -e
exit $status
