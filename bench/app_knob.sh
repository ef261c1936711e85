#!/usr/bin/env bash
# A hardware knob in the running program, offscreen: a controller message to its DT1 handed to the
# output (median and max of 200), and a 128-value sweep in one second at wire pace. On a loaded
# machine the max is mostly the scheduler: `chrt -f 10` on the program shows what is its own.
# Usage: bench/app_knob.sh [BUILD_DIR]   (default build)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target orvex-bench-knob >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" "$build/bin/orvex-bench-knob"
