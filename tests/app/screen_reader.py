"""Reads and drives the running program through AT-SPI, as a screen reader does.

Usage: screen_reader.py PID  (run by screen_reader.sh, which starts the program)
Finds the program on the accessibility bus, checks that the channel slider is a named slider
that moves when its value is set and that the lamps say their state, then chooses a request,
presses Execute and reads the IN lamp while the answer arrives and the status line after it.
"""

import subprocess
import sys
import time

import pyatspi

LIMIT_S = 60  # a program that never answers has failed; the checks wait for conditions


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, condition, limit=LIMIT_S):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        result = condition()
        if result:
            return result
        time.sleep(0.02)
    fail("waited in vain for " + what)


def program(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application that went away while we looked
            continue
    return None


def name_of(accessible):
    """The name as the program has it now, not as the client library kept it."""
    accessible.clear_cache()
    return accessible.name or ""


def find(root, role, name_start):
    return pyatspi.findDescendant(
        root, lambda a: a.getRole() == role and name_of(a).startswith(name_start))


def named(root, role, name_start):
    return wait_for("a %s named \"%s...\"" % (role, name_start),
                    lambda: find(root, role, name_start))


def press(accessible):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click"):
            action.doAction(i)
            return
    fail("\"%s\" cannot be pressed" % accessible.name)


def main():
    pid = int(sys.argv[1])
    app = wait_for("the program on the accessibility bus", lambda: program(pid))
    window = named(app, pyatspi.ROLE_FRAME, "SysEx Manager")
    print("ok: the main window is a frame named \"%s\"" % window.name)

    # The channel slider: a slider a screen reader names and moves.
    slider = named(window, pyatspi.ROLE_SLIDER, "Transmit channel")
    value = slider.queryValue()
    if (value.minimumValue, value.maximumValue) != (1.0, 16.0):
        fail("the channel slider runs %g..%g, not 1..16" % (value.minimumValue,
                                                             value.maximumValue))
    if value.currentValue != 1.0:
        fail("the channel slider starts at %g, not 1" % value.currentValue)
    value.currentValue = 3.0
    wait_for("the slider at channel 3", lambda: slider.queryValue().currentValue == 3.0)
    named(window, pyatspi.ROLE_LABEL, "Ch.3")
    print("ok: the channel slider \"%s\" moved to channel %g and the window shows Ch.3"
          % (slider.name, slider.queryValue().currentValue))

    # The lamps say what they show.
    lamp_in = named(window, pyatspi.ROLE_STATUS_BAR, "IN: ")
    for name in ("IN: idle", "OUT: idle", "THRU: idle"):
        named(window, pyatspi.ROLE_STATUS_BAR, name)
    print("ok: the lamps read \"IN: idle\", \"OUT: idle\", \"THRU: idle\"")

    # Choose the second request from the keyboard, as a user of a screen reader does, and
    # press Execute.
    commands = named(window, pyatspi.ROLE_COMBO_BOX, "[Manual dump]")
    execute = named(window, pyatspi.ROLE_PUSH_BUTTON, "Execute")
    # No window manager runs here to give the window the keyboard: the X server is told. The
    # focus goes to Execute, Shift+Tab back to the list before it, and Down chooses.
    subprocess.run(["xdotool", "search", "--name", "^SysEx Manager$", "windowfocus", "--sync"],
                   check=True, timeout=LIMIT_S)
    # Each choice sends the focus on to Execute, as the window does for a user.
    for _ in range(3):
        if name_of(commands) == "Temporary performance":
            break
        execute.queryComponent().grabFocus()
        wait_for("Execute focused", lambda: execute.getState().contains(pyatspi.STATE_FOCUSED))
        subprocess.run(["xdotool", "key", "shift+Tab"], check=True, timeout=LIMIT_S)
        wait_for("the command list focused",
                 lambda: commands.getState().contains(pyatspi.STATE_FOCUSED))
        subprocess.run(["xdotool", "key", "Down"], check=True, timeout=LIMIT_S)
        wait_for("the command list to leave the focus to Execute",
                 lambda: execute.getState().contains(pyatspi.STATE_FOCUSED))
    if name_of(commands) != "Temporary performance":
        fail("the command list shows \"%s\", not \"Temporary performance\"" % name_of(commands))
    print("ok: \"%s\" chosen from the keyboard" % name_of(commands))
    status = named(window, pyatspi.ROLE_LABEL, "Status")
    press(execute)

    # While the answer arrives IN says so; afterwards it is idle and the status line tells.
    said = set()

    def received():
        said.add(name_of(lamp_in))
        return name_of(status).startswith("Status: Received ")

    wait_for("the status line to say what was received", received)
    said.discard("IN: idle")  # before the press took effect
    if "IN: receiving" not in said:
        fail("IN never said it was receiving; it said %s" % sorted(said))
    wait_for("IN idle again", lambda: name_of(lamp_in) == "IN: idle")
    print("ok: during the receive IN said %s" % ", ".join("\"%s\"" % s for s in sorted(said)))
    print("ok: then \"%s\" and \"%s\"" % (name_of(lamp_in), name_of(status)))


if __name__ == "__main__":
    main()
