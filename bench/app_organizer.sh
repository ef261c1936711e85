#!/usr/bin/env bash
# The organizer window's figures: opening it with 128 patches in the buffer, and "Send bank" with
# verification at MIDI wire pacing (about 80 s).
# Usage: bench/app_organizer.sh [BUILD_DIR] [open|send|all]   (default build, all)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target orvex-bench-organizer >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# The offscreen platform's notes about raising windows are left out of the table.
set +e
HOME="$home" XDG_CONFIG_HOME="$home/config" "$build/bin/orvex-bench-organizer" "${2:-all}" \
  2> >(grep -v -e 'does not support raise' -e 'XDG_RUNTIME_DIR' >&2)
status=$?
set -e
exit $status
