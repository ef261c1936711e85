#!/usr/bin/env bash
# What "Keep every patch" adds to receiving a bank of 128 patches (about 10 s).
# Usage: bench/app_receive_capture.sh [BUILD_DIR] [ROUNDS]   (default build, 10 rounds each way)
set -euo pipefail
build=${1:-build}
cmake --build "$build" --target orvex-bench-receive-capture >/dev/null
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
set +e
HOME="$home" XDG_CONFIG_HOME="$home/config" "$build/bin/orvex-bench-receive-capture" "${2:-10}" \
  2> >(grep -v -e 'does not support raise' -e 'XDG_RUNTIME_DIR' >&2)
status=$?
set -e
exit $status
