#!/usr/bin/env bash
# MIDI transport over a real JACK server (dummy driver, 1024 frames at 48 kHz) with orvex-sim:
#  1. unthrottled full dump (128,840 bytes) orvex-sim --fast -> JACK -> orvex-tool receive,
#     20 runs: request-to-last-byte time and bytes lost;
#  2. the same dump at wire speed without gaps: last byte and end against the wire time (41.2 s),
#     and the processor time of the receiving process;
#  3. a paced send of a full patch bank (orvex-tool send) against its wire time (26.4 s) plus the
#     configured pauses (SendDelay 20 ms before each of its 640 messages).
# Usage: bench/midi_dump.sh BUILD_DIR [RUNS]
set -euo pipefail

build=$(cd "${1:?Usage: $0 BUILD_DIR [RUNS]}" && pwd)
runs="${2:-20}"
here=$(cd "$(dirname "$0")" && pwd)
tool="$build/bin/orvex-tool"
sim="$build/bin/orvex-sim"
for p in "$tool" "$sim"; do
  [[ -x "$p" ]] || { echo "midi_dump.sh: $p is missing (build orvex-tool and orvex-sim)" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-midi-bench.XXXXXX")
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$XDG_CONFIG_HOME"
server="orvex-bench-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_START_SERVER=1
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

jackd_pid=$("$here/../scripts/run-jack" "$server")
pids+=("$jackd_pid")

start_sim() { # NAME OPTIONS...
  local name="$1"; shift
  "$sim" --api jack --name "$name" "$@" >"$work/$name.log" 2>&1 &
  pids=("$!" "${pids[@]}")
  for _ in $(seq 1 100); do
    if "$tool" ports 2>/dev/null | grep -q "^[0-9]* $name-out:out$"; then return 0; fi
    sleep 0.05
  done
  echo "midi_dump.sh: orvex-sim $name did not come up" >&2
  exit 1
}

full="F0 41 10 6A 11 00 00 00 00 7F 7F 7F 7F 04 F7"
bank="F0 41 10 6A 11 11 00 00 00 01 00 00 00 6E F7"

# The reference: what the built-in virtual instrument answers (same factory content).
"$tool" receive "$work/reference.syx" --request "$full" >/dev/null

# 1. Unthrottled.
start_sim benchfast --fast
times=()
lost=0
bad=0
for i in $(seq 1 "$runs"); do
  out="$work/fast-$i.syx"
  err=$("$tool" receive "$out" --port benchfast --request "$full" --timing 2>&1 >/dev/null || true)
  t=$(sed -n 's/.*last byte after \([0-9.]*\) s.*/\1/p' <<<"$err")
  times+=("${t:-nan}")
  size=$(stat -c %s "$out" 2>/dev/null || echo 0)
  lost=$((lost + 128840 - size))
  cmp -s "$out" "$work/reference.syx" || bad=$((bad + 1))
done
read -r tmin tmed tmax < <(printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[1], a[int((NR+1)/2)], a[NR]}')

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

printf '%-58s %s\n' "measure" "result"
printf '%-58s %s\n' "unthrottled full dump, request to last byte (min/median/max)" \
  "$tmin / $tmed / $tmax s over $runs runs (limit 0.5 s)"
printf '%-58s %s\n' "unthrottled: bytes lost / runs not byte-identical" "$lost / $bad"
printf '%-58s %s\n' "wire speed full dump: last byte / receive ended / process end" \
  "$wire_last / $wire_end / $wall s (wire time 41.2 s, limit 41.8 s), identical: $wire_ok"
printf '%-58s %s\n' "wire speed: receiving process CPU (user+sys over wall)" "$cpu % of one core (limit 2 %)"
printf '%-58s %s\n' "paced send of a patch bank (82,560 bytes, 640 messages)" \
  "$send_time s (wire 26.4 s + 640 x 20 ms = 39.2 s)"
