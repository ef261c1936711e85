#!/usr/bin/env bash
# scripts/run-jack never waits forever: a jackd that never becomes ready is an error after a bounded
# wait, and one that ignores SIGTERM at the end is killed after one. The jackd and jack_lsp here
# are stand-ins on PATH. Usage: run_jack_bounds.sh PATH_TO_RUN_JACK
set -euo pipefail
run_jack="${1:?Usage: $0 PATH_TO_RUN_JACK}"
work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-run-jack.XXXXXX")
# A stand-in left running by a run-jack that gave up on it too late is ended by its pid.
cleanup() {
  for f in "$work"/*/pid; do
    [[ -f "$f" ]] && kill -9 "$(cat "$f")" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fake() { # FOLDER READY: a jackd that ignores SIGTERM; jack_lsp says READY (0 ready, 1 never)
  mkdir -p "$1"
  printf '#!/usr/bin/env bash\necho $$ >"%s/pid"\ntrap "" TERM\nwhile :; do sleep 0.1; done\n' \
    "$1" >"$1/jackd"
  printf '#!/usr/bin/env bash\nexit %s\n' "$2" >"$1/jack_lsp"
  chmod +x "$1/jackd" "$1/jack_lsp"
}

check() { # WHAT BIN WANTED_STATUS
  local status=0
  PATH="$2:$PATH" RUN_JACK_WAIT=2 timeout 60 "$run_jack" orvex-bounds -- true >"$work/out" 2>&1 || status=$?
  if [[ "$status" -eq 124 ]]; then
    echo "FAIL: $1: run-jack still waited after 60 s" >&2
    exit 1
  fi
  if [[ "$status" -ne "$3" ]]; then
    echo "FAIL: $1: exit $status, not $3: $(cat "$work/out")" >&2
    exit 1
  fi
  echo "ok: $1: exit $status"
}

fake "$work/never" 1
check "a server that never becomes ready" "$work/never" 1
grep -q "not ready" "$work/out" || { echo "FAIL: no message: $(cat "$work/out")" >&2; exit 1; }
fake "$work/stuck" 0
check "a server that ignores SIGTERM" "$work/stuck" 0
