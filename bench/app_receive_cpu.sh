#!/usr/bin/env bash
# Processor cost of receiving a full dump at MIDI wire speed in the GUI process (about 45 s).
# Usage: bench/app_receive_cpu.sh [BUILD_DIR] [AREA]   (default build, area 7 = full dump)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target orvex-bench-receive >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" "$build/bin/orvex-bench-receive" "${2:-7}"
