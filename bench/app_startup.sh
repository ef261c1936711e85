#!/usr/bin/env bash
# Start-up time and idle memory of the orvex program, offscreen, against the virtual JV-2080.
# Usage: bench/app_startup.sh [BUILD_DIR] (default build). Prints the median of 15 starts from
# exec to the window shown and the program ended, and the resident memory after 2 s idle.
set -euo pipefail
build=${1:-build}
bin="$build/bin/orvex"
[[ -x "$bin" ]] || { echo "no $bin: build it first" >&2; exit 2; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_CONFIG_HOME="$home/config" QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME/orvex"
# A configured program: the virtual instrument chosen, so no first-start message waits for a click.
printf '[Tessaly]\nInput=Orvex Virtual JV-2080\nOutput=Orvex Virtual JV-2080\n' \
  > "$XDG_CONFIG_HOME/orvex/Tessaly.INI"

# The program quits by itself right after showing its window when ORVEX_QUIT_WHEN_SHOWN is set;
# the whole run (process start, libraries, configuration, MIDI, window, exit) is what is timed.
times=()
for _ in $(seq 15); do
  t0=$(date +%s%N)
  ORVEX_QUIT_WHEN_SHOWN=1 timeout 10 "$bin" >/dev/null 2>&1 </dev/null
  t1=$(date +%s%N)
  times+=($(( (t1 - t0) / 1000000 )))
done
median=$(printf '%s\n' "${times[@]}" | sort -n | sed -n 8p)
echo "start to window shown (and exit), median of 15: ${median} ms (limit 300 ms)"

"$bin" >/dev/null 2>&1 </dev/null &
pid=$!
sleep 2
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
kill "$pid"
wait "$pid" 2>/dev/null || true
echo "idle resident memory: $(( rss / 1024 )) MB (${rss} kB; limit 80 MB)"
