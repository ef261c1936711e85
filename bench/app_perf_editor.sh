#!/usr/bin/env bash
# The performance editor in the running program, offscreen: opening a performance with parts and
# a bank of 32 from Viewer (medians of 20), linked on with the part names.
# Usage: bench/app_perf_editor.sh [BUILD_DIR]   (default build)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target orvex-bench-perf-editor >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" "$build/bin/orvex-bench-perf-editor"
