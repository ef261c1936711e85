#!/usr/bin/env bash
# MIDI transport over a real JACK server (dummy driver, 48 kHz) with orvex-sim:
#  1. at 256 and at 1024 frames, the full dump (128,840 bytes) -> JACK -> orvex-tool receive, from
#     the reference, the tests' full-speed peer (as many whole messages per cycle as the port
#     buffer takes), and from orvex-sim --fast, one after the other in every run, RUNS runs:
#     request-to-last-byte time, bytes lost, runs that failed or were not byte-identical;
#  2. at 1024 frames, the same dump at wire speed without gaps: last byte and end against the wire
#     time (41.2 s), and the processor time of the receiving process;
#  3. a paced send of a full patch bank (orvex-tool send) against its wire time (26.4 s) plus the
#     configured pauses (SendDelay 20 ms before each of its 640 messages).
# Usage: bench/midi_dump.sh BUILD_DIR [RUNS] (RUNS default 100; PERIODS="256 1024" by default)
set -euo pipefail

build=$(cd "${1:?Usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs="${2:-100}"
periods="${PERIODS:-256 1024}"
here=$(cd "$(dirname "$0")" && pwd)
tool="$build/bin/orvex-tool"
sim="$build/bin/orvex-sim"
peer="$build/bin/orvex-full-speed-peer"
for p in "$tool" "$sim" "$peer"; do
  [[ -x "$p" ]] || { echo "midi_dump.sh: $p is missing (build orvex-tool, orvex-sim and orvex-full-speed-peer)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-midi-bench.XXXXXX")
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$XDG_CONFIG_HOME"
server="orvex-bench-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
pids=()    # peers of the running server, newest first
jackd_pid=
stop_pids() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
stop_server() { # SIGTERM and a wait: a server killed otherwise keeps its slot
  stop_pids
  if [[ -n "$jackd_pid" ]]; then
    kill "$jackd_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do kill -0 "$jackd_pid" 2>/dev/null || break; sleep 0.1; done
    jackd_pid=
  fi
}
cleanup() {
  stop_server
  rm -rf "$work"
}
trap cleanup EXIT

start_server() { # PERIOD; a machine runs only so many servers at once: wait for a free slot
  for attempt in $(seq 1 30); do
    if jackd_pid=$(JACK_PERIOD="$1" "$here/../scripts/run-jack" "$server" 2>"$work/jack.err"); then
      return 0
    fi
    jackd_pid=
    sleep $((attempt < 10 ? attempt : 10))
  done
  cat "$work/jack.err" >&2
  exit 1
}

wait_ports() { # NAME
  for _ in $(seq 1 100); do
    if "$tool" ports 2>/dev/null | grep -q "^[0-9]* $1-out:out$"; then return 0; fi
    sleep 0.05
  done
  echo "midi_dump.sh: $1 did not come up" >&2
  exit 1
}

start_sim() { # NAME OPTIONS...
  local name="$1"; shift
  "$sim" --api jack --name "$name" "$@" >"$work/$name.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  wait_ports "$name"
}

start_peer() { # NAME
  "$peer" --name "$1" >"$work/$1.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  wait_ports "$1"
}

full="F0 41 10 6A 11 00 00 00 00 7F 7F 7F 7F 04 F7"
bank="F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7"

# The reference: what the built-in virtual instrument answers (same factory content).
"$tool" receive "$work/reference.syx" --request "$full" >/dev/null

# One receive from PORT into the arrays of KIND: time, bytes lost, failure, difference.
declare -A times lost failed differ
receive_once() { # KIND PORT RUN
  local kind=$1 port=$2 out="$work/$1-$3.syx" err t size kept
  err=$("$tool" receive "$out" --port "$port" --request "$full" --wait-ms 200 --timing 2>&1 \
    >/dev/null) || failed[$kind]=$((${failed[$kind]:-0} + 1))
  t=$(sed -n 's/.*last byte after \([0-9.]*\) s.*/\1/p' <<<"$err")
  times[$kind]+="${t:-nan} "
  kept="$out"
  [[ -f "$out" ]] || kept="$out.partial"
  size=$(stat -c %s "$kept" 2>/dev/null || echo 0)
  lost[$kind]=$((${lost[$kind]:-0} + (size < 128840 ? 128840 - size : 0)))
  cmp -s "$out" "$work/reference.syx" || differ[$kind]=$((${differ[$kind]:-0} + 1))
  rm -f "$out" "$out.partial"
}

median() { # VALUES...: min / median / max
  printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {printf "%s %s %s\n", a[1], a[int((NR+1)/2)], a[NR]}'
}

printf '%-64s %s\n' "measure" "result"

# 1. Full speed: the peer beside the sim, at each period size.
for period in $periods; do
  start_server "$period"
  start_peer "benchpeer"
  start_sim benchfast --fast
  for i in $(seq 1 "$runs"); do
    receive_once "peer$period" benchpeer "$i"
    receive_once "sim$period" benchfast "$i"
  done
  read -r pmin pmed pmax < <(median ${times[peer$period]})
  read -r cmin cmed cmax < <(median $(sed -n 's/.* in [0-9]* cycles, \([0-9.]*\) s,.*/\1/p' \
    "$work/benchpeer.log"))
  late=$(sed -n 's/.*, \([0-9]*\) late cycles.*/\1/p' "$work/benchpeer.log" | awk '$1 > 0 {n++} END {print n + 0}')
  read -r smin smed smax < <(median ${times[sim$period]})
  ratio=$(awk -v s="$smed" -v p="$pmed" 'BEGIN {printf (p > 0 ? "%.2f" : "nan"), s / p}')
  printf '%-64s %s\n' "$period frames: full-speed peer, its cycles for the dump (min/med/max)" \
    "$cmin / $cmed / $cmax s"
  printf '%-64s %s\n' "$period frames: full-speed peer, request to last byte (min/med/max)" \
    "$pmin / $pmed / $pmax s over $runs runs"
  printf '%-64s %s\n' "$period frames: peer: bytes lost / runs failed / not identical" \
    "${lost[peer$period]:-0} / ${failed[peer$period]:-0} / ${differ[peer$period]:-0}"
  printf '%-64s %s\n' "$period frames: peer's answers during which the server ran late" \
    "$late (what a reader misses in a late cycle is gone)"
  printf '%-64s %s\n' "$period frames: orvex-sim --fast, request to last byte (min/med/max)" \
    "$smin / $smed / $smax s; median ${ratio}x the peer's (goal 2x)"
  printf '%-64s %s\n' "$period frames: sim: bytes lost / runs failed / not identical" \
    "${lost[sim$period]:-0} / ${failed[sim$period]:-0} / ${differ[sim$period]:-0}"
  stop_server
  printf '%-64s %s\n' "$period frames: late cycles of the server over the whole series" \
    "$(sed -n 's/.*ran late \([0-9]*\) times in all/\1/p' "$work/benchpeer.log")"
done

start_server 1024

# 2. Wire speed, no gaps between messages: the cable's own limit.
start_sim benchwire --gap-ms 0
TIMEFORMAT='%R %U %S'
{ time "$tool" receive "$work/wire.syx" --port benchwire --request "$full" --timing \
    >/dev/null 2>"$work/wire.err"; } 2>"$work/wire.time"
read -r wall user sys <"$work/wire.time"
wire_last=$(sed -n 's/.*last byte after \([0-9.]*\) s.*/\1/p' "$work/wire.err")
wire_end=$(sed -n 's/.*receive ended after \([0-9.]*\) s.*/\1/p' "$work/wire.err")
wire_ok=$(cmp -s "$work/wire.syx" "$work/reference.syx" && echo yes || echo NO)
cpu=$(awk -v u="$user" -v s="$sys" -v w="$wall" 'BEGIN {printf "%.2f", 100 * (u + s) / w}')

# 3. Paced send of a patch bank to the wire-speed sim.
"$tool" receive "$work/bank.syx" --request "$bank" >/dev/null
send_out=$("$tool" send "$work/bank.syx" --port benchwire 2>/dev/null)
send_time=$(sed -n 's/.* bytes sent in \([0-9.]*\) s/\1/p' <<<"$send_out")

printf '%-64s %s\n' "wire speed full dump: last byte / receive ended / process end" \
  "$wire_last / $wire_end / $wall s (wire time 41.2 s, limit 41.8 s), identical: $wire_ok"
printf '%-64s %s\n' "wire speed: receiving process CPU (user+sys over wall)" "$cpu % of one core (limit 2 %)"
printf '%-64s %s\n' "paced send of a patch bank (82,560 bytes, 640 messages)" \
  "$send_time s (wire 26.4 s + 640 x 20 ms = 39.2 s)"
