#!/usr/bin/env bash
# The whole program as a screen reader meets it: Orvex runs on an X server of its own (xvfb-run)
# in a D-Bus session of its own with the desktop's accessibility bus, and screen_reader.py reads
# and drives it through AT-SPI (python3-pyatspi): it moves the channel slider and reads the
# lamps' state during a receive from the built-in instrument.
# Usage: screen_reader.sh PATH_TO_ORVEX
set -euo pipefail

orvex="${1:?Usage: $0 PATH_TO_ORVEX}"
here="$(cd "$(dirname "$0")" && pwd)"
# Debian's Python: pyatspi is one of its packages (scripts/install-deps --gui-checks).
python=/usr/bin/python3
for tool in xvfb-run dbus-run-session xdotool "$python"; do
  command -v "$tool" >/dev/null || { echo "screen_reader.sh: $tool is missing, skipped"; exit 77; }
done
if ! "$python" -c 'import pyatspi' 2>/dev/null; then
  echo "screen_reader.sh: python3-pyatspi is missing (scripts/install-deps --gui-checks), skipped"
  exit 77
fi
if [[ ! -e /usr/libexec/at-spi-bus-launcher ]]; then
  echo "screen_reader.sh: at-spi2-core is missing (scripts/install-deps --gui-checks), skipped"
  exit 77
fi

if [[ -z "${ORVEX_READER_ON_X:-}" ]]; then
  exec env ORVEX_READER_ON_X=1 xvfb-run -a dbus-run-session -- "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-reader.XXXXXX")
pid=
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The built-in instrument at wire speed, so a receive lasts long enough to be watched; the
# second command is the one the check chooses.
mkdir -p "$work/.config/orvex" "$work/runtime"
chmod 700 "$work/runtime"
cat >"$work/.config/orvex/Tessaly.INI" <<'EOF'
[Tessaly]
Input=Orvex Virtual JV-2080
Output=Orvex Virtual JV-2080
TxChannel=1

[Dump Request Macros]
Temporary patch=F0 41 10 6A 11 03 00 00 00 00 01 00 00 7C F7
Temporary performance=F0 41 10 6A 11 01 00 00 00 00 01 00 00 7E F7

[Virtual JV-2080]
Pacing=wire
EOF

# The registry is up before the program starts, as on a desktop with a screen reader: the
# program registers with it when it starts.
"$python" -c 'import pyatspi; pyatspi.Registry.getDesktop(0)'
# Qt speaks to the accessibility bus only when asked to, or when a screen reader runs.
HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_RUNTIME_DIR="$work/runtime" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$orvex" >"$work/orvex.log" 2>&1 &
pid=$!
if ! "$python" "$here/screen_reader.py" "$pid"; then
  echo "screen_reader.sh: the program's output:" >&2
  cat "$work/orvex.log" >&2
  exit 1
fi
