#!/usr/bin/env bash
# The titles the window manager shows are the windows' own captions alone (no " — Orvex" added by
# Qt): the program runs on an X server of its own (xvfb-run) and the _NET_WM_NAME of its
# windows is read with xprop; xdotool clicks and keys open the patch editor with its Variations
# panel, the MIDI pad, the MIDI device dialog, the performance and rhythm-set editors, the bank
# viewer, the organizer and the library.
# Usage: window_titles.sh PATH_TO_ORVEX   (orvex-tool is taken from the same folder)
set -euo pipefail

orvex="${1:?Usage: $0 PATH_TO_ORVEX}"
for tool in xvfb-run xprop xwininfo xdotool; do
  command -v "$tool" >/dev/null || { echo "window_titles.sh: $tool is missing, skipped"; exit 77; }
done

if [[ -z "${ORVEX_TITLES_ON_X:-}" ]]; then
  exec env ORVEX_TITLES_ON_X=1 xvfb-run -a "$0" "$@"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/orvex-titles.XXXXXX")
pid=
cleanup() {
  if [[ -n "$pid" ]]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Names and ids of the program's top-level windows, one "ID NAME" a line.
windows() {
  xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) "\(.*\)": ("orvex".*/\1 \2/p'
}

# Nothing here waits for a time: each step waits for what it needs (a window shown, its title
# set, a dialog gone). The guard only ends a run whose program hangs.
guard=300

# The id of a shown (viewable) top-level window whose title begins with $1, if there is one now.
# A window is listed as soon as it is made, before it is shown and can take clicks and keys.
shown_window() {
  local id
  for id in $(windows | awk -v w="$1" 'index(substr($0, index($0, " ") + 1), w) == 1 {print $1}'); do
    if xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'; then
      echo "$id"
      return 0
    fi
  done
}

# The same, waiting for it.
window_of() {
  local id= start=$SECONDS
  while ((SECONDS - start < guard)); do
    id=$(shown_window "$1")
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.1
  done
  echo "window_titles.sh: no window \"$1\" appeared; windows: $(windows | tr '\n' ';')" >&2
  return 1
}

# Waits until no shown window's title begins with $1.
gone() {
  local start=$SECONDS
  while ((SECONDS - start < guard)); do
    [[ -z "$(shown_window "$1")" ]] && return 0
    sleep 0.1
  done
  echo "window_titles.sh: the window \"$1\" stayed" >&2
  return 1
}

# The _NET_WM_NAME of a window.
wm_name() {
  xprop -id "$1" _NET_WM_NAME 2>/dev/null | sed -n 's/^_NET_WM_NAME(UTF8_STRING) = "\(.*\)"$/\1/p'
}

start() { # HOME_FOLDER [FILE]
  HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_RUNTIME_DIR="$1/runtime" "$orvex" "${@:2}" \
    >"$1/orvex.log" 2>&1 &
  pid=$!
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}
expect() { # WHAT TITLE_BEGINNING WANTED: the shown window's title, once the program has set it
  local id got= start=$SECONDS
  id=$(window_of "$2") || exit 1
  # A title is set in steps (the window's caption, then the name it edits): wait for the last.
  while ((SECONDS - start < guard)); do
    got=$(wm_name "$id")
    [[ "$got" == "$3" ]] && break
    sleep 0.1
  done
  if [[ "$got" != "$3" ]]; then
    echo "FAIL: $1: the window manager shows \"$got\", not \"$3\"" >&2
    exit 1
  fi
  echo "ok: $1: \"$got\""
}

# A configured device that is not there: its message box says so, titled Tessaly.
mkdir -p "$work/gone/.config/orvex" "$work/gone/runtime"
chmod 700 "$work/gone/runtime"
printf '[Tessaly]\nInput=Gone Synth\nOutput=Orvex Virtual JV-2080\n' \
  >"$work/gone/.config/orvex/Tessaly.INI"
start "$work/gone"
expect "message box" Tessaly "Tessaly"
stop

# A first start without configuration reads the installed default: the main window comes up
# without a message.
mkdir -p "$work/fresh/.config" "$work/fresh/runtime"
chmod 700 "$work/fresh/runtime"
start "$work/fresh"
expect "main window" 'SysEx Manager' "SysEx Manager"
stop

# A patch received from the built-in instrument, opened with Viewer; the pad from a right click
# on Test. No window manager runs here: the clicks go to the controls' places in the windows.
# The editors' titles hold the name without the blanks that pad it to 12 characters.
tool="$(dirname "$orvex")/orvex-tool"
patch="$work/patch.syx"
HOME="$work/fresh" XDG_CONFIG_HOME="$work/fresh/.config" \
  timeout "$guard" "$tool" receive "$patch" --request "Temporary patch" >/dev/null
name=$(timeout "$guard" "$tool" list "$patch" | sed -n 's/^001\. //p')
start "$work/fresh" "$patch"
main=$(window_of 'SysEx Manager')
click() { # WINDOW X Y BUTTON: at a place inside the window
  local x y
  x=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left X: *//p')
  y=$(xwininfo -id "$1" | sed -n 's/^ *Absolute upper-left Y: *//p')
  xdotool mousemove $((x + $2)) $((y + $3)) click "$4"
}
click "$main" 220 237 1 # Viewer
expect "patch editor" 'Patch Viewer #1' "Patch Viewer #1: $name"
click "$main" 45 48 3 # Test, right button
expect "MIDI pad" 'The Midi Pad' "The Midi Pad"
click "$main" 45 20 1 # Configure: the MIDI devices with the controller input
expect "MIDI device dialog" 'MIDI Devices' "MIDI Devices"
xdotool windowfocus "$(window_of 'MIDI Devices')" key Escape
gone 'MIDI Devices' # it is modal: nothing else takes keys while it is up
# Alt+V in the editor opens its Variations panel.
xdotool windowfocus "$(window_of 'Patch Viewer #1')" key alt+v
expect "Variations panel" 'Variations #1' "Variations #1: $name"
stop

# A performance and a rhythm set received from the built-in instrument, each opened with Viewer.
for kind in "Temporary performance|Performance #1" "Rhythm set of part 10|Rhythm #1"; do
  request="${kind%%|*}" caption="${kind#*|}"
  file="$work/${caption%% *}.syx"
  HOME="$work/fresh" XDG_CONFIG_HOME="$work/fresh/.config" \
    timeout "$guard" "$tool" receive "$file" --request "$request" >/dev/null
  name=$(timeout "$guard" "$tool" list "$file" | sed -n 's/^001\. //p')
  start "$work/fresh" "$file"
  main=$(window_of 'SysEx Manager')
  click "$main" 220 237 1 # Viewer
  expect "$request" "$caption" "$caption: $name"
  stop
done

# The user bank received from the built-in instrument: Viewer opens the bank viewer, Organizer
# the organizer filled from the buffer, Library the patch library.
bank="$work/bank.syx"
HOME="$work/fresh" XDG_CONFIG_HOME="$work/fresh/.config" \
  timeout "$guard" "$tool" receive "$bank" --request "User patches" >/dev/null
start "$work/fresh" "$bank"
main=$(window_of 'SysEx Manager')
click "$main" 220 237 1 # Viewer
expect "bank viewer" 'Patch Bank Viewer' "Patch Bank Viewer"
click "$main" 45 237 1 # Organizer
expect "organizer" 'Patch Organizer' "Patch Organizer"
click "$main" 135 237 1 # Library
expect "library" 'Patch Library' "Patch Library"
stop
