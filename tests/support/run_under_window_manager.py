#!/usr/bin/env python3
"""Runs a widget test program on a virtual X display managed by a window manager.

The offscreen platform frames a window the moment it is shown; an X server with a window
manager frames it a while later, and reports its decorations only then. The placement of
windows is therefore tested once more this way: Xvfb on a free display (-displayfd), openbox on
it, and the test program on the xcb platform with the display's DISPLAY. The program learns the
window manager's process id from TORVAL_TEST_WM_PID, so that a test can hold the framing up
(SIGSTOP) and let it go on (SIGCONT).

Usage: run_under_window_manager.py PROGRAM [ARGUMENTS...]

Exits with the program's status; with 77 (skipped) when Xvfb or openbox is not installed, and
with 1 when the display or the window manager does not start. A GoogleTest program given a
--gtest_filter is first asked for its tests (on the offscreen platform): each ':'-separated
pattern of the filter that selects no test (a test renamed, a suite moved) ends the run with 1
before anything starts, so that no test drops out of the run unnoticed.
"""

import ctypes
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
START_DEADLINE_S = 30.0
STOP_DEADLINE_S = 10.0
SCREEN = "1366x768x24"  # the screen the workbench is laid out for
HERE = os.path.dirname(os.path.abspath(__file__))


def end_with_this_script():
    """In a child before it runs: the child is ended when this script ends, however it ends."""
    PR_SET_PDEATHSIG = 1
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def read_display(pipe, server):
    """The display number that Xvfb writes once it accepts connections, or None."""
    text = b""
    deadline = time.monotonic() + START_DEADLINE_S
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or server.poll() is not None:
            return None
        ready, _, _ = select.select([pipe], [], [], min(left, 0.5))
        if ready:
            chunk = os.read(pipe, 64)
            if not chunk:
                return None
            text += chunk
    return text.decode("ascii").strip()


def wait_for_file(path, process):
    deadline = time.monotonic() + START_DEADLINE_S
    while not os.path.exists(path):
        if time.monotonic() > deadline or process.poll() is not None:
            return False
        time.sleep(0.02)
    return True


def stop(process):
    """Ends a process this script started (also when a test left it stopped)."""
    if process is None or process.poll() is not None:
        return
    try:
        process.send_signal(signal.SIGCONT)
        process.terminate()
        process.wait(timeout=STOP_DEADLINE_S)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def gtest_pattern(pattern):
    """A GoogleTest filter pattern ('*' any text, '?' one character) as a regular expression."""
    return re.compile("".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern) + r"\Z")


def listed_tests(program, arguments):
    """The full names of the tests of a GoogleTest program (Suite.Test), or None when it cannot
    list them. Listed on the offscreen platform: no display is needed for it."""
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    try:
        listing = subprocess.run([program, "--gtest_list_tests"] + arguments, env=env, check=False,
                                 stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                 errors="replace", timeout=START_DEADLINE_S)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if listing.returncode != 0:
        return None
    names = []
    suite = None
    for line in listing.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(" "):
            suite = line.split("#")[0].strip()
        elif suite is not None:
            names.append(suite + line.split("#")[0].strip())
    return names


def check_filter(program, arguments):
    """None when the --gtest_filter among `arguments` (if any) selects a test with each of its
    positive patterns; otherwise the message that says which pattern selects nothing."""
    filters = [a[len("--gtest_filter="):] for a in arguments if a.startswith("--gtest_filter=")]
    if not filters:
        return None
    patterns = [p for p in filters[-1].split("-", 1)[0].split(":") if p]
    others = [a for a in arguments if not a.startswith("--gtest_filter=")]
    names = listed_tests(program, others)
    if names is None:
        return "cannot list the tests of " + program
    unmatched = [p for p in patterns if not any(gtest_pattern(p).match(n) for n in names)]
    if unmatched:
        return "the test filter selects no test for: " + ", ".join(unmatched)
    return None


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[0], file=sys.stderr)
        print("usage: run_under_window_manager.py PROGRAM [ARGUMENTS...]", file=sys.stderr)
        return 2
    fault = check_filter(argv[1], argv[2:])
    if fault:
        print(fault, file=sys.stderr)
        return 1
    xvfb = shutil.which("Xvfb")
    openbox = shutil.which("openbox")
    if xvfb is None or openbox is None:
        print("Xvfb or openbox is not installed: test skipped")
        return SKIPPED

    # Ended from outside (a test timeout): the display and the window manager are stopped too.
    signal.signal(signal.SIGTERM, lambda number, frame: sys.exit(128 + number))
    server = manager = None
    scratch = tempfile.mkdtemp(prefix="torval-wm-")
    try:
        read_end, write_end = os.pipe()
        server = subprocess.Popen(
            [xvfb, "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, preexec_fn=end_with_this_script)
        os.close(write_end)
        display = read_display(read_end, server)
        os.close(read_end)
        if not display:
            print("Xvfb did not start", file=sys.stderr)
            return 1

        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = ":" + display
        # openbox runs its start-up command once it manages the screen.
        ready = os.path.join(scratch, "ready")
        manager = subprocess.Popen(
            [openbox, "--sm-disable", "--startup", "touch " + shlex.quote(ready)], env=env,
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            preexec_fn=end_with_this_script)
        if not wait_for_file(ready, manager):
            print("openbox did not start", file=sys.stderr)
            return 1

        env["QT_QPA_PLATFORM"] = "xcb"
        env["TORVAL_TEST_WM_PID"] = str(manager.pid)
        # Under the leak checker: what the X and font libraries keep for the program's life is
        # theirs, not the program's.
        suppressions = os.path.join(HERE, "window_manager_lsan.supp")
        if "suppressions=" not in env.get("LSAN_OPTIONS", ""):
            env["LSAN_OPTIONS"] = ":".join(filter(None, [env.get("LSAN_OPTIONS"), "suppressions=" + suppressions]))
        return subprocess.run(argv[1:], env=env, check=False, preexec_fn=end_with_this_script).returncode
    finally:
        stop(manager)
        stop(server)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
