#!/usr/bin/env bash
# Regenerates the screenshots in docs/: builds the screenshot program and runs it under a virtual
# X server, so the pictures show the real fonts and styles of a desktop.
# Usage: docs/make-screenshots.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ -f "$build/CMakeCache.txt" ]] || cmake --preset default -B "$build"
cmake --build "$build" --target orvex-screenshots
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/config" \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bin/orvex-screenshots" docs/screenshots
