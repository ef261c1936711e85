#!/usr/bin/env bash
# Whole-process time of `orvex-tool show` for one patch (limit 30 ms), and of the same for the
# last patch of a 128-patch bank and for a rhythm set.
# Usage: bench/show_time.sh [BUILD_DIR] (default build). Prints the median and the slowest of 31
# runs each, from exec to exit, output to /dev/null.
set -euo pipefail
build=${1:-build}
tool="$build/bin/orvex-tool"
[[ -x "$tool" ]] || { echo "no $tool: build it first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/config"

# Dumps of the right sizes that start with F0: the sheet reads every row whatever the values.
{ printf '\xF0'; head -c 644 /dev/zero; } >"$work/patch.syx"
for _ in $(seq 128); do cat "$work/patch.syx"; done >"$work/bank.syx"
{ printf '\xF0'; head -c 4438 /dev/zero; } >"$work/rhythm.syx"

measure() {
  local label=$1; shift
  local times=()
  for _ in $(seq 31); do
    local t0 t1
    t0=$(date +%s%N)
    "$tool" "$@" >/dev/null
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  local sorted median max
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  median=$(sed -n 16p <<<"$sorted")
  max=$(tail -n 1 <<<"$sorted")
  awk -v l="$label" -v m="$median" -v x="$max" \
    'BEGIN { printf "%-44s median %6.2f ms, slowest %6.2f ms\n", l, m / 1000, x / 1000 }'
}

measure "show one patch (limit 30 ms)" show "$work/patch.syx"
measure "show one patch --tsv" show "$work/patch.syx" --tsv
measure "show patch 128 of a bank" show "$work/bank.syx" --index 128
measure "show a rhythm set" show "$work/rhythm.syx"
