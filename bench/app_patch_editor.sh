#!/usr/bin/env bash
# The patch editor in the running program, offscreen: opening from Viewer (median of 20), a linked
# edit, a 128-value drag with the virtual JV-2080 at wire pace, the memory of each open editor.
# Usage: bench/app_patch_editor.sh [BUILD_DIR]   (default build)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target orvex-bench-patch-editor >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" "$build/bin/orvex-bench-patch-editor"
